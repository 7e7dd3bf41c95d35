// The tab manager: the list of open files, the active tab, and the serial
// queue through which every document open and close reaches the viewer
// application. The viewer shows one document at a time; switching tabs
// closes it and opens the other file again from disk, and the viewer's view
// history brings back where the user left it. The tab strip, the window
// title and the empty state follow the list at once; the document follows
// through the queue. This is the one module that changes tab records.

import { carryEditsToChangedFile, hasUnsavedEdits } from "./bookmark_edits.mjs";
import { formChangesPending, settleFormChanges } from "./form_changes.mjs";
import { baseName, isPdfPath, normPath, sameTabFile } from "./tab_paths.mjs";
import { drawTabStrip } from "./tab_strip.mjs";
import { confirmWarning, showError } from "./user_messages.mjs";

export { baseName, normPath };

const APP_NAME = "Velira PDF";
const PDF_FILTERS = [{ name: "PDF", extensions: ["pdf"] }];
// How long a batch of paths waits for the host to say which name one file
// (a hung network mount) before it goes by the paths' text alone.
const IDENTITY_WAIT_MS = 3000;

/**
 * An open file. Other modules read tab records and change them only through
 * the functions of this module.
 * @typedef {object} Tab
 * @property {number} id
 * @property {string} path  the path the file was opened by
 * @property {string} name  the file's name, shown in the strip
 * @property {import("./bookmark_edits.mjs").OutlineEdit[]} [outlineEdits]
 *   the bookmark edits made since the file was loaded, in order
 * @property {import("./bookmark_edits.mjs").OutlineEdit[]} [undoneEdits]
 *   edits undone, the next to redo last
 * @property {number} [savedEditCount]  how many of the edits the last save
 *   wrote (0 by default; -1 once undo and a new edit left that state behind)
 * @property {boolean} [bookmarksDirty]  whether the bookmark edits are unsaved
 * @property {string} [lastFingerprint]  the fingerprint key of the document
 *   last loaded in the tab (bookmark_edits.mjs fingerprintKey)
 * @property {Tab} [sameAs]  the earlier tab this one was merged into, being
 *   the same file
 */

/** The tab records in display order. @type {Tab[]} */
export const tabs = [];
export let activeTabId = null;
// The tab whose file the viewer holds or is opening (null once closed): the
// viewer's events and saves belong to it even while another tab is active.
export let documentTabId = null;
let tabSeq = 0;
let viewerOp = Promise.resolve();
let decisions = Promise.resolve();
let questionUp = false;
let lastTitle = null;
// Batches of paths still waiting for their file keys, answered in order.
let batches = Promise.resolve();
let batchesWaiting = 0;
// Counts the activations asked for from outside openPaths: a batch whose
// keys come back after one of them leaves the active tab alone.
let outsideActivations = 0;

const bridge = () => globalThis.hostBridge;
// The viewer application (services.viewerApp), from connectTabManager.
let viewerApp = null;

// Hands the manager the page's services; every open and close goes to their
// viewer application.
export function connectTabManager(services) {
  viewerApp = services.viewerApp;
}

export function activeTab() {
  return tabs.find((tab) => tab.id === activeTabId) ?? null;
}

export function documentTab() {
  return tabs.find((tab) => tab.id === documentTabId) ?? null;
}

// What a tab has unsaved: "document" when the viewer holds its document with
// form or annotation changes (bookmark edits may come on top), "bookmarks"
// for bookmark edits alone, null for nothing.
export function unsavedKind(tab) {
  if (tab.id === documentTabId && formChangesPending(viewerApp)) return "document";
  return tab.bookmarksDirty === true ? "bookmarks" : null;
}

export function isDirty(tab) {
  return unsavedKind(tab) !== null;
}

// Runs `task` after every task queued before it, whatever their outcome.
// The caller gets the task's own promise; the queue never fails.
export function queueViewerOp(task) {
  const run = viewerOp.then(task, task);
  viewerOp = run.then(
    () => undefined,
    () => undefined,
  );
  return run;
}

// Calls the host now and ignores a failure, whether it throws or rejects.
export function quietly(call) {
  try {
    Promise.resolve(call()).catch(() => {});
  } catch {
    // No host to ask: nothing the user needs to know.
  }
}

