// The host as the pages see it: window, bridge, launch files, single instance.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, makeProfile, programEnv, ROOT, runProgram, tempDir, VERSION, webProcesses } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";

describe("first launch with files", () => {
  let app;
  before(async () => {
    app = await App.start({
      args: ["a.pdf", "-x", " file:///tmp/with%20space.pdf\n", "file://srv/share/a.pdf", "file:///tmp/%00.pdf", "b.pdf",
             "--", "-dash.pdf", "--automation"],
    });
  });
  after(() => app?.quit());

  test("the main window shows the viewer page at 1100 x 800, titled Velira PDF", async () => {
    const page = await app.run(() => ({
      href: location.href,
      size: [window.innerWidth, window.innerHeight],
      bridge: typeof hostBridge,
    }));
    assert.deepEqual(page, { href: "velira://localhost/web/viewer.html", size: [1100, 800], bridge: "object" });
    assert.equal(await app.driver.getTitle(), "Velira PDF");
  });

  test("the page takes the launch paths once, at start, as tabs: absolute, unconvertible URLs left out", async () => {
    // Relative paths are made absolute against the program's working folder
    // (the tests' driver starts it in ROOT); "--" ends the options; the page
    // keeps the .pdf paths.
    const expected = [path.join(ROOT, "a.pdf"), "/tmp/with space.pdf", path.join(ROOT, "b.pdf"), path.join(ROOT, "-dash.pdf")];
    const paths = await app.waitFor((n) => {
      const titles = [...document.querySelectorAll("#veliraTabBar .vl-tab")].map((tab) => tab.title);
      return titles.length === n && titles;
    }, { args: [expected.length] });
    assert.deepEqual(paths, expected);
    assert.deepEqual(await app.run(() => hostBridge.invoke("pending_files")), []);
  });

  test("the bridge rejects unknown commands and reports the version", async () => {
    assert.deepEqual(await app.settle(() => hostBridge.invoke("no_such_command")), {
      rejected: "command no_such_command not found",
    });
    assert.deepEqual(await app.settle(() => hostBridge.invoke("Pending_Files")), {
      rejected: "command Pending_Files not found",
    });
    assert.equal(await app.run(() => hostBridge.app.getVersion()), VERSION);
  });

  test("a second launch hands its paths over in order, absolute against its own folder, and exits 0", async () => {
    await app.run(() => {
      window.__opened = [];
      return hostBridge.listen("open-file", (event) => window.__opened.push(event.payload));
    });
    const elsewhere = tempDir();
    const launch = await app.launchAgain(["c.pdf", "--flag", "file:///tmp/d%C3%A9.pdf", "./sub/a.pdf", "file://srv/x.pdf"],
      { cwd: elsewhere });
    assert.equal(launch.code, 0, launch.stderr);
    const expected = [path.join(elsewhere, "c.pdf"), "/tmp/dé.pdf", path.join(elsewhere, "sub/a.pdf")];
    const opened = await app.waitFor(() => window.__opened.length > 0 && window.__opened);
    assert.deepEqual(opened, [expected]);
    assert.deepEqual(await app.run(() => hostBridge.invoke("pending_files")), expected);
  });

  test("launch paths are granted for reading; other paths are not", async () => {
    const dir = tempDir();
    const launched = path.join(dir, "launched.pdf");
    fs.writeFileSync(launched, "%PDF-1.4 launched");
    fs.writeFileSync(path.join(dir, "other.pdf"), "%PDF-1.4 other");
    await app.run(() => (window.__opened = []));
    assert.equal((await app.launchAgain(["launched.pdf"], { cwd: dir })).code, 0);
    await app.waitFor(() => window.__opened.length > 0);
    const answers = await app.run(async (files) => {
      const answer = async (p) => {
        const response = await fetch(hostBridge.fileUrl(p));
        return [response.status, await response.text()];
      };
      return [await answer(files[0]), await answer(files[1])];
    }, [launched, path.join(dir, "other.pdf")]);
    assert.deepEqual(answers, [
      [200, "%PDF-1.4 launched"],
      [403, `the file was not opened by the user: ${path.join(dir, "other.pdf")}`],
    ]);
    await app.run(() => hostBridge.invoke("pending_files"));
  });

  test("a later launch without a display still hands its paths over", async () => {
    await app.run(() => (window.__opened = []));
    const env = { ...app.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const launch = await runProgram(["/tmp/headless.pdf"], { env, cwd: ROOT });
    assert.equal(launch.code, 0, launch.stderr);
    assert.deepEqual(await app.waitFor(() => window.__opened.length > 0 && window.__opened), [["/tmp/headless.pdf"]]);
    await app.run(() => hostBridge.invoke("pending_files"));
  });

  test("a later launch without paths sends nothing and adds nothing", async () => {
    await app.run(() => (window.__opened = []));
    const launch = await app.launchAgain(["--only-an-option"]);
    assert.equal(launch.code, 0, launch.stderr);
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await app.run(() => window.__opened), []);
    assert.deepEqual(await app.run(() => hostBridge.invoke("pending_files")), []);
  });

  test("--version and --help answer on standard output and leave the running instance alone", async () => {
    await app.run(() => (window.__opened = []));
    const version = await app.launchAgain(["x.pdf", "--version"]);
    assert.deepEqual([version.code, version.stdout, version.stderr], [0, `Velira PDF ${VERSION}\n`, ""]);
    const help = await app.launchAgain(["--help", "y.pdf"]);
    assert.equal(help.code, 0, help.stderr);
    assert.match(help.stdout, /^Usage: velira-pdf /);
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await app.run(() => window.__opened), []);
    assert.deepEqual(await app.run(() => hostBridge.invoke("pending_files")), []);
  });

  test("an unlistened handler hears nothing more", async () => {
    const unlisten = await app.run(async () => {
      window.__heard = 0;
      window.__unlisten = await hostBridge.listen("open-file", () => window.__heard++);
      return typeof window.__unlisten;
    });
    assert.equal(unlisten, "function");
    await app.run(() => window.__unlisten());
    await app.launchAgain(["e.pdf"]);
    await app.waitFor(() => window.__opened.length > 0);
    assert.equal(await app.run(() => window.__heard), 0);
  });
});

