// The bar that follows a deletion of annotations: "Drawing removed", an Undo
// button and a close button, at the foot of the pages. The engine's editor
// manager shows it when editors are deleted and hides it at the next edit;
// Undo brings the deleted editors back. The bar takes the focus a moment
// after it shows, so a keyboard user can reach Undo, and Escape closes it;
// the focus then goes back where it was (the pages, when that was a deleted
// annotation).

import { focusReturn } from "./dom.mjs";

const MESSAGES = {
  highlight: "pdfjs-editor-undo-bar-message-highlight",
  freetext: "pdfjs-editor-undo-bar-message-freetext",
  ink: "pdfjs-editor-undo-bar-message-ink",
  stamp: "pdfjs-editor-undo-bar-message-stamp",
  signature: "pdfjs-editor-undo-bar-message-signature",
  comment: "pdfjs-editor-undo-bar-message-comment",
};
const MULTIPLE = "pdfjs-editor-undo-bar-message-multiple";
const FOCUS_DELAY_MS = 100;

export class EditorUndoBar {
  #bar;
  #message;
  #undoButton;
  #closeButton;
  #shown = null; // AbortController of one showing's listeners
  #focusTimer = null;
  #focus;

  // `config`: { bar, message, undoButton, closeButton }.
  constructor({ bar, message, undoButton, closeButton }) {
    this.#bar = bar;
    this.#message = message;
    this.#undoButton = undoButton;
    this.#closeButton = closeButton;
    this.#focus = focusReturn(bar);
  }

  get isOpen() {
    return this.#shown !== null;
  }

  // `what`: the kind of the one deleted editor, or how many were deleted.
  show(undo, what) {
    this.hide();
    // Empty until translated, never the last showing's text.
    this.#message.textContent = "";
    if (typeof what === "number") {
      this.#message.setAttribute("data-l10n-id", MULTIPLE);
      this.#message.setAttribute("data-l10n-args", JSON.stringify({ count: what }));
    } else {
      this.#message.setAttribute("data-l10n-id", MESSAGES[what] ?? MULTIPLE);
      this.#message.setAttribute("data-l10n-args", JSON.stringify({ count: 1 }));
    }
    this.#shown = new AbortController();
    const { signal } = this.#shown;
    this.#undoButton.addEventListener(
      "click",
      () => {
        undo();
        this.hide();
      },
      { signal },
    );
    this.#closeButton.addEventListener("click", () => this.hide(), { signal });
    this.#bar.addEventListener(
      "keydown",
      (event) => {
        if (event.key !== "Escape") return;
        event.preventDefault();
        event.stopPropagation();
        this.hide();
      },
      { signal },
    );
    this.#focus.opened();
    this.#bar.hidden = false;
    this.#focusTimer = setTimeout(() => {
      this.#focusTimer = null;
      this.#bar.focus({ preventScroll: true });
    }, FOCUS_DELAY_MS);
  }

  hide() {
    if (!this.#shown) return;
    this.#shown.abort();
    this.#shown = null;
    clearTimeout(this.#focusTimer);
    this.#focusTimer = null;
    this.#bar.hidden = true;
    this.#focus.closed();
  }

  // The editor manager ends with its document; the bar stays for the next.
  destroy() {
    this.hide();
  }
}
