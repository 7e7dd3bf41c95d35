// Presentation mode (PDFViewerApplication.pdfPresentationMode): the viewer's
// container goes full screen (the host turns the web view's request into a
// full-screen window) and shows one page at a time, fitted. A click or the
// wheel turns the pages (Shift+click goes back), the keyboard's page keys do
// too; leaving full screen (Escape) brings back the scroll mode, spread, zoom
// and annotation tool of before, at the page reached. "presentationmode"
// on the event bus asks for it; "presentationmodechanged" tells its state.

import { ScrollMode, SpreadMode } from "./pdf_viewer.mjs";

const { AnnotationEditorType } = globalThis.pdfjsLib;

// pdf.js's PresentationModeState, which its viewer components read but do not export.
export const PresentationModeState = { UNKNOWN: 0, NORMAL: 1, CHANGING: 2, FULLSCREEN: 3 };

const ACTIVE_CLASS = "pdfPresentationMode";
const CONTROLS_CLASS = "pdfPresentationModeControls";
const HIDE_CONTROLS_MS = 3000;
// Wheel turns: a page per notch, not a flood of pages per fling.
const WHEEL_COOLDOWN_MS = 50;
const WHEEL_THRESHOLD = 0.1;
const SWIPE_MIN_DISTANCE = 50;

class PDFPresentationMode {
  #container;
  #pdfViewer;
  #eventBus;
  #state = PresentationModeState.UNKNOWN;
  #saved = null;
  #windowListeners = null;
  #fullscreenListener = null;
  #controlsTimer = null;
  #wheelDelta = 0;
  #wheelTime = 0;
  #touchStart = null;

  constructor({ container, pdfViewer, eventBus }) {
    this.#container = container;
    this.#pdfViewer = pdfViewer;
    this.#eventBus = eventBus;
  }

  get active() {
    return this.#state === PresentationModeState.CHANGING || this.#state === PresentationModeState.FULLSCREEN;
  }

