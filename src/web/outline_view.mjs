// The outline view of the sidebar (PDFViewerApplication.pdfOutlineViewer),
// in the element outlinesView. render({ outline, pdfDocument }) discards the
// previous rows, builds the tree (each item a div.treeItem whose link is its
// direct child <a>; an item with children has a div.treeItemToggler before
// the link and a div.treeItems after it) and dispatches "outlineloaded"
// synchronously from inside the call.
//
// Rows open and close through TreeToggles (a Shift click on a toggler opens
// or closes the rows below it too).

import { TreeToggles, dispatchOnDoubleClick } from "./tree_toggles.mjs";
import { SidebarView } from "./views_manager.mjs";

const { Util } = globalThis.pdfjsLib;

// Rows made at once by a render: more than the panel shows, and every row
// of most outlines. The rest are made in slices of about SLICE_MS, and enter
// the panel whenever as many wait as it already holds: each entry lays out
// every row again, so doubling keeps the total work in proportion to the
// number of rows.
const FIRST_ROWS = 400;
const SLICE_MS = 20;

// Items in the tree, children included (the engine stops at 256 levels).
function countItems(items) {
  let count = 0;
  const stack = [items];
  while (stack.length) {
    for (const item of stack.pop()) {
      count++;
      if (item.items?.length) stack.push(item.items);
    }
  }
  return count;
}

class PDFOutlineViewer {
  #container;
  #eventBus;
  #linkService;
  #tree;
  #currentTreeItem = null;
  #outline = null;
  #pdfDocument = null;
  #pageNumberToElement = null;
  #linkDests = new WeakMap();
  #sidebarView = SidebarView.NONE;
  #build = 0;
  #built = Promise.resolve();

  _isPagesLoaded = null;
  _currentPageNumber = 1;
  _currentOutlineItemCapability = null;