describe("hostile requests on the bridge", () => {
  let app;
  before(async () => {
    app = await App.start();
  });
  after(() => app?.quit());

  test("names that are not UTF-8 are answered 400 with the bytes escaped; the host lives on", async () => {
    const answers = await app.run(async () => {
      const post = async (url) => {
        const response = await fetch(url, { method: "POST" });
        return [response.status, await response.json()];
      };
      return [
        await post("velira-ipc://localhost/command/%FF"),
        await post("velira-ipc://localhost/op/%C3"),
        await post("velira-ipc://localhost/%FE"),
      ];
    });
    assert.deepEqual(answers, [
      [400, "command \\xFF not found"],
      [400, "\\xC3 not allowed"],
      [400, "unknown bridge request /\\xFE"],
    ]);
    assert.equal(await app.run(() => hostBridge.app.getVersion()), VERSION);
  });

  test("deeply nested arguments are refused with the limit named", async () => {
    // Sent as text: the page itself could not build such a value.
    const result = await app.run(async () => {
      const body = `{"event":"velira-deep","payload":${"[".repeat(50000)}${"]".repeat(50000)}}`;
      const response = await fetch("velira-ipc://localhost/op/event.emit", {
        method: "POST", headers: { "content-type": "application/json" }, body,
      });
      return [response.status, await response.json()];
    });
    assert.deepEqual(result, [400, "event.emit: the arguments nest deeper than 64 levels"]);
    assert.deepEqual(await app.settle(() => hostBridge.emit("velira-shallow", [[[1]]])), { value: null });
    assert.equal(await app.run(() => hostBridge.app.getVersion()), VERSION);
  });

  test("a body over 16 MB is refused for its size (413) before it is parsed; the host answers on", async () => {
    const result = await app.run(async () => {
      const body = `{"state":{"tabs":[],"active":null},"padding":"${" ".repeat(20 << 20)}"}`;
      const response = await fetch("velira-ipc://localhost/op/recovery.keep", {
        method: "POST", headers: { "content-type": "application/json" }, body,
      });
      return [response.status, await response.json()];
    });
    assert.deepEqual(result, [413, "the request body is larger than 16 MB, the most one call may send"]);
    assert.equal(await app.run(() => hostBridge.app.getVersion()), VERSION);
  });

  test("the bridge answers POST only", async () => {
    const answers = await app.run(async () => {
      const response = await fetch("velira-ipc://localhost/command/pending_files");
      return [response.status, await response.json()];
    });
    assert.deepEqual(answers, [405, "this scheme answers POST requests only"]);
  });

  test("save_pdf writes only where the Save dialog pointed", async () => {
    const dir = tempDir();
    const target = path.join(dir, "target.pdf");
    const save = (p) =>
      app.settle((t) => hostBridge.invoke("save_pdf", new Uint8Array([1, 2]), { headers: { "x-save-path": encodeURIComponent(t) } }), p);
    assert.deepEqual(await save(target), {
      rejected: `saving to ${target} is not allowed: it was not chosen in the Save dialog`,
    });
    // Relative paths never resolve against the host's working folder.
    assert.deepEqual(await save("relative.pdf"), { rejected: "the save path must be absolute: relative.pdf" });
    assert.deepEqual(fs.readdirSync(dir), []);
  });
});

