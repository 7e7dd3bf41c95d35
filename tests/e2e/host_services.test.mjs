// Host services as the pages use them: the About window, the permission set,
// native dialogs, the URL opener, window operations and close requests.
// Each group runs the real program on a desktop of its own.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, makeProfile, tempDir, VERSION, webProcesses } from "../lib/app.mjs";
import { Desktop, installUrlRecorder, pause, waitUntil } from "../lib/desktop.mjs";

const ABOUT = "About Velira PDF";

async function startOn(desktop, options = {}) {
  // The in-process GTK dialogs, whatever portal the test machine runs.
  return App.start({ ...options, env: { DISPLAY: desktop.display, GTK_USE_PORTAL: "0", ...options.env } });
}

const MAIN_PAGE = "velira://localhost/web/viewer.html";
const ABOUT_PAGE = "velira://localhost/about.html";

describe("the About window", () => {
  let desktop;
  let app;
  let pid;
  before(async () => {
    desktop = await Desktop.start();
    app = await startOn(desktop);
    pid = app.programPid();
  });
  after(async () => {
    await app?.quit();
    await desktop?.stop();
  });

  test("show_about opens one About window, 500 x 720, that cannot be resized", async () => {
    assert.deepEqual(await desktop.windows(pid, ABOUT), []);
    assert.equal(await app.run(() => hostBridge.invoke("show_about")), null);
    // The reply comes once the window exists; the window manager shows it soon after.
    const ids = await waitUntil(() => desktop.windows(pid, ABOUT), { what: "the About window" });
    assert.equal(ids.length, 1);
    const hints = desktop.xprop(["-id", ids[0], "WM_NORMAL_HINTS"]);
    assert.match(hints, /minimum size: 500 by 720/);
    assert.match(hints, /maximum size: 500 by 720/);
    await app.switchToPage(ABOUT_PAGE);
    assert.deepEqual(await app.run(() => [innerWidth, innerHeight, document.title]), [500, 720, ABOUT]);
    await app.switchToPage(MAIN_PAGE);
  });

  test("a second call focuses the About window and opens no other", async () => {
    const [about] = await desktop.windows(pid, ABOUT);
    const [main] = await desktop.windows(pid, "Velira PDF");
    await desktop.activate(main);
    assert.equal(await app.run(() => hostBridge.invoke("show_about")), null);
    await waitUntil(async () => (await desktop.activeWindow()) === about, { what: "the About window to take the focus" });
    assert.deepEqual(await desktop.windows(pid, ABOUT), [about]);
    assert.equal((await app.driver.getAllWindowHandles()).length, 2);
  });

  test("two calls at once still make one window", async () => {
    await app.run(() => Promise.all([hostBridge.invoke("show_about"), hostBridge.invoke("show_about")]));
    assert.equal((await desktop.windows(pid, ABOUT)).length, 1);
  });

  test("after the user closes it, the next call creates a new one", async () => {
    const [old] = await desktop.windows(pid, ABOUT);
    await desktop.requestClose(old);
    await waitUntil(async () => (await desktop.windows(pid, ABOUT)).length === 0, { what: "the About window to close" });
    assert.equal(await app.run(() => hostBridge.invoke("show_about")), null);
    const ids = await waitUntil(() => desktop.windows(pid, ABOUT), { what: "a new About window" });
    assert.equal(ids.length, 1);
    assert.notEqual(ids[0], old);
  });

  // Both windows' pages, each through its own web view.
  for (const [label, page] of [["main", MAIN_PAGE], ["about", ABOUT_PAGE]]) {
    test(`the ${label} window's page: granted operations work, the others are refused by name`, async () => {
      await app.switchToPage(page);
      const saved = path.join(tempDir(), `${label}.pdf`);
      await app.grant(saved, { write: true });
      try {
        const results = await app.run(async (target, text) => {
          const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ rejected: String(error) }));
          const b = hostBridge;
          let heard = null;
          const unlisten = await b.listen("velira-test", (event) => (heard = event.payload));
          await b.emit("velira-test", { n: 1 });
          await new Promise((r) => setTimeout(r, 200));
          await unlisten();
          return {
            version: await settle(b.app.getVersion()),
            heard,
            emitReserved: await settle(b.emit("velira:close-requested")),
            setTitle: await settle(b.window.setTitle(document.title)),
            pending: await settle(b.invoke("pending_files")),
            about: await settle(b.invoke("show_about")),
            save: await settle(b.invoke("save_pdf", new TextEncoder().encode(text), { headers: { "x-save-path": encodeURIComponent(target) } })),
            // Names no page may call, whether the host ever knew them.
            unknown: await Promise.all(
              ["window.maximize", "window.show", "window.set_position", "opener.open_path"].map((name) =>
                settle(fetch(`velira-ipc://localhost/op/${name}`, { method: "POST", body: "{}" }).then((r) => r.json())),
              ),
            ),
          };
        }, saved, `saved from ${label}`);
        assert.deepEqual(results, {
          version: { value: VERSION },
          heard: { n: 1 },
          emitReserved: { rejected: "event.emit: velira:close-requested is the host's own event" },
          setTitle: { value: null },
          pending: { value: [] },
          about: { value: null },
          save: { value: null },
          unknown: ["window.maximize", "window.show", "window.set_position", "opener.open_path"].map((name) => ({ value: `${name} not allowed` })),
        });
        assert.equal(fs.readFileSync(saved, "utf8"), `saved from ${label}`);
        // Nothing the refused calls asked for happened: the windows are as they were.
        assert.deepEqual(await app.run(() => [innerWidth, innerHeight]), label === "main" ? [1100, 800] : [500, 720]);
        assert.equal((await desktop.windows(app.programPid(), label === "main" ? "Velira PDF" : ABOUT)).length, 1);
      } finally {
        await app.switchToPage(MAIN_PAGE);
      }
    });
  }

  test("a message box is modal to the window whose page asked", async () => {
    for (const [page, title] of [[MAIN_PAGE, "Velira PDF"], [ABOUT_PAGE, ABOUT]]) {
      await app.switchToPage(page);
      await app.run(() => { window.__box = hostBridge.dialog.message("Modal?", { title: "Velira modal test" }); });
      const box = await desktop.waitForWindow(pid, "Velira modal test");
      const [owner] = await desktop.windows(pid, title);
      assert.match(desktop.xprop(["-id", box, "WM_TRANSIENT_FOR"]), new RegExp(`window id # 0x${Number(owner).toString(16)}\\b`), page);
      assert.match(desktop.xprop(["-id", box, "_NET_WM_STATE"]), /_NET_WM_STATE_MODAL/, page);
      await desktop.keys(box, "Return");
      await app.run(() => window.__box);
    }
    await app.switchToPage(MAIN_PAGE);
  });

  test("each window sets its own title", async () => {
    await app.run(() => hostBridge.window.setTitle("Main — renamed"));
    await app.switchToPage(ABOUT_PAGE);
    await app.run(() => hostBridge.window.setTitle("About — renamed"));
    await app.switchToPage(MAIN_PAGE);
    assert.equal((await desktop.windows(pid, "Main — renamed")).length, 1);
    assert.equal((await desktop.windows(pid, "About — renamed")).length, 1);
    await app.run(() => hostBridge.window.setTitle("Velira PDF"));
    await app.switchToPage(ABOUT_PAGE);
    await app.run(() => hostBridge.window.setTitle("About Velira PDF"));
    await app.switchToPage(MAIN_PAGE);
  });

  test("closing the main window leaves the program running until the About window closes too", async () => {
    await app.run(() => hostBridge.invoke("show_about"));
    const [about] = await desktop.windows(pid, ABOUT);
    const [main] = await desktop.windows(pid, "Velira PDF");
    await desktop.requestClose(main);
    await waitUntil(async () => (await desktop.windows(pid, "Velira PDF")).length === 0, { what: "the main window to close" });
    await pause(300);
    assert.ok(isRunning(pid), "the program ended with the About window still open");
    // The window manager may list it again only once it has restacked, and
    // on a busy machine drop it from one listing to the next meanwhile: the
    // listing that finds it is the one checked.
    assert.deepEqual(await waitUntil(() => desktop.windows(pid, ABOUT), { what: "the About window" }), [about]);
    await desktop.requestClose(about);
    await waitUntil(() => !isRunning(pid), { what: "the program to end" });
  });
});

