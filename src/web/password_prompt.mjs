// The password prompt for encrypted documents: a modal <dialog>. While it is
// up the document's load waits; a wrong password asks again (the engine calls
// open() once more with the reason INCORRECT_PASSWORD); Cancel ends the load
// with an error.

import { dialogFocusReturn } from "./dom.mjs";

const { PasswordResponses } = globalThis.pdfjsLib;

export class PasswordPrompt {
  #dialog;
  #label;
  #input;
  #updateCallback = null;
  #focus;

  constructor({ dialog, label, input, submitButton, cancelButton }) {
    this.#dialog = dialog;
    this.#label = label;
    this.#input = input;
    this.#focus = dialogFocusReturn(dialog);
    submitButton.addEventListener("click", () => this.#submit());
    cancelButton.addEventListener("click", () => this.cancel());
    input.addEventListener("keydown", (event) => {
      if (event.key === "Enter") {
        event.preventDefault();
        this.#submit();
      }
    });
    // Escape closes a modal dialog by itself: treat it as Cancel.
    dialog.addEventListener("cancel", (event) => {
      event.preventDefault();
      this.cancel();
    });
  }

  get isOpen() {
    return this.#dialog.open;
  }

  open(updateCallback, reason) {
    this.#updateCallback = updateCallback;
    const wrong = reason === PasswordResponses.INCORRECT_PASSWORD;
    this.#label.textContent = wrong
      ? "Invalid password. Please try again."
      : "Enter the password to open this PDF file.";
    this.#dialog.classList.toggle("vl-invalid", wrong);
    this.#input.value = "";
    if (!this.#dialog.open) {
      this.#focus.opened();
      this.#dialog.showModal();
    }
    this.#input.focus();
  }

  #submit() {
    const password = this.#input.value;
    if (!password || !this.#updateCallback) return;
    const callback = this.#updateCallback;
    this.#close();
    callback(password);
  }

  // Closes the prompt and ends the pending load; nothing when it is not up.
  cancel() {
    const callback = this.#updateCallback;
    this.#close();
    callback?.(new Error("PasswordPrompt cancelled."));
  }

  #close() {
    this.#updateCallback = null;
    this.#input.value = "";
    if (this.#dialog.open) this.#dialog.close();
  }
}