// Queues `action` for the initialised viewer application. A task overtaken
// by later user actions (`stillWanted` false before or after the wait) does
// nothing.
export function queueViewerTask(action, stillWanted = () => true) {
  return queueViewerOp(async () => {
    if (!stillWanted()) return;
    await viewerApp.initializedPromise;
    if (stillWanted()) await action(viewerApp);
  });
}

// What a read that failed after the file was opened means to the user.
export function readFailureText(tab, reason) {
  let why = reason?.message || String(reason);
  if (reason?.status === 404 || reason?.missing) why = "The file is no longer there: it was moved or deleted.";
  return `Couldn't read ${tab.name}.\n\n${why}\n\nThe pages already shown stay; open the file again to read it anew.`;
}

// One message per document when its file vanishes or changes while open.
export function installReadFailureReport() {
  viewerApp.eventBus.on("velirareadfailed", ({ reason }) => {
    const tab = documentTab();
    if (tab) showError(readFailureText(tab, reason));
  });
}

export function unsavedChangesText(tab) {
  return `"${tab.name}" has bookmark changes that were not saved into the PDF. Close anyway?`;
}

async function openInViewer(tab) {
  const app = viewerApp;
  try {
    // The close first, on its own: a save it runs belongs to the tab whose
    // document is closing.
    await app.close();
    documentTabId = tab.id;
    await app.open({ url: bridge().fileUrl(tab.path) });
  } catch (error) {
    console.error("Velira PDF: failed to open", tab.path, error);
    showError(`Couldn't open ${tab.name}.\n\n${error?.message || error}`);
  }
}

// Whether the active tab's document, which the viewer holds, has form or
// annotation changes that closing it would drop.
function activeDocumentHasChanges() {
  return activeTabId !== null && documentTabId === activeTabId && formChangesPending(viewerApp);
}

export function tabWithFormChanges() {
  return activeDocumentHasChanges() ? activeTab() : null;
}

// Runs `go` once the user has settled the active document's unsaved form
// changes: at once when there are none, after the question otherwise, never
// when the user cancels. `go` hears whether the question was asked. One
// question at a time: a request made while it is up waits for the answer,
// then looks again. `question` words the question (see saveQuestionText).
function whenChangesSettled(go, question = {}) {
  if (!questionUp && !activeDocumentHasChanges()) return Promise.resolve(go(false));
  const run = decisions.then(async () => {
    if (!activeDocumentHasChanges()) return go(false);
    questionUp = true;
    let goAhead = false;
    try {
      goAhead = await settleFormChanges(viewerApp, activeTab(), [], question);
    } catch (error) {
      console.error("Velira PDF: unsaved changes", error);
    } finally {
      questionUp = false;
    }
    if (goAhead) await go(true);
  });
  decisions = run.catch(() => {});
  return run;
}

function showTab(id) {
  const tab = tabs.find((candidate) => candidate.id === id);
  if (!tab) return;
  if (id !== activeTabId) {
    activeTabId = id;
    updateChrome();
  }
  queueViewerTask(() => openInViewer(tab), () => activeTabId === id);
}

function activate(id, { reload = false } = {}) {
  if (!tabs.some((candidate) => candidate.id === id)) return Promise.resolve();
  if (id === activeTabId && !reload) return Promise.resolve();
  return whenChangesSettled(() => showTab(id), { reloading: reload && id === activeTabId });
}

// Shows the tab, loading its file again with `reload`. Closing the viewer's
// document asks first about its unsaved form changes.
export function activateTab(id, options) {
  outsideActivations++;
  return activate(id, options);
}

function removeTab(id) {
  const index = tabs.findIndex((candidate) => candidate.id === id);
  if (index < 0) return; // closed while a question was up
  tabs.splice(index, 1);
  if (id !== activeTabId) {
    updateChrome();
    return;
  }
  if (tabs.length > 0) {
    showTab(tabs[Math.min(index, tabs.length - 1)].id);
    return;
  }
  activeTabId = null;
  updateChrome();
  queueViewerTask(
    async (app) => {
      await app.close().catch(() => {});
      documentTabId = null;
    },
    () => activeTabId === null,
  );
}

