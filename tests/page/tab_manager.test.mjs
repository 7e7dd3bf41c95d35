// The tab manager's rules against a stand-in viewer and host: which tabs a
// batch makes, what the viewer is asked to open and close, in which order,
// and what the user is told.

import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { installStandIns } from "../lib/page_stand_ins.mjs";

const { host, viewerApp, editForm, reset } = installStandIns();

const tm = await import("../../src/web/tab_manager.mjs");
tm.connectTabManager({ viewerApp });
const settled = () => tm.queueViewerOp(async () => {});
const opens = () => viewerApp.calls.filter((call) => call.startsWith("open"));
const names = () => tm.tabs.map((tab) => tab.name);

beforeEach(async () => {
  viewerApp.annotationsModified = false;
  while (tm.tabs.length) await tm.closeTab(tm.tabs[0].id);
  await settled();
  reset();
});

// A host that gives each path the key of the file it leads to (null: names
// nothing), recording what it was asked.
function hostWithFileKeys(keys) {
  const asked = [];
  host.file.identities = async (paths) => {
    asked.push(paths);
    return paths.map((path) => keys[path] ?? null);
  };
  return asked;
}

test("a batch keeps PDFs only, one tab per file, and opens the last", async () => {
  tm.openPaths(["/d/a.pdf", "/d/b.txt", 7, "/d/c.PDF", "/d/a.pdf"]);
  assert.deepEqual(names(), ["a.pdf", "c.PDF"]);
  assert.equal(tm.activeTab().name, "a.pdf");
  await settled();
  assert.deepEqual(opens(), ["open /d/a.pdf"]);
  assert.deepEqual(host.titles, ["a.pdf — Velira PDF"]);

  tm.openPaths(["/d/notes.txt"]);
  tm.openPaths(null);
  assert.deepEqual(names(), ["a.pdf", "c.PDF"]);
  assert.equal(tm.activeTab().name, "a.pdf");

  // The active file again: loaded again from disk. An inactive one: activated, not duplicated.
  tm.openPaths(["/d/a.pdf"]);
  await settled();
  tm.openPaths(["/d/c.PDF"]);
  await settled();
  assert.deepEqual(opens(), ["open /d/a.pdf", "open /d/a.pdf", "open /d/c.PDF"]);
  assert.deepEqual(names(), ["a.pdf", "c.PDF"]);
});

test("Windows paths match case- and slash-insensitively; a tab keeps its first form", async () => {
  tm.openPaths(["C:\\Docs\\Report.pdf", "c:/docs/report.PDF", "/home/u/A.pdf", "/home/u/a.pdf"]);
  assert.deepEqual(names(), ["Report.pdf", "A.pdf", "a.pdf"]);
  assert.equal(tm.tabs[0].path, "C:\\Docs\\Report.pdf");
});

test("every spelling of an open file reaches its one tab; a path that names nothing compares as text", async () => {
  const asked = hostWithFileKeys({
    "/d/a.pdf": "1:7",
    "/d/sub/../a.pdf": "1:7",
    "/d/link.pdf": "1:7",
    "/d//a.pdf": "1:7",
    "/d/b.pdf": "1:8",
    "/d/./b.pdf": "1:8",
    "/d/c.pdf": "1:9",
  });
  await tm.openPaths(["/d/a.pdf", "/d/b.pdf"]);
  await settled();
  viewerApp.calls = [];
  host.titles = [];

  // An open file through another spelling: no tab of its own, its tab shown
  // once, nothing drawn before the host answered.
  const batch = tm.openPaths(["/d/sub/../a.pdf", "/d/c.pdf", "/d/./b.pdf", "/d/link.pdf"]);
  assert.deepEqual(host.titles, []);
  await batch;
  await settled();
  assert.deepEqual(names(), ["a.pdf", "b.pdf", "c.pdf"]);
  assert.deepEqual(tm.tabs.map((tab) => tab.path), ["/d/a.pdf", "/d/b.pdf", "/d/c.pdf"], "a tab keeps its first spelling");
  assert.equal(tm.activeTab().name, "a.pdf");
  assert.deepEqual(opens(), ["open /d/a.pdf"]);
  assert.deepEqual(host.titles, ["a.pdf — Velira PDF"]);
  assert.deepEqual(asked.at(-1), ["/d/a.pdf", "/d/b.pdf", "/d/sub/../a.pdf", "/d/c.pdf", "/d/./b.pdf", "/d/link.pdf"], "one question per batch");

  // Paths that name nothing compare as text: two spellings, two tabs.
  await tm.openPaths(["/d/gone.pdf", "/d/./gone.pdf", "/d/gone.pdf", "/d//a.pdf"]);
  assert.deepEqual(names(), ["a.pdf", "b.pdf", "c.pdf", "gone.pdf", "gone.pdf"]);
  assert.equal(tm.activeTab().path, "/d/a.pdf");

  // A host that cannot tell: the paths compare as text, and the file still opens.
  host.file.identities = async () => {
    throw new Error("no answer");
  };
  await tm.openPaths(["/d/sub/../a.pdf"]);
  assert.equal(tm.activeTab().path, "/d/sub/../a.pdf");
});

