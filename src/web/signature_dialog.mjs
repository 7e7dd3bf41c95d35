// Signatures: the engine's signature manager. The signature tool's "Add new
// signature" asks the engine for a new, empty signature editor; the engine
// hands it here (getSignature) and this modal dialog makes its strokes,
// typed (the name drawn in a handwriting face and traced) or drawn with the
// pointer, with a description that is the annotation's alt text. Cancel
// removes the empty editor. A placed signature's toolbar has "Edit
// description", which opens the same dialog for the text alone. Nothing is
// kept between sessions: the program stores no signatures.

import { closeOnEscape, dialogFocusReturn } from "./dom.mjs";

const { AnnotationEditorParamsType } = globalThis.pdfjsLib;

// Height of a new signature on the page, in points.
const HEIGHT_IN_PAGE = 40;
const TYPED_FACE = { fontFamily: "cursive", fontStyle: "italic", fontWeight: "400" };
const STROKE_WIDTH = 3;
const DRAWN_DESCRIPTION = "Signature";

export class SignatureDialog {
  #config;
  #eventBus;
  #kind = "type";
  #strokes = []; // drawn strokes, each [x0, y0, x1, y1, …] in the area's pixels
  #editor = null;
  #editing = false; // only the description of a placed signature
  #descriptionTouched = false;
  #focus;