describe("a window that goes away", () => {
  let desktop;
  let app;
  let pid;
  before(async () => {
    desktop = await Desktop.start();
    app = await startOn(desktop);
    pid = app.programPid();
  });
  after(async () => {
    await app?.quit();
    await desktop?.stop();
  });

  test("takes its open dialogs with it; the other window stays usable", async () => {
    await app.run(() => hostBridge.invoke("show_about"));
    const about = await desktop.waitForWindow(pid, ABOUT);
    await app.run(() => {
      hostBridge.dialog.open({});
      hostBridge.dialog.message("Still here?", { title: "Velira orphan test" });
    });
    await desktop.waitForWindow(pid, "Open");
    await desktop.waitForWindow(pid, "Velira orphan test");
    await app.run(() => setTimeout(() => hostBridge.window.destroy(), 100));
    await waitUntil(async () => (await desktop.windows(pid, "Velira PDF")).length === 0, { what: "the main window to close" });
    const dialogsLeft = async () => [...(await desktop.windows(pid, "Open")), ...(await desktop.windows(pid, "Velira orphan test"))];
    await waitUntil(async () => (await dialogsLeft()).length === 0, { what: "the dialogs to go" });
    assert.ok(isRunning(pid), "the program ended with the About window still open");
    // The window manager may list it again only once it has restacked.
    await waitUntil(async () => (await desktop.windows(pid, ABOUT)).length > 0, { what: "the About window" });
    assert.deepEqual(await desktop.windows(pid, ABOUT), [about]);
    await desktop.requestClose(about);
    await waitUntil(() => !isRunning(pid), { what: "the program to end" });
  });
});

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return !fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(" ")[2].startsWith("Z");
  } catch {
    return false;
  }
}

