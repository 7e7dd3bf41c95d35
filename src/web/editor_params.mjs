// The inputs of the annotation tools' parameter bars. A change is sent over
// the event bus ("switchannotationeditorparams"): the engine applies it to
// the selected editors, or with none selected makes it the default for new
// ones. The engine reports the values in force ("annotationeditorparamschanged",
// e.g. on selecting an editor) and the inputs follow them.

const { AnnotationEditorParamsType: Params, AnnotationEditorType, ColorPicker } = globalThis.pdfjsLib;

export class EditorParams {
  #config;
  #eventBus;
  #pickImage;
  #mode = AnnotationEditorType.NONE;

  // `config`: the inputs by name (see #inputs); `pickImage()` fulfils with a
  // File, null when the user chose none, or undefined to let the engine ask.
  constructor(config, eventBus, { pickImage = async () => undefined } = {}) {
    this.#config = config;
    this.#eventBus = eventBus;
    this.#pickImage = pickImage;

    for (const [name, type, read] of this.#inputs) {
      config[name]?.addEventListener("input", () => this.#dispatch(type, read(config[name])));
    }
    config.highlightShowAll?.addEventListener("change", () => {
      this.#dispatch(Params.HIGHLIGHT_SHOW_ALL, config.highlightShowAll.checked);
    });
    config.stampAddImage?.addEventListener("click", () => this.#addImage());

    eventBus.on("annotationeditormodechanged", ({ mode }) => (this.#mode = mode));
    eventBus.on("annotationeditorparamschanged", ({ details }) => this.#update(details));
    eventBus.on("annotationeditoruimanager", ({ uiManager }) => this.#attachColorPicker(uiManager));
  }

  get #inputs() {
    const number = (input) => input.valueAsNumber;
    const text = (input) => input.value;
    return [
      ["freeTextColor", Params.FREETEXT_COLOR, text],
      ["freeTextSize", Params.FREETEXT_SIZE, number],
      ["inkColor", Params.INK_COLOR, text],
      ["inkThickness", Params.INK_THICKNESS, number],
      ["inkOpacity", Params.INK_OPACITY, number],
      ["highlightThickness", Params.HIGHLIGHT_THICKNESS, number],
    ];
  }

  #dispatch(type, value) {
    this.#eventBus.dispatch("switchannotationeditorparams", { source: this, type, value });
  }

  #update(details) {
    const config = this.#config;
    for (const [type, value] of details ?? []) {
      const entry = this.#inputs.find(([, inputType]) => inputType === type);
      const input = entry && config[entry[0]];
      if (input) input.value = value;
      else if (type === Params.HIGHLIGHT_SHOW_ALL && config.highlightShowAll) config.highlightShowAll.checked = value;
      else if (type === Params.HIGHLIGHT_FREE && config.highlightThickness) config.highlightThickness.disabled = !value;
    }
  }

  // The highlight colours are the engine's own swatch list, made anew for
  // each document's editor manager.
  #attachColorPicker(uiManager) {
    const holder = this.#config.highlightColorPicker;
    if (!holder) return;
    holder.querySelector(".dropdown")?.remove();
    const picker = new ColorPicker({ uiManager });
    uiManager.setMainHighlightColorPicker(picker);
    holder.append(picker.renderMainDropdown());
  }

  async #addImage() {
    let file;
    try {
      file = await this.#pickImage();
    } catch (reason) {
      console.error("Velira PDF: the image could not be read:", reason);
      return;
    }
    // The user may have left the tool while the dialog was up.
    if (file === null || this.#mode !== AnnotationEditorType.STAMP) return;
    this.#dispatch(Params.CREATE, file ? { bitmapFile: file } : undefined);
  }
}
