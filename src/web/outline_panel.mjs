// The bookmarks panel: the viewer's outline view showing the document's
// outline with the tab's bookmark edits applied, where the user edits it.
// A row is selected by a click or the arrow keys; the selected row carries
// the row controls (rename, point at the view shown, add after, delete).
// Rows move by dragging or with Alt+Shift and the arrows. Every edit can be
// undone and redone. Above the tree: the add row, undo and redo, and while
// the tab has unsaved changes the save row.
//
// The edits live in the tab records until a save writes them into the file
// (the tab manager makes every change to them). The panel is drawn whole
// when a document's outline arrives; an edit, an undo or a redo changes only
// the rows it concerns.

import {
  EditedOutline,
  changedFileNotice,
  defaultTitle,
  fingerprintKey,
  saveOptionsFrom,
  saveOptionsOf,
  viewDest,
  viewItem,
} from "./bookmark_edits.mjs";
import { installRowDragging, rowDragging } from "./outline_row_dragging.mjs";
import { showNotice } from "./user_messages.mjs";
import { makeButton } from "./dom.mjs";
import {
  activeTab,
  documentTabId,
  markBookmarksSaved,
  noteDocumentLoaded,
  recordOutlineEdit,
  redoOutlineEdit,
  undoOutlineEdit,
  updateChrome,
} from "./tab_manager.mjs";
import { SidebarView } from "./views_manager.mjs";

let suppressOutlineLoaded = false;
let outlineRenderToken = 0;
// The viewer application (services.viewerApp), from installOutlineHooks.
let viewerApp = null;
// New items are named "n" and a number no earlier page run used.
let nextNewItem = Date.now();

// What the panel shows: the tab and document it was drawn for, the edited
// outline, each item's row (rows taken out by an edit are kept for its undo),
// the selected item, and whether every row has been made yet.
let shown = null;

const panel = () => document.getElementById("outlinesView");

// The active tab, when the viewer's document is that tab's: events and
// renders of a document never apply to a tab switched to meanwhile.
function shownTab() {
  const tab = activeTab();
  return tab && tab.id === documentTabId ? tab : null;
}

const linkOf = (row) => row?.querySelector(":scope > a") ?? null;

// ---- drawing ---------------------------------------------------------------

// The page references of the views the nodes point at, by page index.
async function pageRefs(pdfDocument, nodes) {
  const indexes = new Set();
  const walk = (list) => {
    for (const node of list) {
      if (node.dest) indexes.add(node.dest.pageIndex);
      walk(node.children);
    }
  };
  walk(nodes);
  const refs = new Map();
  await Promise.all(
    [...indexes].map(async (index) => {
      const page = await pdfDocument.getPage(index + 1).catch(() => null);
      refs.set(index, page?.ref ?? null);
    }),
  );
  return refs;
}

// The outline view's item for a node, children included.
function displayItem(node, refs) {
  const own = node.dest ? viewItem(node, refs.get(node.dest.pageIndex) ?? null) : { ...node.item, title: node.title };
  return { ...own, vlRef: node.ref, items: node.children.map((child) => displayItem(child, refs)) };
}

