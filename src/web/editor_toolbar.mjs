// The annotation tools of the toolbar: one button per engine editor, each with
// its parameter bar, a door hanger under the button. A button asks for its
// mode over the event bus ("switchannotationeditormode", the active tool's
// button asks for none); the viewer answers with "annotationeditormodechanged",
// which presses the button and shows the tool's bar. Escape leaves the tool,
// and so does closing the document (the next one starts with none).

const { AnnotationEditorType } = globalThis.pdfjsLib;

export class EditorToolbar {
  #tools;
  #eventBus;
  #mode = AnnotationEditorType.NONE;

  // `config`: { highlight, freeText, ink, stamp, signature }, each { button, bar }.
  constructor(config, eventBus) {
    this.#eventBus = eventBus;
    this.#tools = [
      [AnnotationEditorType.HIGHLIGHT, config.highlight],
      [AnnotationEditorType.FREETEXT, config.freeText],
      [AnnotationEditorType.INK, config.ink],
      [AnnotationEditorType.STAMP, config.stamp],
      [AnnotationEditorType.SIGNATURE, config.signature],
    ]
      .filter(([, tool]) => tool?.button)
      .map(([mode, tool]) => ({ mode, ...tool }));

    for (const tool of this.#tools) {
      tool.button.addEventListener("click", () => {
        this.switchTo(this.#mode === tool.mode ? AnnotationEditorType.NONE : tool.mode);
      });
    }
    eventBus.on("annotationeditoruimanager", () => this.#setEnabled(true));
    eventBus.on("annotationeditormodechanged", ({ mode }) => this.#show(mode));
    // Before the editors: a selected annotation would keep every Escape for
    // itself. Text being typed keeps it (its Escape ends the typing), as do
    // dialogs, the find bar, the deletion bar and an annotation's own toolbar.
    window.addEventListener(
      "keydown",
      (event) => {
        if (event.key !== "Escape" || event.defaultPrevented || this.#mode === AnnotationEditorType.NONE) return;
        const target = event.target;
        if (target?.isContentEditable || target?.closest?.("dialog, #findbar, #editorUndoBar, .editToolbar, input[type='text'], textarea")) return;
        event.preventDefault();
        event.stopPropagation();
        const tool = this.#tools.find(({ mode }) => mode === this.#mode);
        const focusInBar = tool?.bar?.contains(document.activeElement);
        this.switchTo(AnnotationEditorType.NONE);
        if (focusInBar) tool.button.focus();
      },
      true,
    );
    this.reset();
  }

  get mode() {
    return this.#mode;
  }

  switchTo(mode) {
    this.#eventBus.dispatch("switchannotationeditormode", { source: this, mode });
  }

  reset() {
    this.#show(AnnotationEditorType.NONE);
    this.#setEnabled(false);
  }

  #setEnabled(enabled) {
    for (const { button } of this.#tools) button.disabled = !enabled;
  }

  #show(mode) {
    this.#mode = mode;
    for (const tool of this.#tools) {
      const active = tool.mode === mode;
      tool.button.classList.toggle("toggled", active);
      tool.button.setAttribute("aria-pressed", String(active));
      tool.button.setAttribute("aria-expanded", String(active && !!tool.bar));
      tool.bar?.classList.toggle("hidden", !active);
    }
  }
}