  // Fulfils with whether full screen was entered.
  async request() {
    const container = this.#container;
    const viewer = this.#pdfViewer;
    if (this.active || !viewer.pagesCount || !container.requestFullscreen) return false;
    this.#listenForFullscreen();
    this.#notify(PresentationModeState.CHANGING);
    this.#saved = {
      pageNumber: viewer.currentPageNumber,
      scaleValue: viewer.currentScaleValue,
      scrollMode: viewer.scrollMode,
      spreadMode: viewer.spreadMode,
      annotationEditorMode: viewer.annotationEditorMode,
    };
    try {
      await container.requestFullscreen();
      viewer.focus();
      return true;
    } catch (reason) {
      console.error("Velira PDF: full screen was refused:", reason);
      this.#stopListeningForFullscreen();
      this.#saved = null;
      this.#notify(PresentationModeState.NORMAL);
      return false;
    }
  }

  exit() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  }

  #notify(state) {
    this.#state = state;
    this.#eventBus.dispatch("presentationmodechanged", { source: this, state });
  }

  #listenForFullscreen() {
    this.#fullscreenListener = () => {
      if (document.fullscreenElement === this.#container) this.#enter();
      else if (!document.fullscreenElement) this.#exit();
    };
    document.addEventListener("fullscreenchange", this.#fullscreenListener);
  }

  #stopListeningForFullscreen() {
    if (this.#fullscreenListener) document.removeEventListener("fullscreenchange", this.#fullscreenListener);
    this.#fullscreenListener = null;
  }

  #enter() {
    if (this.#state === PresentationModeState.FULLSCREEN) return;
    this.#notify(PresentationModeState.FULLSCREEN);
    this.#container.classList.add(ACTIVE_CLASS);
    const viewer = this.#pdfViewer;
    const saved = this.#saved;
    // Once the container has its full-screen size.
    setTimeout(() => {
      viewer.scrollMode = ScrollMode.PAGE;
      viewer.spreadMode = SpreadMode.NONE;
      viewer.currentPageNumber = saved.pageNumber;
      viewer.currentScaleValue = "page-fit";
      if (saved.annotationEditorMode > AnnotationEditorType.NONE) {
        viewer.annotationEditorMode = { mode: AnnotationEditorType.NONE };
      }
    }, 0);
    this.#addWindowListeners();
    this.#showControls();
    document.getSelection()?.empty();
  }

  #exit() {
    if (this.#state !== PresentationModeState.FULLSCREEN) {
      this.#stopListeningForFullscreen();
      this.#notify(PresentationModeState.NORMAL);
      return;
    }
    const viewer = this.#pdfViewer;
    const pageNumber = viewer.currentPageNumber;
    const saved = this.#saved;
    this.#container.classList.remove(ACTIVE_CLASS, CONTROLS_CLASS);
    this.#removeWindowListeners();
    clearTimeout(this.#controlsTimer);
    this.#wheelDelta = 0;
    setTimeout(() => {
      this.#stopListeningForFullscreen();
      this.#notify(PresentationModeState.NORMAL);
      this.#saved = null;
      if (!viewer.pagesCount) return; // closed meanwhile
      viewer.scrollMode = saved.scrollMode;
      viewer.spreadMode = saved.spreadMode;
      viewer.currentScaleValue = saved.scaleValue;
      viewer.currentPageNumber = pageNumber;
      if (saved.annotationEditorMode > AnnotationEditorType.NONE) {
        viewer.annotationEditorMode = { mode: saved.annotationEditorMode };
      }
    }, 0);
  }

  #addWindowListeners() {
    const controller = (this.#windowListeners = new AbortController());
    const options = { signal: controller.signal };
    window.addEventListener("mousemove", () => this.#showControls(), options);
    window.addEventListener("mousedown", (event) => this.#onMouseDown(event), options);
    window.addEventListener("wheel", (event) => this.#onWheel(event), { ...options, passive: false });
    window.addEventListener("keydown", () => this.#resetWheel(), options);
    window.addEventListener("contextmenu", (event) => event.preventDefault(), options);
    window.addEventListener("touchstart", (event) => this.#onTouch(event), options);
    window.addEventListener("touchend", (event) => this.#onTouch(event), options);
    window.addEventListener("visibilitychange", () => this.#resetWheel(), options);
  }

  #removeWindowListeners() {
    this.#windowListeners?.abort();
    this.#windowListeners = null;
  }

  #showControls() {
    clearTimeout(this.#controlsTimer);
    this.#container.classList.add(CONTROLS_CLASS);
    this.#controlsTimer = setTimeout(() => this.#container.classList.remove(CONTROLS_CLASS), HIDE_CONTROLS_MS);
  }

  #onMouseDown(event) {
    if (event.button !== 0) return;
    // Links in the document still work.
    if (event.target.closest?.("a[href], .annotationLayer section[data-internal-link]")) return;
    event.preventDefault();
    if (event.shiftKey) this.#pdfViewer.previousPage();
    else this.#pdfViewer.nextPage();
  }

  #onWheel(event) {
    if (event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    const unit = event.deltaMode === WheelEvent.DOM_DELTA_PIXEL ? 900 : event.deltaMode === WheelEvent.DOM_DELTA_LINE ? 30 : 1;
    const delta = (Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY) / unit;
    const now = Date.now();
    if (now - this.#wheelTime < WHEEL_COOLDOWN_MS) return;
    if (this.#wheelDelta && Math.sign(delta) !== Math.sign(this.#wheelDelta)) this.#wheelDelta = 0;
    this.#wheelDelta += delta;
    if (Math.abs(this.#wheelDelta) < WHEEL_THRESHOLD) return;
    const forward = this.#wheelDelta > 0;
    this.#wheelDelta = 0;
    this.#wheelTime = now;
    if (forward) this.#pdfViewer.nextPage();
    else this.#pdfViewer.previousPage();
  }

  #resetWheel() {
    this.#wheelDelta = 0;
    this.#wheelTime = 0;
  }

  // A horizontal or vertical swipe of one finger turns the page.
  #onTouch(event) {
    if (event.type === "touchstart") {
      this.#touchStart = event.touches.length === 1 ? { x: event.touches[0].pageX, y: event.touches[0].pageY } : null;
      return;
    }
    const start = this.#touchStart;
    this.#touchStart = null;
    const touch = event.changedTouches[0];
    if (!start || !touch) return;
    const dx = touch.pageX - start.x;
    const dy = touch.pageY - start.y;
    const distance = Math.abs(dx) > Math.abs(dy) ? dx : dy;
    if (Math.abs(distance) < SWIPE_MIN_DISTANCE) return;
    if (distance < 0) this.#pdfViewer.nextPage();
    else this.#pdfViewer.previousPage();
  }
}

export const PresentationModeModule = {
  install(app, config) {
    const presentationMode = new PDFPresentationMode({
      container: config.mainContainer,
      pdfViewer: app.pdfViewer,
      eventBus: app.eventBus,
    });
    app.pdfPresentationMode = presentationMode;
    app.eventBus.on("presentationmode", () => {
      if (app.pdfDocument) presentationMode.request();
    });
    // The viewer fits pages without margins, and keeps no scroll position, while in it.
    app.eventBus.on("presentationmodechanged", ({ state }) => {
      app.pdfViewer.presentationModeState = state;
    });
  },
  reset(app) {
    app.pdfPresentationMode?.exit();
  },
};
