// Opening and closing the rows of a sidebar tree (the outline, the layers),
// after pdf.js's BaseTreeViewer, which pdf_viewer.mjs does not export. A row
// is a div.treeItem; one with children holds a div.treeItemToggler first
// (its class treeItemsHidden while the row is closed) and its children in
// a div.treeItems. pdf_viewer.css draws both, and indents the rows when the
// tree's container has the class withNesting.
//
// One click listener on the container serves every toggler, so a tree
// drawn again never gets a second one.

const HIDDEN = "treeItemsHidden";

export class TreeToggles {
  #container;
  #expandedElement;

  // `expandedElement(row)` is the element of a row that carries its
  // aria-expanded state. With `subtreeOnShift`, a toggler clicked with Shift
  // opens or closes every row below its own as well.
  constructor(container, { expandedElement, subtreeOnShift = false }) {
    this.#container = container;
    this.#expandedElement = expandedElement;
    container.addEventListener("click", (event) => {
      const toggler = event.target.closest?.(".treeItemToggler");
      if (!toggler || !container.contains(toggler)) return;
      event.stopPropagation();
      const open = toggler.classList.contains(HIDDEN);
      this.#setToggler(toggler, open);
      if (subtreeOnShift && event.shiftKey) this.setSubtreeOpen(toggler.parentNode, open);
    });
  }

  // Gives `row` a toggler (closed with `hidden`) and returns the element
  // its children go in.
  addChildren(row, { hidden = false } = {}) {
    const toggler = document.createElement("div");
    toggler.className = "treeItemToggler";
    // The pointer's way to open a row; the keys open it on the item itself.
    toggler.setAttribute("role", "presentation");
    toggler.setAttribute("aria-hidden", "true");
    if (hidden) toggler.classList.add(HIDDEN);
    row.prepend(toggler);
    const children = document.createElement("div");
    children.className = "treeItems";
    row.append(children);
    return children;
  }

  // Empties the tree.
  clear() {
    this.#container.textContent = "";
    this.#container.classList.remove("withNesting");
  }

  // Whether any row of the tree has children.
  setNesting(nesting) {
    this.#container.classList.toggle("withNesting", nesting);
  }

  #toggler(row) {
    return row.querySelector(":scope > .treeItemToggler");
  }

  // Whether `row` has children and shows them.
  isOpen(row) {
    const toggler = this.#toggler(row);
    return !!toggler && !toggler.classList.contains(HIDDEN);
  }

  // Whether `row` has children it does not show.
  isClosed(row) {
    return !!this.#toggler(row)?.classList.contains(HIDDEN);
  }

  setOpen(row, open) {
    const toggler = this.#toggler(row);
    if (toggler) this.#setToggler(toggler, open);
  }

  #setToggler(toggler, open) {
    toggler.classList.toggle(HIDDEN, !open);
    this.#expandedElement(toggler.parentNode)?.setAttribute("aria-expanded", String(open));
  }

  // Gives the row's aria-expanded the state of its toggler.
  markExpanded(row) {
    const toggler = this.#toggler(row);
    if (toggler) this.#expandedElement(row)?.setAttribute("aria-expanded", String(!toggler.classList.contains(HIDDEN)));
  }

  // Opens (or closes) `row` and every row below it.
  setSubtreeOpen(row, open) {
    for (const toggler of row.querySelectorAll(".treeItemToggler")) this.#setToggler(toggler, open);
  }

  // Opens every row when any is closed, else closes them all.
  toggleAll() {
    const open = !!this.#container.querySelector(`.treeItemToggler.${HIDDEN}`);
    for (const row of this.#container.querySelectorAll(":scope > .treeItem")) this.setSubtreeOpen(row, open);
  }

  // Opens the rows above `row`, so it shows.
  reveal(row) {
    for (let parent = row.parentNode; parent && parent !== this.#container; parent = parent.parentNode) {
      if (parent.classList?.contains("treeItem")) this.setOpen(parent, true);
    }
  }
}

// A double click on a sidebar view's button dispatches `eventName`.
export function dispatchOnDoubleClick(button, eventBus, eventName, source) {
  button?.addEventListener("dblclick", () => eventBus.dispatch(eventName, { source }));
}
