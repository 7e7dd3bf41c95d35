// Files dragged from another application onto the window: the page hears of
// them through hostBridge.webview.onDragDrop, never through its own drop
// handling. The files come from a small GTK drag source (a file-manager
// stand-in) and the mouse is moved with xdotool, as a user would.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, PROGRAM, tempDir } from "../lib/app.mjs";
import { Desktop, pause } from "../lib/desktop.mjs";

const DRAG_SOURCE = path.join(path.dirname(PROGRAM), "velira_test_drag_source");

describe("file drops", () => {
  let desktop;
  let app;
  let pid;
  let dir;
  let files;
  let source;
  let sourceWindow;
  let mainWindow;
  before(async () => {
    desktop = await Desktop.start();
    app = await App.start({ env: { DISPLAY: desktop.display } });
    pid = app.programPid();
    dir = tempDir();
    files = ["a.pdf", "b c é.pdf", "notes.txt"].map((name) => path.join(dir, name));
    for (const file of files) fs.writeFileSync(file, "x");
    source = spawn(DRAG_SOURCE, files, { env: desktop.env(), stdio: "ignore" });
    sourceWindow = await desktop.waitForWindow(source.pid, "Velira drag source");
    mainWindow = await desktop.waitForWindow(pid, "Velira PDF");
    // Side by side: the viewer at the left, the source at the right.
    await desktop.xdotool("windowmove", "--sync", mainWindow, "0", "0");
    await desktop.xdotool("windowmove", "--sync", sourceWindow, "1200", "100");
    await app.run(() => {
      window.__drops = [];
      window.__pageSaw = [];
      for (const type of ["dragenter", "dragover", "drop"]) {
        document.addEventListener(type, (event) => window.__pageSaw.push(type), true);
      }
      return hostBridge.webview.onDragDrop((event) => window.__drops.push(event.payload));
    });
  });
  after(async () => {
    source?.kill();
    await app?.quit();
    await desktop?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const centre = (id) => desktop.centre(id);
  const drag = async (points) => desktop.drag(await centre(sourceWindow), points);

  test("a drop reaches the page as enter, over and drop with the local paths", async () => {
    await app.run(() => (window.__drops = []));
    await drag([[400, 300], [420, 320]]);
    const drops = await app.waitFor(() => window.__drops.some((d) => d.type === "drop") && window.__drops, { timeoutMs: 10000 });
    const types = drops.map((d) => d.type);
    assert.equal(types[0], "enter");
    assert.ok(types.slice(1, -1).every((t) => t === "over") && types.length >= 3, types.join());
    assert.equal(types.at(-1), "drop");
    assert.deepEqual(drops.at(-1).paths, files);
    assert.equal(typeof drops.at(-1).position.x, "number");
    await pause(300);
    // No "leave" after a drop, and the page's own handlers saw nothing.
    assert.equal((await app.run(() => window.__drops)).at(-1).type, "drop");
    assert.deepEqual(await app.run(() => window.__pageSaw), []);
    assert.equal(await app.run(() => location.href), "velira://localhost/web/viewer.html");
  });

  test("a drag that moves away again ends with leave and no drop", async () => {
    await app.run(() => (window.__drops = []));
    const [sx, sy] = await centre(sourceWindow);
    await drag([[400, 300], [sx, sy]]);
    const drops = await app.waitFor(() => window.__drops.some((d) => d.type === "leave") && window.__drops, { timeoutMs: 10000 });
    assert.equal(drops[0].type, "enter");
    assert.equal(drops.at(-1).type, "leave");
    assert.ok(!drops.some((d) => d.type === "drop"));
    assert.deepEqual(await app.run(() => window.__pageSaw), []);
  });
});