test("batches waiting for the host's answer keep their order; an activation meanwhile wins", async () => {
  hostWithFileKeys({ "/d/a.pdf": "1:7", "/d/x/../a.pdf": "1:7", "/d/b.pdf": "1:8" });
  await tm.openPaths(["/d/a.pdf"]);
  const first = tm.openPaths(["/d/b.pdf"]);
  const second = tm.openPaths(["/d/x/../a.pdf"]);
  await Promise.all([first, second]);
  await settled();
  assert.deepEqual(names(), ["a.pdf", "b.pdf"]);
  assert.equal(tm.activeTab().name, "a.pdf");

  // Crash recovery reopens tabs and picks the shown one itself, at once.
  await tm.closeTab(tm.activeTab().id);
  const reopened = tm.openPaths(["/d/x/../a.pdf", "/d/c.pdf"]);
  const b = tm.tabs.find((tab) => tab.name === "b.pdf");
  tm.activateTab(b.id);
  await reopened;
  assert.equal(tm.activeTab(), b);
});

test("a burst of switches opens only the last tab", async () => {
  tm.openPaths(["/d/1.pdf", "/d/2.pdf", "/d/3.pdf", "/d/4.pdf"]);
  await settled();
  viewerApp.calls = [];
  let release;
  viewerApp.gate = new Promise((resolve) => (release = resolve));
  const [one, two, three] = tm.tabs;
  tm.activateTab(one.id);
  tm.activateTab(two.id);
  tm.activateTab(three.id);
  assert.equal(tm.activeTab(), three, "the strip shows the switch at once");
  release();
  await settled();
  assert.deepEqual(opens(), ["open /d/3.pdf"]);
});

test("a failed open tells the user, keeps the tab, and the next open still runs", async () => {
  viewerApp.failing.add("/d/gone.pdf");
  tm.openPaths(["/d/gone.pdf"]);
  tm.openPaths(["/d/fine.pdf"]);
  await settled();
  assert.deepEqual(opens(), ["open /d/fine.pdf"], "overtaken before it ran");

  tm.openPaths(["/d/gone.pdf"]);
  await settled();
  assert.deepEqual(names(), ["gone.pdf", "fine.pdf"]);
  assert.equal(tm.activeTab().name, "gone.pdf");
  assert.deepEqual(host.dialogs, [
    {
      text: `Couldn't open gone.pdf.\n\nMissing PDF "velira-file://localhost/%2Fd%2Fgone.pdf".`,
      title: "Velira PDF",
      kind: "error",
    },
  ]);
  tm.openPaths(["/d/fine.pdf"]);
  await settled();
  assert.equal(opens().at(-1), "open /d/fine.pdf");
});

test("closing: the right neighbour takes over, inactive tabs go quietly, the last closes the document", async () => {
  tm.openPaths(["/d/1.pdf", "/d/2.pdf", "/d/3.pdf", "/d/4.pdf"]);
  await settled();
  const [one, two, three, four] = tm.tabs;
  tm.activateTab(two.id);
  await settled();
  viewerApp.calls = [];

  await tm.closeTab(two.id);
  assert.equal(tm.activeTab(), three);
  await tm.closeTab(four.id);
  assert.equal(tm.activeTab(), three, "closing an inactive tab changes nothing else");
  await settled();
  assert.deepEqual(opens(), ["open /d/3.pdf"]);

  await tm.closeTab(three.id);
  assert.equal(tm.activeTab(), one, "the last tab's left neighbour when it was last");
  await tm.closeTab(one.id);
  assert.equal(tm.activeTab(), null);
  await settled();
  assert.deepEqual(opens(), ["open /d/3.pdf"], "the open of tab 1 was overtaken");
  assert.equal(viewerApp.calls.at(-1), "close");
  assert.equal(host.titles.at(-1), "Velira PDF");

  // An open right after the last close makes the queued close do nothing.
  tm.openPaths(["/d/5.pdf"]);
  await tm.closeTab(tm.activeTab().id);
  tm.openPaths(["/d/6.pdf"]);
  viewerApp.calls = [];
  await settled();
  assert.deepEqual(opens(), ["open /d/6.pdf"]);
});