  constructor({ container, eventBus, linkService }) {
    this.#container = container;
    this.#eventBus = eventBus;
    this.#linkService = linkService;

    this.#tree = new TreeToggles(container, {
      expandedElement: (row) => row.querySelector(":scope > a"),
      subtreeOnShift: true,
    });
    container.addEventListener("keydown", (event) => this.#onKeyDown(event));

    eventBus.on("toggleoutlinetree", () => this.toggleAll());
    eventBus.on("currentoutlineitem", () => this.showCurrentItem());
    eventBus.on("pagechanging", ({ pageNumber }) => {
      this._currentPageNumber = pageNumber;
    });
    eventBus.on("pagesloaded", ({ pagesCount }) => {
      this._isPagesLoaded = !!pagesCount;
      this._currentOutlineItemCapability?.resolve(this._isPagesLoaded);
    });
    eventBus.on("sidebarviewchanged", ({ view }) => {
      this.#sidebarView = view;
    });
  }

  reset() {
    this.#build++;
    this.#outline = null;
    this.#pdfDocument = null;
    this.#currentTreeItem = null;
    this.#pageNumberToElement = null;
    this._currentPageNumber = 1;
    this._isPagesLoaded = null;
    this._currentOutlineItemCapability?.resolve(false);
    this._currentOutlineItemCapability = null;
    this.#tree.clear();
  }

  // `onRow(row, item)` runs for every row as it is made, before it enters
  // the panel. The last `tailRows` top-level items are made at once, with the
  // first FIRST_ROWS rows; a long outline's other rows follow in slices
  // between frames, so the panel shows its top at once and stays usable.
  render({ outline, pdfDocument, onRow = null, tailRows = 0 }) {
    // Drawn again (after a bookmark edit), the panel keeps its scroll
    // position: at least the rows down to the bottom of the view are made
    // at once.
    const rowsInView = this.#rowsInView();
    if (this.#outline || this.#container.firstChild) this.reset();
    const build = ++this.#build;
    this.#outline = outline || null;
    this.#pdfDocument = pdfDocument || null;
    if (!outline?.length) {
      this.#built = Promise.resolve();
      this.#dispatchEvent(0);
      return;
    }
    const container = this.#container;
    // Depth first, in document order: each entry is one level still to
    // make. Its rows gather in a fragment that enters the panel when the
    // level is done or at a flush: every change of the panel lays out all
    // its rows again, so a long outline enters in a few large pieces rather
    // than a row or a slice at a time.
    const tail = Math.max(0, Math.min(tailRows, outline.length));
    const head = outline.length - tail;
    const stack = [];
    const level = (parent, items, depth, end = items.length, before = null) =>
      stack.push({ parent, items, depth, next: 0, end, before, rows: document.createDocumentFragment() });
    const place = (entry) => {
      if (entry.rows.firstChild) entry.parent.insertBefore(entry.rows, entry.before);
    };
    const flush = () => stack.forEach(place);
    let made = 0;
    const step = () => {
      const top = stack.at(-1);
      if (top.next >= top.end) {
        place(stack.pop());
        return;
      }
      made++;
      const item = top.items[top.next++];
      const div = this.#makeRow(item, top.depth);
      onRow?.(div, item);
      top.rows.append(div);
      if (item.items?.length) level(div.querySelector(":scope > .treeItems"), item.items, top.depth + 1);
    };
    // The tail first (the panel's own bookmarks, which a rename needs at
    // once), then the rest in front of it.
    level(container, outline.slice(head), 0);
    while (stack.length) step();
    level(container, outline, 0, head, container.firstChild);
    const firstRows = Math.max(FIRST_ROWS, rowsInView + 50);
    while (stack.length && made < firstRows) step();
    flush();

    const { promise, resolve } = Promise.withResolvers();
    this.#built = promise;
    let placed = made;
    const more = () => {
      if (build !== this.#build) return resolve();
      const until = performance.now() + SLICE_MS;
      while (stack.length && performance.now() < until) {
        for (let i = 0; i < 50 && stack.length; i++) step();
      }
      if (!stack.length) return resolve();
      if (made - placed >= placed) {
        flush();
        placed = made;
      }
      setTimeout(more, 0);
    };
    if (stack.length) setTimeout(more, 0);
    else resolve();

    this.#tree.setNesting(outline.some((item) => item.items?.length));
    const first = container.querySelector(".treeItem > a");
    if (first) first.tabIndex = 0;
    this.#dispatchEvent(countItems(outline));
  }

  // About how many rows lie above the bottom of the scrolled view.
  #rowsInView() {
    const scroller = this.#container.parentElement;
    const row = this.#container.querySelector(".treeItem");
    if (!scroller || !row || scroller.scrollTop === 0) return 0;
    return Math.ceil((scroller.scrollTop + scroller.clientHeight) / Math.max(row.offsetHeight, 1));
  }

  // Resolves when the rows of the latest render are all made (or a newer
  // render replaced them).
  get rowsBuilt() {
    return this.#built;
  }

  // ---- what the bookmarks panel changes in place (outline_panel.mjs) ----

  // A row for `item` at `depth` (0: the top level), without its children.
  makeRow(item, depth) {
    return this.#makeRow({ ...item, items: [] }, depth);
  }

  // The element holding `row`'s children; made (open) when `create` and it
  // has none.
  childRows(row, { create = false } = {}) {
    const existing = row.querySelector(":scope > .treeItems");
    if (existing || !create) return existing;
    const children = this.#tree.addChildren(row);
    children.setAttribute("role", "group");
    this.#tree.markExpanded(row);
    return children;
  }

  // A row whose last child left is a leaf again.
  dropEmptyChildren(row) {
    const children = row?.querySelector(":scope > .treeItems");
    if (!children || children.querySelector(":scope > .treeItem")) return;
    children.remove();
    row.querySelector(":scope > .treeItemToggler")?.remove();
    row.querySelector(":scope > a")?.removeAttribute("aria-expanded");
  }

  // Gives `row` and the rows inside it their levels below `depth`.
  setDepth(row, depth) {
    const base = Number(row.querySelector(":scope > a")?.getAttribute("aria-level") ?? 1);
    const shift = depth + 1 - base;
    if (shift === 0) return;
    for (const link of [row.querySelector(":scope > a"), ...row.querySelectorAll(".treeItem > a")]) {
      link?.setAttribute("aria-level", String(Number(link.getAttribute("aria-level")) + shift));
    }
  }

  // After rows changed in place: which page leads to which row is asked
  // anew, and the tree is indented while any row has children.
  rowsChanged() {
    this.#pageNumberToElement = null;
    this.#tree.setNesting(!!this.#container.querySelector(".treeItems"));
  }

  isOpen(row) {
    return this.#tree.isOpen(row);
  }

  setOpen(row, open) {
    this.#tree.setOpen(row, open);
  }

  reveal(row) {
    this.#tree.reveal(row);
  }

  // Gives `row` a new link for `item` (a title or a view that changed),
  // keeping the row's level, open and selected states and the focus.
  relink(row, item) {
    const old = row.querySelector(":scope > a");
    const link = this.#makeLink(item, 0);
    for (const name of ["aria-level", "aria-expanded", "aria-selected", "tabindex"]) {
      if (old.hasAttribute(name)) link.setAttribute(name, old.getAttribute(name));
    }
    link.className = old.className;
    const focused = document.activeElement === old;
    old.replaceWith(link);
    if (focused) link.focus();
  }

  #makeLink(item, depth) {
    const link = document.createElement("a");
    this.#bindLink(link, item);
    this.#setStyles(link, item);
    link.textContent = (item.title ?? "").replaceAll("\x00", "") || "\u2013";
    link.setAttribute("role", "treeitem");
    link.setAttribute("aria-level", String(depth + 1));
    return link;
  }

  #makeRow(item, depth) {
    const div = document.createElement("div");
    div.className = "treeItem";
    // Only tree items and groups of them may be in a tree.
    div.setAttribute("role", "presentation");
    div.append(this.#makeLink(item, depth));
    if (item.items?.length) {
      // A negative /Count: the item starts closed.
      const hidden = item.count < 0 && Math.abs(item.count) === item.items.length;
      this.#tree.addChildren(div, { hidden }).setAttribute("role", "group");
      this.#tree.markExpanded(div);
    }
    // The engine reads an outline down to 256 levels; what lies deeper
    // is named, not silently missing.
    if (item.deeperItemsOmitted) {
      const note = document.createElement("div");
      note.className = "outlineDepthError";
      note.setAttribute("role", "note");
      note.textContent = "Deeper levels are not shown: this outline nests more than 256 levels.";
      div.append(note);
    }
    return div;
  }

  #dispatchEvent(outlineCount) {
    this._currentOutlineItemCapability = Promise.withResolvers();
    if (outlineCount === 0) this._currentOutlineItemCapability.resolve(false);
    else if (this._isPagesLoaded !== null) this._currentOutlineItemCapability.resolve(this._isPagesLoaded);
    this.#eventBus.dispatch("outlineloaded", {
      source: this,
      outlineCount,
      currentOutlineItemPromise: this._currentOutlineItemCapability.promise,
    });
  }

  #bindLink(element, { url, newWindow, action, dest, setOCGState }) {
    const linkService = this.#linkService;
    element.tabIndex = -1;
    if (url) {
      linkService.addLinkAttributes(element, url, newWindow);
      return;
    }
    if (action) {
      element.href = linkService.getAnchorUrl("");
      element.addEventListener("click", (event) => {
        event.preventDefault();
        linkService.executeNamedAction(action);
      });
      return;
    }
    if (setOCGState) {
      element.href = linkService.getAnchorUrl("");
      element.addEventListener("click", (event) => {
        event.preventDefault();
        linkService.executeSetOCGState(setOCGState);
      });
      return;
    }
    element.href = linkService.getDestinationHash(dest);
    element.addEventListener("click", (event) => {
      event.preventDefault();
      this.#selectTreeItem(element.parentNode);
      if (dest) linkService.goToDestination(dest);
    });
    if (dest) this.#linkDests.set(element, dest);
  }

  #setStyles(element, { bold, italic, color }) {
    if (bold) element.style.fontWeight = "bold";
    if (italic) element.style.fontStyle = "italic";
    if (color && (color[0] || color[1] || color[2])) element.style.color = Util.makeHexColor(color[0], color[1], color[2]);
  }

  toggleAll() {
    if (this.#outline) this.#tree.toggleAll();
  }

  #selectTreeItem(treeItem) {
    this.#currentTreeItem?.classList.remove("selected");
    this.#currentTreeItem = treeItem;
    treeItem?.classList.add("selected");
  }

  // Maps each page to the first outline row (in document order) whose
  // destination is on it; built once per document, on first use.
  async #pageMap() {
    if (this.#pageNumberToElement) return this.#pageNumberToElement;
    const pdfDocument = this.#pdfDocument;
    await this.#built;
    if (pdfDocument !== this.#pdfDocument) return null;
    const map = new Map();
    for (const link of this.#container.querySelectorAll(".treeItem > a")) {
      const dest = this.#linkDests.get(link);
      if (!dest) continue;
      const pageNumber = await this.#destPage(pdfDocument, dest);
      if (pdfDocument !== this.#pdfDocument) return null;
      if (pageNumber && !map.has(pageNumber)) map.set(pageNumber, link.parentNode);
    }
    return (this.#pageNumberToElement = map);
  }

  async #destPage(pdfDocument, dest) {
    try {
      const explicit = typeof dest === "string" ? await pdfDocument.getDestination(dest) : dest;
      const ref = explicit?.[0];
      if (Number.isInteger(ref)) return ref + 1;
      if (ref && typeof ref === "object") return (await pdfDocument.getPageIndex(ref)) + 1;
    } catch {
      // An unresolvable destination has no page.
    }
    return 0;
  }

  // "Find Current Bookmark": highlights the row for the current page.
  async showCurrentItem() {
    if (!this._isPagesLoaded || !this.#pdfDocument) return;
    const map = await this.#pageMap();
    if (!map || this.#sidebarView !== SidebarView.OUTLINE) return;
    for (let page = this._currentPageNumber; page > 0; page--) {
      const treeItem = map.get(page);
      if (!treeItem?.isConnected) continue;
      this.#tree.reveal(treeItem);
      this.#selectTreeItem(treeItem);
      treeItem.scrollIntoView({ block: "nearest" });
      return;
    }
    this.#selectTreeItem(null);
  }

  // Tree keyboard: up/down move, right/left open/close, Enter follows. The
  // rows around the focused one are found by walking the tree, not by
  // listing every row (an outline may have 100,000).
  #onKeyDown(event) {
    const link = event.target.closest?.(".treeItem > a");
    if (!link) return;
    const item = link.parentNode;
    let target = null;
    switch (event.key) {
      case "ArrowDown":
        target = this.#nextRow(item);
        break;
      case "ArrowUp":
        target = this.#previousRow(item);
        break;
      case "ArrowRight":
        if (this.#tree.isClosed(item)) this.#tree.setOpen(item, true);
        else target = this.#nextRow(item);
        break;
      case "ArrowLeft":
        if (this.#tree.isOpen(item)) this.#tree.setOpen(item, false);
        else target = this.#parentRow(item);
        break;
      case "Home":
        target = this.#sibling(this.#container.firstElementChild, "nextElementSibling");
        break;
      case "End":
        target = this.#lastShown(this.#sibling(this.#container.lastElementChild, "previousElementSibling"));
        break;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
    const targetLink = target?.querySelector(":scope > a");
    if (targetLink) {
      link.tabIndex = -1;
      targetLink.tabIndex = 0;
      targetLink.focus();
    }
  }

  // The first .treeItem from `element` on in direction `step`.
  #sibling(element, step) {
    while (element && !element.classList.contains("treeItem")) element = element[step];
    return element;
  }

  #shownChildren(item) {
    return this.#tree.isOpen(item) ? item.querySelector(":scope > .treeItems") : null;
  }

  #parentRow(item) {
    const parent = item.parentNode.closest(".treeItem");
    return parent && this.#container.contains(parent) ? parent : null;
  }

  #nextRow(item) {
    const children = this.#shownChildren(item);
    const child = children && this.#sibling(children.firstElementChild, "nextElementSibling");
    if (child) return child;
    for (let row = item; row; row = this.#parentRow(row)) {
      const next = this.#sibling(row.nextElementSibling, "nextElementSibling");
      if (next) return next;
    }
    return null;
  }

  // The last row shown inside `item` (itself when closed or a leaf).
  #lastShown(item) {
    for (;;) {
      const children = item && this.#shownChildren(item);
      const last = children && this.#sibling(children.lastElementChild, "previousElementSibling");
      if (!last) return item;
      item = last;
    }
  }

  #previousRow(item) {
    const previous = this.#sibling(item.previousElementSibling, "previousElementSibling");
    return previous ? this.#lastShown(previous) : this.#parentRow(item);
  }
}

