// A web process that dies takes nothing the host could keep: the page comes
// back with its tabs in order, the active one and the unsaved bookmark
// edits (of a file changed on disk meanwhile, those that still apply once it
// loads),
// and says so in a notice; a second crash within a minute asks in a native
// box whether to reload instead of leaving a blank window.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { tempDir, webProcesses } from "../lib/app.mjs";
import { pause, startOnDesktop, waitUntil } from "../lib/desktop.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { waitShown } from "../lib/tabs.mjs";

function killWebProcesses(pid) {
  const killed = webProcesses(pid);
  assert.ok(killed.length >= 1, "a web process to kill");
  for (const child of killed) process.kill(child, "SIGKILL");
  return killed;
}

// The driver's session ends with the web process, so what comes back is
// read from the window: its title names the active tab ("* " for unsaved
// edits) and Ctrl+Tab walks the tabs in order; the notice is a dark band
// at the foot of the window.
const windowTitle = (session) => session.desktop.xdotool("getwindowname", session.mainWindow);
const waitForTitle = (session, text) =>
  waitUntil(async () => (await windowTitle(session)) === text, { what: `the title ${text}`, timeoutMs: 30000 });
async function noticeBrightness(session) {
  const geometry = await session.desktop.xdotool("getwindowgeometry", "--shell", session.mainWindow);
  const width = Number(/WIDTH=(\d+)/.exec(geometry)[1]);
  const height = Number(/HEIGHT=(\d+)/.exec(geometry)[1]);
  const crop = `160x12+${Math.round(width / 2 - 80)}+${height - 45}`;
  return Number(
    execFileSync("import", ["-window", session.mainWindow, "-crop", crop, "+repage", "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"], {
      env: session.desktop.env(),
      encoding: "utf8",
    }),
  );
}

describe("after the web process crashes", () => {
  let session;
  let app;
  let dir;
  const file = (name) => path.join(dir, name);
  before(async () => {
    dir = tempDir("velira-crash-");
    makeDocument(file("a.pdf"), { pages: 3 });
    makeDocument(file("b.pdf"), { pages: 4 });
    makeDocument(file("c.pdf"), { pages: 2 });
    session = await startOnDesktop({ args: [file("a.pdf"), file("b.pdf"), file("c.pdf")], title: "c.pdf — Velira PDF" });
    app = session.app;
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  // Adds a bookmark for the shown page of `name`'s tab, made active first.
  const bookmark = async (name, title) => {
    await app.run(async (p) => {
      const { activateTab, tabs } = await import("./tab_manager.mjs");
      await activateTab(tabs.find((tab) => tab.path === p).id);
    }, file(name));
    await waitShown(app, file(name));
    await app.run(async (title) => {
      const { addBookmark } = await import("./outline_panel.mjs");
      await addBookmark();
      const input = document.querySelector(".vl-bm-input");
      input.value = title;
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }));
    }, title);
  };

  const waitTitle = (text) => waitForTitle(session, text);
  const footBrightness = () => noticeBrightness(session);

  test("the tabs, the active one and the bookmark edits come back, with a notice", async () => {
    await waitShown(app, file("c.pdf"));
    await bookmark("a.pdf", "Edit in a");
    await bookmark("c.pdf", "Edit in c");
    await bookmark("b.pdf", "Edit in b");
    // The host has been told; then c.pdf changes on disk while the page is down.
    await app.waitFor(async () => {
      const { lastKept } = await import("./crash_recovery.mjs");
      const kept = JSON.parse(lastKept() ?? "null");
      return kept?.active === 1 && ["Edit in a", "Edit in b", "Edit in c"].every((t, i) => kept.tabs[i].outlineEdits.at(-1)?.to === t);
    });
    await pause(500); // the host's answer to the last keep
    await waitTitle("* b.pdf — Velira PDF");
    assert.ok((await footBrightness()) > 0.4, "no notice before the crash");
    makeDocument(file("c.pdf"), { pages: 2, id: "c.pdf, rewritten" });

    killWebProcesses(session.pid);
    await waitUntil(async () => (await footBrightness()) < 0.3, { what: "the notice", timeoutMs: 30000 });
    await waitTitle("* b.pdf — Velira PDF");
    // Next: c.pdf, other bytes now, whose bookmark still names a page of
    // them and so stays; then a.pdf with its own.
    await session.desktop.keys(session.mainWindow, "ctrl+Tab");
    await waitTitle("* c.pdf — Velira PDF");
    await session.desktop.keys(session.mainWindow, "ctrl+Tab");
    await waitTitle("* a.pdf — Velira PDF");
  });

  test("a second crash within a minute asks; Reload brings the tabs back again", async () => {
    const { desktop, pid } = session;
    await pause(1000); // the reloaded page tells the host its state again
    killWebProcesses(pid);
    // The box is titled like the program; the main window names its tab.
    const box = await desktop.waitForWindow(pid, "Velira PDF");
    const text = await desktop.xdotool("getwindowname", box);
    assert.equal(text, "Velira PDF");
    await desktop.keys(box, "Return");
    await waitUntil(async () => (await desktop.windows(pid, "Velira PDF")).length === 0, { what: "the box to close" });
    await waitTitle("* a.pdf — Velira PDF");
    await waitUntil(async () => (await footBrightness()) < 0.3, { what: "the notice", timeoutMs: 30000 });
    await desktop.keys(session.mainWindow, "ctrl+Tab");
    await waitTitle("* b.pdf — Velira PDF");
  });
});

describe("after a crash with more tabs than the host keeps", () => {
  const count = 1005;
  let session;
  let dir;
  const file = (i) => path.join(dir, `f${i}.pdf`);
  before(async () => {
    dir = tempDir("velira-crash-many-");
    makeDocument(file(0), { pages: 1 });
    for (let i = 1; i < count; i++) fs.copyFileSync(file(0), file(i));
    session = await startOnDesktop({ args: Array.from({ length: count }, (_, i) => file(i)), title: `f${count - 1}.pdf — Velira PDF` });
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test("the active tab and the most recently opened come back, and the notice says how many did not", async () => {
    const { app } = session;
    await waitShown(app, file(count - 1));
    await app.waitFor(async () => {
      const { lastKept } = await import("./crash_recovery.mjs");
      const kept = JSON.parse(lastKept() ?? "null");
      return kept?.tabs.length === 1000 && kept.notKept === 5;
    });
    await pause(500); // the host's answer to the keep
    killWebProcesses(session.pid);
    await waitUntil(async () => (await noticeBrightness(session)) < 0.3, { what: "the notice", timeoutMs: 60000 });
    await waitForTitle(session, `f${count - 1}.pdf — Velira PDF`);
    // The five opened first were left out: the next tab after the last is f5.
    await session.desktop.keys(session.mainWindow, "ctrl+Tab");
    await waitForTitle(session, "f5.pdf — Velira PDF");
  });
});
