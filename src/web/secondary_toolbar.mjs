// The secondary menu (the "more" door hanger at the toolbar's end). Its
// entries dispatch events on the event bus; the page module replaces the
// Open entry's action. Usable from the keyboard: arrows move between entries,
// Escape closes and gives the focus back to the toggle. An entry chosen
// gives the focus back to what had it when the menu opened. The toggle says
// whether the menu is open (aria-expanded) but has no aria-haspopup:
// WebKitGTK shows such a button as a combo box that never says so.

import { focusReturn } from "./dom.mjs";

const ENTRIES = [
  ["secondaryOpenFile", "openfile"],
  ["secondaryPrint", "print"],
  ["secondaryDownload", "download"],
  ["presentationMode", "presentationmode"],
  ["firstPage", "firstpage"],
  ["lastPage", "lastpage"],
  ["pageRotateCw", "rotatecw"],
  ["pageRotateCcw", "rotateccw"],
  ["cursorSelectTool", "switchcursortool", { tool: 0 }],
  ["cursorHandTool", "switchcursortool", { tool: 1 }],
  ["scrollPage", "switchscrollmode", { mode: 3 }],
  ["scrollVertical", "switchscrollmode", { mode: 0 }],
  ["scrollHorizontal", "switchscrollmode", { mode: 1 }],
  ["scrollWrapped", "switchscrollmode", { mode: 2 }],
  ["spreadNone", "switchspreadmode", { mode: 0 }],
  ["spreadOdd", "switchspreadmode", { mode: 1 }],
  ["spreadEven", "switchspreadmode", { mode: 2 }],
  ["documentProperties", "documentproperties"],
];
const SCROLL_IDS = { 0: "scrollVertical", 1: "scrollHorizontal", 2: "scrollWrapped", 3: "scrollPage" };
const SPREAD_IDS = { 0: "spreadNone", 1: "spreadOdd", 2: "spreadEven" };
const CURSOR_IDS = { 0: "cursorSelectTool", 1: "cursorHandTool" };

export class SecondaryToolbar {
  #toggle;
  #menu;
  #container;
  #eventBus;
  #focus;

  constructor({ toggleButton, toolbar, buttonContainer }, eventBus) {
    this.#toggle = toggleButton;
    this.#menu = toolbar;
    this.#container = buttonContainer;
    this.#eventBus = eventBus;
    this.#focus = focusReturn(toolbar);
    toggleButton.addEventListener("click", (event) => {
      event.stopPropagation();
      // Opened from the keyboard (no pointer: detail 0), the first entry takes the focus.
      this.toggle({ focusFirst: event.detail === 0 });
    });
    for (const [id, eventName, details] of ENTRIES) {
      const button = document.getElementById(id);
      button?.addEventListener("click", () => {
        this.close();
        eventBus.dispatch(eventName, { source: this, ...details });
      });
    }
    toolbar.addEventListener("keydown", (event) => this.#onKeyDown(event));
    document.addEventListener("pointerdown", (event) => {
      if (this.isOpen && !toolbar.contains(event.target) && !toggleButton.contains(event.target)) this.close();
    }, true);
    eventBus.on("scrollmodechanged", ({ mode }) => this.#mark(SCROLL_IDS, mode));
    eventBus.on("spreadmodechanged", ({ mode }) => this.#mark(SPREAD_IDS, mode));
    eventBus.on("cursortoolchanged", ({ tool, disabled }) => {
      this.#mark(CURSOR_IDS, tool);
      for (const id of Object.values(CURSOR_IDS)) {
        const button = document.getElementById(id);
        if (button) button.disabled = disabled;
      }
    });
    this.reset();
  }

  get isOpen() {
    return !this.#menu.classList.contains("hidden");
  }

  #items() {
    return [...this.#container.querySelectorAll("button")].filter(
      (button) => !button.disabled && button.offsetParent !== null,
    );
  }

  open({ focusFirst = true } = {}) {
    if (this.isOpen) return;
    this.#focus.opened();
    this.#menu.classList.remove("hidden");
    this.#toggle.classList.add("toggled");
    this.#toggle.setAttribute("aria-expanded", "true");
    if (focusFirst) this.#items()[0]?.focus();
    else this.#menu.focus?.();
  }

  close({ focusToggle = false } = {}) {
    if (!this.isOpen) return;
    this.#menu.classList.add("hidden");
    this.#toggle.classList.remove("toggled");
    this.#toggle.setAttribute("aria-expanded", "false");
    if (focusToggle) this.#toggle.focus();
    this.#focus.closed();
  }

  toggle(options) {
    if (this.isOpen) this.close();
    else this.open(options);
  }

  #onKeyDown(event) {
    const items = this.#items();
    const index = items.indexOf(document.activeElement);
    let target = null;
    switch (event.key) {
      case "Escape":
        this.close({ focusToggle: true });
        event.preventDefault();
        event.stopPropagation();
        return;
      case "ArrowDown":
        target = items[(index + 1) % items.length];
        break;
      case "ArrowUp":
        target = items[(index - 1 + items.length) % items.length];
        break;
      case "Home":
        target = items[0];
        break;
      case "End":
        target = items.at(-1);
        break;
      case "Tab":
        this.close();
        return;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
    target?.focus();
  }

  #mark(ids, mode) {
    for (const [value, id] of Object.entries(ids)) {
      const button = document.getElementById(id);
      if (!button) continue;
      const on = Number(value) === mode;
      button.classList.toggle("toggled", on);
      button.setAttribute("aria-checked", String(on));
    }
  }

  setPagesCount(count) {
    for (const id of ["secondaryPrint", "secondaryDownload", "presentationMode", "firstPage", "lastPage", "pageRotateCw",
      "pageRotateCcw", "documentProperties"]) {
      const button = document.getElementById(id);
      if (button) button.disabled = count === 0;
    }
  }

  reset() {
    this.setPagesCount(0);
    this.#mark(SCROLL_IDS, 0);
    this.#mark(SPREAD_IDS, 0);
  }
}
