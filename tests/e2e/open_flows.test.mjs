// The ways a file reaches the window through the desktop: the native Open
// dialog (Ctrl+O, the strip's + button, the menu's Open), drops from another
// application, and the close guard's native confirmation.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { PROGRAM, tempDir } from "../lib/app.mjs";
import { pause, startOnDesktop, waitUntil } from "../lib/desktop.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { activeName, tabNames, waitShown } from "../lib/tabs.mjs";

const DRAG_SOURCE = path.join(path.dirname(PROGRAM), "velira_test_drag_source");

describe("open flows on a desktop", () => {
  let desktop;
  let app;
  let pid;
  let mainWindow;
  let session;
  let dir;
  const file = (name) => path.join(dir, name);
  before(async () => {
    dir = tempDir("velira-open-");
    for (const name of ["first.pdf", "second.pdf", "third.pdf", "fourth.pdf"]) makeDocument(file(name), { pages: 2 });
    fs.writeFileSync(file("notes.txt"), "not a PDF");
    fs.mkdirSync(file("folder"));
    session = await startOnDesktop();
    ({ desktop, app, pid, mainWindow } = session);
    await desktop.xdotool("windowmove", "--sync", mainWindow, "0", "0");
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  // Picks `name` in the Open dialog that has just appeared.
  async function pickInDialog(name) {
    const id = await desktop.waitForWindow(pid, "Open");
    await desktop.keys(id, "ctrl+l");
    await desktop.type(id, file(name));
    await desktop.accept(pid, id);
  }

  const noFilePicker = () =>
    app.run(() => {
      window.__pickerClicks = 0;
      HTMLInputElement.prototype.click = function () {
        if (this.type === "file") window.__pickerClicks++;
      };
    });

  test("Ctrl+O, even in the find field, asks the native Open dialog and opens the pick", async () => {
    await app.run(() => {
      PDFViewerApplication.openFindBar();
      document.getElementById("findInput").focus();
    });
    await desktop.keys(mainWindow, "ctrl+o");
    await pickInDialog("first.pdf");
    await waitShown(app, file("first.pdf"));
    assert.deepEqual(await tabNames(app), ["first.pdf"]);
  });

  test("the strip's + button and the menu's Open ask the same dialog, never the web view's file picker", async () => {
    await noFilePicker();
    await app.driver.findElement({ css: ".vl-tab-add" }).click();
    await pickInDialog("second.pdf");
    await waitShown(app, file("second.pdf"));

    await app.driver.findElement({ css: "#secondaryToolbarToggleButton" }).click();
    await app.driver.findElement({ css: "#secondaryOpenFile" }).click();
    const id = await desktop.waitForWindow(pid, "Open");
    await desktop.keys(id, "Escape");
    await waitUntil(async () => !(await desktop.isShown(pid, id)), { what: "the dialog to close" });
    assert.deepEqual(await tabNames(app), ["first.pdf", "second.pdf"]);
    assert.equal(await activeName(app), "second.pdf");
    assert.equal(await app.run(() => window.__pickerClicks), 0);
    assert.equal(await app.run(() => PDFViewerApplication.secondaryToolbar.isOpen), false, "the menu closed");
  });

  test("a drop of two PDFs and a text file opens two tabs, the last PDF active; a folder alone changes nothing", async () => {
    const dragFrom = async (files) => {
      const source = spawn(DRAG_SOURCE, files.map(file), { env: desktop.env(), stdio: "ignore" });
      try {
        const sourceWindow = await desktop.waitForWindow(source.pid, "Velira drag source");
        await desktop.xdotool("windowmove", "--sync", sourceWindow, "1150", "100");
        await desktop.drag(await desktop.centre(sourceWindow), [[500, 400], [510, 410]]);
        await pause(500);
      } finally {
        source.kill();
      }
    };
    await dragFrom(["third.pdf", "notes.txt", "fourth.pdf"]);
    await waitShown(app, file("fourth.pdf"));
    assert.deepEqual(await tabNames(app), ["first.pdf", "second.pdf", "third.pdf", "fourth.pdf"]);

    await dragFrom(["folder"]);
    assert.deepEqual(await tabNames(app), ["first.pdf", "second.pdf", "third.pdf", "fourth.pdf"]);
    assert.equal(await activeName(app), "fourth.pdf");
  });

  test("the mouse wheel over a crowded strip scrolls it sideways", async () => {
    const names = Array.from({ length: 14 }, (_, i) => `more-${i + 1}.pdf`);
    for (const name of names) fs.copyFileSync(file("first.pdf"), file(name));
    const result = await app.launchAgain(names.map(file));
    assert.equal(result.code, 0);
    await waitShown(app, file("more-14.pdf"));
    await app.run(() => (document.getElementById("veliraTabBar").scrollLeft = 0));
    const [x, y] = await app.run(() => {
      const rect = document.getElementById("veliraTabBar").getBoundingClientRect();
      return [Math.round(rect.left + 300), Math.round(rect.top + rect.height / 2)];
    });
    await desktop.xdotool("mousemove", "--sync", "--window", mainWindow, String(x), String(y));
    await desktop.xdotool("click", "--repeat", "3", "5");
    await app.waitFor(() => document.getElementById("veliraTabBar").scrollLeft > 0);
  });

  test("with 40 tabs the + stays in the window, above the tabs, wherever the strip is scrolled, and opens the dialog", async () => {
    const names = Array.from({ length: 22 }, (_, i) => `crowd-${i + 1}.pdf`);
    for (const name of names) fs.copyFileSync(file("first.pdf"), file(name));
    assert.equal((await app.launchAgain(names.map(file))).code, 0);
    await waitShown(app, file("crowd-22.pdf"));
    assert.equal((await tabNames(app)).length, 40);
    // Where the + is, and whether a click there reaches it, with the strip
    // scrolled to its start, its middle and its end.
    const plus = (scroll) =>
      app.run((scroll) => {
        const bar = document.getElementById("veliraTabBar");
        bar.scrollLeft = scroll === "end" ? bar.scrollWidth : scroll === "middle" ? bar.scrollWidth / 2 : 0;
        const add = document.querySelector(".vl-tab-add");
        const rect = add.getBoundingClientRect();
        const [x, y] = [Math.round(rect.left + rect.width / 2), Math.round(rect.top + rect.height / 2)];
        const inWindow = rect.left >= 0 && rect.top >= 0 && rect.right <= window.innerWidth && rect.bottom <= window.innerHeight;
        return { inWindow, hit: document.elementFromPoint(x, y) === add, x, y };
      }, scroll);
    for (const scroll of ["start", "middle", "end"]) {
      const { inWindow, hit } = await plus(scroll);
      assert.deepEqual({ inWindow, hit }, { inWindow: true, hit: true }, scroll);
    }
    // A real click at the start of the strip.
    const { x, y } = await plus("start");
    await desktop.xdotool("mousemove", "--sync", "--window", mainWindow, String(x), String(y));
    await desktop.xdotool("click", "1");
    await pickInDialog("third.pdf");
    await waitShown(app, file("third.pdf"));
    assert.equal((await tabNames(app)).length, 40);
  });

  test("the menu's About entry opens the About window", async () => {
    await app.driver.findElement({ css: "#secondaryToolbarToggleButton" }).click();
    const entry = await app.driver.findElement({ css: "#secondaryToolbarButtonContainer > button:last-child" });
    assert.equal(await entry.getText(), "About Velira PDF");
    await entry.click();
    await waitUntil(async () => (await desktop.windows(pid, "About Velira PDF")).length === 1, { what: "the About window" });
    assert.equal(await app.run(() => PDFViewerApplication.secondaryToolbar.isOpen), false);
  });
});

describe("the window's close guard", () => {
  let desktop;
  let app;
  let pid;
  let mainWindow;
  let session;
  let dir;
  before(async () => {
    dir = tempDir("velira-close-");
    const files = ["first.pdf", "second.pdf", "third.pdf"].map((name) => path.join(dir, name));
    for (const name of files) makeDocument(name, { pages: 1 });
    session = await startOnDesktop({ args: files, title: "third.pdf — Velira PDF" });
    ({ desktop, app, pid, mainWindow } = session);
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test("closing the window with unsaved bookmark changes asks first: Cancel keeps everything, OK closes", async () => {
    // Bookmark edits come from the bookmarks panel; here a tab is marked directly.
    await app.run(async () => {
      const { tabs } = await import("./tab_manager.mjs");
      Object.assign(tabs[1], { bookmarksDirty: true, bookmarks: [{ title: "Mark" }] });
    });
    const question = async () => {
      await desktop.requestClose(mainWindow);
      const [box] = await waitUntil(() => desktop.windows(pid, "Velira PDF"), { what: "the confirmation" });
      await pause(300);
      return box;
    };
    const box = await question();
    await desktop.keys(box, "Escape");
    await waitUntil(async () => !(await desktop.isShown(pid, box)), { what: "the confirmation to close" });
    await pause(300);
    assert.ok(await desktop.isShown(pid, mainWindow));
    assert.deepEqual(await tabNames(app), ["first.pdf", "second.pdf", "third.pdf"]);

    await desktop.keys(await question(), "Return");
    await waitUntil(async () => !(await desktop.isShown(pid, mainWindow)), { what: "the window to close" });
  });
});