export async function renderMergedOutline() {
  const app = viewerApp;
  const pdfDocument = app?.pdfDocument;
  const outlineView = app?.pdfOutlineViewer;
  const tab = shownTab();
  if (!pdfDocument || !outlineView || !tab) return;
  const token = ++outlineRenderToken;

  // The outline the viewer fetched for this document, as far as it has
  // arrived (a long one's first items, then the whole): asking pdf.js
  // again would read and send a long outline a second time.
  const outline = await (app.outlineSoFar?.(pdfDocument) ?? pdfDocument.getOutline()).catch(() => null);
  const partial = app.isWholeOutline ? !app.isWholeOutline(pdfDocument, outline) : false;
  const edits = tab.outlineEdits ?? [];
  const edited = EditedOutline.build(outline, edits);
  const refs = await pageRefs(pdfDocument, edited.top);
  if (token !== outlineRenderToken || app.pdfDocument !== pdfDocument) return;

  const selected = shown?.tab === tab && shown.pdfDocument === pdfDocument ? shown.selected : null;
  hideControls();
  const rows = new Map();
  shown = { tab, pdfDocument, edited, edits, rows, detached: new Map(), selected: null, built: false, partial };
  const { _isPagesLoaded: pagesLoaded, _currentPageNumber: pageNumber } = outlineView;
  suppressOutlineLoaded = true;
  try {
    outlineView.render({
      outline: edited.top.map((node) => displayItem(node, refs)),
      pdfDocument,
      onRow: (row, item) => {
        row.dataset.ref = item.vlRef;
        rows.set(item.vlRef, row);
      },
    });
  } finally {
    suppressOutlineLoaded = false;
  }
  outlineView._isPagesLoaded = pagesLoaded;
  outlineView._currentPageNumber = pageNumber;
  if (pagesLoaded) outlineView._currentOutlineItemCapability?.resolve(true);
  const current = shown;
  outlineView.rowsBuilt.then(() => {
    current.built = true;
  });
  updateActions(tab);
  if (selected && edited.node(selected)) select(selected, { focus: false });
  if (!shownOnce.has(pdfDocument)) {
    shownOnce.add(pdfDocument);
    performance.mark("velira-outline-shown");
  }
}

const shownOnce = new WeakSet();

// The panel as drawn for the tab's document, once all its rows are made;
// null when it shows something else.
async function readyPanel(tab) {
  const showsTab = () => shown && shown.tab === tab && shown.pdfDocument === viewerApp?.pdfDocument && !shown.partial;
  // Edits apply to the whole outline: one made before it arrived (a long
  // outline shows its first items first) draws the panel with it first.
  if (!showsTab() && tab === shownTab()) {
    await viewerApp.documentOutline?.().catch(() => null);
    if (!showsTab() && tab === shownTab()) await renderMergedOutline();
  }
  const current = shown;
  if (!showsTab()) return null;
  if (!current.built) await viewerApp.pdfOutlineViewer.rowsBuilt;
  return shown === current ? current : null;
}

// ---- rows changed in place ---------------------------------------------------

// The outline view's item for the node alone, without its children.
async function ownItem(current, node) {
  const alone = { ...node, children: [] };
  return displayItem(alone, await pageRefs(current.pdfDocument, [alone]));
}

// The row of `node`, made when it has none yet (an added item).
async function rowFor(current, node, depth) {
  const existing = current.rows.get(node.ref) ?? current.detached.get(node.ref);
  if (existing) return existing;
  const row = viewerApp.pdfOutlineViewer.makeRow(await ownItem(current, node), depth);
  row.dataset.ref = node.ref;
  return row;
}

const depthOf = (node) => {
  let depth = 0;
  for (let at = node.parent; at; at = at.parent) depth++;
  return depth;
};

// Puts `node`'s row where the edited outline has the node now.
async function placeRow(current, node) {
  const outlineView = viewerApp.pdfOutlineViewer;
  const depth = depthOf(node);
  const row = await rowFor(current, node, depth);
  const oldParentRow = row.parentNode?.closest?.(".treeItem") ?? null;
  const list = current.edited.siblings(node);
  const next = list[list.indexOf(node) + 1];
  const container = node.parent ? outlineView.childRows(current.rows.get(node.parent.ref), { create: true }) : panel();
  container.insertBefore(row, (next && current.rows.get(next.ref)) || null);
  outlineView.setDepth(row, depth);
  current.detached.delete(node.ref);
  current.rows.set(node.ref, row);
  if (oldParentRow) outlineView.dropEmptyChildren(oldParentRow);
  if (node.parent) outlineView.setOpen(current.rows.get(node.parent.ref), true);
}

function takeOutRow(current, node) {
  const row = current.rows.get(node.ref);
  if (!row) return;
  if (controls?.dataset.ref === node.ref) hideControls();
  const parentRow = row.parentNode?.closest?.(".treeItem") ?? null;
  row.remove();
  current.rows.delete(node.ref);
  current.detached.set(node.ref, row);
  viewerApp.pdfOutlineViewer.dropEmptyChildren(parentRow);
}