describe("pages stay on the application's origin", () => {
  let app;
  before(async () => {
    app = await App.start();
  });
  after(() => app?.quit());

  test("navigations to other origins and new windows are refused; the page stays", async () => {
    for (const target of ["https://example.com/", "data:text/html,<p>elsewhere</p>", "file:///etc/hostname", "blob:x", "velira-file://localhost/%2Fetc%2Fhostname"]) {
      const href = await app.run(async (t) => {
        window.__stillHere = true;
        location.href = t;
        await new Promise((r) => setTimeout(r, 400));
        return window.__stillHere && location.href;
      }, target);
      assert.equal(href, MAIN_PAGE, target);
    }
    assert.equal(await app.run(() => window.open("https://example.com/")), null);
    assert.equal(await app.run(() => window.open("velira://localhost/about.html")), null);
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
  });

  test("a frame cannot load another origin either", async () => {
    const frame = await app.run(async () => {
      const iframe = document.createElement("iframe");
      iframe.src = "https://example.com/";
      document.body.append(iframe);
      await new Promise((r) => setTimeout(r, 500));
      let href;
      try {
        href = iframe.contentWindow.location.href;
      } catch {
        href = "cross-origin";
      }
      iframe.remove();
      return href;
    });
    assert.notEqual(frame, "cross-origin");
  });

  test("a page that is not the application's is refused by the bridge", async () => {
    // about:blank is the one other page a view can show (it is empty).
    await app.driver.get("about:blank");
    try {
      assert.equal(await app.run(() => typeof hostBridge.invoke), "function");
      for (const call of [() => hostBridge.app.getVersion(), () => hostBridge.invoke("pending_files")]) {
        const result = await app.settle(call);
        assert.ok("rejected" in result, JSON.stringify(result));
      }
    } finally {
      await app.driver.get(MAIN_PAGE);
    }
    assert.equal(await app.run(() => hostBridge.app.getVersion()), VERSION);
  });
});

