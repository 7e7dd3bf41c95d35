// Bookmarks in the real program: the outline panel's rows and controls, Ctrl+B
// and renaming, and saving the edits through the native Save dialog into the
// PDF, checked with qpdf and mutool.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { tempDir } from "../lib/app.mjs";
import { pause, startOnDesktop, waitUntil } from "../lib/desktop.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { waitShown } from "../lib/tabs.mjs";
import { mutoolOutline, qpdfCheck } from "../engine/support/tools.mjs";

const OUTLINE = [
  { title: "One", page: 1, items: [{ title: "One.a", page: 2 }, { title: "One.b", page: 2 }] },
  { title: "Two", page: 3 },
  { title: "Three", page: 4 },
];

describe("bookmarks", () => {
  let desktop;
  let app;
  let pid;
  let mainWindow;
  let session;
  let dir;
  const file = (name) => path.join(dir, name);
  const fileOutline = (name) => mutoolOutline(fs.readFileSync(file(name)));
  before(async () => {
    dir = tempDir("velira-bookmarks-");
    makeDocument(file("plain.pdf"), { pages: 5 });
    makeDocument(file("outlined.pdf"), { pages: 5, outline: OUTLINE });
    makeDocument(file("nested.pdf"), { pages: 5, outline: OUTLINE });
    makeDocument(file("read-only.pdf"), { pages: 2 });
    fs.chmodSync(file("read-only.pdf"), 0o444);
    makeDocument(file("changing.pdf"), { pages: 2 });
    makeDocument(file("large.pdf"), { pages: 3, hole: 3 * 1024 * 1024 });
    makeDocument(file("replaced.pdf"), { pages: 3, hole: 3 * 1024 * 1024 });
    fs.mkdirSync(file("links"));
    fs.symlinkSync(file("nested.pdf"), file("links/nested-link.pdf"));
    session = await startOnDesktop({ args: [file("plain.pdf")], title: "plain.pdf — Velira PDF" });
    ({ desktop, app, pid, mainWindow } = session);
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  // The panel's rows: ids of the action rows, titles (with their controls) of the items.
  const panel = () =>
    app.run(() => {
      const describe = (row) => {
        if (row.id) return row.id;
        const title = row.querySelector(":scope > a, :scope > input")?.textContent || row.querySelector(":scope > input")?.value;
        const controls = [...row.querySelectorAll(":scope > .vl-bm-controls > button")].map((b) => b.textContent).join("");
        const kids = [...row.querySelectorAll(":scope > .treeItems > .treeItem")].map(describe);
        return `${title}[${controls}]${kids.length ? `(${kids.join(" ")})` : ""}`;
      };
      return [...document.getElementById("outlinesView").children].map(describe);
    });
  const state = () =>
    app.run(async () => {
      const { activeTab } = await import("./tab_manager.mjs");
      const tab = activeTab();
      return { dirty: !!tab.bookmarksDirty, bookmarks: tab.bookmarks ?? [], deleted: tab.deletedOutline ?? [] };
    });
  // Ctrl+B on the viewer, then the title typed and Return.
  const addBookmark = async (title) => {
    await app.run(() => document.getElementById("viewerContainer").focus());
    await desktop.keys(mainWindow, "ctrl+b");
    await app.waitFor(() => document.activeElement?.classList.contains("vl-bm-input"));
    await desktop.type(mainWindow, title);
    await desktop.keys(mainWindow, "Return");
    await app.waitFor(() => !document.querySelector(".vl-bm-input"));
  };
  const openTab = async (name) => {
    assert.equal((await app.launchAgain([file(name)])).code, 0);
    await waitShown(app, file(name));
  };
  // The Save dialog and message boxes answered by the test, without a box:
  // the dialog returns `target`; messages are recorded in window.__messages.
  const answerDialogs = (target) =>
    app.run((target) => {
      window.__realDialog ??= { ...hostBridge.dialog };
      window.__messages = [];
      hostBridge.dialog.save = async () => target;
      hostBridge.dialog.message = async (text) => window.__messages.push(text);
    }, target);
  const restoreDialogs = () => app.run(() => Object.assign(hostBridge.dialog, window.__realDialog));
  const loads = () => app.run(() => window.__loads);
  const countLoads = () =>
    app.run(() => {
      window.__loads = 0;
      PDFViewerApplication.eventBus.on("documentloaded", () => window.__loads++);
    });
  const clickControl = (rowIndex, label) =>
    app.run(
      (rowIndex, label) => {
        const rows = document.querySelectorAll("#outlinesView .treeItem");
        rows[rowIndex].querySelector(`:scope > .vl-bm-controls > button[aria-label^="${label}"]`).click();
      },
      rowIndex,
      label,
    );

  test("a document without an outline offers the add row; Ctrl+B bookmarks the page shown and asks for its name", async () => {
    await waitShown(app, file("plain.pdf"));
    await app.waitFor(() => document.getElementById("vlAddBookmarkRow"));
    assert.deepEqual(await panel(), ["vlAddBookmarkRow"]);
    assert.deepEqual(
      await app.run(() => {
        const button = document.querySelector("#vlAddBookmarkRow > button");
        return [button.textContent, button.title, button.type];
      }),
      ["+ Add bookmark for this page", "Bookmark the page you are viewing (Ctrl+B)", "button"],
    );

    // In the find field Ctrl+B stays with the field.
    await app.run(() => {
      PDFViewerApplication.openFindBar();
      document.getElementById("findInput").focus();
    });
    await desktop.keys(mainWindow, "ctrl+b");
    await pause(300);
    assert.deepEqual((await state()).bookmarks, []);

    await app.run(() => {
      document.getElementById("viewerContainer").focus();
      PDFViewerApplication.pdfViewer.currentPageNumber = 3;
    });
    await app.waitFor(() => PDFViewerApplication.pdfViewer._location?.pageNumber === 3);
    await desktop.keys(mainWindow, "ctrl+b");
    await app.waitFor(() => document.activeElement?.classList.contains("vl-bm-input"));
    const editing = await app.run(() => {
      const input = document.activeElement;
      return [input.value, input.selectionStart, input.selectionEnd, PDFViewerApplication.viewsManager.visibleView];
    });
    assert.deepEqual(editing, ["Page 3", 0, 6, 2]);
    // Typed over the selected title; the Japanese text arrives as an input
    // method would deliver it (xdotool's keymap tricks lose such characters).
    await desktop.type(mainWindow, "  Chapter ");
    await app.waitFor(() => document.activeElement.value === "  Chapter ");
    await app.run(() => {
      const input = document.activeElement;
      input.value += "日本  ";
    });
    await desktop.keys(mainWindow, "Return");
    await app.waitFor(() => !document.querySelector(".vl-bm-input"));
    assert.deepEqual(await panel(), ["vlSaveBookmarksRow", "vlAddBookmarkRow", "Chapter 日本[✎×]"]);
    const { dirty, bookmarks } = await state();
    assert.equal(dirty, true);
    assert.deepEqual(bookmarks.map(({ title, pageIndex }) => [title, pageIndex]), [["Chapter 日本", 2]]);
    await waitUntil(async () => (await desktop.xdotool("getwindowname", mainWindow)) === "* plain.pdf — Velira PDF", { what: "the starred title" });
    assert.equal(await app.run(() => document.querySelector(".vl-tab.vl-active").classList.contains("vl-dirty")), true);

    // Rename to blanks or Escape keeps the title; deleting the only bookmark clears the star.
    await clickControl(0, "Rename");
    await app.run(() => {
      const input = document.querySelector(".vl-bm-input");
      input.value = "   ";
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    await app.waitFor(() => !document.querySelector(".vl-bm-input"));
    assert.equal((await state()).bookmarks[0].title, "Chapter 日本");
    await clickControl(0, "Delete bookmark");
    await app.waitFor(() => !document.getElementById("vlSaveBookmarksRow"));
    assert.deepEqual(await state(), { dirty: false, bookmarks: [], deleted: [] });
  });

  test("deleting existing items records their loaded paths, child before parent, and hides their subtrees", async () => {
    const result = await app.launchAgain([file("outlined.pdf")]);
    assert.equal(result.code, 0);
    await waitShown(app, file("outlined.pdf"));
    await app.waitFor(() => document.querySelectorAll("#outlinesView .vl-bookmark").length === 5);
    assert.deepEqual(await panel(), ["vlAddBookmarkRow", "One[×](One.a[×] One.b[×])", "Two[×]", "Three[×]"]);

    await clickControl(2, "Delete"); // One.b
    await app.waitFor(() => document.querySelectorAll("#outlinesView .treeItem").length === 4);
    await clickControl(0, "Delete"); // One, with One.a
    await app.waitFor(() => document.querySelectorAll("#outlinesView .treeItem").length === 2);
    await clickControl(0, "Delete"); // Two, now shown first
    await app.waitFor(() => document.querySelectorAll("#outlinesView .treeItem").length === 1);
    assert.deepEqual(await panel(), ["vlSaveBookmarksRow", "vlAddBookmarkRow", "Three[×]"]);
    assert.deepEqual((await state()).deleted, [[0, 1], [0], [1]]);
  });

  test("saving over the tab's own file writes the outline, retires the edits and reloads the tab", async () => {
    await app.run(() => document.getElementById("viewerContainer").focus());
    await desktop.keys(mainWindow, "ctrl+b");
    await app.waitFor(() => document.activeElement?.classList.contains("vl-bm-input"));
    await desktop.type(mainWindow, "Mine");
    await desktop.keys(mainWindow, "Return");
    await app.waitFor(() => !document.querySelector(".vl-bm-input"));

    await app.run(() => document.querySelector("#vlSaveBookmarksRow > button").click());
    const dialog = await desktop.waitForWindow(pid, "Save As");
    // The proposed name is the tab's own file, and the file chooser asks
    // before replacing it.
    await desktop.keys(dialog, "Return");
    const [question] = await waitUntil(() => desktop.windows(pid, ""), { what: "the replace question" });
    await pause(300);
    await desktop.keys(question, "Return");
    await app.waitFor(() => document.getElementById("veliraToast")?.classList.contains("vl-show"));
    assert.equal(await app.run(() => document.getElementById("veliraToast").textContent), "Saved outlined.pdf");
    // The reloaded document's panel, once the page has taken it over again.
    await app.waitFor(
      () =>
        !document.getElementById("vlSaveBookmarksRow") &&
        document.getElementById("vlAddBookmarkRow") &&
        document.querySelectorAll("#outlinesView .vl-bookmark").length === 2,
    );

    const written = fs.readFileSync(file("outlined.pdf"));
    const check = qpdfCheck(written);
    assert.ok(check.ok, check.output);
    assert.deepEqual(fileOutline("outlined.pdf").map((item) => item.title), ["Three", "Mine"]);
    assert.deepEqual(await state(), { dirty: false, bookmarks: [], deleted: [] });
    assert.deepEqual(await panel(), ["vlAddBookmarkRow", "Three[×]", "Mine[×]"]);
    assert.equal(await app.run(() => document.querySelector(".vl-tab.vl-active").classList.contains("vl-dirty")), false);
  });

  test("saving to another file keeps the edits listed; cancelling changes nothing", async () => {
    await clickControl(0, "Delete"); // Three
    await app.waitFor(() => document.getElementById("vlSaveBookmarksRow"));
    await app.run(() => document.querySelector("#vlSaveBookmarksRow > button").click());
    let dialog = await desktop.waitForWindow(pid, "Save As");
    await desktop.keys(dialog, "Escape");
    await waitUntil(async () => !(await desktop.isShown(pid, dialog)), { what: "the dialog to close" });
    await pause(300);
    assert.equal((await state()).dirty, true);

    await app.run(() => document.querySelector("#vlSaveBookmarksRow > button").click());
    dialog = await desktop.waitForWindow(pid, "Save As");
    await desktop.keys(dialog, "ctrl+a");
    await desktop.type(dialog, file("copy.pdf"));
    await desktop.accept(pid, dialog);
    await app.waitFor(() => document.getElementById("veliraToast")?.textContent === "Saved copy.pdf");
    await app.waitFor(() => !document.getElementById("vlSaveBookmarksRow"));
    assert.deepEqual(fileOutline("copy.pdf").map((item) => item.title), ["Mine"]);
    assert.deepEqual(fileOutline("outlined.pdf").map((item) => item.title), ["Three", "Mine"]);
    const { dirty, deleted } = await state();
    assert.deepEqual([dirty, deleted], [false, [[0]]]);
    assert.deepEqual(await panel(), ["vlAddBookmarkRow", "Mine[×]"]);
  });

  test("a failing save shows the host's text and keeps the edits and the star", async () => {
    await openTab("read-only.pdf");
    await addBookmark("Kept");
    await app.grant([file("read-only.pdf")], { write: true });
    await answerDialogs(file("read-only.pdf"));
    try {
      await app.run(() => document.querySelector("#vlSaveBookmarksRow > button").click());
      await app.waitFor(() => window.__messages.length === 1);
      assert.deepEqual(await app.run(() => window.__messages), ["Couldn't save the PDF.\n\nPermission denied (os error 13)"]);
      // The document stays open, with the edits still pending.
      await waitShown(app, file("read-only.pdf"));
      await app.waitFor(() => document.getElementById("vlSaveBookmarksRow"));
      const { dirty, bookmarks } = await state();
      assert.deepEqual([dirty, bookmarks.map((b) => b.title)], [true, ["Kept"]]);
      assert.equal(await desktop.xdotool("getwindowname", mainWindow), "* read-only.pdf — Velira PDF");
      assert.equal(mutoolOutline(fs.readFileSync(file("read-only.pdf"))).length, 0);
    } finally {
      await restoreDialogs();
    }
  });

  test("a save without edits writes the loaded bytes unchanged, says so and reloads its own file", async () => {
    await openTab("plain.pdf");
    const before = fs.readFileSync(file("plain.pdf"));
    await app.grant([file("plain.pdf")], { write: true });
    await countLoads();
    await answerDialogs(file("plain.pdf"));
    try {
      await app.run(() => document.getElementById("viewerContainer").focus());
      await desktop.keys(mainWindow, "ctrl+s");
      await app.waitFor(() => document.getElementById("veliraToast")?.textContent === "Saved plain.pdf");
      await app.waitFor(() => window.__loads === 1);
      assert.ok(fs.readFileSync(file("plain.pdf")).equals(before));
      assert.deepEqual(await app.run(() => window.__messages), []);
    } finally {
      await restoreDialogs();
    }
  });

  test("edits wait through a switch; a file changed on disk meanwhile keeps them and says so", async () => {
    await openTab("changing.pdf");
    await addBookmark("Before");
    await openTab("plain.pdf");
    await openTab("changing.pdf");
    await app.waitFor(() => document.getElementById("vlSaveBookmarksRow"));
    assert.deepEqual((await state()).bookmarks.map((b) => b.title), ["Before"], "the same file keeps its edits");

    await openTab("plain.pdf");
    makeDocument(file("changing.pdf"), { pages: 4, id: "another document" });
    await app.run(async () => {
      const { activateTab, tabs } = await import("./tab_manager.mjs");
      activateTab(tabs.find((tab) => tab.name === "changing.pdf").id);
    });
    await waitShown(app, file("changing.pdf"));
    await app.waitFor(() => PDFViewerApplication.pdfDocument.numPages === 4 && document.getElementById("vlSaveBookmarksRow"));
    const { dirty, bookmarks } = await state();
    assert.deepEqual([dirty, bookmarks.map((b) => b.title)], [true, ["Before"]]);
    const notices = () => app.run(() => [...document.querySelectorAll(".veliraNoticeText")].map((n) => n.textContent));
    assert.deepEqual(await notices(), ['"changing.pdf" changed on disk since it was opened: 1 unsaved bookmark is kept.']);

    // Launched again with the file, replaced once more meanwhile: the same.
    await app.run(() => document.querySelectorAll(".veliraNotice").forEach((n) => n.remove()));
    makeDocument(file("changing.new"), { pages: 3, id: "a third version" });
    fs.renameSync(file("changing.new"), file("changing.pdf"));
    assert.equal((await app.launchAgain([file("changing.pdf")])).code, 0);
    await app.waitFor(() => PDFViewerApplication.pdfDocument?.numPages === 3 && document.querySelector(".veliraNoticeText"));
    assert.deepEqual(await notices(), ['"changing.pdf" changed on disk since it was opened: 1 unsaved bookmark is kept.']);
    assert.deepEqual((await state()).bookmarks.map((b) => b.title), ["Before"]);
  });

  test("a nested item's toggler acts once, however often the panel was drawn again", async () => {
    await openTab("nested.pdf");
    await app.waitFor(() => document.querySelectorAll("#outlinesView .vl-bookmark").length === 5);
    for (let i = 0; i < 6; i++) {
      await app.run(() => document.querySelector("#vlAddBookmarkRow > button").click());
      await app.waitFor(() => document.querySelector(".vl-bm-input"));
      await app.run(() => document.querySelector(".vl-bm-input").dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
      await app.waitFor(() => !document.querySelector(".vl-bm-input"));
    }
    const toggled = () =>
      app.run(() => {
        const toggler = document.querySelector("#outlinesView .treeItemToggler");
        return toggler.classList.contains("treeItemsHidden");
      });
    const before = await toggled();
    await app.run(() => document.querySelector("#outlinesView .treeItemToggler").click());
    assert.equal(await toggled(), !before);
    await app.run(() => document.querySelector("#outlinesView .treeItemToggler").click());
    assert.equal(await toggled(), before);
  });

  test("saving through a symbolic link to the open file closes it, writes the file behind the link and reloads", async () => {
    const count = (await state()).bookmarks.length;
    await addBookmark("Linked");
    await app.run(() => document.querySelector("#vlSaveBookmarksRow > button").click());
    const dialog = await desktop.waitForWindow(pid, "Save As");
    await desktop.keys(dialog, "ctrl+a");
    await desktop.type(dialog, file("links/nested-link.pdf"));
    await desktop.keys(dialog, "Return");
    const [question] = await waitUntil(() => desktop.windows(pid, ""), { what: "the replace question" });
    await pause(300);
    await desktop.keys(question, "Return");
    await app.waitFor(() => document.getElementById("veliraToast")?.textContent === "Saved nested-link.pdf");
    await app.waitFor(
      (rows) => !document.getElementById("vlSaveBookmarksRow") && document.querySelectorAll("#outlinesView .vl-bookmark").length === rows,
      { args: [5 + count + 1] },
    );
    assert.ok(fs.lstatSync(file("links/nested-link.pdf")).isSymbolicLink(), "the link stays a link");
    const check = qpdfCheck(fs.readFileSync(file("nested.pdf")));
    assert.ok(check.ok, check.output);
    assert.equal(fileOutline("nested.pdf").at(-1).title, "Linked");
    assert.deepEqual(await state(), { dirty: false, bookmarks: [], deleted: [] });
  });

  test("a file read in ranges: the host copies its bytes ahead of the update; changed since, it is not overwritten but the edits still save elsewhere", async () => {
    const before = fs.readFileSync(file("large.pdf"));
    await openTab("large.pdf");
    assert.ok(await app.run(() => !!PDFViewerApplication.transport?.validator), "read in ranges, with a version tag");
    await app.grant([file("large.pdf"), file("replaced.pdf")], { write: true });
    await addBookmark("Appended");
    await answerDialogs(file("large.pdf"));
    try {
      await app.run(() => document.querySelector("#vlSaveBookmarksRow > button").click());
      await app.waitFor(() => document.getElementById("veliraToast")?.textContent === "Saved large.pdf");
      const saved = fs.readFileSync(file("large.pdf"));
      assert.ok(saved.subarray(0, before.length).equals(before), "the loaded bytes come first, unchanged");
      const check = qpdfCheck(saved);
      assert.ok(check.ok, check.output);
      assert.deepEqual(fileOutline("large.pdf").map((item) => item.title), ["Appended"]);

      // The file replaced on disk after it was opened: a save over it is
      // refused and the file stays as the other program left it; the edits
      // stay, and a save to another file writes them on the bytes loaded.
      const loaded = fs.readFileSync(file("replaced.pdf"));
      await openTab("replaced.pdf");
      await addBookmark("Rescued");
      makeDocument(file("replaced.new"), { pages: 5, hole: 3 * 1024 * 1024, id: "a newer version" });
      fs.renameSync(file("replaced.new"), file("replaced.pdf"));
      const replaced = fs.readFileSync(file("replaced.pdf"));
      await answerDialogs(file("replaced.pdf"));
      await app.run(() => document.querySelector("#vlSaveBookmarksRow > button").click());
      await app.waitFor(() => window.__messages.length === 1);
      assert.deepEqual(await app.run(() => window.__messages), [
        `Couldn't save the PDF.\n\nthe file changed on disk since it was opened: ${file("replaced.pdf")}\n\nYour changes are kept: save them to another file.`,
      ]);
      assert.ok(fs.readFileSync(file("replaced.pdf")).equals(replaced));
      assert.equal((await state()).dirty, true, "the edits are kept");

      await app.grant([file("rescued.pdf")], { write: true });
      await answerDialogs(file("rescued.pdf"));
      await app.run(() => document.querySelector("#vlSaveBookmarksRow > button").click());
      await app.waitFor(() => document.getElementById("veliraToast")?.textContent === "Saved rescued.pdf");
      const rescued = fs.readFileSync(file("rescued.pdf"));
      assert.ok(rescued.subarray(0, loaded.length).equals(loaded), "the version loaded comes first");
      const rescuedCheck = qpdfCheck(rescued);
      assert.ok(rescuedCheck.ok, rescuedCheck.output);
      assert.deepEqual(fileOutline("rescued.pdf").map((item) => item.title), ["Rescued"]);
    } finally {
      await restoreDialogs();
    }
  });
});