// A node's link made again, for a title or a view that changed.
async function relink(current, node) {
  const row = current.rows.get(node.ref);
  if (!row) return;
  viewerApp.pdfOutlineViewer.relink(row, await ownItem(current, node));
}

// Shows the edited outline's state of the node `edit` names, after it was
// applied or taken back.
async function showEdit(current, edit, undone) {
  const node = current.edited.node(edit.ref);
  switch (edit.op) {
    case "add":
      if (undone) takeOutRow(current, node ?? { ref: edit.ref });
      else await placeRow(current, node);
      break;
    case "delete":
      if (undone) await placeRow(current, node);
      else takeOutRow(current, node);
      break;
    case "move":
      await placeRow(current, node);
      break;
    default:
      await relink(current, node);
  }
  viewerApp.pdfOutlineViewer.rowsChanged();
}

// The document whose bookmarks cannot change now: it is being saved (an edit
// made meanwhile would be missing from the file, yet counted as saved), or
// its edits went into its own file and the reload that shows them is coming.
let heldDocument = null;
let heldUntilReload = false;

// Whether edits of the shown document must wait; tells the user when so.
function editsHeld() {
  if (!heldDocument || heldDocument !== viewerApp?.pdfDocument) return false;
  showNotice(
    heldUntilReload
      ? "The bookmarks can be changed again once the saved file is shown."
      : "The bookmarks can be changed again once the save is done.",
  );
  return true;
}

// The tab's edits are in its own file now: the panel takes none until the
// file is shown again.
export function holdEditsUntilReload() {
  heldDocument = viewerApp?.pdfDocument ?? null;
  heldUntilReload = true;
}

// Records `edit` for `tab`, applies it and shows it. Edits of a panel still
// being made wait for its rows; one that no longer fits is dropped.
async function edit(tab, change) {
  if (editsHeld()) return false;
  const current = await readyPanel(tab);
  if (!current || editsHeld()) return false;
  if (!current.edited.apply(change)) return false;
  recordOutlineEdit(tab, change);
  await showEdit(current, change, false);
  updateActions(tab);
  return true;
}

// Takes the last edit back (`undo`), or does the last one undone again.
async function historyStep(tab, undo) {
  if (editsHeld()) return;
  const current = tab && (await readyPanel(tab));
  if (editsHeld()) return;
  const change = current && (undo ? undoOutlineEdit(tab) : redoOutlineEdit(tab));
  if (!change) return;
  if (undo) current.edited.revert(change);
  else current.edited.apply(change);
  await showEdit(current, change, undo);
  afterHistoryStep(current, change);
}

export const undoEdit = (tab = shownTab()) => historyStep(tab, true);
export const redoEdit = (tab = shownTab()) => historyStep(tab, false);

function afterHistoryStep(current, change) {
  updateActions(current.tab);
  const node = current.edited.node(change.ref);
  const target = node && !node.deleted && current.rows.has(node.ref) ? node.ref : null;
  if (target) select(target, { focus: panel()?.contains(document.activeElement) });
}

// ---- selection -----------------------------------------------------------------

// The row controls, on the selected row or the one under the pointer.
let controls = null;

function controlsFor(ref) {
  controls ??= makeControls();
  controls.dataset.ref = ref;
  const title = shown?.edited.node(ref)?.title || "bookmark";
  const [rename, point, add, remove] = controls.children;
  const label = (button, text) => {
    button.title = text;
    button.setAttribute("aria-label", text);
  };
  label(rename, `Rename “${title}” (F2)`);
  label(point, `Point “${title}” at the view shown (Ctrl+Shift+B)`);
  label(add, `Add a bookmark after “${title}”`);
  label(remove, `Delete “${title}” (Delete)`);
  return controls;
}

// A row control: its click never reaches the row's link or the engine.
export function makeRowButton(glyph, label, onClick) {
  return makeButton({
    text: glyph,
    title: label,
    label,
    onClick: (event) => {
      event.preventDefault();
      event.stopPropagation();
      onClick();
    },
  });
}

