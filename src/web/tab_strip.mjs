// The tab strip above the viewer: one tab per open file and a "+" button,
// announced to screen readers as a tab list. It never takes the keyboard
// focus (the viewer keeps it), keeps the active tab in sight, and turns the
// vertical mouse wheel into sideways scrolling. The "+" stays at the strip's
// right edge however far it scrolls (velira.css), and a long name keeps its
// end in sight, its start giving way to an ellipsis.

import { makeButton } from "./dom.mjs";
import { nameEnds } from "./tab_paths.mjs";

const MIDDLE_BUTTON = 1;

export function createTabStrip() {
  const bar = document.createElement("div");
  bar.id = "veliraTabBar";
  bar.setAttribute("role", "tablist");
  bar.setAttribute("aria-label", "Open PDFs");
  // Clicks on tabs and buttons leave the focus where it was.
  bar.addEventListener("mousedown", (event) => event.preventDefault());
  bar.addEventListener(
    "wheel",
    (event) => {
      if (Math.abs(event.deltaY) <= Math.abs(event.deltaX)) return;
      const lines = event.deltaMode === WheelEvent.DOM_DELTA_LINE;
      bar.scrollLeft += lines ? event.deltaY * 30 : event.deltaY;
      event.preventDefault();
    },
    { passive: false },
  );
  return bar;
}

const UNSAVED_NOTES = { document: " (unsaved changes)", bookmarks: " (unsaved bookmark changes)" };

// The tooltip: the path, and what is unsaved (`kind` from the tab manager).
export function tabTooltip(tab, kind) {
  return tab.path + (UNSAVED_NOTES[kind] ?? "");
}

function tabElement(tab, active, actions) {
  const kind = actions.unsaved?.(tab) ?? (tab.bookmarksDirty === true ? "bookmarks" : null);
  const element = document.createElement("div");
  element.className = "vl-tab";
  element.classList.toggle("vl-active", active);
  element.classList.toggle("vl-dirty", kind !== null);
  element.title = tabTooltip(tab, kind);
  element.setAttribute("role", "tab");
  element.setAttribute("aria-selected", String(active));
  element.addEventListener("click", () => actions.activate(tab.id));
  element.addEventListener("auxclick", (event) => {
    if (event.button === MIDDLE_BUTTON) actions.close(tab.id);
  });

  const name = document.createElement("span");
  name.className = "vl-tab-name";
  const [start, end] = nameEnds(tab.name);
  const startPart = document.createElement("span");
  startPart.className = "vl-tab-name-start";
  startPart.textContent = start;
  // The end is cut on its left when even it does not fit: its block runs
  // right to left, the text in it keeps its own direction.
  const endPart = document.createElement("span");
  endPart.className = "vl-tab-name-end";
  const endText = document.createElement("bdi");
  endText.textContent = end;
  endPart.append(endText);
  name.append(startPart, endPart);

  const close = makeButton({
    className: "vl-tab-close",
    text: "×",
    label: `Close ${tab.name}`,
    onClick: (event) => {
      event.stopPropagation();
      actions.close(tab.id);
    },
  });

  element.append(name, close);
  return element;
}

function addButton(actions) {
  return makeButton({ className: "vl-tab-add", text: "+", title: "Open PDF (Ctrl+O)", label: "Open PDF", onClick: () => actions.open() });
}

// Scrolls the strip (and nothing around it) so the active tab is whole in
// view, left of the "+" that stays over the strip's right edge.
function revealActive(bar) {
  const active = bar.querySelector(".vl-active");
  if (!active) return;
  const strip = bar.getBoundingClientRect();
  const right = Math.min(strip.right, bar.querySelector(".vl-tab-add")?.getBoundingClientRect().left ?? strip.right);
  const tab = active.getBoundingClientRect();
  if (tab.left < strip.left) bar.scrollLeft -= strip.left - tab.left;
  else if (tab.right > right) bar.scrollLeft += tab.right - right;
}

// Rebuilds the strip's content whole from the tab list.
export function drawTabStrip(bar, tabs, activeTabId, actions) {
  const elements = tabs.map((tab) => tabElement(tab, tab.id === activeTabId, actions));
  bar.replaceChildren(...elements, addButton(actions));
  revealActive(bar);
}
