// Dragging the pages with the mouse (the hand tool): while active, a press
// on the element's content and a move scroll it with the pointer. Links,
// form fields and buttons keep their own clicks.

const GRAB_CLASS = "grab-to-pan-grab";
const GRABBING_CLASS = "grab-to-pan-grabbing";
const IGNORED = "a[href], a[href] *, input, textarea, button, button *, select, option";

export class GrabToPan {
  #element;
  #overlay;
  #active = null; // AbortController of the press listener
  #panning = null; // AbortController of one drag's listeners
  #start = null;

  constructor({ element }) {
    this.#element = element;
    // Covers the page during a drag, so the grabbing cursor shows everywhere
    // and nothing under the pointer reacts.
    this.#overlay = document.createElement("div");
    this.#overlay.className = GRABBING_CLASS;
  }

  get active() {
    return this.#active !== null;
  }

  activate() {
    if (this.#active) return;
    this.#active = new AbortController();
    this.#element.addEventListener("mousedown", (event) => this.#onMouseDown(event), {
      capture: true,
      signal: this.#active.signal,
    });
    this.#element.classList.add(GRAB_CLASS);
  }

  deactivate() {
    if (!this.#active) return;
    this.#active.abort();
    this.#active = null;
    this.#endPan();
    this.#element.classList.remove(GRAB_CLASS);
  }

  toggle() {
    if (this.active) this.deactivate();
    else this.activate();
  }

  #onMouseDown(event) {
    if (event.button !== 0 || event.target.closest?.(IGNORED)) return;
    const element = this.#element;
    this.#start = { left: element.scrollLeft, top: element.scrollTop, x: event.clientX, y: event.clientY };
    this.#panning = new AbortController();
    const options = { capture: true, signal: this.#panning.signal };
    document.addEventListener("mousemove", (move) => this.#onMouseMove(move), options);
    document.addEventListener("mouseup", () => this.#endPan(), options);
    event.preventDefault();
    event.stopPropagation();
    const focused = document.activeElement;
    if (focused && focused !== element && !focused.contains(event.target)) focused.blur?.();
  }

  #onMouseMove(event) {
    if (!(event.buttons & 1)) {
      this.#endPan();
      return;
    }
    const { left, top, x, y } = this.#start;
    this.#element.scrollTo({ left: left - (event.clientX - x), top: top - (event.clientY - y), behavior: "instant" });
    if (!this.#overlay.isConnected) document.body.append(this.#overlay);
  }

  #endPan() {
    this.#panning?.abort();
    this.#panning = null;
    this.#overlay.remove();
  }
}