function makeControls() {
  const bar = document.createElement("span");
  bar.className = "vl-bm-controls";
  const act = (action) => () => {
    const tab = shownTab();
    if (tab) action(tab, bar.dataset.ref);
  };
  bar.append(
    makeRowButton("✎", "Rename", act(beginRename)),
    makeRowButton("⌖", "Point at the view shown", act(pointAtView)),
    makeRowButton("+", "Add a bookmark after", act((tab, ref) => addBookmark({ after: ref }))),
    makeRowButton("×", "Delete", act(deleteItem)),
  );
  return bar;
}

// The bar lies over the row's end but outside the tree (a tree holds tree
// items only), in the panel's scrolling container, so it scrolls with it.
function showControls(row) {
  const link = linkOf(row);
  const outline = panel();
  if (!link || !outline || row.classList.contains("vl-editing")) return;
  const bar = controlsFor(row.dataset.ref);
  const scroller = outline.parentElement;
  if (bar.parentNode !== scroller) scroller.append(bar);
  const top = link.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
  bar.style.top = `${Math.round(top) + 1}px`;
  bar.hidden = false;
}

function hideControls() {
  if (controls) controls.hidden = true;
}

export function select(ref, { focus = true } = {}) {
  const current = shown;
  const row = current?.rows.get(ref);
  if (!row) return;
  const previous = current.rows.get(current.selected);
  const oldLink = linkOf(previous);
  if (oldLink && previous !== row) {
    oldLink.classList.remove("vl-selected");
    oldLink.removeAttribute("aria-selected");
    oldLink.tabIndex = -1;
  }
  for (const first of panel().querySelectorAll(":scope > .treeItem > a[tabindex='0']")) if (first !== linkOf(row)) first.tabIndex = -1;
  current.selected = ref;
  const link = linkOf(row);
  link.classList.add("vl-selected");
  link.setAttribute("aria-selected", "true");
  link.tabIndex = 0;
  viewerApp.pdfOutlineViewer.reveal(row);
  showControls(row);
  if (focus) link.focus({ preventScroll: true });
  link.scrollIntoView({ block: "nearest" });
}

// ---- edits -----------------------------------------------------------------------

// The view shown now: the first page in view and the spot at its top left.
function currentView(app) {
  const location = app.pdfViewer._location;
  const pageNumber = location?.pageNumber ?? app.pdfViewer.currentPageNumber ?? 1;
  return viewDest({ pageIndex: pageNumber - 1, left: location?.left, top: location?.top });
}

// Bookmarks the view shown: at the end of the top level, or with `after`
// right after that item at its level. The rename of the new row begins.
export async function addBookmark({ after = null } = {}) {
  const app = viewerApp;
  const tab = shownTab();
  if (!tab || !app?.pdfDocument) return;
  app.viewsManager?.switchView(SidebarView.OUTLINE, true);
  const current = await readyPanel(tab);
  if (!current) return;
  const dest = currentView(app);
  const anchor = after && current.edited.node(after);
  const parent = anchor?.parent?.ref ?? null;
  const index = anchor ? current.edited.siblings(anchor).indexOf(anchor) + 1 : current.edited.top.length;
  const ref = `n${++nextNewItem}`;
  if (!(await edit(tab, { op: "add", ref, title: defaultTitle(dest.pageIndex), dest, parent, index }))) return;
  select(ref);
  beginRename(tab, ref);
}

export function deleteItem(tab, ref) {
  const node = shown?.edited.node(ref);
  if (!node) return Promise.resolve(false);
  const siblings = shown.edited.siblings(node);
  const index = siblings.indexOf(node);
  // The selection goes to the next row, else the one before, else the parent.
  const neighbour = siblings[index + 1] ?? siblings[index - 1] ?? node.parent;
  const hadFocus = panel()?.contains(document.activeElement);
  return edit(tab, { op: "delete", ref, parent: node.parent?.ref ?? null, index }).then((done) => {
    if (done && neighbour) select(neighbour.ref, { focus: hadFocus });
    // The last row gone, the focus stays in the panel, on its add row.
    else if (done && hadFocus) document.querySelector("#vlAddBookmarkRow > button")?.focus();
    return done;
  });
}

