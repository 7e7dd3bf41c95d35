// The alt text of an image on the page: a modal dialog with a description and
// a "decorative" choice, opened by the image's "Alt text" button. It is the
// engine's alt text manager (editAltText / destroy); the engine writes the
// text into the saved file.

import { closeOnEscape, dialogFocusReturn } from "./dom.mjs";

export class AltTextDialog {
  #dialog;
  #input;
  #decorative;
  #editor = null;
  #focus;

  constructor({ dialog, input, decorative, saveButton, cancelButton }) {
    this.#dialog = dialog;
    this.#input = input;
    this.#decorative = decorative;
    this.#focus = dialogFocusReturn(dialog);
    saveButton.addEventListener("click", () => this.#save());
    cancelButton.addEventListener("click", () => this.#close());
    closeOnEscape(dialog, () => this.#close());
    decorative.addEventListener("change", () => (input.disabled = decorative.checked));
    input.addEventListener("keydown", (event) => {
      if (event.key === "Enter" && !event.shiftKey) {
        event.preventDefault();
        this.#save();
      }
    });
  }

  editAltText(_uiManager, editor) {
    if (this.#editor) return;
    this.#editor = editor;
    const { altText = "", decorative = false } = editor.altTextData ?? {};
    this.#input.value = altText ?? "";
    this.#decorative.checked = !!decorative;
    this.#input.disabled = !!decorative;
    this.#focus.opened();
    this.#dialog.showModal();
    this.#input.focus();
  }

  #save() {
    const editor = this.#editor;
    if (!editor) return;
    const decorative = this.#decorative.checked;
    editor.altTextData = { altText: decorative ? "" : this.#input.value.trim(), decorative };
    this.#close();
  }

  #close() {
    const editor = this.#editor;
    this.#editor = null;
    if (this.#dialog.open) this.#dialog.close();
    editor?.altTextFinish?.();
  }

  destroy() {
    this.#editor = null;
    if (this.#dialog.open) this.#dialog.close();
  }
}