describe("native dialogs", () => {
  let desktop;
  let app;
  let pid;
  let dir;
  before(async () => {
    desktop = await Desktop.start();
    app = await startOn(desktop);
    pid = app.programPid();
    dir = tempDir();
    for (const name of ["one.pdf", "TWO.PDF", "notes.txt"]) fs.writeFileSync(path.join(dir, name), name);
  });
  after(async () => {
    await app?.quit();
    await desktop?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  // Starts a dialog in the page without waiting for it; `answer()` waits
  // for its answer (and leaves a screenshot behind when none comes).
  async function start(fn, ...args) {
    await app.run(
      `(...a) => {
        window.__answer = undefined;
        Promise.resolve((${fn})(...a)).then((value) => ({ value }), (error) => ({ rejected: String(error) }))
          .then((answer) => (window.__answer = answer));
      }`,
      ...args,
    );
    return {
      answer: async () => {
        try {
          return await app.waitFor(() => window.__answer, { timeoutMs: 10000 });
        } catch (error) {
          const shot = path.join(tempDir("velira-dialog-"), "screen.png");
          desktop.screenshot(shot);
          throw new Error(`${error.message}; the screen is in ${shot}`);
        }
      },
    };
  }

  test("Open: a path typed into the GTK file chooser comes back", async () => {
    const dialog = await start((d) =>
      hostBridge.dialog.open({ multiple: false, directory: false, filters: [{ name: "PDF", extensions: ["pdf"] }], defaultPath: d }), dir);
    const id = await desktop.waitForWindow(pid, "Open");
    await desktop.keys(id, "ctrl+l");
    await desktop.type(id, path.join(dir, "TWO.PDF"));
    await desktop.accept(pid, id);
    assert.deepEqual(await dialog.answer(), { value: path.join(dir, "TWO.PDF") });
    // What the user picked may be read; its neighbour may not.
    const statuses = await app.run((paths) => Promise.all(paths.map(async (p) => (await fetch(hostBridge.fileUrl(p))).status)),
      [path.join(dir, "TWO.PDF"), path.join(dir, "one.pdf")]);
    assert.deepEqual(statuses, [200, 403]);
  });

  test("Open with multiple: a list of paths; cancelled: null", async () => {
    let dialog = await start(() => hostBridge.dialog.open({ multiple: true, filters: [{ name: "PDF", extensions: ["pdf"] }] }));
    let id = await desktop.waitForWindow(pid, "Open");
    await desktop.keys(id, "ctrl+l");
    await desktop.type(id, path.join(dir, "one.pdf"));
    await desktop.accept(pid, id);
    assert.deepEqual(await dialog.answer(), { value: [path.join(dir, "one.pdf")] });

    dialog = await start(() => hostBridge.dialog.open({ directory: true }));
    id = await desktop.waitForWindow(pid, "Open Folder");
    await desktop.keys(id, "Escape");
    assert.deepEqual(await dialog.answer(), { value: null });
  });

  test("Save: the default path is proposed and accepted with Return", async () => {
    const target = path.join(dir, "saved copy.pdf");
    const dialog = await start((p) => hostBridge.dialog.save({ defaultPath: p, filters: [{ name: "PDF", extensions: ["pdf"] }] }), target);
    const id = await desktop.waitForWindow(pid, "Save As");
    await desktop.keys(id, "Return");
    assert.deepEqual(await dialog.answer(), { value: target });
  });

  test("Save: a typed path comes back; cancelled: null", async () => {
    let dialog = await start((d) => hostBridge.dialog.save({ defaultPath: d }), dir);
    let id = await desktop.waitForWindow(pid, "Save As");
    await desktop.type(id, path.join(dir, "typed.pdf"));
    await desktop.accept(pid, id);
    assert.deepEqual(await dialog.answer(), { value: path.join(dir, "typed.pdf") });
    // A Save dialog result may be written, and read back.
    const saved = await app.run(async (p) => {
      await hostBridge.invoke("save_pdf", new TextEncoder().encode("typed"), { headers: { "x-save-path": encodeURIComponent(p) } });
      return (await fetch(hostBridge.fileUrl(p))).text();
    }, path.join(dir, "typed.pdf"));
    assert.equal(saved, "typed");

    dialog = await start(() => hostBridge.dialog.save({}));
    id = await desktop.waitForWindow(pid, "Save As");
    await desktop.keys(id, "Escape");
    assert.deepEqual(await dialog.answer(), { value: null });
  });

  test("bad dialog options are refused before anything is shown", async () => {
    const results = await app.run(async () => {
      const settle = (p) => p.then((value) => ({ value }), (error) => ({ rejected: String(error) }));
      return [
        await settle(hostBridge.dialog.open({ filters: "pdf" })),
        await settle(hostBridge.dialog.open({ filters: [{ name: "PDF", extensions: [1] }] })),
        await settle(hostBridge.dialog.save({ defaultPath: 3 })),
        await settle(hostBridge.dialog.message("x", { kind: "question" })),
        await settle(fetch("velira-ipc://localhost/op/dialog.message", { method: "POST", body: JSON.stringify({ text: "x", buttons: "yes_no" }) }).then(async (r) => { if (!r.ok) throw JSON.parse(await r.text()); })),
        await settle(hostBridge.file.replacesOpenFile("/etc/passwd", "/etc/passwd")),
        await settle(hostBridge.file.identities(["/etc/passwd"])),
      ];
    });
    assert.deepEqual(results, [
      { rejected: "dialog.open: filters must be a list of { name, extensions: [strings] }" },
      { rejected: "dialog.open: filters must be a list of { name, extensions: [strings] }" },
      { rejected: "dialog.save: multiple and directory must be true or false, defaultPath and title strings" },
      { rejected: "dialog.message: unknown kind question (info, warning or error)" },
      { rejected: "dialog.message: unknown buttons yes_no (ok, ok_cancel or save_discard_cancel)" },
      { rejected: "file.same: /etc/passwd was not opened or chosen by the user" },
      { rejected: "file.identities: /etc/passwd was not opened or chosen by the user" },
    ]);
  });

  test("message: a native box with the given title, answered with Return", async () => {
    const dialog = await start(() => hostBridge.dialog.message("Something happened", { title: "Velira test message", kind: "error" }));
    const id = await desktop.waitForWindow(pid, "Velira test message");
    await desktop.keys(id, "Return");
    assert.deepEqual(await dialog.answer(), { value: null });
    assert.deepEqual(await desktop.windows(pid, "Velira test message"), []);
  });

  test("confirm: true for OK, false for Cancel", async () => {
    for (const [key, expected] of [["Return", true], ["Escape", false]]) {
      const dialog = await start(() => hostBridge.dialog.confirm("Close anyway?", { title: "Velira test confirm", kind: "warning" }));
      const id = await desktop.waitForWindow(pid, "Velira test confirm");
      await desktop.keys(id, key);
      assert.deepEqual(await dialog.answer(), { value: expected }, key);
    }
  });

  test("window.alert returns at once and shows a native box; window.confirm returns a promise", async () => {
    const alerted = await app.run(() => {
      const t0 = performance.now();
      const value = window.alert("Alert text");
      return { value: value === undefined ? "undefined" : value, quick: performance.now() - t0 < 50 };
    });
    assert.deepEqual(alerted, { value: "undefined", quick: true });
    // The box is titled like the main window: it is the other one.
    const [main] = await desktop.windows(pid, "Velira PDF");
    const otherBox = async () => (await desktop.windows(pid, "Velira PDF")).find((w) => w !== main);
    await desktop.keys(await waitUntil(otherBox, { what: "the alert box" }), "Return");
    await waitUntil(async () => !(await otherBox()), { what: "the alert box to close" });

    const dialog = await start(() => {
      const answer = window.confirm(42);
      if (!(answer instanceof Promise)) throw new Error("confirm did not return a promise");
      return answer;
    });
    await desktop.keys(await waitUntil(otherBox, { what: "the confirm box" }), "Return");
    assert.deepEqual(await dialog.answer(), { value: true });
  });

  test("thirty message calls show one box at a time, each answered in its turn", async () => {
    await app.run(() => {
      window.__flood = [];
      for (let i = 0; i < 30; i++) {
        hostBridge.dialog.confirm(`Box ${i}`, { title: "Velira flood" }).then((value) => window.__flood.push([i, value]));
      }
    });
    for (let i = 0; i < 30; i++) {
      const id = await desktop.waitForWindow(pid, "Velira flood");
      assert.equal((await desktop.windows(pid, "Velira flood")).length, 1, `boxes shown with box ${i}`);
      await desktop.keys(id, i % 2 ? "Escape" : "Return");
      await app.waitFor((n) => window.__flood.length === n, { args: [i + 1] });
    }
    assert.deepEqual(await app.run(() => window.__flood), Array.from({ length: 30 }, (_, i) => [i, i % 2 === 0]));
    await pause(300);
    assert.deepEqual(await desktop.windows(pid, "Velira flood"), []);
  });
});

describe("the URL opener", () => {
  let app;
  let recorder;
  before(async () => {
    const profile = makeProfile();
    recorder = installUrlRecorder(profile);
    app = await App.start({ profile });
  });
  after(() => app?.quit());

  test("web and e-mail addresses open in the default handler; other schemes are refused", async () => {
    const opened = ["https://example.com/a?b=c#d", "http://example.com/", "mailto:someone@example.com"];
    for (const url of opened) {
      assert.equal(await app.run((u) => hostBridge.opener.openUrl(u), url), null);
      await waitUntil(() => recorder.opened().includes(url), { what: `the handler to record ${url}` });
    }
    const scheme = "only web (http, https) and e-mail (mailto) addresses open outside";
    for (const [url, reason] of [
      ["tel:+15550100", scheme],
      ["/etc/hostname", scheme],
      ["file:///etc/hostname", scheme],
      ["javascript:alert(1)", scheme],
      ["https://user:secret@example.com/", "it holds a user name or password"],
      ["https://example.com/%E2%80%AEfdp.exe", "it holds characters that change the direction of text"],
    ]) {
      assert.deepEqual(await app.settle((u) => hostBridge.opener.openUrl(u), url), { rejected: `Not allowed to open url ${url}: ${reason}` });
    }
    await pause(500);
    assert.deepEqual(recorder.opened(), opened);
  });

  test("link clicks: _blank or Ctrl/Shift to web and e-mail addresses open outside; the rest stays with the page", async () => {
    await app.run(() => {
      document.body.insertAdjacentHTML("beforeend", `<div id="vlTestLinks">
        <a id="blankHttps" href="https://example.com/blank" target="_blank"><span id="inner">https</span></a>
        <a id="blankHttp" href="http://example.com/plain" target="_blank">http</a>
        <a id="blankMail" href="mailto:someone@example.com" target="_blank">mail</a>
        <a id="blankTel" href="tel:+15550100" target="_blank">tel</a>
        <a id="plainHttps" href="https://example.com/plain">plain</a>
        <a id="handled" href="https://example.com/handled" target="_blank">handled</a>
        <a id="modified" href="https://example.com/modified">modified</a>
      </div>`);
      document.getElementById("handled").addEventListener("click", (e) => e.preventDefault());
    });
    const click = (id) => app.driver.findElement({ id }).click();
    await click("inner"); // on an element inside the link
    await waitUntil(() => recorder.opened().includes("https://example.com/blank"));
    for (const id of ["blankHttp", "blankMail", "blankTel", "plainHttps", "handled"]) await click(id);
    // Synthetic clicks carry the modifiers.
    const synthetic = (id, init) =>
      app.run((i, o) => document.getElementById(i).dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, ...o })), id, init);
    await synthetic("modified", { altKey: true });
    await synthetic("modified", { button: 1 });
    await synthetic("modified", { metaKey: true, ctrlKey: true });
    await synthetic("modified", { ctrlKey: true });
    await synthetic("modified", { shiftKey: true });
    await waitUntil(() => recorder.opened().filter((u) => u.endsWith("/modified")).length === 2);
    await pause(500);
    // Each handler is a process of its own: they may record in any order.
    assert.deepEqual(recorder.opened().sort(), [
      "https://example.com/a?b=c#d",
      "http://example.com/",
      "mailto:someone@example.com",
      "https://example.com/blank",
      "http://example.com/plain",
      "mailto:someone@example.com",
      "https://example.com/modified",
      "https://example.com/modified",
    ].sort());
    assert.equal(await app.run(() => location.href), MAIN_PAGE);
    await app.run(() => document.getElementById("vlTestLinks").remove());
  });
});

