// The bookmarks panel: the viewer's outline view re-rendered as the
// document's outline minus the items deleted in this tab plus the bookmarks
// added in it, with controls on the rows, an add row and, while the tab has
// unsaved changes, a save row. The edits live in the tab records until a save
// writes them into the file; the tab manager makes every change to them.

import { bookmarkItem, changedFileNotice, defaultTitle, fingerprintKey, pruneOutline } from "./bookmark_edits.mjs";
import { showNotice } from "./user_messages.mjs";
import { makeButton } from "./dom.mjs";
import {
  activeTab,
  addBookmarkEdit,
  deleteOutlineItem,
  documentTabId,
  markBookmarksSaved,
  noteDocumentLoaded,
  removeBookmarkEdit,
  renameBookmarkEdit,
  updateChrome,
} from "./tab_manager.mjs";
import { SidebarView } from "./views_manager.mjs";

let suppressOutlineLoaded = false;
let outlineRenderToken = 0;
// The viewer application (services.viewerApp), from installOutlineHooks.
let viewerApp = null;

// The active tab, when the viewer's document is that tab's: events and
// renders of a document never apply to a tab switched to meanwhile.
function shownTab() {
  const tab = activeTab();
  return tab && tab.id === documentTabId ? tab : null;
}

export async function renderMergedOutline() {
  const app = viewerApp;
  const pdfDocument = app?.pdfDocument;
  const outlineView = app?.pdfOutlineViewer;
  const tab = shownTab();
  if (!pdfDocument || !outlineView || !tab) return;
  const token = ++outlineRenderToken;
  const edits = tab.bookmarks ?? [];

  // The outline the viewer fetched for this document, as far as it has
  // arrived (a long one's first items, then the whole): asking pdf.js
  // again would read and send a long outline a second time.
  const outline = await (app.outlineSoFar?.(pdfDocument) ?? pdfDocument.getOutline()).catch(() => null);
  const { items, tree } = pruneOutline(outline, tab.deletedOutline);
  const bookmarks = await Promise.all(
    edits.map(async (edit) => {
      const page = await pdfDocument.getPage(edit.pageIndex + 1).catch(() => null);
      return bookmarkItem(edit, page?.ref ?? null);
    }),
  );
  if (token !== outlineRenderToken || app.pdfDocument !== pdfDocument) return;

  const { _isPagesLoaded: pagesLoaded, _currentPageNumber: pageNumber } = outlineView;
  suppressOutlineLoaded = true;
  try {
    outlineView.render({
      outline: [...items, ...bookmarks],
      pdfDocument,
      onRow: rowDecorator(tab, items, tree, bookmarks),
      tailRows: bookmarks.length,
    });
  } finally {
    suppressOutlineLoaded = false;
  }
  outlineView._isPagesLoaded = pagesLoaded;
  outlineView._currentPageNumber = pageNumber;
  if (pagesLoaded) outlineView._currentOutlineItemCapability?.resolve(true);
  decorateOutlineRows(tab);
  if (!shownOnce.has(pdfDocument)) {
    shownOnce.add(pdfDocument);
    performance.mark("velira-outline-shown");
  }
}

const shownOnce = new WeakSet();

