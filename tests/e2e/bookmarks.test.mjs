// Bookmarks in the real program: the outline panel's rows, their selection,
// controls and keys, renaming, moving by keys and by dragging, re-pointing,
// undo and redo, and saving the edits through the native Save dialog into
// the PDF, checked with qpdf and mutool.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { tempDir } from "../lib/app.mjs";
import { Key } from "selenium-webdriver";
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
    makeDocument(file("dragged.pdf"), { pages: 5, outline: OUTLINE });
    makeDocument(file("held.pdf"), { pages: 5, outline: OUTLINE });
    makeDocument(file("plain-outline.pdf"), { pages: 5, outline: OUTLINE });
    execFileSync("qpdf", ["--encrypt", "user", "owner", "256", "--", file("plain-outline.pdf"), file("encrypted.pdf")]);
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

  // The tree as the panel shows it: "One(One.a One.b) Two", a row being
  // renamed by its field's text.
  const tree = () =>
    app.run(() => {
      const describe = (row) => {
        const title = row.querySelector(":scope > a")?.textContent ?? row.querySelector(":scope > input")?.value;
        const kids = [...row.querySelectorAll(":scope > .treeItems > .treeItem")].map(describe);
        return kids.length ? `${title}(${kids.join(" ")})` : title;
      };
      return [...document.querySelectorAll("#outlinesView > .treeItem")].map(describe).join(" ");
    });
  // The same notation for a file's outline, read by mutool.
  const fileTree = (name) => {
    const describe = (item) => (item.kids.length ? `${item.title}(${item.kids.map(describe).join(" ")})` : item.title);
    return mutoolOutline(fs.readFileSync(file(name))).map(describe).join(" ");
  };
  // The action rows shown above the tree.
  const actions = () =>
    app.run(() => ["vlSaveBookmarksRow", "vlAddBookmarkRow"].filter((id) => document.getElementById(id) && !document.getElementById(id).hidden));
  const state = () =>
    app.run(async () => {
      const { activeTab } = await import("./tab_manager.mjs");
      const tab = activeTab();
      return { dirty: !!tab.bookmarksDirty, edits: (tab.outlineEdits ?? []).map((edit) => edit.op), undone: tab.undoneEdits?.length ?? 0 };
    });
  const selected = () => app.run(() => document.querySelector("#outlinesView a.vl-selected")?.textContent ?? null);
  const rowLink = (title) =>
    app.driver.executeScript(
      (title) => [...document.querySelectorAll("#outlinesView .treeItem > a")].find((a) => a.textContent === title),
      title,
    );
  // A click on the row titled `title`: it is selected and has the focus.
  const selectRow = async (title) => {
    await (await rowLink(title)).click();
    await app.waitFor((title) => document.activeElement?.textContent === title, { args: [title] });
  };
  // The row control whose name starts with `label`, on the row titled `title`
  // under the pointer (a click on the row would go to its destination).
  const clickControl = async (title, label) => {
    await app.driver.actions({ async: true }).move({ origin: await rowLink(title) }).perform();
    const button = await app.driver.executeScript(
      (title, label) => {
        return document.querySelector(`.vl-bm-controls:not([hidden]) > button[aria-label^="${label}"][aria-label*="“${title}”"]`);
      },
      title,
      label,
    );
    await button.click();
  };
  // Keys to the panel, as the user presses them.
  const keys = (...pressed) => desktop.keys(mainWindow, ...pressed);
  const treeBecomes = (want) => waitUntil(async () => (await tree()) === want, { what: `the tree ${want}` });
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
  const saved = (name) => app.waitFor((text) => document.getElementById("veliraToast")?.textContent === text, { args: [`Saved ${name}`] });
  // The save row clicked with the Save dialog answering `target`; waits for
  // `outcome` (by default the toast saying it was saved). The messages the
  // save showed stay in window.__messages.
  const saveRowTo = async (target, outcome = () => saved(path.basename(target))) => {
    await answerDialogs(target);
    try {
      await app.run(() => document.querySelector("#vlSaveBookmarksRow > button").click());
      await outcome();
    } finally {
      await restoreDialogs();
    }
  };
  const oneMessage = () => app.waitFor(() => window.__messages.length === 1);
  const loads = () => app.run(() => window.__loads);
  const countLoads = () =>
    app.run(() => {
      window.__loads = 0;
      PDFViewerApplication.eventBus.on("documentloaded", () => window.__loads++);
    });
  test("a document without an outline offers the add row; Ctrl+B bookmarks the page shown and asks for its name", async () => {
    await waitShown(app, file("plain.pdf"));
    await app.waitFor(() => document.getElementById("vlAddBookmarkRow"));
    assert.deepEqual([await actions(), await tree()], [["vlAddBookmarkRow"], ""]);
    assert.deepEqual(
      await app.run(() => {
        const button = document.querySelector("#vlAddBookmarkRow > button");
        return [button.textContent, button.title, button.type, !!button.closest("[role=tree]")];
      }),
      ["+ Add bookmark for this page", "Bookmark the page you are viewing (Ctrl+B)", "button", false],
    );

    // In the find field Ctrl+B stays with the field.
    await app.run(() => {
      PDFViewerApplication.openFindBar();
      document.getElementById("findInput").focus();
    });
    await keys("ctrl+b");
    await pause(300);
    assert.deepEqual((await state()).edits, []);

    await app.run(() => {
      document.getElementById("viewerContainer").focus();
      PDFViewerApplication.pdfViewer.currentPageNumber = 3;
    });
    await app.waitFor(() => PDFViewerApplication.pdfViewer._location?.pageNumber === 3);
    await keys("ctrl+b");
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
      document.activeElement.value += "日本  ";
    });
    await keys("Return");
    await app.waitFor(() => !document.querySelector(".vl-bm-input"));
    assert.deepEqual([await actions(), await tree(), await selected()], [["vlSaveBookmarksRow", "vlAddBookmarkRow"], "Chapter 日本", "Chapter 日本"]);
    assert.deepEqual(await state(), { dirty: true, edits: ["add", "rename"], undone: 0 });
    await waitUntil(async () => (await desktop.xdotool("getwindowname", mainWindow)) === "* plain.pdf — Velira PDF", { what: "the starred title" });
    assert.equal(await app.run(() => document.querySelector(".vl-tab.vl-active").classList.contains("vl-dirty")), true);

    // Renaming to blanks or with Escape keeps the title.
    await clickControl("Chapter 日本", "Rename");
    await app.run(() => {
      const input = document.querySelector(".vl-bm-input");
      input.value = "   ";
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    await app.waitFor(() => !document.querySelector(".vl-bm-input"));
    assert.equal(await tree(), "Chapter 日本");
    // Delete on the selected row, Ctrl+Z brings it back, Ctrl+Shift+Z takes
    // it again; back at no edits the star goes.
    await selectRow("Chapter 日本");
    await keys("Delete");

    await treeBecomes("");
    await keys("ctrl+z");
    await treeBecomes("Chapter 日本");
    assert.equal(await selected(), "Chapter 日本", "the row brought back is selected");
    await keys("ctrl+shift+z");
    await treeBecomes("");
    await app.run(() => document.getElementById("vlUndoBookmarkEdit").click());
    await app.run(() => document.getElementById("vlUndoBookmarkEdit").click());
    await app.run(() => document.getElementById("vlUndoBookmarkEdit").click());
    await app.waitFor(() => document.getElementById("vlSaveBookmarksRow").hidden);
    assert.deepEqual(await state(), { dirty: false, edits: [], undone: 3 });
    assert.equal(await app.run(() => document.getElementById("vlUndoBookmarkEdit").disabled), true);
  });

  test("existing items are renamed, moved, nested, re-pointed and deleted from the keyboard; the file gets exactly that outline", async () => {
    await openTab("outlined.pdf");
    await treeBecomes("One(One.a One.b) Two Three");
    // The tree as assistive technology sees it.
    await selectRow("One");
    const roles = await app.run(() => {
      const link = [...document.querySelectorAll("#outlinesView .treeItem > a")].find((a) => a.textContent === "One");
      const child = link.parentNode.querySelector(".treeItems > .treeItem > a");
      return {
        tree: document.getElementById("outlinesView").getAttribute("role"),
        item: [link.getAttribute("role"), link.getAttribute("aria-level"), link.getAttribute("aria-expanded"), link.getAttribute("aria-selected")],
        child: [child.getAttribute("role"), child.getAttribute("aria-level")],
        group: link.parentNode.querySelector(".treeItems").getAttribute("role"),
        focused: document.activeElement === link,
      };
    });
    assert.deepEqual(roles, { tree: "tree", item: ["treeitem", "1", "true", "true"], child: ["treeitem", "2"], group: "group", focused: true });

    // F2 renames the selected row, existing or not.
    await keys("F2");
    await app.waitFor(() => document.activeElement?.classList.contains("vl-bm-input"));
    await desktop.type(mainWindow, "First");
    await keys("Return");
    await treeBecomes("First(One.a One.b) Two Three");
    // Down to One.a, Alt+Shift+Left out to follow its parent, then Down and
    // Alt+Shift+Right into "One.a" (the sibling above), Alt+Shift+Up among
    // siblings.
    await keys("Down");
    await app.waitFor(() => document.querySelector("#outlinesView a.vl-selected")?.textContent === "One.a");
    await keys("alt+shift+Left");
    await treeBecomes("First(One.b) One.a Two Three");
    await keys("Down");
    await app.waitFor(() => document.querySelector("#outlinesView a.vl-selected")?.textContent === "Two");
    await keys("alt+shift+Right");
    await treeBecomes("First(One.b) One.a(Two) Three");
    await selectRow("Three");
    await keys("alt+shift+Up");
    await treeBecomes("First(One.b) Three One.a(Two)");
    // Three points at page 5 now; One.b goes.
    await app.run(() => {
      PDFViewerApplication.pdfViewer.currentPageNumber = 5;
    });
    await app.waitFor(() => PDFViewerApplication.pdfViewer._location?.pageNumber === 5);
    assert.equal(await selected(), "Three", "a moved row stays selected");
    await keys("ctrl+shift+b");
    await waitUntil(async () => (await state()).edits.at(-1) === "point", { what: "the item pointed at the view" });
    await clickControl("One.b", "Delete");
    await treeBecomes("First Three One.a(Two)");
    // A bookmark right after "First", at its level.
    await app.run(() => {
      PDFViewerApplication.pdfViewer.currentPageNumber = 2;
    });
    await app.waitFor(() => PDFViewerApplication.pdfViewer._location?.pageNumber === 2);
    await clickControl("First", "Add a bookmark after");
    await app.waitFor(() => document.activeElement?.classList.contains("vl-bm-input"));
    await keys("Return");
    await treeBecomes("First Page 2 Three One.a(Two)");
    assert.deepEqual((await state()).edits, ["rename", "move", "move", "move", "point", "delete", "add"]);

    // Undo twice and redo once: One.b is back, the new bookmark is not.
    await app.run(() => document.getElementById("vlUndoBookmarkEdit").click());
    await app.run(() => document.getElementById("vlUndoBookmarkEdit").click());
    await treeBecomes("First(One.b) Three One.a(Two)");
    await app.run(() => document.getElementById("vlRedoBookmarkEdit").click());
    await treeBecomes("First Three One.a(Two)");

    await app.grant([file("outlined.pdf")], { write: true });
    await saveRowTo(file("outlined.pdf"));
    // Reloaded: the saved outline, nothing pending.
    await app.waitFor(() => document.getElementById("vlSaveBookmarksRow")?.hidden && document.querySelectorAll("#outlinesView .treeItem").length === 4);
    const check = qpdfCheck(fs.readFileSync(file("outlined.pdf")));
    assert.ok(check.ok, check.output);
    assert.equal(fileTree("outlined.pdf"), "First Three One.a(Two)");
    assert.equal(await tree(), "First Three One.a(Two)");
    assert.deepEqual(await state(), { dirty: false, edits: [], undone: 0 });
    // Three leads to page 5 now.
    await selectRow("Three");
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentPageNumber === 5);
  });

  test("a row dragged before, into or after another moves with its children; Escape cancels a drag", async () => {
    await openTab("dragged.pdf");
    await treeBecomes("One(One.a One.b) Two Three");
    const link = rowLink;
    // `part` of the target's height: 0.1 before, 0.5 into, 0.9 after. The
    // pointer takes a title by its start: the row's controls may cover its
    // middle.
    const dragTo = async (from, to, part, { cancel = false } = {}) => {
      const source = await link(from);
      const target = await link(to);
      // From the link's centre to the start of its title.
      const start = await app.driver.executeScript((link) => {
        const range = document.createRange();
        range.selectNodeContents(link);
        const text = range.getBoundingClientRect();
        const box = link.getBoundingClientRect();
        return Math.round(text.left + 4 - (box.left + box.width / 2));
      }, source);
      const { height } = await target.getRect();
      await app.driver
        .actions({ async: true })
        .move({ origin: source, x: start })
        .press()
        .move({ origin: source, x: start, y: 8 })
        .move({ origin: target, x: 0, y: Math.round((part - 0.5) * height) })
        .pause(100)
        .perform();
      if (cancel) {
        // Mid-drag: the grabbing pointer over the dragged row, the row it
        // would go to and the controls, and no text selected.
        const during = await app.driver.executeScript(
          (...links) => [...links, document.querySelector("#toolbarViewer button")].map((e) => getComputedStyle(e).cursor).concat(String(getSelection())),
          source,
          target,
        );
        assert.deepEqual(during, ["grabbing", "grabbing", "grabbing", ""]);
        await keys("Escape");
      }
      await app.driver.actions({ async: true }).release().perform();
    };
    await dragTo("Three", "One", 0.1);
    await treeBecomes("Three One(One.a One.b) Two");
    await dragTo("One", "Two", 0.5);
    await treeBecomes("Three Two(One(One.a One.b))");
    await dragTo("One.b", "Three", 0.9);
    await treeBecomes("Three One.b Two(One(One.a))");
    await dragTo("Three", "Two", 0.5, { cancel: true });
    await pause(300);
    assert.equal(await tree(), "Three One.b Two(One(One.a))");
    // A row never goes into its own children.
    await dragTo("Two", "One.a", 0.5);
    await pause(300);
    assert.equal(await tree(), "Three One.b Two(One(One.a))");
    assert.deepEqual((await state()).edits, ["move", "move", "move"]);
    assert.equal(await app.run(() => document.querySelectorAll(".vl-dragged, .vl-drop-before, .vl-drop-after, .vl-drop-into").length), 0);
    // An existing top-level row dragged into a new bookmark is saved there.
    await addBookmark("Added");
    await treeBecomes("Three One.b Two(One(One.a)) Added");
    await dragTo("Three", "Added", 0.5);
    await treeBecomes("One.b Two(One(One.a)) Added(Three)");
    await app.grant([file("dragged-saved.pdf")], { write: true });
    await saveRowTo(file("dragged-saved.pdf"));
    assert.equal(fileTree("dragged-saved.pdf"), "One.b Two(One(One.a)) Added(Three)");
  });

  test("saving to another file keeps the edits listed; cancelling changes nothing", async () => {
    await openTab("outlined.pdf");
    await treeBecomes("First Three One.a(Two)");
    await clickControl("Three", "Delete");
    await app.waitFor(() => !document.getElementById("vlSaveBookmarksRow").hidden);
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
    await app.waitFor(() => document.getElementById("vlSaveBookmarksRow").hidden);
    assert.equal(fileTree("copy.pdf"), "First One.a(Two)");
    assert.equal(fileTree("outlined.pdf"), "First Three One.a(Two)");
    assert.deepEqual(await state(), { dirty: false, edits: ["delete"], undone: 0 });
    assert.equal(await tree(), "First One.a(Two)");
    // Saved again, the kept edits write the same outline.
    await app.grant([file("copy-again.pdf")], { write: true });
    await saveRowTo(file("copy-again.pdf"));
    assert.equal(fileTree("copy-again.pdf"), "First One.a(Two)");
    // Undone past that save, the tab is unsaved again.
    await app.run(() => document.getElementById("vlUndoBookmarkEdit").click());
    await app.waitFor(() => !document.getElementById("vlSaveBookmarksRow").hidden);
  });

  test("a failing save shows the host's text and keeps the edits and the star", async () => {
    await openTab("read-only.pdf");
    await addBookmark("Kept");
    await app.grant([file("read-only.pdf")], { write: true });
    await saveRowTo(file("read-only.pdf"), oneMessage);
    assert.deepEqual(await app.run(() => window.__messages), ["Couldn't save the PDF.\n\nPermission denied (os error 13)"]);
    // The document stays open, with the edits still pending.
    await waitShown(app, file("read-only.pdf"));
    await app.waitFor(() => !document.getElementById("vlSaveBookmarksRow").hidden);
    assert.deepEqual([(await state()).dirty, await tree()], [true, "Kept"]);
    assert.equal(await desktop.xdotool("getwindowname", mainWindow), "* read-only.pdf — Velira PDF");
    assert.equal(mutoolOutline(fs.readFileSync(file("read-only.pdf"))).length, 0);
  });

  test("while their file is being written the bookmarks take no edit; the saved file then comes back with nothing pending", async () => {
    await openTab("held.pdf");
    await treeBecomes("One(One.a One.b) Two Three");
    await clickControl("Two", "Delete");
    await treeBecomes("One(One.a One.b) Three");
    await app.grant([file("held.pdf")], { write: true });
    // The host's write waits until the test lets it go.
    await app.run(() => {
      const invoke = (window.__invoke = hostBridge.invoke);
      window.__releaseWrite = Promise.withResolvers();
      hostBridge.invoke = async (command, ...rest) => {
        if (command === "save_pdf") {
          window.__writing = true;
          await window.__releaseWrite.promise;
        }
        return invoke.call(hostBridge, command, ...rest);
      };
    });
    const notices = () => app.run(() => [...document.querySelectorAll(".veliraNoticeText")].map((n) => n.textContent));
    try {
      await saveRowTo(file("held.pdf"), async () => {
        await app.waitFor(() => window.__writing === true);
        await selectRow("Three");
        await keys("Delete");
        await waitUntil(async () => (await notices()).includes("The bookmarks can be changed again once the save is done."), {
          what: "the notice",
        });
        assert.equal(await tree(), "One(One.a One.b) Three");
        await app.run(() => window.__releaseWrite.resolve());
        await saved("held.pdf");
      });
    } finally {
      await app.run(() => {
        hostBridge.invoke = window.__invoke;
        document.querySelectorAll(".veliraNotice").forEach((n) => n.remove());
      });
    }
    // Reloaded: the file's outline, nothing pending, and edits taken again.
    await app.waitFor(() => document.getElementById("vlSaveBookmarksRow")?.hidden && document.querySelectorAll("#outlinesView .treeItem").length === 4);
    assert.equal(fileTree("held.pdf"), "One(One.a One.b) Three");
    assert.deepEqual(await state(), { dirty: false, edits: [], undone: 0 });
    await selectRow("Three");
    await keys("Delete");
    await treeBecomes("One(One.a One.b)");
    assert.deepEqual(await notices(), []);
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
    await app.waitFor(() => !document.getElementById("vlSaveBookmarksRow")?.hidden);
    await treeBecomes("Before");

    await openTab("plain.pdf");
    makeDocument(file("changing.pdf"), { pages: 4, id: "another document" });
    await app.run(async () => {
      const { activateTab, tabs } = await import("./tab_manager.mjs");
      activateTab(tabs.find((tab) => tab.name === "changing.pdf").id);
    });
    await waitShown(app, file("changing.pdf"));
    await app.waitFor(() => PDFViewerApplication.pdfDocument.numPages === 4 && !document.getElementById("vlSaveBookmarksRow")?.hidden);
    await treeBecomes("Before");
    assert.equal((await state()).dirty, true);
    const notices = () => app.run(() => [...document.querySelectorAll(".veliraNoticeText")].map((n) => n.textContent));
    assert.deepEqual(await notices(), ['"changing.pdf" changed on disk since it was opened: 1 unsaved bookmark is kept.']);

    // Launched again with the file, replaced once more meanwhile: the same.
    await app.run(() => document.querySelectorAll(".veliraNotice").forEach((n) => n.remove()));
    makeDocument(file("changing.new"), { pages: 3, id: "a third version" });
    fs.renameSync(file("changing.new"), file("changing.pdf"));
    assert.equal((await app.launchAgain([file("changing.pdf")])).code, 0);
    await app.waitFor(() => PDFViewerApplication.pdfDocument?.numPages === 3 && document.querySelector(".veliraNoticeText"));
    assert.deepEqual(await notices(), ['"changing.pdf" changed on disk since it was opened: 1 unsaved bookmark is kept.']);
    await treeBecomes("Before");
  });

  test("a nested item's toggler acts once, however often the panel was drawn again", async () => {
    await openTab("nested.pdf");
    await app.waitFor(() => document.querySelectorAll("#outlinesView .treeItem").length === 5);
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
    const count = await app.run(() => document.querySelectorAll("#outlinesView .treeItem").length);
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
      (rows) => document.getElementById("vlSaveBookmarksRow").hidden && document.querySelectorAll("#outlinesView .treeItem").length === rows,
      { args: [count + 1] },
    );
    assert.ok(fs.lstatSync(file("links/nested-link.pdf")).isSymbolicLink(), "the link stays a link");
    const check = qpdfCheck(fs.readFileSync(file("nested.pdf")));
    assert.ok(check.ok, check.output);
    assert.equal(fileOutline("nested.pdf").at(-1).title, "Linked");
    assert.deepEqual(await state(), { dirty: false, edits: [], undone: 0 });
  });

  test("a file read in ranges: the host copies its bytes ahead of the update; changed since, it is not overwritten but the edits still save elsewhere", async () => {
    const before = fs.readFileSync(file("large.pdf"));
    await openTab("large.pdf");
    assert.ok(await app.run(() => !!PDFViewerApplication.transport?.validator), "read in ranges, with a version tag");
    await app.grant([file("large.pdf"), file("replaced.pdf")], { write: true });
    await addBookmark("Appended");
    await saveRowTo(file("large.pdf"));
    const written = fs.readFileSync(file("large.pdf"));
    assert.ok(written.subarray(0, before.length).equals(before), "the loaded bytes come first, unchanged");
    const check = qpdfCheck(written);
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
    await saveRowTo(file("replaced.pdf"), oneMessage);
    assert.deepEqual(await app.run(() => window.__messages), [
      `Couldn't save the PDF.\n\nthe file changed on disk since it was opened: ${file("replaced.pdf")}\n\nYour changes are kept: save them to another file.`,
    ]);
    assert.ok(fs.readFileSync(file("replaced.pdf")).equals(replaced));
    assert.equal((await state()).dirty, true, "the edits are kept");

    await app.grant([file("rescued.pdf")], { write: true });
    await saveRowTo(file("rescued.pdf"));
    const rescued = fs.readFileSync(file("rescued.pdf"));
    assert.ok(rescued.subarray(0, loaded.length).equals(loaded), "the version loaded comes first");
    const rescuedCheck = qpdfCheck(rescued);
    assert.ok(rescuedCheck.ok, rescuedCheck.output);
    assert.deepEqual(fileOutline("rescued.pdf").map((item) => item.title), ["Rescued"]);
  });

  test("an encrypted file's outline is edited and saved still encrypted", async () => {
    const original = fs.readFileSync(file("encrypted.pdf"));
    assert.equal((await app.launchAgain([file("encrypted.pdf")])).code, 0);
    await app.waitFor(() => document.getElementById("passwordDialog").open);
    await app.driver.findElement({ css: "#password" }).sendKeys("user", Key.ENTER);
    await waitShown(app, file("encrypted.pdf"));
    await treeBecomes("One(One.a One.b) Two Three");
    await selectRow("Two");
    await keys("F2");
    await app.waitFor(() => document.activeElement?.classList.contains("vl-bm-input"));
    await desktop.type(mainWindow, "Zwei");
    await keys("Return");
    await treeBecomes("One(One.a One.b) Zwei Three");
    await keys("alt+shift+Right");
    await treeBecomes("One(One.a One.b Zwei) Three");
    await app.grant([file("encrypted-copy.pdf")], { write: true });
    await saveRowTo(file("encrypted-copy.pdf"));
    const bytes = fs.readFileSync(file("encrypted-copy.pdf"));
    assert.ok(bytes.subarray(0, original.length).equals(original), "starts with the loaded bytes");
    assert.ok(qpdfCheck(bytes, "user").ok);
    assert.equal(qpdfCheck(bytes).ok, false, "still needs the password");
    const shape = (item) => (item.kids.length ? `${item.title}(${item.kids.map(shape).join(" ")})` : item.title);
    assert.equal(mutoolOutline(bytes, "user").map(shape).join(" "), "One(One.a One.b Zwei) Three");
    assert.ok(!bytes.includes("Zwei") && !bytes.includes(Buffer.from("Zwei", "utf16le").swap16()), "the title is not in the clear");
  });
});