export function pointAtView(tab, ref) {
  const node = shown?.edited.node(ref);
  if (!node || !viewerApp?.pdfDocument) return Promise.resolve(false);
  return edit(tab, { op: "point", ref, from: node.dest, to: currentView(viewerApp) });
}

// A new title for the item; a blank one, or the same, changes nothing.
export function renameItem(tab, ref, title) {
  const node = shown?.edited.node(ref);
  const trimmed = title.trim();
  if (!node || !trimmed || trimmed === node.title) return Promise.resolve(false);
  return edit(tab, { op: "rename", ref, from: node.title, to: trimmed });
}

// Moves the item to `parent` (a ref, null: the top level) at `index`.
export function moveItem(tab, ref, parent, index) {
  const { edited } = shown ?? {};
  const node = edited?.node(ref);
  if (!node) return Promise.resolve(false);
  const fromParent = node.parent?.ref ?? null;
  const fromIndex = edited.siblings(node).indexOf(node);
  // Taken out first, the item's own place no longer counts below it.
  const toIndex = parent === fromParent && index > fromIndex ? index - 1 : index;
  if (parent === fromParent && toIndex === fromIndex) return Promise.resolve(false);
  const focused = panel()?.contains(document.activeElement);
  return edit(tab, { op: "move", ref, fromParent, fromIndex, toParent: parent, toIndex }).then((done) => {
    if (done) select(ref, { focus: focused });
    return done;
  });
}

// Alt+Shift and an arrow: among the siblings, into the one above (as its
// last child), or out to follow the parent.
function moveByKey(tab, ref, key) {
  const node = shown?.edited.node(ref);
  if (!node) return;
  const siblings = shown.edited.siblings(node);
  const index = siblings.indexOf(node);
  const parent = node.parent?.ref ?? null;
  if (key === "ArrowUp" && index > 0) moveItem(tab, ref, parent, index - 1);
  else if (key === "ArrowDown" && index < siblings.length - 1) moveItem(tab, ref, parent, index + 2);
  else if (key === "ArrowRight" && index > 0) moveItem(tab, ref, siblings[index - 1].ref, siblings[index - 1].children.length);
  else if (key === "ArrowLeft" && node.parent) {
    const grand = node.parent.parent?.ref ?? null;
    moveItem(tab, ref, grand, shown.edited.siblings(node.parent).indexOf(node.parent) + 1);
  }
}

// Turns the row's title into a text field: Enter keeps, Escape cancels,
// leaving the field keeps; a blank title keeps the old one.
export function beginRename(tab, ref) {
  const current = shown;
  const node = current?.edited.node(ref);
  const row = current?.rows.get(ref);
  const link = linkOf(row);
  if (!node || !link) return;
  const input = document.createElement("input");
  input.type = "text";
  input.className = "vl-bm-input";
  input.value = node.title;
  input.setAttribute("aria-label", "Bookmark name");
  hideControls();
  link.replaceWith(input);
  row.classList.add("vl-editing");

  let decided = false;
  const finish = async (commit) => {
    if (decided) return;
    decided = true;
    const hadFocus = document.activeElement === input;
    input.replaceWith(link);
    row.classList.remove("vl-editing");
    if (commit && shown === current) await renameItem(tab, ref, input.value);
    if (shown === current) select(ref, { focus: hadFocus });
  };
  input.addEventListener("keydown", (event) => {
    event.stopPropagation();
    if (event.key === "Enter") finish(true);
    else if (event.key === "Escape") finish(false);
  });
  input.addEventListener("keyup", (event) => event.stopPropagation());
  input.addEventListener("keypress", (event) => event.stopPropagation());
  input.addEventListener("blur", () => finish(true));
  input.focus();
  input.select();
}

// ---- the actions above the tree ---------------------------------------------------

let actions = null;

