// A tab's bookmark edits as data: bookmarks added for a view of the document
// and deletion paths into the outline as it was loaded. This module turns
// them into what the outline panel shows (the loaded outline minus deleted
// items, plus the added bookmarks), into the path tree that lets every shown
// row name its item in the loaded outline, and into the save options the
// engine's save writes into the file. It reads tab records (tab_manager.mjs
// changes them).

/**
 * A bookmark added in a tab: its title and the view it leads to.
 * @typedef {object} BookmarkEdit
 * @property {string} title
 * @property {number} pageIndex
 * @property {number|null} left
 * @property {number|null} top
 */

export const pathKey = (path) => path.join(".");

// The dirty rule: a tab has unsaved bookmark changes while it has edits.
export function hasEdits({ bookmarks, deletedOutline }) {
  return (bookmarks?.length ?? 0) > 0 || (deletedOutline?.length ?? 0) > 0;
}

// The file changed on disk under the edits, and now has `numPages` pages.
// An added bookmark names a page and a spot on it, which mean the same in
// the new version while that page exists: it is kept. A deletion names an
// item of the outline as it was, which may now be another item: it is
// dropped. Gives the bookmarks kept, and how many edits were kept and how
// many dropped.
export function carryEditsToChangedFile({ bookmarks = [], deletedOutline }, numPages) {
  const kept = bookmarks.filter((bookmark) => bookmark.pageIndex < numPages);
  const dropped = bookmarks.length - kept.length + (deletedOutline?.length ?? 0);
  return { bookmarks: kept, kept: kept.length, dropped };
}

// What the user is told when carryEditsToChangedFile found edits; null when
// there were none.
export function changedFileNotice(name, { kept, dropped }) {
  if (kept + dropped === 0) return null;
  const count = (n, what) => `${n} ${what}${n === 1 ? "" : "s"}`;
  const parts = [];
  if (kept > 0) parts.push(`${count(kept, "unsaved bookmark")} ${kept === 1 ? "is" : "are"} kept`);
  if (dropped > 0) {
    parts.push(`${count(dropped, "bookmark change")} made for the earlier version ${dropped === 1 ? "was" : "were"} dropped`);
  }
  return `"${name}" changed on disk since it was opened: ${parts.join("; ")}.`;
}

// The save options for `tab`: fresh copies, null for what it lacks, and null
// overall when it has no edits at all.
export function saveOptionsFor(tab) {
  if (!tab) return null;
  const newOutline = tab.bookmarks?.length
    ? tab.bookmarks.map(({ title, pageIndex, left, top }) => ({ title, pageIndex, left, top }))
    : null;
  const deleteOutline = tab.deletedOutline?.length ? tab.deletedOutline.map((path) => [...path]) : null;
  return newOutline || deleteOutline ? { newOutline, deleteOutline } : null;
}

// The loaded outline without the deleted items (each with its subtree):
// { items, tree }, where `items` are shallow copies of the engine's items with
// their surviving children, and `tree` holds one { path, children } entry per
// shown item, in shown order, with its path in the loaded outline.
export function pruneOutline(outline, deletedOutline = []) {
  const deleted = new Set(deletedOutline.map(pathKey));
  const walk = (items, parentPath) => {
    const shown = [];
    const tree = [];
    (items ?? []).forEach((item, index) => {
      const path = [...parentPath, index];
      if (deleted.has(pathKey(path))) return;
      const children = walk(item.items, path);
      shown.push({ ...item, items: children.shown });
      tree.push({ path, children: children.tree });
    });
    return { shown, tree };
  };
  const { shown, tree } = walk(outline, []);
  return { items: shown, tree };
}

export const defaultTitle = (pageIndex) => `Page ${pageIndex + 1}`;

// The outline item shown for a bookmark edit; `pageRef` is the page's object
// reference, or null when the page could not be fetched (a row without link).
export function bookmarkItem(edit, pageRef) {
  return {
    title: edit.title || defaultTitle(edit.pageIndex),
    dest: pageRef ? [pageRef, { name: "XYZ" }, edit.left ?? null, edit.top ?? null, null] : null,
    url: null,
    items: [],
    bold: false,
    italic: false,
    color: null,
  };
}

// The fingerprint key of a document: its fingerprints joined with "|" (a
// missing second one joins as empty text).
export const fingerprintKey = (fingerprints) => fingerprints.map((print) => print ?? "").join("|");
