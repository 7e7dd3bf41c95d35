// The bookmarks panel: the engine's outline view re-rendered as the
// document's outline minus the items deleted in this tab plus the bookmarks
// added in it, with controls on the rows, an add row and, while the tab has
// unsaved changes, a save row. The edits live in the tab records until a save
// writes them into the file.

import { applyDirtyRule, bookmarkItem, defaultTitle, fingerprintKey, pruneOutline, retireEdits } from "./bookmark_edits.mjs";
import { makeButton } from "./dom.mjs";
import { activeTab, documentTabId, updateChrome } from "./tab_manager.mjs";

const SIDEBAR_VIEW_OUTLINE = 2;

let suppressOutlineLoaded = false;
let outlineRenderToken = 0;

const engine = () => window.PDFViewerApplication;

// The active tab, when the engine's document is that tab's: events and
// renders of a document never apply to a tab switched to meanwhile.
function shownTab() {
  const tab = activeTab();
  return tab && tab.id === documentTabId ? tab : null;
}

export function markBookmarksDirty(tab) {
  applyDirtyRule(tab);
  updateChrome();
}

export async function renderMergedOutline() {
  const app = engine();
  const pdfDocument = app?.pdfDocument;
  const outlineView = app?.pdfOutlineViewer;
  const tab = shownTab();
  if (!pdfDocument || !outlineView || !tab) return;
  const token = ++outlineRenderToken;
  const edits = tab.bookmarks ?? [];

  const outline = await pdfDocument.getOutline().catch(() => null);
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
    outlineView.render({ outline: [...items, ...bookmarks], pdfDocument });
  } finally {
    suppressOutlineLoaded = false;
  }
  outlineView._isPagesLoaded = pagesLoaded;
  outlineView._currentPageNumber = pageNumber;
  if (pagesLoaded) outlineView._currentOutlineItemCapability?.resolve(true);
  decorateOutlineRows(tab, tree, bookmarks.length);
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

const topRows = (panel) => [...panel.children].filter((child) => child.classList.contains("treeItem"));

// The last `count` top-level rows: the pending bookmarks.
export function bookmarkRows(count) {
  const panel = document.getElementById("outlinesView");
  if (!panel || count <= 0) return [];
  return topRows(panel).slice(-count);
}

export function decorateExistingLevel(tab, rowEls, metas) {
  metas.forEach((meta, i) => {
    const row = rowEls[i];
    if (!row) return;
    attachRowControls(row, [
      makeRowButton("×", "Delete bookmark (removed from the PDF when you save)", () => {
        (tab.deletedOutline ??= []).push(meta.path);
        markBookmarksDirty(tab);
        renderMergedOutline();
      }),
    ]);
    if (meta.children.length === 0) return;
    const level = [...row.children].find((child) => child.classList.contains("treeItems"));
    if (!level) return;
    const children = [...level.children].filter((child) => child.classList.contains("treeItem"));
    decorateExistingLevel(tab, children, meta.children);
  });
}

export function decorateOutlineRows(tab, existingMeta, pendingCount) {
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
        engine().eventBus.dispatch("download", { source: button }),
      ),
    );
  }
  const rows = topRows(panel);
  decorateExistingLevel(tab, rows.slice(0, existingMeta.length), existingMeta);
  bookmarkRows(pendingCount).forEach((row, i) => {
    const link = [...row.children].find((child) => child.tagName === "A");
    if (link) link.title = "Bookmark: written into the PDF when you save";
    attachRowControls(row, [
      makeRowButton("✎", "Rename bookmark", () => beginBookmarkRename(tab, i)),
      makeRowButton("×", "Delete bookmark", () => {
        tab.bookmarks.splice(i, 1);
        markBookmarksDirty(tab);
        renderMergedOutline();
      }),
    ]);
  });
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
    if (commit && title && title !== edit.title) {
      edit.title = title;
      markBookmarksDirty(tab);
    }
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
  const app = engine();
  const tab = shownTab();
  if (!tab || !app?.pdfDocument) return;
  const location = app.pdfViewer._location;
  const pageNumber = location?.pageNumber ?? app.pdfViewer.currentPageNumber ?? 1;
  const number = (value) => (typeof value === "number" && Number.isFinite(value) ? value : null);
  (tab.bookmarks ??= []).push({
    title: defaultTitle(pageNumber - 1),
    pageIndex: pageNumber - 1,
    left: number(location?.left),
    top: number(location?.top),
  });
  markBookmarksDirty(tab);
  app.viewsManager?.switchView(SIDEBAR_VIEW_OUTLINE, true);
  await renderMergedOutline();
  beginBookmarkRename(tab, tab.bookmarks.length - 1);
}

export function installOutlineHooks() {
  const { eventBus } = engine();
  eventBus.on("documentloaded", () => {
    const tab = shownTab();
    const pdfDocument = engine().pdfDocument;
    if (!tab || !pdfDocument) return;
    const key = fingerprintKey(pdfDocument.fingerprints);
    if (tab.lastFingerprint && tab.lastFingerprint !== key) {
      // The file changed under the edits: they belonged to other bytes. The
      // panel follows when the viewer's outline arrives ("outlineloaded").
      retireEdits(tab);
      updateChrome();
    }
    tab.lastFingerprint = key;
  });
  eventBus.on("outlineloaded", () => {
    if (suppressOutlineLoaded || !shownTab()) return;
    renderMergedOutline();
  });
  eventBus.on("veliradocumentsaved", () => {
    const tab = shownTab();
    if (!tab) return;
    tab.bookmarksDirty = false;
    updateChrome();
    renderMergedOutline();
  });
}
