// The cursor tools (PDFViewerApplication.pdfCursorTools): text selection, the
// default, and the hand tool that drags the pages. "switchcursortool" on the
// event bus picks one; "cursortoolchanged" tells which is on. An annotation
// tool or presentation mode sets the hand aside and brings it back after.

import { GrabToPan } from "./grab_to_pan.mjs";
import { PresentationModeState } from "./presentation_mode.mjs";

const { AnnotationEditorType } = globalThis.pdfjsLib;

// pdf.js's CursorTool, which its viewer package does not export.
export const CursorTool = { SELECT: 0, HAND: 1 };

class PDFCursorTools {
  #active = CursorTool.SELECT;
  #eventBus;
  #handTool;
  #suspended = { editor: false, presentation: false };
  #toolBeforeSuspend = null;

  constructor({ container, eventBus }) {
    this.#eventBus = eventBus;
    this.#handTool = new GrabToPan({ element: container });
    eventBus.on("switchcursortool", ({ tool }) => this.switchTool(tool));
    eventBus.on("annotationeditormodechanged", ({ mode }) => {
      this.#suspend("editor", mode !== AnnotationEditorType.NONE && mode !== AnnotationEditorType.DISABLE);
    });
    eventBus.on("presentationmodechanged", ({ state }) => {
      this.#suspend("presentation", state !== PresentationModeState.NORMAL && state !== PresentationModeState.UNKNOWN);
    });
  }

  get activeTool() {
    return this.#active;
  }

  switchTool(tool) {
    if (!Object.values(CursorTool).includes(tool)) return;
    if (this.#suspended.editor || this.#suspended.presentation) {
      this.#toolBeforeSuspend = tool;
      return;
    }
    if (tool === this.#active) return;
    if (tool === CursorTool.HAND) this.#handTool.activate();
    else this.#handTool.deactivate();
    this.#active = tool;
    this.#eventBus.dispatch("cursortoolchanged", { source: this, tool, disabled: false });
  }

  #suspend(reason, on) {
    const wasSuspended = this.#suspended.editor || this.#suspended.presentation;
    this.#suspended[reason] = on;
    const isSuspended = this.#suspended.editor || this.#suspended.presentation;
    if (isSuspended && !wasSuspended) {
      this.#toolBeforeSuspend = this.#active;
      this.#handTool.deactivate();
      this.#active = CursorTool.SELECT;
      this.#eventBus.dispatch("cursortoolchanged", { source: this, tool: CursorTool.SELECT, disabled: true });
    } else if (!isSuspended && wasSuspended) {
      const tool = this.#toolBeforeSuspend ?? CursorTool.SELECT;
      this.#toolBeforeSuspend = null;
      this.#eventBus.dispatch("cursortoolchanged", { source: this, tool: CursorTool.SELECT, disabled: false });
      this.switchTool(tool);
    }
  }
}

export const CursorToolsModule = {
  install(app, config) {
    app.pdfCursorTools = new PDFCursorTools({ container: config.mainContainer, eventBus: app.eventBus });
  },
};
