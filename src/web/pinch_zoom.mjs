// Pinch zoom through the viewer's own zoom, around the fingers: touchpad
// pinches the host hands over ("velira:pinch") and two-finger pinches on a
// touch screen. The web view never zooms the page itself.

const DRAWING_DELAY_MS = 400;

class PinchZoom {
  #app;
  #lastScale = 1; // the host's gesture scale at the last step
  #touches = null; // the distance between two fingers at the last step
  #pending = 1; // a factor too small to change the scale yet (it rounds to 1 %)

  constructor(app, container) {
    this.#app = app;
    globalThis.hostBridge?.listen("velira:pinch", ({ payload }) => this.#onHostPinch(payload)).catch(() => {});
    container.addEventListener("touchstart", (event) => this.#onTouchStart(event), { passive: false });
    container.addEventListener("touchmove", (event) => this.#onTouchMove(event), { passive: false });
    container.addEventListener("touchend", () => (this.#touches = null));
    container.addEventListener("touchcancel", () => (this.#touches = null));
  }

  #zoom(factor, origin) {
    const app = this.#app;
    if (!app.pdfDocument || !Number.isFinite(factor) || factor <= 0 || factor === 1) return;
    const viewer = app.pdfViewer;
    if (viewer.isInPresentationMode) return;
    this.#pending *= factor;
    const scale = viewer.currentScale;
    if (Math.round(scale * this.#pending * 100) / 100 === Math.round(scale * 100) / 100) return;
    const scaleFactor = this.#pending;
    this.#pending = 1;
    viewer.updateScale({ scaleFactor, origin, drawingDelay: DRAWING_DELAY_MS });
  }

  #onHostPinch({ phase, scale, x, y } = {}) {
    if (phase === "begin") {
      this.#lastScale = 1;
      this.#pending = 1;
      return;
    }
    if (phase !== "update" || !(scale > 0)) return;
    const factor = scale / this.#lastScale;
    this.#lastScale = scale;
    this.#zoom(factor, [x, y]);
  }

  #distance(event) {
    const [a, b] = event.touches;
    return { length: Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY), origin: [(a.clientX + b.clientX) / 2, (a.clientY + b.clientY) / 2] };
  }

  #onTouchStart(event) {
    if (event.touches.length !== 2 || !this.#app.pdfDocument) {
      this.#touches = null;
      return;
    }
    event.preventDefault();
    this.#touches = this.#distance(event).length;
  }

  #onTouchMove(event) {
    if (this.#touches === null || event.touches.length !== 2) return;
    event.preventDefault();
    const { length, origin } = this.#distance(event);
    if (!length || !this.#touches) return;
    const factor = length / this.#touches;
    this.#touches = length;
    this.#zoom(factor, origin);
  }
}

export const PinchZoomModule = {
  install(app, config) {
    app.pinchZoom = new PinchZoom(app, config.mainContainer);
  },
};