async function confirmThenRemove(tab) {
  const edits = tab.outlineEdits?.length ?? 0;
  if (isDirty(tab) && edits > 0 && !(await confirmWarning(unsavedChangesText(tab)))) return;
  removeTab(tab.id);
}

// Closing the active tab with unsaved form changes asks the three-way
// question, which covers its bookmark edits too; otherwise unsaved bookmark
// edits ask for confirmation.
export function closeTab(id) {
  const tab = tabs.find((candidate) => candidate.id === id);
  if (!tab) return Promise.resolve();
  if (id !== activeTabId) return confirmThenRemove(tab);
  return whenChangesSettled((asked) => (asked ? removeTab(id) : confirmThenRemove(tab)));
}

// The file key of each path, null for a path that names nothing; all null
// when the host cannot tell (the paths then compare as text).
async function fileKeys(paths) {
  let timer;
  try {
    const keys = await Promise.race([
      bridge().file.identities(paths),
      new Promise((resolve) => (timer = setTimeout(() => resolve(null), IDENTITY_WAIT_MS))),
    ]);
    if (Array.isArray(keys) && keys.length === paths.length) return keys;
    if (keys === null) console.error("Velira PDF: no file keys in time; comparing paths as text");
  } catch (error) {
    console.error("Velira PDF: couldn't tell which paths name one file", error);
  } finally {
    clearTimeout(timer);
  }
  return paths.map(() => null);
}

// A tab merged into an earlier one stands for that one.
const survivor = (tab) => (tab.sameAs ? survivor(tab.sameAs) : tab);

// Drops each of `created` that holds the same file as a tab before it,
// once the host has said which file every path leads to.
async function mergeSameFiles(created) {
  const listed = [...tabs];
  const keys = await fileKeys(listed.map((tab) => tab.path));
  const keyed = listed.map((tab, index) => ({ tab, path: tab.path, key: keys[index] }));
  for (const [index, entry] of keyed.entries()) {
    if (!created.includes(entry.tab) || !tabs.includes(entry.tab)) continue;
    const earlier = keyed.slice(0, index).find((other) => tabs.includes(other.tab) && sameTabFile(other, entry));
    if (!earlier) continue;
    entry.tab.sameAs = earlier.tab;
    tabs.splice(tabs.indexOf(entry.tab), 1);
    if (activeTabId === entry.tab.id) activeTabId = earlier.tab.id;
    if (documentTabId === entry.tab.id) documentTabId = earlier.tab.id;
  }
}

// Opens a batch of paths: PDFs only, one tab per file in the order given,
// the last one shown (loaded again from disk when it was open already). A
// path names the tab of its file however it is spelled; new tabs are in
// `tabs` at once, and when one may be a file already open the host is asked
// first, so the strip and the activation wait for its answer. Fulfils once
// the batch is in the strip.
export function openPaths(paths) {
  const pdfs = Array.isArray(paths) ? paths.filter(isPdfPath) : [];
  if (pdfs.length === 0) return batches;
  const created = [];
  const wanted = pdfs.map((path) => {
    let tab = tabs.find((candidate) => normPath(candidate.path) === normPath(path));
    if (!tab) {
      tab = { id: ++tabSeq, path, name: baseName(path), outlineEdits: [], undoneEdits: [] };
      tabs.push(tab);
      created.push(tab);
    }
    return tab;
  });
  const activations = outsideActivations;
  const finish = () => {
    if (outsideActivations === activations) activate(survivor(wanted.at(-1)).id, { reload: true });
    updateChrome();
  };
  const canAsk = typeof bridge()?.file?.identities === "function";
  if (batchesWaiting === 0 && (!canAsk || created.length === 0 || tabs.length < 2)) {
    finish();
    return batches;
  }
  batchesWaiting++;
  const run = batches.then(async () => {
    try {
      if (canAsk && created.length > 0 && tabs.length > 1) await mergeSameFiles(created);
    } finally {
      batchesWaiting--;
      finish();
    }
  });
  batches = run.catch((error) => console.error("Velira PDF: opening", pdfs, error));
  return batches;
}

export function cycleTab(dir) {
  if (tabs.length < 2) return;
  const index = tabs.findIndex((tab) => tab.id === activeTabId);
  activateTab(tabs[(index + dir + tabs.length) % tabs.length].id);
}