// The controls of each row, attached as the outline view makes it (a long
// outline's rows are made over several frames): existing items get a delete
// button that records their path in the loaded outline, pending bookmarks a
// rename and a delete button.
function rowDecorator(tab, items, tree, bookmarks) {
  const paths = new Map();
  const index = (shown, entries) =>
    shown.forEach((item, i) => {
      paths.set(item, entries[i].path);
      if (item.items.length) index(item.items, entries[i].children);
    });
  index(items, tree);
  const pending = new Map(bookmarks.map((item, i) => [item, i]));
  return (row, item) => {
    const path = paths.get(item);
    if (path) {
      decorateExistingRow(tab, row, path);
      return;
    }
    const i = pending.get(item);
    if (i !== undefined) decoratePendingRow(tab, row, i);
  };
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

export function attachRowControls(row, buttons) {
  row.classList.add("vl-bookmark");
  const controls = document.createElement("span");
  controls.className = "vl-bm-controls";
  controls.append(...buttons);
  row.append(controls);
}

function actionRow(id, text, tooltip, onClick) {
  const row = document.createElement("div");
  row.id = id;
  const button = makeButton({ text, title: tooltip, onClick: () => onClick(button) });
  row.append(button);
  return row;
}

// The last `count` top-level rows: the pending bookmarks.
export function bookmarkRows(count) {
  const panel = document.getElementById("outlinesView");
  if (!panel || count <= 0) return [];
  const rows = [];
  for (let row = panel.lastElementChild; row && rows.length < count; row = row.previousElementSibling) {
    if (row.classList.contains("treeItem")) rows.unshift(row);
  }
  return rows;
}

function decorateExistingRow(tab, row, path) {
  attachRowControls(row, [
    makeRowButton("×", "Delete bookmark (removed from the PDF when you save)", () => {
      deleteOutlineItem(tab, path);
      renderMergedOutline();
    }),
  ]);
}

function decoratePendingRow(tab, row, i) {
  const link = [...row.children].find((child) => child.tagName === "A");
  if (link) link.title = "Bookmark: written into the PDF when you save";
  attachRowControls(row, [
    makeRowButton("✎", "Rename bookmark", () => beginBookmarkRename(tab, i)),
    makeRowButton("×", "Delete bookmark", () => {
      removeBookmarkEdit(tab, i);
      renderMergedOutline();
    }),
  ]);
}

// The add row, and the save row above it while the tab has unsaved edits.
export function decorateOutlineRows(tab) {
  const panel = document.getElementById("outlinesView");
  if (!panel) return;
  panel.prepend(
    actionRow("vlAddBookmarkRow", "+ Add bookmark for this page", "Bookmark the page you are viewing (Ctrl+B)", () =>
      addBookmark(),
    ),
  );
  if (tab.bookmarksDirty) {
    panel.prepend(
      actionRow("vlSaveBookmarksRow", "Save changes to PDF", "Write your bookmark changes into the PDF file", (button) =>
        viewerApp.eventBus.dispatch("download", { source: button }),
      ),
    );
  }
}

export function beginBookmarkRename(tab, index) {
  const row = bookmarkRows(tab.bookmarks?.length ?? 0)[index];
  const link = row && [...row.children].find((child) => child.tagName === "A");
  if (!link) return;
  const edit = tab.bookmarks[index];
  const input = document.createElement("input");
  input.type = "text";
  input.className = "vl-bm-input";
  input.value = edit.title;
  input.setAttribute("aria-label", "Bookmark name");
  link.replaceWith(input);
  row.classList.add("vl-editing");

  let decided = false;
  const finish = (commit) => {
    if (decided) return;
    decided = true;
    const title = input.value.trim();
    if (commit && title && title !== edit.title) renameBookmarkEdit(tab, edit, title);
    renderMergedOutline();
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

export async function addBookmark() {
  const app = viewerApp;
  const tab = shownTab();
  if (!tab || !app?.pdfDocument) return;
  const location = app.pdfViewer._location;
  const pageNumber = location?.pageNumber ?? app.pdfViewer.currentPageNumber ?? 1;
  const number = (value) => (typeof value === "number" && Number.isFinite(value) ? value : null);
  addBookmarkEdit(tab, {
    title: defaultTitle(pageNumber - 1),
    pageIndex: pageNumber - 1,
    left: number(location?.left),
    top: number(location?.top),
  });
  app.viewsManager?.switchView(SidebarView.OUTLINE, true);
  await renderMergedOutline();
  beginBookmarkRename(tab, tab.bookmarks.length - 1);
}

// Hands the panel the page's services and has it follow their viewer
// application's documents.
export function installOutlineHooks(services) {
  viewerApp = services.viewerApp;
  const { eventBus } = viewerApp;
  eventBus.on("documentloaded", () => {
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
    renderMergedOutline();
  });
}
