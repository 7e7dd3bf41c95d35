// The outline view of the sidebar (PDFViewerApplication.pdfOutlineViewer),
// in the element outlinesView. render({ outline, pdfDocument }) discards the
// previous rows, builds the tree (each item a div.treeItem whose link is its
// direct child <a>; an item with children has a div.treeItemToggler before
// the link and a div.treeItems after it) and dispatches "outlineloaded"
// synchronously from inside the call.
//
// Toggler clicks are handled by one listener on the container, installed
// once, so however often render() runs, a click acts exactly once.

import { SidebarView } from "./views_manager.mjs";

const { Util } = globalThis.pdfjsLib;

class PDFOutlineViewer {
  #container;
  #eventBus;
  #linkService;
  #currentTreeItem = null;
  #outline = null;
  #pdfDocument = null;
  #pageNumberToElement = null;
  #linkDests = new WeakMap();
  #sidebarView = SidebarView.NONE;

  _isPagesLoaded = null;
  _currentPageNumber = 1;
  _currentOutlineItemCapability = null;

  constructor({ container, eventBus, linkService }) {
    this.#container = container;
    this.#eventBus = eventBus;
    this.#linkService = linkService;

    container.addEventListener("click", (event) => {
      const toggler = event.target.closest?.(".treeItemToggler");
      if (!toggler || !container.contains(toggler)) return;
      event.stopPropagation();
      toggler.classList.toggle("treeItemsHidden");
      this.#updateExpanded(toggler.parentNode);
      if (event.shiftKey) this.#toggleTreeItem(toggler.parentNode, !toggler.classList.contains("treeItemsHidden"));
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
    this.#outline = null;
    this.#pdfDocument = null;
    this.#currentTreeItem = null;
    this.#pageNumberToElement = null;
    this._currentPageNumber = 1;
    this._isPagesLoaded = null;
    this._currentOutlineItemCapability?.resolve(false);
    this._currentOutlineItemCapability = null;
    this.#container.textContent = "";
    this.#container.classList.remove("withNesting");
  }

  render({ outline, pdfDocument }) {
    if (this.#outline || this.#container.firstChild) this.reset();
    this.#outline = outline || null;
    this.#pdfDocument = pdfDocument || null;
    if (!outline?.length) {
      this.#dispatchEvent(0);
      return;
    }
    const fragment = document.createDocumentFragment();
    const queue = [{ parent: fragment, items: outline, depth: 0 }];
    let count = 0;
    let nesting = false;
    for (let next = 0; next < queue.length; next++) {
      const { parent, items, depth } = queue[next];
      for (const item of items) {
        const div = document.createElement("div");
        div.className = "treeItem";
        const link = document.createElement("a");
        this.#bindLink(link, item);
        this.#setStyles(link, item);
        link.textContent = (item.title ?? "").replaceAll("\x00", "") || "\u2013";
        link.setAttribute("role", "treeitem");
        link.setAttribute("aria-level", String(depth + 1));
        div.append(link);
        if (item.items?.length) {
          nesting = true;
          const toggler = document.createElement("div");
          toggler.className = "treeItemToggler";
          // A negative /Count: the item starts closed.
          if (item.count < 0 && Math.abs(item.count) === item.items.length) toggler.classList.add("treeItemsHidden");
          div.prepend(toggler);
          const children = document.createElement("div");
          children.className = "treeItems";
          children.setAttribute("role", "group");
          div.append(children);
          this.#updateExpanded(div);
          queue.push({ parent: children, items: item.items, depth: depth + 1 });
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
        parent.append(div);
        count++;
      }
    }
    this.#container.classList.toggle("withNesting", nesting);
    this.#container.append(fragment);
    const first = this.#container.querySelector(".treeItem > a");
    if (first) first.tabIndex = 0;
    this.#dispatchEvent(count);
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

  #updateExpanded(treeItem) {
    const toggler = treeItem.querySelector(":scope > .treeItemToggler");
    const link = treeItem.querySelector(":scope > a");
    if (toggler && link) link.setAttribute("aria-expanded", String(!toggler.classList.contains("treeItemsHidden")));
  }

  // Shows (or hides) all descendants of `root`.
  #toggleTreeItem(root, show = false) {
    for (const toggler of root.querySelectorAll(".treeItemToggler")) {
      toggler.classList.toggle("treeItemsHidden", !show);
      this.#updateExpanded(toggler.parentNode);
    }
    const own = root.querySelector(":scope > .treeItemToggler");
    if (own) own.classList.toggle("treeItemsHidden", !show);
  }

  toggleAll() {
    if (!this.#outline) return;
    const anyHidden = !!this.#container.querySelector(".treeItemToggler.treeItemsHidden");
    for (const top of this.#container.querySelectorAll(":scope > .treeItem")) this.#toggleTreeItem(top, anyHidden);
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
      // Open the rows above it.
      for (let parent = treeItem.parentNode; parent && parent !== this.#container; parent = parent.parentNode) {
        if (parent.classList?.contains("treeItem")) {
          parent.querySelector(":scope > .treeItemToggler")?.classList.remove("treeItemsHidden");
          this.#updateExpanded(parent);
        }
      }
      this.#selectTreeItem(treeItem);
      treeItem.scrollIntoView({ block: "nearest" });
      return;
    }
    this.#selectTreeItem(null);
  }

  // Tree keyboard: up/down move, right/left open/close, Enter follows.
  #onKeyDown(event) {
    const link = event.target.closest?.(".treeItem > a");
    if (!link) return;
    const visible = [...this.#container.querySelectorAll(".treeItem > a")].filter((a) => a.offsetParent !== null);
    const index = visible.indexOf(link);
    const item = link.parentNode;
    const toggler = item.querySelector(":scope > .treeItemToggler");
    let target = null;
    switch (event.key) {
      case "ArrowDown":
        target = visible[index + 1];
        break;
      case "ArrowUp":
        target = visible[index - 1];
        break;
      case "ArrowRight":
        if (toggler?.classList.contains("treeItemsHidden")) {
          toggler.classList.remove("treeItemsHidden");
          this.#updateExpanded(item);
        } else target = visible[index + 1];
        break;
      case "ArrowLeft":
        if (toggler && !toggler.classList.contains("treeItemsHidden")) {
          toggler.classList.add("treeItemsHidden");
          this.#updateExpanded(item);
        } else target = item.parentNode.closest(".treeItem")?.querySelector(":scope > a");
        break;
      case "Home":
        target = visible[0];
        break;
      case "End":
        target = visible.at(-1);
        break;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
    if (target) {
      link.tabIndex = -1;
      target.tabIndex = 0;
      target.focus();
    }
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
    const { outlineButton } = config.sidebar;
    outlineButton?.addEventListener("dblclick", () => app.eventBus.dispatch("toggleoutlinetree", { source: this }));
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