export async function pickAndOpen() {
  const answer = await bridge().dialog.open({ multiple: true, directory: false, filters: PDF_FILTERS });
  if (answer === null || answer === undefined) return;
  openPaths(Array.isArray(answer) ? answer : [answer]);
}

export function windowTitle(tab = activeTab()) {
  if (!tab) return APP_NAME;
  return `${isDirty(tab) ? "* " : ""}${tab.name} — ${APP_NAME}`;
}

export function setWindowTitle(text) {
  if (text === lastTitle) return;
  lastTitle = text;
  quietly(() => bridge().window.setTitle(text));
}

export function renderTabBar() {
  const bar = document.getElementById("veliraTabBar");
  if (!bar) return;
  drawTabStrip(bar, tabs, activeTabId, {
    unsaved: unsavedKind,
    activate: (id) => activateTab(id),
    close: (id) => closeTab(id),
    open: () => pickAndOpen().catch(() => {}),
  });
}

export function updateChrome() {
  renderTabBar();
  setWindowTitle(windowTitle());
  document.getElementById("veliraEmptyState")?.classList.toggle("hidden", tabs.length > 0);
}

// ---- a tab's bookmark edits (bookmark_edits.mjs), changed only here --------

// After an edit: the dirty rule, then the strip and title follow.
function editsChanged(tab) {
  tab.bookmarksDirty = hasUnsavedEdits(tab);
  updateChrome();
}

/** @param {Tab} tab @param {import("./bookmark_edits.mjs").OutlineEdit} edit */
export function recordOutlineEdit(tab, edit) {
  const done = (tab.outlineEdits ??= []);
  // Past an undone save, that saved state can no longer come back.
  if ((tab.savedEditCount ?? 0) > done.length) tab.savedEditCount = -1;
  done.push(edit);
  tab.undoneEdits = [];
  editsChanged(tab);
}

// Moves the last edit of the tab's list `from` to the end of `to`; gives
// it, or null when there is none.
function moveLastEdit(tab, from, to) {
  const edit = tab[from]?.pop() ?? null;
  if (edit) {
    (tab[to] ??= []).push(edit);
    editsChanged(tab);
  }
  return edit;
}

// Takes the last edit back; gives it, or null when there is none.
export const undoOutlineEdit = (tab) => moveLastEdit(tab, "outlineEdits", "undoneEdits");
// Does the last undone edit again; gives it, or null when there is none.
export const redoOutlineEdit = (tab) => moveLastEdit(tab, "undoneEdits", "outlineEdits");

// The edits were written into the tab's own file: none are left.
export function retireTabEdits(tab) {
  tab.outlineEdits = [];
  tab.undoneEdits = [];
  tab.savedEditCount = 0;
  tab.bookmarksDirty = false;
}

// The edits were written into a file (the tab's or another): they stay, no
// longer unsaved.
export function markBookmarksSaved(tab) {
  tab.savedEditCount = tab.outlineEdits?.length ?? 0;
  editsChanged(tab);
}

// The tab's document loaded with fingerprint key `key` and `numPages` pages.
// When the tab last held another version of the file, its edits are carried
// over to this one: gives { kept, dropped } then, null otherwise.
export function noteDocumentLoaded(tab, key, numPages) {
  let carried = null;
  if (tab.lastFingerprint && tab.lastFingerprint !== key) {
    const { outlineEdits, kept, dropped } = carryEditsToChangedFile(tab, numPages);
    tab.outlineEdits = outlineEdits;
    tab.undoneEdits = [];
    tab.savedEditCount = 0;
    tab.bookmarksDirty = hasUnsavedEdits(tab);
    carried = { kept, dropped };
  }
  tab.lastFingerprint = key;
  return carried;
}

// Brings back what a tab had before the page crashed (crash_recovery.mjs).
export function restoreTabEdits(tab, { outlineEdits, undoneEdits, savedEditCount, bookmarksDirty, lastFingerprint }) {
  tab.outlineEdits = outlineEdits ?? [];
  tab.undoneEdits = undoneEdits ?? [];
  tab.savedEditCount = Number.isInteger(savedEditCount) ? savedEditCount : 0;
  tab.bookmarksDirty = bookmarksDirty === true;
  tab.lastFingerprint = lastFingerprint ?? undefined;
}