function makeActions() {
  const bar = document.createElement("div");
  bar.id = "vlOutlineActions";
  bar.setAttribute("role", "toolbar");
  bar.setAttribute("aria-label", "Bookmarks");
  const save = document.createElement("div");
  save.id = "vlSaveBookmarksRow";
  const saveButton = makeButton({
    text: "Save changes to PDF",
    title: "Write your bookmark changes into the PDF file",
    onClick: () => viewerApp.eventBus.dispatch("download", { source: saveButton }),
  });
  save.append(saveButton);
  const add = document.createElement("div");
  add.id = "vlAddBookmarkRow";
  add.append(
    makeButton({ text: "+ Add bookmark for this page", title: "Bookmark the page you are viewing (Ctrl+B)", onClick: () => addBookmark() }),
  );
  const history = document.createElement("div");
  history.className = "vl-bm-history";
  const undo = makeButton({ text: "↶", title: "Undo bookmark change (Ctrl+Z)", label: "Undo bookmark change", onClick: () => undoEdit() });
  undo.id = "vlUndoBookmarkEdit";
  const redo = makeButton({ text: "↷", title: "Redo bookmark change (Ctrl+Shift+Z)", label: "Redo bookmark change", onClick: () => redoEdit() });
  redo.id = "vlRedoBookmarkEdit";
  history.append(undo, redo);
  add.append(history);
  bar.append(save, add);
  return bar;
}

// The add row, undo and redo as the tab allows, and the save row while it
// has unsaved changes.
function updateActions(tab) {
  const outline = panel();
  if (!outline) return;
  if (!actions) {
    actions = makeActions();
    actions.addEventListener("keydown", onKeyDown);
    outline.before(actions);
  }
  document.getElementById("vlSaveBookmarksRow").hidden = !tab.bookmarksDirty;
  document.getElementById("vlUndoBookmarkEdit").disabled = !tab.outlineEdits?.length;
  document.getElementById("vlRedoBookmarkEdit").disabled = !tab.undoneEdits?.length;
}

// ---- input -------------------------------------------------------------------------

const rowOf = (target) => {
  const row = target?.closest?.(".treeItem");
  return row && panel()?.contains(row) ? row : null;
};

// Keys on a selected row, before the tree's own arrows.
function onKeyDown(event) {
  const tab = shownTab();
  const row = rowOf(event.target);
  if (!tab || event.target.closest?.("input")) return;
  const ctrl = event.ctrlKey || event.metaKey;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  let run = null;
  if (ctrl && !event.altKey && key === "z") run = () => (event.shiftKey ? redoEdit(tab) : undoEdit(tab));
  else if (ctrl && !event.altKey && !event.shiftKey && key === "y") run = () => redoEdit(tab);
  else if (row && ctrl && event.shiftKey && !event.altKey && key === "b") run = () => pointAtView(tab, row.dataset.ref);
  else if (row && event.altKey && event.shiftKey && !ctrl && key.startsWith("Arrow")) run = () => moveByKey(tab, row.dataset.ref, key);
  else if (row && !ctrl && !event.altKey && key === "F2") run = () => beginRename(tab, row.dataset.ref);
  else if (row && !ctrl && !event.altKey && key === "Delete") run = () => deleteItem(tab, row.dataset.ref);
  if (!run) return;
  event.preventDefault();
  event.stopPropagation();
  run();
}

// Where a dragged row goes: by a row outside its own children, before,
// after, or into it as the first or the last child.
function dropRow(draggedRef, row, where) {
  const tab = shownTab();
  const node = shown?.edited.node(row.dataset.ref);
  if (!tab || !node) return;
  const siblings = shown.edited.siblings(node);
  const parent = node.parent?.ref ?? null;
  if (where === "before") moveItem(tab, draggedRef, parent, siblings.indexOf(node));
  else if (where === "after") moveItem(tab, draggedRef, parent, siblings.indexOf(node) + 1);
  else if (where === "into-first") moveItem(tab, draggedRef, node.ref, 0);
  else moveItem(tab, draggedRef, node.ref, node.children.length);
}

function acceptsDrop(row, draggedRef) {
  const node = shown?.edited.node(row.dataset.ref);
  return !!node && !EditedOutline.within(node, shown.edited.node(draggedRef));
}

