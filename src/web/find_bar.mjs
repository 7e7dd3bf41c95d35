// The find bar: a door hanger under the toolbar's find button, on pdf.js's
// PDFFindController (the application creates it). Ctrl+F opens and focuses
// it; Enter / Shift+Enter, Ctrl+G / Shift+Ctrl+G and F3 move through the
// matches; Escape closes it and clears the highlights.

import { focusReturn } from "./dom.mjs";

const FindState = { FOUND: 0, NOT_FOUND: 1, WRAPPED: 2, PENDING: 3 };
const MATCHES_COUNT_LIMIT = 1000;

class FindBar {
  #app;
  #bar;
  #toggle;
  #input;
  #options;
  #count;
  #message;
  #focus;

  constructor(app) {
    this.#app = app;
    const $ = (id) => document.getElementById(id);
    this.#bar = $("findbar");
    this.#toggle = $("viewFindButton");
    this.#input = $("findInput");
    this.#options = {
      highlightAll: $("findHighlightAll"),
      caseSensitive: $("findMatchCase"),
      matchDiacritics: $("findMatchDiacritics"),
      entireWord: $("findEntireWord"),
    };
    this.#count = $("findResultsCount");
    this.#message = $("findMsg");
    this.#focus = focusReturn(this.#bar, { fallback: () => app.appConfig.mainContainer });

    this.#toggle.addEventListener("click", () => (this.isOpen ? this.close() : this.open()));
    this.#input.addEventListener("input", () => this.#dispatch(""));
    this.#bar.addEventListener("keydown", (event) => {
      if (event.key === "Enter" && event.target === this.#input) {
        this.#dispatch("again", event.shiftKey);
        event.preventDefault();
      } else if (event.key === "Escape") {
        this.close();
        event.preventDefault();
        event.stopPropagation();
      }
    });
    $("findPrevious").addEventListener("click", () => this.#dispatch("again", true));
    $("findNext").addEventListener("click", () => this.#dispatch("again", false));
    const changes = {
      highlightAll: "highlightallchange",
      caseSensitive: "casesensitivitychange",
      matchDiacritics: "diacriticmatchingchange",
      entireWord: "entirewordchange",
    };
    for (const [name, type] of Object.entries(changes)) {
      this.#options[name].addEventListener("click", () => this.#dispatch(type));
    }
    const { eventBus } = app;
    eventBus.on("findagain", ({ findPrevious }) => {
      if (!this.isOpen) this.open();
      this.#dispatch("again", findPrevious);
    });
    eventBus.on("findbaropen", () => this.open());
    eventBus.on("updatefindmatchescount", ({ matchesCount }) => this.#updateCount(matchesCount));
    eventBus.on("updatefindcontrolstate", ({ state, previous, matchesCount }) => this.#updateState(state, previous, matchesCount));
  }

  get isOpen() {
    return !this.#bar.classList.contains("hidden");
  }

  open() {
    if (!this.isOpen) {
      this.#focus.opened();
      this.#bar.classList.remove("hidden");
      this.#toggle.classList.add("toggled");
      this.#toggle.setAttribute("aria-expanded", "true");
    }
    this.#input.select();
    this.#input.focus();
  }

  close() {
    if (!this.isOpen) return;
    this.#bar.classList.add("hidden");
    this.#toggle.classList.remove("toggled");
    this.#toggle.setAttribute("aria-expanded", "false");
    this.#app.eventBus.dispatch("findbarclose", { source: this });
    this.#focus.closed();
  }

  #dispatch(type, findPrevious = false) {
    const { highlightAll, caseSensitive, matchDiacritics, entireWord } = this.#options;
    this.#app.eventBus.dispatch("find", {
      source: this,
      type,
      query: this.#input.value,
      caseSensitive: caseSensitive.checked,
      entireWord: entireWord.checked,
      highlightAll: highlightAll.checked,
      findPrevious,
      matchDiacritics: matchDiacritics.checked,
    });
  }

  #updateState(state, previous, matchesCount) {
    let message = "";
    let status = "";
    switch (state) {
      case FindState.FOUND:
        break;
      case FindState.PENDING:
        status = "pending";
        break;
      case FindState.NOT_FOUND:
        message = "Phrase not found";
        status = "notFound";
        break;
      case FindState.WRAPPED:
        message = previous ? "Reached top of document, continued from bottom" : "Reached end of document, continued from top";
        break;
    }
    this.#input.setAttribute("data-status", status);
    this.#input.setAttribute("aria-invalid", String(state === FindState.NOT_FOUND));
    this.#message.textContent = message;
    this.#updateCount(matchesCount);
  }

  #updateCount({ current = 0, total = 0 } = {}) {
    let text = "";
    if (total > MATCHES_COUNT_LIMIT) text = `More than ${MATCHES_COUNT_LIMIT} matches`;
    else if (total > 0) text = `${current} of ${total} ${total === 1 ? "match" : "matches"}`;
    this.#count.textContent = text;
  }

  reset() {
    this.#count.textContent = "";
    this.#message.textContent = "";
    this.#input.setAttribute("data-status", "");
    this.#input.setAttribute("aria-invalid", "false");
  }
}

export const FindBarModule = {
  install(app) {
    app.findBar = new FindBar(app);
  },
  reset(app) {
    app.findBar?.reset();
  },
};