test("unsaved bookmark changes: the title says so and closing asks first", async () => {
  tm.openPaths(["/d/notes.pdf", "/d/other.pdf"]);
  const notes = tm.tabs[0];
  tm.activateTab(notes.id);
  tm.recordOutlineEdit(notes, { op: "delete", ref: "p0", parent: null, index: 0 });
  assert.equal(host.titles.at(-1), "* notes.pdf — Velira PDF");

  host.confirmAnswer = false;
  await tm.closeTab(notes.id);
  assert.deepEqual(names(), ["notes.pdf", "other.pdf"]);
  assert.equal(tm.activeTab(), notes);
  assert.deepEqual(host.dialogs.at(-1), {
    text: '"notes.pdf" has bookmark changes that were not saved into the PDF. Close anyway?',
    title: "Velira PDF",
    kind: "warning",
  });

  host.confirmAnswer = new Error("no dialog");
  await tm.closeTab(notes.id);
  assert.deepEqual(names(), ["other.pdf"], "a failing question never blocks a close");
});

test("bookmark edits follow the dirty rule through undo, redo and saves; a load of a changed file carries them over", () => {
  tm.openPaths(["/d/a.pdf"]);
  const tab = tm.tabs[0];
  const view = (pageIndex) => ({ pageIndex, left: null, top: null, zoom: null });
  const add = (ref, pageIndex, parent = null) => ({ op: "add", ref, title: ref, dest: view(pageIndex), parent, index: 0 });
  const dirty = () => [tab.bookmarksDirty, host.titles.at(-1).startsWith("* ")];
  tm.recordOutlineEdit(tab, add("n1", 0));
  tm.recordOutlineEdit(tab, add("n2", 4, "p1"));
  tm.recordOutlineEdit(tab, { op: "rename", ref: "p0", from: "A", to: "B" });
  assert.deepEqual(dirty(), [true, true]);

  // Saved, then undone past the save and redone back to it: clean again.
  tm.markBookmarksSaved(tab);
  assert.deepEqual(dirty(), [false, false]);
  assert.equal(tm.undoOutlineEdit(tab).op, "rename");
  assert.deepEqual(dirty(), [true, true]);
  assert.equal(tm.redoOutlineEdit(tab).op, "rename");
  assert.deepEqual(dirty(), [false, false]);
  assert.equal(tm.redoOutlineEdit(tab), null);
  // Undone below the save and changed otherwise: that state is gone.
  tm.undoOutlineEdit(tab);
  tm.recordOutlineEdit(tab, { op: "delete", ref: "p2", parent: null, index: 2 });
  assert.deepEqual([tab.savedEditCount, tab.undoneEdits.length, ...dirty()], [-1, 0, true, true]);
  tm.undoOutlineEdit(tab);
  assert.equal(tab.bookmarksDirty, true, "3 edits with rename undone is not the saved state");

  // The first load and a load of the same version carry nothing; a version
  // with 3 pages keeps the bookmark on page 1 and drops the rest.
  assert.equal(tm.noteDocumentLoaded(tab, "v1|", 9), null);
  assert.equal(tm.noteDocumentLoaded(tab, "v1|", 9), null);
  assert.deepEqual(tm.noteDocumentLoaded(tab, "v2|", 3), { kept: 1, dropped: 1 });
  assert.deepEqual(
    [tab.outlineEdits, tab.undoneEdits, tab.bookmarksDirty, tab.lastFingerprint],
    [[{ ...add("n1", 0), index: 0 }], [], true, "v2|"],
  );
  tm.retireTabEdits(tab);
  assert.deepEqual([tab.outlineEdits, tab.undoneEdits, tab.savedEditCount, tab.bookmarksDirty], [[], [], 0, false]);
});

test("the same title is never sent twice in a row", async () => {
  tm.openPaths(["/d/a.pdf"]);
  tm.updateChrome();
  tm.openPaths(["/d/a.pdf"]);
  tm.updateChrome();
  assert.deepEqual(host.titles, ["a.pdf — Velira PDF"]);
});

test("cycling wraps at both ends and needs two tabs", async () => {
  tm.openPaths(["/d/1.pdf"]);
  tm.cycleTab(1);
  assert.equal(tm.activeTab().name, "1.pdf");
  tm.openPaths(["/d/2.pdf", "/d/3.pdf"]);
  tm.cycleTab(1);
  assert.equal(tm.activeTab().name, "1.pdf");
  tm.cycleTab(-1);
  assert.equal(tm.activeTab().name, "3.pdf");
  tm.cycleTab(-1);
  assert.equal(tm.activeTab().name, "2.pdf");
});