// How long after a click on a row the focus stays in the panel.
const KEEP_FOCUS_MS = 3000;
let clickedAt = null;

function installInput(outline) {
  outline.addEventListener("keydown", onKeyDown, true);
  outline.addEventListener("click", (event) => {
    const row = rowOf(event.target);
    if (!row || event.target.closest(".treeItemToggler")) return;
    select(row.dataset.ref, { focus: true });
    // The link service hands the focus to the destination's text once it is
    // drawn; a row clicked with the pointer is being edited, so it keeps it.
    if (event.detail > 0) clickedAt = performance.now();
  });
  document.addEventListener("focusin", (event) => {
    if (clickedAt === null || !event.target.classList?.contains("textLayer")) return;
    const recent = performance.now() - clickedAt < KEEP_FOCUS_MS;
    clickedAt = null;
    const left = event.relatedTarget;
    if (recent && left?.isConnected && (outline.contains(left) || actions?.contains(left))) left.focus({ preventScroll: true });
  });
  outline.addEventListener("dblclick", (event) => {
    const row = rowOf(event.target);
    const tab = shownTab();
    if (row && tab && event.target.closest(".treeItem > a")) beginRename(tab, row.dataset.ref);
  });
  // The arrow keys move the focus through the rows: the selection follows.
  outline.addEventListener("focusin", (event) => {
    const row = rowOf(event.target);
    if (row && event.target === linkOf(row) && shown?.selected !== row.dataset.ref) select(row.dataset.ref, { focus: false });
  });
  outline.addEventListener("pointerover", (event) => {
    if (!rowDragging()) showControls(rowOf(event.target));
  });
  installRowDragging(outline, { rowOf, linkOf, accepts: acceptsDrop, isOpen: (row) => viewerApp.pdfOutlineViewer.isOpen(row), drop: dropRow });
}

// ---- saving ---------------------------------------------------------------------------

// The save options of `tab`'s edits over its document's whole outline.
export async function saveOptionsFor(tab) {
  if (!tab?.outlineEdits?.length) return null;
  // The panel's outline has the tab's edits applied already when it was
  // drawn from their list and is whole.
  const current = shown;
  if (current?.tab === tab && current.pdfDocument === viewerApp.pdfDocument && current.edits === tab.outlineEdits && !current.partial) {
    return saveOptionsOf(current.edited, tab.outlineEdits);
  }
  let outline = null;
  try {
    outline = await viewerApp.documentOutline();
  } catch {
    // An outline that cannot be read: the edits apply to none.
  }
  return saveOptionsFrom(outline, tab.outlineEdits);
}

// Hands the panel the page's services and has it follow their viewer
// application's documents.
export function installOutlineHooks(services) {
  viewerApp = services.viewerApp;
  const { eventBus } = viewerApp;
  const outline = panel();
  if (outline) installInput(outline);

  eventBus.on("velirasavestarting", ({ pdfDocument }) => {
    heldDocument = pdfDocument;
    heldUntilReload = false;
  });
  eventBus.on("velirasaveended", () => {
    if (!heldUntilReload) heldDocument = null;
  });
  eventBus.on("documentloaded", () => {
    heldDocument = null;
    heldUntilReload = false;
    const tab = shownTab();
    const pdfDocument = viewerApp.pdfDocument;
    if (!tab || !pdfDocument) return;
    // The file changed under the edits: what still applies to the new
    // version stays, and the user hears what did not. The panel follows
    // when the viewer's outline arrives ("outlineloaded").
    const carried = noteDocumentLoaded(tab, fingerprintKey(pdfDocument.fingerprints), pdfDocument.numPages);
    if (!carried) return;
    const notice = changedFileNotice(tab.name, carried);
    if (notice) showNotice(notice);
    updateChrome();
  });
  eventBus.on("outlineloaded", () => {
    if (suppressOutlineLoaded || !shownTab()) return;
    renderMergedOutline();
  });
  eventBus.on("veliradocumentsaved", () => {
    const tab = shownTab();
    if (!tab) return;
    markBookmarksSaved(tab);
    updateActions(tab);
  });
}