describe("serving pages and files", () => {
  let app;
  before(async () => {
    app = await App.start();
  });
  after(() => app?.quit());

  test("pages carry the policy header, other assets carry none", async () => {
    const answers = await app.run(async () => {
      const answer = async (url) => {
        const response = await fetch(url);
        return {
          status: response.status,
          type: response.headers.get("content-type"),
          policy: response.headers.get("content-security-policy"),
          body: (await response.text()).slice(0, 40),
        };
      };
      return {
        page: await answer("/web/viewer.html"),
        script: await answer("/web/viewer.mjs"),
        wasm: await answer("/web/wasm/openjpeg.wasm"),
        map: await answer("/web/viewer.mjs.map"),
        caseMismatch: await answer("/web/Viewer.html"),
      };
    });
    assert.equal(answers.page.status, 200);
    assert.equal(answers.page.type, "text/html");
    const directives = answers.page.policy.split(";").map((d) => d.trim().split(/\s+/)[0]);
    assert.deepEqual(directives.sort(), [
      "connect-src", "default-src", "font-src", "img-src", "media-src", "script-src", "style-src", "worker-src",
    ]);
    assert.match(answers.page.policy, /script-src 'self' 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/]+=')+;/);
    // Only the scheme forms WebKitGTK serves: an HTTP form would reach a local server.
    assert.doesNotMatch(answers.page.policy, /http:/);
    assert.equal(answers.script.type, "text/javascript");
    assert.equal(answers.script.policy, null);
    assert.equal(answers.wasm.type, "application/wasm");
    assert.equal(answers.wasm.policy, null);
    assert.equal(answers.map.status, 404);
    assert.equal(answers.map.body, "asset not found: /web/viewer.mjs.map");
    assert.equal(answers.caseMismatch.status, 404);
  });

  test("an inline script is refused by the host's policy", async () => {
    // The About page declares no policy of its own: only the host's applies.
    await app.driver.get("velira://localhost/about.html");
    await app.waitFor(() => document.readyState === "complete");
    const ran = await app.run(async () => {
      window.__inlineRan = false;
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.append(script);
      await new Promise((r) => setTimeout(r, 100));
      return window.__inlineRan;
    });
    assert.equal(ran, false);
    assert.equal(await app.run(() => typeof hostBridge.invoke), "function");
    await app.driver.get("velira://localhost/web/viewer.html");
  });
});

test("local storage survives a restart", async () => {
  const profile = makeProfile();
  let app = await App.start({ profile });
  await app.run(() => localStorage.setItem("velira-test", "kept"));
  await app.quit();
  app = await App.start({ profile });
  try {
    assert.equal(await app.run(() => localStorage.getItem("velira-test")), "kept");
  } finally {
    await app.quit();
  }
});

test("without a display the program reports the failure and exits non-zero", async () => {
  const env = programEnv(makeProfile(), "disabled:");
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = await runProgram(["a.pdf"], { env });
  assert.notEqual(result.code, 0);
  assert.match(result.stderr, /error while building the application: cannot open a display/);
});

