// Dragging a bookmark row (with its children) before, after or into another:
// a line or a frame marks where it would go, near the panel's edges the
// panel scrolls, and Escape cancels. The panel says which rows take the
// dragged one and what a drop does.

const DRAG_START_PX = 5;
const EDGE_PX = 24;
const DROP_MARKS = ["vl-drop-before", "vl-drop-after", "vl-drop-into"];

// The drag under way: the row pressed, where the press was, whether it has
// moved far enough to be a drag, and the place marked.
let drag = null;

// Whether a row is being dragged (pressed and moved far enough).
export const rowDragging = () => drag?.moving === true;

/**
 * @param {HTMLElement} outline  the tree
 * @param {object} panel
 * @param {(target: EventTarget|null) => HTMLElement|null} panel.rowOf  the row holding `target`
 * @param {(row: HTMLElement) => HTMLElement|null} panel.linkOf  a row's title link
 * @param {(row: HTMLElement, draggedRef: string) => boolean} panel.accepts  whether the dragged row may go by `row`
 * @param {(row: HTMLElement) => boolean} panel.isOpen  whether `row` shows its children
 * @param {(draggedRef: string, row: HTMLElement, where: string) => void} panel.drop
 *   where: "before", "after", "into-first" or "into" (last)
 */
export function installRowDragging(outline, { rowOf, linkOf, accepts, isOpen, drop }) {
  const placeAt = (event) => {
    const row = rowOf(document.elementFromPoint(event.clientX, event.clientY));
    const link = linkOf(row);
    if (!row || !link || !accepts(row, drag.ref)) return null;
    const box = link.getBoundingClientRect();
    const y = (event.clientY - box.top) / Math.max(box.height, 1);
    const where = y < 0.3 ? "before" : y > 0.7 && !isOpen(row) ? "after" : y > 0.7 ? "into-first" : "into";
    return { row, where };
  };
  const mark = (place) => {
    drag.marked?.classList.remove(...DROP_MARKS);
    drag.place = place;
    drag.marked = place ? linkOf(place.row) : null;
    drag.marked?.classList.add(place.where === "into-first" ? "vl-drop-into" : `vl-drop-${place.where}`);
  };
  const edgeScroll = (event) => {
    const scroller = outline.parentElement;
    if (!scroller) return;
    const box = scroller.getBoundingClientRect();
    if (event.clientY < box.top + EDGE_PX) scroller.scrollTop -= EDGE_PX;
    else if (event.clientY > box.bottom - EDGE_PX) scroller.scrollTop += EDGE_PX;
  };
  const end = (dropped) => {
    const ended = drag;
    drag = null;
    if (!ended) return;
    ended.marked?.classList.remove(...DROP_MARKS);
    document.body.classList.remove("vl-dragging");
    ended.link?.classList.remove("vl-dragged");
    if (dropped && ended.moving && ended.place) drop(ended.ref, ended.place.row, ended.place.where);
  };

  outline.addEventListener("dragstart", (event) => event.preventDefault());
  // A press on a row starts a drag or a click, never a text selection.
  document.addEventListener("selectstart", (event) => drag && event.preventDefault());
  outline.addEventListener("pointerdown", (event) => {
    const row = rowOf(event.target);
    if (event.button !== 0 || !row || event.target.closest(".treeItemToggler, input")) return;
    drag = { ref: row.dataset.ref, link: linkOf(row), x: event.clientX, y: event.clientY, moving: false, place: null, marked: null };
  });
  window.addEventListener("pointermove", (event) => {
    if (!drag) return;
    if (!drag.moving) {
      if (Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < DRAG_START_PX) return;
      drag.moving = true;
      document.body.classList.add("vl-dragging");
      drag.link?.classList.add("vl-dragged");
    }
    mark(placeAt(event));
    edgeScroll(event);
  });
  window.addEventListener("pointerup", () => {
    // A drag ends without the click that would follow the link (if the web
    // view makes one at all).
    if (drag?.moving) {
      const swallow = (event) => event.stopPropagation();
      window.addEventListener("click", swallow, { capture: true, once: true });
      setTimeout(() => window.removeEventListener("click", swallow, { capture: true }), 0);
    }
    end(true);
  });
  window.addEventListener("keydown", (event) => {
    if (drag?.moving && event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      end(false);
    }
  }, true);
}
