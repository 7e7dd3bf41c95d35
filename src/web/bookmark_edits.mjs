// A tab's bookmark edits as data. The user edits the document's outline:
// adds bookmarks for a view, renames, moves, nests, re-points and deletes any
// item. Each edit is a record kept in the tab (tab_manager.mjs changes
// them), undone and redone from there, and replayed over the outline as it
// was loaded into an `EditedOutline`: what the panel shows and what the save
// options hand to the engine's save, which writes it into the file.
//
// Items are named by refs that stay the same across loads of the same bytes:
// "p" and the item's index path in the loaded outline ("p2.1": the second
// child of the third top-level item), or "n" and a number for an item the
// user added. A parent of null is the top level.

/**
 * A view to go to: a page and a spot on it, the zoom kept when null.
 * @typedef {object} ViewDest
 * @property {number} pageIndex
 * @property {number|null} left
 * @property {number|null} top
 * @property {number|null} [zoom]
 */

/**
 * One edit, undone by its own fields:
 *   { op: "add", ref, title, dest, parent, index }
 *   { op: "rename", ref, from, to }
 *   { op: "move", ref, fromParent, fromIndex, toParent, toIndex }
 *   { op: "point", ref, from, to }   from: the ViewDest it replaced, null for the loaded one
 *   { op: "delete", ref, parent, index }   the item goes with its children
 * @typedef {object} OutlineEdit
 */

export const loadedRef = (path) => `p${path.join(".")}`;
export const isLoadedRef = (ref) => typeof ref === "string" && ref.startsWith("p");
const pathOf = (ref) => ref.slice(1).split(".").map(Number);

export const defaultTitle = (pageIndex) => `Page ${pageIndex + 1}`;

const finite = (value) => (typeof value === "number" && Number.isFinite(value) ? value : null);

// A ViewDest with only its own fields, numbers or null.
export function viewDest({ pageIndex, left = null, top = null, zoom = null }) {
  return { pageIndex, left: finite(left), top: finite(top), zoom: finite(zoom) };
}

/**
 * One item of the edited outline.
 * @typedef {object} OutlineNode
 * @property {string} ref
 * @property {object|null} item  the engine's loaded item; null for an added one
 * @property {string} title
 * @property {ViewDest|null} dest  the view it was pointed at (added items,
 *   re-pointed ones); null: the loaded item's own destination or action
 * @property {OutlineNode|null} parent
 * @property {OutlineNode[]} children
 */

// A loaded item's node. Its children are made when first asked for, from
// the loaded items: replaying edits and saving them touch only the lists
// the edits change, not the whole outline.
class LoadedNode {
  #children = null;
  #make;
  constructor(ref, item, parent, make) {
    this.ref = ref;
    this.item = item;
    this.title = item.title ?? "";
    this.dest = null;
    this.parent = parent;
    this.#make = make;
  }

  get children() {
    return (this.#children ??= this.#make(this));
  }
}

// The outline as loaded with edits applied, which it can also take back.
export class EditedOutline {
  /** @type {object[]} */ #loaded;
  /** @type {OutlineNode[]|null} */ #top = null;
  /** @type {Map<string, OutlineNode>} */ #nodes = new Map();
  #makeChildren = (node) => this.#make(node.item.items, node, `${node.ref}.`);

  // `outline`: the engine's items (getOutline), or null.
  constructor(outline) {
    this.#loaded = outline ?? [];
  }

  /** @type {OutlineNode[]} */
  get top() {
    return (this.#top ??= this.#make(this.#loaded, null, "p"));
  }

  // The nodes of the loaded `items` under `parent`, each known by its ref
  // from then on (a loaded parent's are made before any edit changes them).
  #make(items, parent, prefix) {
    return (items ?? []).map((item, index) => {
      const node = new LoadedNode(`${prefix}${index}`, item, parent, this.#makeChildren);
      this.#nodes.set(node.ref, node);
      return node;
    });
  }

  node(ref) {
    if (ref === null) return null;
    if (!this.#nodes.has(ref) && isLoadedRef(ref)) {
      // A loaded item not yet made: made with its loaded parent's children.
      const dot = ref.lastIndexOf(".");
      if (dot < 0) void this.top;
      else void this.node(ref.slice(0, dot))?.children;
    }
    return this.#nodes.get(ref) ?? null;
  }

  siblings(node) {
    return node.parent ? node.parent.children : this.top;
  }

  // The children list under `parentRef` (null: the top level), or null when
  // it names no item.
  childrenOf(parentRef) {
    if (parentRef === null) return this.top;
    return this.node(parentRef)?.children ?? null;
  }

  // Whether `node` lies inside `ancestor` (or is it).
  static within(node, ancestor) {
    for (let at = node; at; at = at.parent) if (at === ancestor) return true;
    return false;
  }

  #place(node, parentRef, index) {
    const list = this.childrenOf(parentRef);
    if (!list) return false;
    node.parent = parentRef === null ? null : this.node(parentRef);
    list.splice(Math.max(0, Math.min(index, list.length)), 0, node);
    return true;
  }

