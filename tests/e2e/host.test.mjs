// The host as the pages see it: window, bridge, launch files, single instance.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { App, makeProfile, programEnv, runProgram } from "../lib/app.mjs";

describe("first launch with files", () => {
  let app;
  before(async () => {
    app = await App.start({ args: ["a.pdf", "-x", "file:///tmp/with%20space.pdf", "b.pdf"] });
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

  test("the page takes the launch paths once, at start, as tabs", async () => {
    const paths = await app.waitFor(() => {
      const titles = [...document.querySelectorAll("#veliraTabBar .vl-tab")].map((tab) => tab.title);
      return titles.length === 3 && titles;
    });
    assert.deepEqual(paths, ["a.pdf", "/tmp/with space.pdf", "b.pdf"]);
    assert.deepEqual(await app.run(() => hostBridge.invoke("pending_files")), []);
  });

  test("the bridge rejects unknown commands and reports the version", async () => {
    assert.deepEqual(await app.settle(() => hostBridge.invoke("no_such_command")), {
      rejected: "command no_such_command not found",
    });
    assert.deepEqual(await app.settle(() => hostBridge.invoke("Pending_Files")), {
      rejected: "command Pending_Files not found",
    });
    assert.equal(await app.run(() => hostBridge.app.getVersion()), "1.1.0");
  });

  test("a second launch hands its paths over in order and exits 0", async () => {
    await app.run(() => {
      window.__opened = [];
      return hostBridge.listen("open-file", (event) => window.__opened.push(event.payload));
    });
    const launch = await app.launchAgain(["c.pdf", "--flag", "file:///tmp/d%C3%A9.pdf", "a.pdf"]);
    assert.equal(launch.code, 0, launch.stderr);
    const opened = await app.waitFor(() => window.__opened.length > 0 && window.__opened);
    assert.deepEqual(opened, [["c.pdf", "/tmp/dé.pdf", "a.pdf"]]);
    assert.deepEqual(await app.run(() => hostBridge.invoke("pending_files")), ["c.pdf", "/tmp/dé.pdf", "a.pdf"]);
  });

  test("a later launch without paths sends nothing and adds nothing", async () => {
    await app.run(() => (window.__opened = []));
    const launch = await app.launchAgain(["--only-an-option"]);
    assert.equal(launch.code, 0, launch.stderr);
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
    assert.deepEqual(await app.waitFor(() => window.__opened.length && window.__opened), [["x.pdf"]]);
  } finally {
    await app.quit();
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
    const webProcesses = () => {
      try {
        return execFileSync("pgrep", ["-P", String(program), "WebKitWebProces"], { encoding: "utf8" })
          .split("\n")
          .filter(Boolean);
      } catch {
        return [];
      }
    };
    // The empty state's icon sits in the middle of the window: dark on the
    // viewer, white on a blank (crashed) page.
    const middleBrightness = () =>
      Number(
        execFileSync("sh", ["-c", `import -window ${id} -crop 40x40+530+350 +repage -colorspace Gray -format '%[fx:mean]' info:`], {
          encoding: "utf8",
        }),
      );
    await waitForValue(() => middleBrightness() < 0.8);
    const crashed = webProcesses();
    for (const pid of crashed) process.kill(Number(pid), "SIGKILL");
    await waitForValue(() => webProcesses().some((pid) => !crashed.includes(pid)), 20000);
    await waitForValue(() => middleBrightness() < 0.8, 20000);
  } finally {
    await app.quit();
  }
});