  // `config`: { dialog, title, kinds, typeTab, drawTab, typePanel, drawPanel,
  // typeInput, drawArea, clearButton, description, cancelButton, addButton,
  // addParamButton }.
  constructor(config, eventBus) {
    this.#config = config;
    this.#eventBus = eventBus;
    this.#focus = dialogFocusReturn(config.dialog);
    const { dialog, typeTab, drawTab, typeInput, clearButton, description, cancelButton, addButton } = config;
    config.addParamButton?.addEventListener("click", () => this.#requestEditor());
    typeTab.addEventListener("click", () => this.#showKind("type"));
    drawTab.addEventListener("click", () => this.#showKind("draw"));
    for (const tab of [typeTab, drawTab]) {
      tab.addEventListener("keydown", (event) => {
        if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
        event.preventDefault();
        const other = tab === typeTab ? drawTab : typeTab;
        other.focus();
        other.click();
      });
    }
    typeInput.addEventListener("input", () => this.#changed());
    description.addEventListener("input", () => {
      this.#descriptionTouched = true;
      this.#updateAddButton();
    });
    for (const input of [typeInput, description]) {
      input.addEventListener("keydown", (event) => {
        if (event.key !== "Enter" || addButton.disabled) return;
        event.preventDefault();
        this.#finish();
      });
    }
    clearButton.addEventListener("click", () => {
      this.#strokes = [];
      this.#redraw();
      this.#changed();
    });
    cancelButton.addEventListener("click", () => this.#close());
    addButton.addEventListener("click", () => this.#finish());
    closeOnEscape(dialog, () => this.#close());
    this.#bindDrawing();
  }

  // The engine's manager interface.
  async loadSignatures() {}

  getSignature({ editor }) {
    if (this.#editor) {
      editor.remove();
      return;
    }
    this.#open(editor, { editing: false });
  }

  async renderEditButton(editor) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "altText editDescription";
    button.textContent = "Edit description";
    button.title = editor.description ?? "";
    button.addEventListener("click", (event) => {
      event.stopPropagation();
      if (!this.#editor) this.#open(editor, { editing: true });
    });
    return button;
  }

  destroy() {
    if (this.#editor) this.#close();
  }

  #requestEditor() {
    this.#eventBus.dispatch("switchannotationeditorparams", { source: this, type: AnnotationEditorParamsType.CREATE, value: undefined });
  }

  #open(editor, { editing }) {
    const { dialog, title, kinds, typePanel, drawPanel, typeInput, description, addButton } = this.#config;
    this.#editor = editor;
    this.#editing = editing;
    this.#descriptionTouched = editing;
    title.textContent = editing ? "Edit description" : "Add a signature";
    addButton.textContent = editing ? "Update" : "Add";
    kinds.hidden = editing;
    typeInput.value = "";
    this.#strokes = [];
    description.value = editing ? (editor.description ?? "") : "";
    this.#focus.opened();
    dialog.showModal();
    if (editing) {
      typePanel.hidden = drawPanel.hidden = true;
      description.focus();
    } else {
      this.#showKind(this.#kind);
    }
    this.#updateAddButton();
  }

  #showKind(kind) {
    const { typeTab, drawTab, typePanel, drawPanel, typeInput } = this.#config;
    this.#kind = kind;
    typeTab.setAttribute("aria-selected", String(kind === "type"));
    drawTab.setAttribute("aria-selected", String(kind === "draw"));
    typeTab.tabIndex = kind === "type" ? 0 : -1;
    drawTab.tabIndex = kind === "draw" ? 0 : -1;
    typePanel.hidden = kind !== "type";
    drawPanel.hidden = kind !== "draw";
    if (kind === "type") typeInput.focus();
    else this.#redraw();
    this.#changed();
  }

  // The description follows the signature until the user writes their own.
  #changed() {
    const { description, typeInput } = this.#config;
    if (!this.#descriptionTouched && !this.#editing) {
      description.value = this.#kind === "type" ? typeInput.value.trim() : this.#strokes.length ? DRAWN_DESCRIPTION : "";
    }
    this.#updateAddButton();
  }

  #updateAddButton() {
    const { addButton, typeInput } = this.#config;
    addButton.disabled = !this.#editing && (this.#kind === "type" ? !typeInput.value.trim() : this.#strokes.length === 0);
  }

  #finish() {
    const editor = this.#editor;
    if (!editor) return;
    const description = this.#config.description.value.trim();
    if (this.#editing) {
      editor.description = description;
      this.#close();
      return;
    }
    const data = this.#kind === "type" ? editor.getFromText(this.#config.typeInput.value.trim(), TYPED_FACE) : this.#drawnSignature(editor);
    if (!data) return;
    this.#editor = null;
    this.#config.dialog.close();
    editor.addSignature(data, HEIGHT_IN_PAGE, description || DRAWN_DESCRIPTION, null);
  }

  #drawnSignature(editor) {
    const { width, height } = this.#config.drawArea.getBoundingClientRect();
    return editor.getDrawnSignature({
      curves: this.#strokes.map((points) => ({ points })),
      thickness: STROKE_WIDTH,
      width,
      height,
    });
  }

  // Closing without a signature leaves no empty editor behind.
  #close() {
    const editor = this.#editor;
    const editing = this.#editing;
    this.#editor = null;
    if (this.#config.dialog.open) this.#config.dialog.close();
    if (editor && !editing) editor.remove();
  }

  #bindDrawing() {
    const area = this.#config.drawArea;
    let stroke = null;
    const point = (event) => {
      const box = area.getBoundingClientRect();
      return [event.clientX - box.left, event.clientY - box.top];
    };
    area.addEventListener("pointerdown", (event) => {
      if (event.button !== 0) return;
      area.setPointerCapture(event.pointerId);
      stroke = point(event);
      this.#strokes.push(stroke);
      this.#redraw();
    });
    area.addEventListener("pointermove", (event) => {
      if (!stroke) return;
      stroke.push(...point(event));
      this.#redraw();
    });
    const end = () => {
      if (!stroke) return;
      stroke = null;
      this.#changed();
    };
    area.addEventListener("pointerup", end);
    area.addEventListener("pointercancel", end);
  }

  #redraw() {
    const area = this.#config.drawArea;
    const { width, height } = area.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    if (area.width !== Math.round(width * ratio)) area.width = Math.round(width * ratio);
    if (area.height !== Math.round(height * ratio)) area.height = Math.round(height * ratio);
    const context = area.getContext("2d");
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.clearRect(0, 0, width, height);
    context.lineWidth = STROKE_WIDTH;
    context.lineCap = context.lineJoin = "round";
    context.strokeStyle = getComputedStyle(area).color;
    for (const points of this.#strokes) {
      context.beginPath();
      context.moveTo(points[0], points[1]);
      if (points.length === 2) context.lineTo(points[0] + 0.1, points[1]);
      for (let i = 2; i < points.length; i += 2) context.lineTo(points[i], points[i + 1]);
      context.stroke();
    }
  }
}