  #unlink(node) {
    const list = this.siblings(node);
    const at = list.indexOf(node);
    if (at >= 0) list.splice(at, 1);
    return at;
  }

  // Applies `edit`; false when it no longer fits the outline (it names an
  // item that is not there), which leaves the outline as it was.
  apply(edit) {
    const node = this.node(edit.ref);
    switch (edit.op) {
      case "add": {
        if (node || !this.childrenOf(edit.parent)) return false;
        const added = { ref: edit.ref, item: null, title: edit.title, dest: edit.dest, parent: null, children: [] };
        this.#nodes.set(added.ref, added);
        return this.#place(added, edit.parent, edit.index);
      }
      case "rename":
        if (!node) return false;
        node.title = edit.to;
        return true;
      case "point":
        if (!node) return false;
        node.dest = edit.to;
        return true;
      case "move": {
        const target = this.node(edit.toParent);
        if (!node || (edit.toParent !== null && (!target || EditedOutline.within(target, node)))) return false;
        this.#unlink(node);
        return this.#place(node, edit.toParent, edit.toIndex);
      }
      case "delete":
        if (!node || this.#unlink(node) < 0) return false;
        node.deleted = true;
        return true;
      default:
        return false;
    }
  }

  // Takes back `edit`, the last one applied.
  revert(edit) {
    const node = this.node(edit.ref);
    if (!node) return false;
    switch (edit.op) {
      case "add":
        this.#unlink(node);
        this.#nodes.delete(node.ref);
        return true;
      case "rename":
        node.title = edit.from;
        return true;
      case "point":
        node.dest = edit.from;
        return true;
      case "move":
        this.#unlink(node);
        return this.#place(node, edit.fromParent, edit.fromIndex);
      case "delete":
        delete node.deleted;
        return this.#place(node, edit.parent, edit.index);
      default:
        return false;
    }
  }

  // Every edit in order; those that no longer fit are left out.
  static build(outline, edits) {
    const edited = new EditedOutline(outline);
    for (const edit of edits) edited.apply(edit);
    return edited;
  }

  // Whether `node` is in the outline: neither it nor a parent deleted.
  static present(node) {
    for (let at = node; at; at = at.parent) if (at.deleted) return false;
    return true;
  }

  // What `edits` (applied to this outline) changed, as the engine's save
  // takes it (`outlineChanges`), growing with the edits, not the outline:
  //   added  the added items in the outline, { title, dest }, named -1, -2, …
  //   lists  { parent, items } for each parent whose children an edit
  //          changed, and each added item with children: parent null (the
  //          top level), a loaded path or an added item's name; items its
  //          children, a loaded child of that parent by its loaded index,
  //          another loaded item by its path, an added one by its name
  //   items  { path, title?, dest? } for loaded items renamed or re-pointed
  // Items nothing names keep their place and everything they had.
  saveChanges(edits) {
    const parents = new Set();
    const own = new Set();
    const added = [];
    const addedNames = new Map();
    for (const edit of edits) {
      if (edit.op === "add" || edit.op === "delete") parents.add(edit.parent);
      if (edit.op === "move") parents.add(edit.fromParent).add(edit.toParent);
      if (edit.op === "rename" || edit.op === "point") own.add(edit.ref);
      const node = edit.op === "add" ? this.node(edit.ref) : null;
      if (node && !addedNames.has(node) && EditedOutline.present(node)) {
        addedNames.set(node, -added.push({ title: node.title, dest: node.dest && { ...node.dest } }));
      }
    }
    // A loaded item listed under its loaded parent goes by its index there,
    // read off its ref ("p3.7" under "p3", "p4" at the top); any other by
    // its path. `parentRef`: null for the top level, undefined for an added
    // item (it has no loaded children).
    const nameIn = (child, parentRef) => {
      if (!child.item) return addedNames.get(child);
      const { ref } = child;
      const cut = ref.lastIndexOf(".");
      const own = parentRef === null ? cut < 0 : cut === parentRef?.length && ref.startsWith(parentRef);
      return own ? Number(ref.slice(cut + 1 || 1)) : pathOf(ref);
    };
    const listOf = (node, name) => ({
      parent: name,
      items: (node ? node.children : this.top).map((child) => nameIn(child, node ? (node.item ? node.ref : undefined) : null)),
    });
    const lists = [];
    for (const ref of parents) {
      const node = this.node(ref);
      if (ref === null) lists.push(listOf(null, null));
      else if (node?.item && EditedOutline.present(node)) lists.push(listOf(node, pathOf(ref)));
    }
    for (const [node, name] of addedNames) if (node.children.length > 0) lists.push(listOf(node, name));
    const items = [];
    for (const ref of own) {
      const node = this.node(ref);
      if (!node?.item || !EditedOutline.present(node)) continue;
      const entry = { path: pathOf(ref) };
      if (node.title !== (node.item.title ?? "")) entry.title = node.title;
      if (node.dest) entry.dest = { ...node.dest };
      if (entry.title !== undefined || entry.dest) items.push(entry);
    }
    return { added, lists, items };
  }
}

// The save options for a tab with `edits` over the loaded `outline`: what
// the edits changed (`outlineChanges`), the older fields empty; null when
// the tab has no edits.
export function saveOptionsFrom(outline, edits) {
  return edits?.length ? saveOptionsOf(EditedOutline.build(outline, edits), edits) : null;
}

// The same for an edited outline that has `edits` applied.
export function saveOptionsOf(edited, edits) {
  if (!edits?.length) return null;
  return { newOutline: null, deleteOutline: null, outlineChanges: edited.saveChanges(edits) };
}

// The dirty rule: unsaved while the edits done differ from those the last
// save wrote (`savedEditCount` of them; -1 when that state is gone).
export function hasUnsavedEdits({ outlineEdits, savedEditCount = 0 }) {
  return (outlineEdits?.length ?? 0) !== savedEditCount;
}

// The file changed on disk under the edits, and now has `numPages` pages.
// An added bookmark names a page and a spot on it, which mean the same in the
// new version while that page exists: it is kept, at the end of the top
// level with its title and view. Every other edit names items of the outline
// as it was, which may now be others: it is dropped. Gives the edits kept
// (fresh adds) and how many bookmarks were kept and how many edits dropped.
export function carryEditsToChangedFile({ outlineEdits = [] }, numPages) {
  // Replayed without the loaded outline: an add under a loaded item goes to
  // the top level, edits of loaded items find nothing.
  const ownEdits = outlineEdits
    .filter((edit) => !isLoadedRef(edit.ref))
    .map((edit) => (edit.op === "add" && isLoadedRef(edit.parent) ? { ...edit, parent: null } : edit));
  const added = [];
  const walk = (nodes) => {
    for (const node of nodes) {
      if (node.dest && node.dest.pageIndex < numPages) added.push(node);
      walk(node.children);
    }
  };
  walk(EditedOutline.build(null, ownEdits).top);
  const addedEver = outlineEdits.filter((edit) => edit.op === "add").length;
  const loadedEdits = outlineEdits.length - ownEdits.length;
  return {
    outlineEdits: added.map(({ ref, title, dest }, index) => ({ op: "add", ref, title, dest, parent: null, index })),
    kept: added.length,
    dropped: loadedEdits + addedEver - added.length,
  };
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

// The engine's outline item shown for an added or re-pointed node;
// `pageRef` is the page's object reference, or null when the page could not
// be fetched (a row without link).
export function viewItem(node, pageRef) {
  const { dest } = node;
  return {
    ...(node.item ?? { bold: false, italic: false, color: null }),
    title: node.title || (dest ? defaultTitle(dest.pageIndex) : ""),
    dest: pageRef ? [pageRef, { name: "XYZ" }, dest.left, dest.top, dest.zoom ?? null] : null,
    url: null,
    action: null,
    setOCGState: null,
    items: [],
  };
}

// The fingerprint key of a document: its fingerprints joined with "|" (a
// missing second one joins as empty text).
export const fingerprintKey = (fingerprints) => fingerprints.map((print) => print ?? "").join("|");
