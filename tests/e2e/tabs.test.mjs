// Tabs in the real program: files from the command line and later launches,
// the strip, closing, keyboard switching, failed opens, the password prompt
// and the view each tab comes back to.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, tempDir } from "../lib/app.mjs";
import { startOnDesktop } from "../lib/desktop.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { viewState } from "../lib/viewer.mjs";
import { Key, activeName, dialogsSeen, recordDialogs, tabNames, tabState, visibleNames, waitNoDocument, waitShown } from "../lib/tabs.mjs";

const dir = tempDir("velira-tabs-");
const file = (name) => path.join(dir, name);
after(() => fs.rmSync(dir, { recursive: true, force: true }));

makeDocument(file("a.pdf"), { pages: 3 });
makeDocument(file("c.PDF"), { pages: 5, outline: true });
fs.writeFileSync(file("b.txt"), "not a PDF");
for (const name of ["one", "two", "three", "four"]) makeDocument(file(`${name}.pdf`), { pages: 2 });

// Opens `paths` as a later launch of the program would.
async function launchWith(app, paths) {
  const result = await app.launchAgain(paths);
  assert.equal(result.code, 0, result.stderr);
}

describe("files from the command line and later launches", () => {
  let app;
  before(async () => {
    app = await App.start({ args: [file("a.pdf"), file("b.txt"), file("c.PDF")] });
  });
  after(() => app?.quit());

  test("a batch opens one tab per PDF, the last one active and shown", async () => {
    await waitShown(app, file("c.PDF"));
    const state = await tabState(app);
    assert.deepEqual(state.tabs, [
      { name: "a.pdf", title: file("a.pdf"), active: false, dirty: false, selected: false },
      { name: "c.PDF", title: file("c.PDF"), active: true, dirty: false, selected: true },
    ]);
    assert.equal(state.pages, 5);
    assert.equal(state.empty, false);
    assert.equal(app.windowIds("c.PDF — Velira PDF").length, 1);
    assert.deepEqual(
      await app.run(() => {
        const bar = document.getElementById("veliraTabBar");
        return [bar.getAttribute("role"), bar.nextElementSibling.id, bar.parentElement === document.body];
      }),
      ["tablist", "outerContainer", true],
    );
  });

  test("a later launch activates an open file's tab, reloads the active one from disk, and ignores non-PDFs", async () => {
    await launchWith(app, [file("a.pdf")]);
    await waitShown(app, file("a.pdf"));
    assert.deepEqual(await tabNames(app), ["a.pdf", "c.PDF"]);
    assert.equal(app.windowIds("a.pdf — Velira PDF").length, 1);

    makeDocument(file("a.pdf"), { pages: 7 }); // changed on disk
    await launchWith(app, [file("a.pdf")]);
    await app.waitFor(() => PDFViewerApplication.pagesCount === 7);
    await waitShown(app, file("a.pdf"));

    await launchWith(app, [file("b.txt")]);
    await launchWith(app, []);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(await tabNames(app), ["a.pdf", "c.PDF"]);
    assert.equal(await activeName(app), "a.pdf");
  });

  test("every spelling of an open file, a symbolic link too, reaches its one tab", async () => {
    fs.mkdirSync(file("sub"), { recursive: true });
    fs.symlinkSync(file("a.pdf"), file("link.pdf"));
    // Each launch moves to the other tab: it has landed once that tab is
    // active, or once it made a tab of its own.
    for (const [spelling, tab] of [
      [`${dir}/./c.PDF`, "c.PDF"],
      [`${dir}/sub/../a.pdf`, "a.pdf"],
      [`${dir}//c.PDF`, "c.PDF"],
      [file("link.pdf"), "a.pdf"],
    ]) {
      await launchWith(app, [spelling]);
      await app.waitFor(
        (tab) => document.querySelectorAll(".vl-tab").length > 2 || document.querySelector(".vl-active .vl-tab-name").textContent === tab,
        { args: [tab] },
      );
      assert.deepEqual(await tabNames(app), ["a.pdf", "c.PDF"], spelling);
      await waitShown(app, file(tab));
    }
  });
});

