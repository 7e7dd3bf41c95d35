// The tab strip above the viewer: one tab per open file and a "+" button,
// a tab list to screen readers and the keyboard. The tabs are one Tab stop
// (the active tab, or the one the arrows moved to): Left/Right/Home/End move
// between them, Enter or Space shows the file, Delete closes it. Each tab's
// close button is a control of its own beside the tab, out of the Tab order.
// Mouse clicks leave the focus where it was (the viewer keeps it). The strip
// keeps the active tab in sight and turns the vertical mouse wheel into
// sideways scrolling. The "+" stays at the strip's right edge however far it
// scrolls (velira.css), and a long name keeps its end in sight, its start
// giving way to an ellipsis.

import { makeButton } from "./dom.mjs";
import { nameEnds } from "./tab_paths.mjs";

const MIDDLE_BUTTON = 1;

// The element each strip's tabs show their file in (aria-controls).
const panels = new WeakMap();

// `panel` is the viewer's container, the element the tabs control.
export function createTabStrip(panel) {
  const bar = document.createElement("div");
  bar.id = "veliraTabBar";
  bar.setAttribute("role", "tablist");
  bar.setAttribute("aria-label", "Open PDFs");
  if (panel?.id) panels.set(bar, panel.id);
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

const tabElementId = (id) => `vlTab${id}`;

// The tab that Tab reaches: the one the focus is on, else the active one.
function setTabStop(bar, tab) {
  for (const other of bar.querySelectorAll("[role=tab]")) other.tabIndex = other === tab ? 0 : -1;
}

// A tab's keys, as in a tab list: the arrows, Home and End only move the
// focus; Enter or Space then shows that file.
function onTabKey(event, tab, actions) {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  const element = event.currentTarget;
  const all = [...element.closest("[role=tablist]").querySelectorAll("[role=tab]")];
  const index = all.indexOf(element);
  const moves = { ArrowLeft: index - 1, ArrowRight: index + 1, Home: 0, End: all.length - 1 };
  if (event.key in moves) {
    const next = all[(moves[event.key] + all.length) % all.length];
    setTabStop(element.closest("[role=tablist]"), next);
    next.focus();
    next.scrollIntoView({ block: "nearest", inline: "nearest" });
  } else if (event.key === "Enter" || event.key === " ") {
    actions.activate(tab.id);
  } else if (event.key === "Delete") {
    actions.close(tab.id);
  } else {
    return;
  }
  event.preventDefault();
  event.stopPropagation();
}

// The tab's box holds two controls side by side: the tab (its name) and its
// close button, so that neither is part of the other's name.
function tabElement(tab, active, actions, panelId) {
  const kind = actions.unsaved?.(tab) ?? (tab.bookmarksDirty === true ? "bookmarks" : null);
  const element = document.createElement("div");
  element.className = "vl-tab";
  element.classList.toggle("vl-active", active);
  element.classList.toggle("vl-dirty", kind !== null);
  element.title = tabTooltip(tab, kind);
  element.setAttribute("role", "presentation");
  element.addEventListener("click", () => actions.activate(tab.id));
  element.addEventListener("auxclick", (event) => {
    if (event.button === MIDDLE_BUTTON) actions.close(tab.id);
  });

  const name = document.createElement("div");
  name.className = "vl-tab-name";
  name.id = tabElementId(tab.id);
  name.setAttribute("role", "tab");
  name.setAttribute("aria-selected", String(active));
  name.setAttribute("aria-label", tab.name);
  name.title = element.title;
  if (panelId) name.setAttribute("aria-controls", panelId);
  name.tabIndex = active ? 0 : -1;
  name.addEventListener("keydown", (event) => onTabKey(event, tab, actions));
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
  close.tabIndex = -1;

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

// Rebuilds the strip's content whole from the tab list. A focus inside the
// strip stays on the same tab (or on "+"); when that tab is gone it goes to
// the active tab, or to "+" when no tab is left.
export function drawTabStrip(bar, tabs, activeTabId, actions) {
  const focused = bar.contains(document.activeElement) ? document.activeElement : null;
  const focusedTab = focused?.closest(".vl-tab")?.querySelector("[role=tab]")?.id;
  const elements = tabs.map((tab) => tabElement(tab, tab.id === activeTabId, actions, panels.get(bar)));
  const add = addButton(actions);
  bar.replaceChildren(...elements, add);
  if (focused) {
    const onAdd = focused.classList.contains("vl-tab-add");
    const target = onAdd ? null : ((focusedTab && bar.querySelector(`#${focusedTab}`)) ?? bar.querySelector("[aria-selected=true]"));
    if (target) setTabStop(bar, target);
    (target ?? add).focus({ preventScroll: true });
  }
  revealActive(bar);
}