describe("close requests", () => {
  let desktop;
  before(async () => {
    desktop = await Desktop.start();
  });
  after(() => desktop?.stop());

  async function withApp(fn) {
    const app = await startOn(desktop);
    try {
      const pid = app.programPid();
      await fn(app, pid, await desktop.waitForWindow(pid, "Velira PDF"));
    } finally {
      await app.quit();
    }
  }

  test("a handler that prevents the close keeps the window; the page may destroy it later", async () => {
    await withApp(async (app, pid, main) => {
      await app.run(() => {
        window.__asked = 0;
        return hostBridge.window.onCloseRequested(async (event) => {
          window.__asked++;
          event.preventDefault();
          await new Promise((r) => setTimeout(r, 50));
        });
      });
      await desktop.requestClose(main);
      await app.waitFor(() => window.__asked === 1);
      await pause(300);
      assert.deepEqual(await desktop.windows(pid, "Velira PDF"), [main]);
      await app.run(() => setTimeout(() => hostBridge.window.destroy(), 100));
      await waitUntil(() => !isRunning(pid), { what: "the program to end" });
    });
  });

  test("a handler that lets it happen: the window closes after the handler finished", async () => {
    await withApp(async (app, pid, main) => {
      await app.run(() => hostBridge.window.onCloseRequested(async () => {
        await new Promise((r) => setTimeout(r, 200));
        window.__handled = true;
      }));
      await desktop.requestClose(main);
      await waitUntil(() => !isRunning(pid), { what: "the program to end" });
    });
  });

  test("an unlistened handler no longer holds the window; without handlers it closes", async () => {
    await withApp(async (app, pid, main) => {
      await app.run(async () => {
        const unlisten = await hostBridge.window.onCloseRequested((event) => event.preventDefault());
        await unlisten();
      });
      await desktop.requestClose(main);
      await waitUntil(() => !isRunning(pid), { what: "the program to end" });
    });
  });

  test("window.close() from page script asks the page like the close button does", async () => {
    await withApp(async (app, pid, main) => {
      await app.run(() => {
        window.__asked = 0;
        return hostBridge.window.onCloseRequested((event) => {
          window.__asked++;
          event.preventDefault();
        });
      });
      await app.run(() => window.close());
      await app.waitFor(() => window.__asked === 1);
      await pause(300);
      assert.deepEqual(await desktop.windows(pid, "Velira PDF"), [main]);
    });
  });

  test("a page that hangs cannot hold the window: asked twice, it closes", async () => {
    await withApp(async (app, pid, main) => {
      await app.run(() => {
        hostBridge.window.onCloseRequested((event) => event.preventDefault());
        setTimeout(() => {
          for (;;);
        }, 100);
      });
      await pause(300);
      await desktop.requestClose(main);
      await pause(300);
      assert.ok(isRunning(pid));
      await desktop.requestClose(main);
      await waitUntil(() => !isRunning(pid), { what: "the program to end" });
    });
  });

  test("a page whose process died cannot hold the window", async () => {
    await withApp(async (app, pid, main) => {
      await app.run(() => hostBridge.window.onCloseRequested((event) => event.preventDefault()));
      const pages = webProcesses(pid);
      assert.ok(pages.length >= 1);
      for (const child of pages) process.kill(child, "SIGKILL");
      await pause(300);
      await desktop.requestClose(main);
      await waitUntil(() => !isRunning(pid), { what: "the program to end" });
    });
  });
});