test("a second launch brings a minimised main window back", async () => {
  const app = await App.start();
  const wmState = (id) => execFileSync("xprop", ["-id", id, "WM_STATE"], { encoding: "utf8" });
  try {
    const [id] = await waitForValue(() => app.windowIds("Velira PDF"));
    execFileSync("xdotool", ["windowminimize", "--sync", id]);
    await waitForValue(() => /Iconic/.test(wmState(id)));
    await app.run(() => {
      window.__opened = [];
      return hostBridge.listen("open-file", (event) => window.__opened.push(event.payload));
    });
    const launch = await app.launchAgain(["x.pdf"]);
    assert.equal(launch.code, 0);
    await waitForValue(() => /Normal/.test(wmState(id)));
    assert.deepEqual(await app.waitFor(() => window.__opened.length && window.__opened), [[path.join(ROOT, "x.pdf")]]);
  } finally {
    await app.quit();
  }
});

test("with only the About window left, a later launch opens a main window with its file", async () => {
  const dir = tempDir("velira-about-only-");
  const file = path.join(dir, "other.pdf");
  makeDocument(file, { pages: 1 });
  const app = await App.start();
  try {
    await app.run(() => hostBridge.invoke("show_about"));
    await waitForValue(() => app.windowIds("About Velira PDF"));
    await app.run(() => hostBridge.window.destroy()).catch(() => {});  // the driver's page goes with it
    await waitForValue(() => app.windowIds("Velira PDF").length === 0);
    const launch = await app.launchAgain([file]);
    assert.equal(launch.code, 0, launch.stderr);
    assert.equal((await waitForValue(() => app.windowIds("other.pdf — Velira PDF"))).length, 1);
    assert.equal(app.windowIds("About Velira PDF").length, 1);
  } finally {
    await app.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

async function waitForValue(fn, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = fn();
    if (value && (!Array.isArray(value) || value.length)) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${fn}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

test("a crashed page comes back as a fresh viewer", async () => {
  const app = await App.start();
  try {
    const program = app.programPid();
    const [id] = await waitForValue(() => app.windowIds("Velira PDF"));
    // The empty state's icon sits in the middle of the window: dark on the
    // viewer, white on a blank (crashed) page.
    const middleBrightness = () =>
      Number(
        execFileSync("sh", ["-c", `import -window ${id} -crop 40x40+530+350 +repage -colorspace Gray -format '%[fx:mean]' info:`], {
          encoding: "utf8",
        }),
      );
    await waitForValue(() => middleBrightness() < 0.8);
    const crashed = webProcesses(program);
    for (const pid of crashed) process.kill(pid, "SIGKILL");
    await waitForValue(() => webProcesses(program).some((pid) => !crashed.includes(pid)), 20000);
    await waitForValue(() => middleBrightness() < 0.8, 20000);
  } finally {
    await app.quit();
  }
});

// Without a GPU, GL runs in software: the web process paints with the
// processor and composites with GL.
describe("the web process's painter", () => {
  // The variable as the web process got it, once the page is up.
  async function painterSetting(env) {
    const app = await App.start({ env });
    try {
      await app.waitFor(() => document.readyState === "complete");
      const [webProcess] = webProcesses(app.programPid());
      assert.ok(webProcess, "a web process runs");
      const environ = fs.readFileSync(`/proc/${webProcess}/environ`, "utf8").split("\0");
      return environ.find((entry) => entry.startsWith("WEBKIT_SKIA_ENABLE_CPU_RENDERING=")) ?? null;
    } finally {
      await app.quit();
    }
  }

  const gpu = fs.existsSync("/dev/dri") && fs.readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
  test("paints with the processor where GL is software; a value the user set stays", { skip: gpu && "a GPU paints here" }, async () => {
    assert.equal(await painterSetting({}), "WEBKIT_SKIA_ENABLE_CPU_RENDERING=1");
    assert.equal(await painterSetting({ WEBKIT_SKIA_ENABLE_CPU_RENDERING: "0" }), "WEBKIT_SKIA_ENABLE_CPU_RENDERING=0");
  });
});