test("a failing task does not stop the queue, and its caller sees the failure", async () => {
  const failing = tm.queueViewerOp(async () => {
    throw new Error("task failed");
  });
  const next = tm.queueViewerOp(async () => "ran");
  await assert.rejects(failing, /task failed/);
  assert.equal(await next, "ran");
});

test("unsaved form changes: one question before a switch, close or reload; each answer", async () => {
  tm.openPaths(["/d/form.pdf", "/d/other.pdf"]);
  const [form, other] = tm.tabs;
  tm.activateTab(form.id);
  await settled();
  editForm();
  viewerApp.calls = [];
  const question = {
    text: 'Save changes to "form.pdf" before closing it?',
    title: "Velira PDF",
    kind: "warning",
    buttons: "save_discard_cancel",
  };

  const cases = [
    // answer, does the Save dialog write, what the viewer was asked, does the switch happen
    { answer: "cancel", writes: true, calls: [], switched: false },
    { answer: "save", writes: false, calls: ["save"], switched: false },
    { answer: "save", writes: true, calls: ["save", "close", "open /d/other.pdf"], switched: true },
    { answer: "discard", writes: true, calls: ["drop changes", "close", "open /d/other.pdf"], switched: true },
  ];
  for (const { answer, writes, calls, switched } of cases) {
    tm.activateTab(form.id);
    await settled();
    editForm();
    Object.assign(viewerApp, { calls: [], saveWrites: writes });
    host.dialogs = [];
    host.saveAnswer = answer;
    await tm.activateTab(other.id);
    await settled();
    assert.deepEqual(host.dialogs, [question], answer);
    assert.deepEqual(viewerApp.calls, calls, `${answer} (${writes ? "written" : "not written"})`);
    assert.equal(tm.activeTab(), switched ? other : form, answer);
  }

  // Closing the tab: the one question covers its bookmark edits too.
  tm.activateTab(form.id);
  await settled();
  editForm();
  Object.assign(form, { bookmarksDirty: true, outlineEdits: [{ op: "delete", ref: "p0", parent: null, index: 0 }] });
  host.dialogs = [];
  host.saveAnswer = "discard";
  await tm.closeTab(form.id);
  assert.deepEqual(names(), ["other.pdf"]);
  assert.deepEqual(host.dialogs, [question]);

  // A reload of the active file asks too; a request made while the question
  // is up waits for its answer and does not ask again.
  tm.openPaths(["/d/form.pdf"]);
  await settled();
  editForm();
  host.dialogs = [];
  host.saveAnswer = "discard";
  const reload = tm.activateTab(tm.activeTab().id, { reload: true });
  const second = tm.activateTab(other.id);
  await Promise.all([reload, second]);
  assert.deepEqual(host.dialogs.map((m) => m.text), ['Save changes to "form.pdf" before loading it again from disk?']);
  assert.equal(tm.activeTab(), other);
});

test("unsaved form or annotation changes mark the tab that holds the document, and only it", async () => {
  tm.openPaths(["/d/drawn.pdf", "/d/other.pdf"]);
  const [drawn, other] = tm.tabs;
  tm.activateTab(drawn.id);
  await settled();
  const { tabTooltip } = await import("../../src/web/tab_strip.mjs");
  const cases = [
    // annotation changes, bookmark edits -> kind, window title, tooltip of drawn
    [false, false, null, "drawn.pdf — Velira PDF", "/d/drawn.pdf"],
    [true, false, "document", "* drawn.pdf — Velira PDF", "/d/drawn.pdf (unsaved changes)"],
    [true, true, "document", "* drawn.pdf — Velira PDF", "/d/drawn.pdf (unsaved changes)"],
    [false, true, "bookmarks", "* drawn.pdf — Velira PDF", "/d/drawn.pdf (unsaved bookmark changes)"],
  ];
  for (const [annotations, bookmarks, kind, title, tooltip] of cases) {
    if (annotations) editForm();
    else viewerApp.annotationsModified = false;
    drawn.bookmarksDirty = bookmarks;
    const label = JSON.stringify({ annotations, bookmarks });
    assert.equal(tm.unsavedKind(drawn), kind, label);
    assert.equal(tm.windowTitle(drawn), title, label);
    assert.equal(tabTooltip(drawn, tm.unsavedKind(drawn)), tooltip, label);
    assert.equal(tm.unsavedKind(other), null, `${label}: another tab's document is not open`);
  }
});