// Keys go through the X server, as a user's would (xdotool on a desktop of its own).
describe("one window of tabs", () => {
  let desktop;
  let app;
  let mainWindow;
  let session;
  before(async () => {
    session = await startOnDesktop();
    ({ desktop, app, mainWindow } = session);
  });
  after(() => session?.stop());
  const keys = (...chords) => desktop.keys(mainWindow, ...chords);
  const waitActive = (name) =>
    app.waitFor((name) => document.querySelector("#veliraTabBar .vl-active .vl-tab-name")?.textContent === name, { args: [name] });

  async function openFresh(...names) {
    // Close whatever is open, then open `names` in one batch.
    await app.run(async () => {
      for (const button of [...document.querySelectorAll(".vl-tab-close")]) button.click();
    });
    await app.waitFor(() => document.querySelectorAll(".vl-tab").length === 0);
    await launchWith(app, names.map(file));
    await waitShown(app, file(names.at(-1)));
  }

  test("with no tab: the empty state, the window's own title and only the + button", async () => {
    const state = await tabState(app);
    assert.deepEqual([state.tabs, state.shown, state.empty], [[], null, true]);
    assert.deepEqual(
      await app.run(() => {
        const add = document.querySelector("#veliraTabBar .vl-tab-add");
        return [document.querySelectorAll("#veliraTabBar > *").length, add.textContent, add.title, add.getAttribute("aria-label"), add.type];
      }),
      [1, "+", "Open PDF (Ctrl+O)", "Open PDF", "button"],
    );
  });

  test("closing: the right neighbour takes over, an inactive tab closes without a switch, the last tab empties the viewer", async () => {
    await openFresh("one.pdf", "two.pdf", "three.pdf", "four.pdf");
    await app.driver.findElement({ css: ".vl-tab:nth-child(2)" }).click();
    await waitShown(app, file("two.pdf"));
    assert.equal(
      await app.run(() => document.querySelector(".vl-tab:nth-child(2) .vl-tab-close").getAttribute("aria-label")),
      "Close two.pdf",
    );

    await app.driver.findElement({ css: ".vl-tab.vl-active .vl-tab-close" }).click();
    await waitShown(app, file("three.pdf"));
    assert.deepEqual(await tabNames(app), ["one.pdf", "three.pdf", "four.pdf"]);

    // × on an inactive tab, and a middle click on another: no switch, no reload.
    await app.run(() => (window.__opens = 0, PDFViewerApplication.eventBus.on("documentloaded", () => window.__opens++)));
    await app.driver.findElement({ css: ".vl-tab:nth-child(3) .vl-tab-close" }).click();
    await app.run(() => document.querySelector(".vl-tab:nth-child(1)").dispatchEvent(new MouseEvent("auxclick", { button: 1, bubbles: true })));
    await app.run(() => document.querySelector(".vl-tab-add").dispatchEvent(new MouseEvent("auxclick", { button: 1, bubbles: true })));
    assert.deepEqual(await tabNames(app), ["three.pdf"]);
    assert.equal((await tabState(app)).shown, file("three.pdf"));
    assert.equal(await app.run(() => window.__opens), 0);

    await keys("ctrl+w");
    await waitNoDocument(app);
    const state = await tabState(app);
    assert.deepEqual([state.tabs, state.empty], [[], true]);
    await app.waitFor(() => document.title === "Velira PDF");
    assert.equal((await desktop.windows(app.programPid(), "Velira PDF")).length, 1);
    // Ctrl+W with nothing open is taken and does nothing.
    assert.equal(await app.run(() => {
      const event = new KeyboardEvent("keydown", { key: "w", ctrlKey: true, bubbles: true, cancelable: true });
      return window.dispatchEvent(event);
    }), false);
  });

  test("Ctrl+Tab and Ctrl+Shift+Tab wrap around; Ctrl+Alt+Tab and Ctrl+Shift+O are left alone", async () => {
    await openFresh("one.pdf", "two.pdf", "three.pdf");
    await keys("ctrl+Tab");
    await waitShown(app, file("one.pdf"));
    await keys("ctrl+shift+Tab");
    await waitShown(app, file("three.pdf"));
    await keys("ctrl+shift+Tab");
    await waitShown(app, file("two.pdf"));

    const untouched = await app.run(() => {
      const seen = [];
      const listener = (event) => seen.push(`${event.key}:${event.defaultPrevented}`);
      window.addEventListener("keydown", listener);
      for (const init of [
        { key: "Tab", ctrlKey: true, altKey: true },
        { key: "O", ctrlKey: true, shiftKey: true },
        { key: "o", ctrlKey: true, altKey: true },
      ]) {
        document.getElementById("viewerContainer").dispatchEvent(new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true }));
      }
      window.removeEventListener("keydown", listener);
      return seen;
    });
    assert.deepEqual(untouched, ["Tab:false", "O:false", "o:false"]);
    assert.equal(await activeName(app), "two.pdf");
  });

  test("a burst of switches loads only the last tab", async () => {
    await openFresh("one.pdf", "two.pdf", "three.pdf", "four.pdf");
    await app.run(() => {
      window.__loaded = [];
      PDFViewerApplication.eventBus.on("documentloaded", () => window.__loaded.push(PDFViewerApplication.url));
    });
    // Three presses in one task: a burst faster than any open (the X path of
    // the key is covered above).
    await app.run(() => {
      for (let i = 0; i < 3; i++) {
        const event = new KeyboardEvent("keydown", { key: "Tab", ctrlKey: true, bubbles: true, cancelable: true });
        document.getElementById("viewerContainer").dispatchEvent(event);
      }
    });
    await waitShown(app, file("three.pdf"));
    await new Promise((resolve) => setTimeout(resolve, 300));
    const loaded = await app.run(() => window.__loaded.map((url) => decodeURIComponent(url).split("/").at(-1)));
    assert.equal(loaded.at(-1), "three.pdf");
    assert.ok(loaded.length < 3, `loaded ${loaded}`);
  });

  test("a file that cannot be opened keeps its tab with an empty viewer and says why", async () => {
    fs.writeFileSync(file("text.pdf"), "this is no PDF");
    fs.mkdirSync(file("folder.pdf"), { recursive: true });
    // The file as the user named it, never the page's internal address.
    for (const [name, reason] of [
      ["gone.pdf", `Missing PDF "${file("gone.pdf")}".`],
      ["text.pdf", /Invalid PDF/],
      ["folder.pdf", `"${file("folder.pdf")}" is a folder, not a PDF file.`],
    ]) {
      await recordDialogs(app);
      await launchWith(app, [file(name)]);
      const [box] = await app.waitFor(() => window.__dialogs.length > 0 && window.__dialogs, { timeoutMs: 15000 });
      assert.equal(box.type, "message");
      assert.equal(box.title, "Velira PDF");
      assert.equal(box.kind, "error");
      assert.ok(box.text.startsWith(`Couldn't open ${name}.\n\n`), box.text);
      if (typeof reason === "string") assert.equal(box.text.split("\n\n")[1], reason);
      else assert.match(box.text.split("\n\n")[1], reason);
      assert.ok(!box.text.includes("velira-file:"), box.text);
      const state = await tabState(app);
      assert.equal(state.tabs.find((tab) => tab.active).name, name);
      assert.equal(state.shown, null);
      await waitNoDocument(app);
    }
    // The next open works.
    await launchWith(app, [file("one.pdf")]);
    await waitShown(app, file("one.pdf"));
  });

  test("a switch while the password prompt waits shows at once and loads after the answer", async () => {
    execFileSync("qpdf", ["--encrypt", "user", "owner", "256", "--", file("one.pdf"), file("locked.pdf")]);
    await openFresh("two.pdf");
    await recordDialogs(app);
    await launchWith(app, [file("locked.pdf")]);
    await app.waitFor(() => document.getElementById("passwordDialog").open);
    await keys("ctrl+Tab");
    await app.waitFor(() => document.querySelector(".vl-tab.vl-active .vl-tab-name").textContent === "two.pdf");
    assert.equal((await desktop.windows(app.programPid(), "two.pdf — Velira PDF")).length, 1);
    assert.equal(await app.run(() => document.getElementById("passwordDialog").open), true, "the prompt waits for its answer");

    await app.driver.findElement({ css: "#passwordCancel" }).click();
    await waitShown(app, file("two.pdf"));
    const [box] = await dialogsSeen(app);
    assert.match(box.text, /^Couldn't open locked\.pdf\.\n\n\S/);

    // Back to the encrypted file: the prompt again, and the right password opens it.
    await keys("ctrl+Tab");
    await app.waitFor(() => document.getElementById("passwordDialog").open);
    await app.driver.findElement({ css: "#password" }).sendKeys("user", Key.ENTER);
    await waitShown(app, file("locked.pdf"));
  });

  test("a switch comes back to the same page, zoom, scroll, rotation, sidebar view, scroll and spread mode", async () => {
    makeDocument(file("long.pdf"), { pages: 12, outline: true });
    await openFresh("long.pdf", "one.pdf");
    await keys("ctrl+Tab");
    await waitShown(app, file("long.pdf"));
    const view = () => viewState(app, { scroll: true });
    await app.run(async () => {
      const { pdfViewer, viewsManager, eventBus } = PDFViewerApplication;
      eventBus.dispatch("switchspreadmode", { source: window, mode: 1 });
      eventBus.dispatch("rotatecw", { source: window });
      pdfViewer.currentScaleValue = "1.5";
      viewsManager.switchView(2, true);
      pdfViewer.currentPageNumber = 7;
      document.getElementById("viewerContainer").scrollTop += 120;
      await new Promise((resolve) => setTimeout(resolve, 600)); // the view is recorded after a pause
    });
    const before = await view();
    assert.deepEqual([before.page > 1, before.rotation, before.spreadMode, before.sidebar], [true, 90, 1, 2]);

    await keys("ctrl+Tab");
    await waitShown(app, file("one.pdf"));
    assert.notDeepEqual(await view(), before);
    await keys("ctrl+Tab");
    await waitShown(app, file("long.pdf"));
    await app.waitFor((top) => Math.abs(document.getElementById("viewerContainer").scrollTop - top) < 2, { args: [before.top] });
    assert.deepEqual(await view(), before);
  });

  test("switching between a large document still reading and a small one never hangs", async () => {
    // 400 pages, each followed by 128 KiB of padding (sparse): every page is a read of its own.
    makeDocument(file("book.pdf"), { pages: 400, spread: 128 * 1024 });
    await openFresh("book.pdf", "one.pdf");
    const activate = (name) =>
      app.run(async (path) => {
        const { activateTab, tabs } = await import("./tab_manager.mjs");
        activateTab(tabs.find((tab) => tab.path === path).id);
      }, file(name));
    for (const wait of [0, 150, 400, 800, "first page"]) {
      await activate("book.pdf");
      if (wait === "first page") await waitShown(app, file("book.pdf"), { timeoutMs: 30000 });
      else await new Promise((resolve) => setTimeout(resolve, wait));
      await activate("one.pdf");
      await waitShown(app, file("one.pdf"), { timeoutMs: 30000 });
    }
    await activate("book.pdf");
    await waitShown(app, file("book.pdf"), { timeoutMs: 30000 });
    assert.equal((await tabState(app)).pages, 400);
  });

  test("with more tabs than fit, the active tab stays in view", async () => {
    const names = Array.from({ length: 16 }, (_, i) => `many-${i + 1}.pdf`);
    for (const name of names) fs.copyFileSync(file("one.pdf"), file(name));
    await openFresh(...names);
    const inView = () =>
      app.run(() => {
        const bar = document.getElementById("veliraTabBar").getBoundingClientRect();
        const tab = document.querySelector(".vl-tab.vl-active").getBoundingClientRect();
        return tab.left >= bar.left - 1 && tab.right <= bar.right + 1;
      });
    assert.ok(await app.run(() => document.getElementById("veliraTabBar").scrollWidth > document.getElementById("veliraTabBar").clientWidth));
    assert.ok(await inView(), "after an open");
    await keys("ctrl+Tab");
    await waitActive("many-1.pdf");
    assert.ok(await inView(), "after Ctrl+Tab to the first");
    await keys("ctrl+shift+Tab");
    await waitActive("many-16.pdf");
    assert.ok(await inView(), "after Ctrl+Shift+Tab to the last");
    await keys("ctrl+w");
    await waitActive("many-15.pdf");
    assert.ok(await inView(), "after a close");
    // The focus stays in the viewer when the strip is clicked.
    await app.run(() => document.getElementById("viewerContainer").focus());
    await app.driver.findElement({ css: ".vl-tab:nth-child(3)" }).click();
    assert.equal(await app.run(() => document.activeElement.id), "viewerContainer");
  });

  test("long names that share their first 40 characters show their different ends; the tooltip holds the path", async () => {
    const start = "long file about the quarterly results 20";
    assert.equal(start.length, 40);
    const names = [`${start}24 draft one.pdf`, `${start}24 final two.pdf`];
    for (const name of names) fs.copyFileSync(file("one.pdf"), file(name));
    await openFresh(...names);
    const seen = await visibleNames(app);
    assert.notEqual(seen[0], seen[1]);
    for (const [index, name] of names.entries()) {
      assert.ok(seen[index].endsWith(name.slice(-7)), `"${seen[index]}" shows the end of "${name}"`);
      assert.ok(seen[index].length < name.length, "the name is longer than its tab: something gives way");
    }
    const state = await tabState(app);
    assert.deepEqual(state.tabs.map((tab) => [tab.name, tab.title]), names.map((name) => [name, file(name)]));
  });
});