// The module's hook into the application (see app.mjs).
export const OutlineViewModule = {
  install(app, config) {
    const viewer = new PDFOutlineViewer({
      container: config.sidebar.outlineView,
      eventBus: app.eventBus,
      linkService: app.pdfLinkService,
    });
    app.pdfOutlineViewer = viewer;
    dispatchOnDoubleClick(config.sidebar.outlineButton, app.eventBus, "toggleoutlinetree", this);
    const currentButton = document.getElementById("currentOutlineItem");
    if (currentButton) {
      currentButton.classList.remove("hidden");
      currentButton.addEventListener("click", () => app.eventBus.dispatch("currentoutlineitem", { source: this }));
    }
    // Every outlineloaded, whatever its count, keeps the outline view
    // selectable; the attention marker only for a non-zero count.
    app.eventBus.on("outlineloaded", ({ outlineCount, currentOutlineItemPromise }) => {
      if (outlineCount > 0) app.viewsManager.raiseAttention();
      if (currentButton) {
        currentButton.disabled = true;
        currentOutlineItemPromise.then((enabled) => {
          if (app.pdfOutlineViewer === viewer) currentButton.disabled = !enabled;
        });
      }
    });
  },
  reset(app) {
    app.pdfOutlineViewer?.reset();
    const currentButton = document.getElementById("currentOutlineItem");
    if (currentButton) currentButton.disabled = true;
  },
};
