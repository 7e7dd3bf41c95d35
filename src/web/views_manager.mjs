// The sidebar and its views (thumbnails, outline, attachments, layers).
// switchView(view, forceOpen) selects a view and, with forceOpen, opens a
// closed sidebar. The view modules live in modules of their own and get told
// through the event bus ("sidebarviewchanged") when their view is shown.
//
// Attachments and layers are selectable only once their module has said the
// document has some (setViewAvailable). A remembered view that is not known
// to be available yet waits for that answer instead of being dropped.

import { describe } from "./dom.mjs";

export const SidebarView = { UNKNOWN: -1, NONE: 0, THUMBS: 1, OUTLINE: 2, ATTACHMENTS: 3, LAYERS: 4 };
const OPTIONAL_VIEWS = [SidebarView.ATTACHMENTS, SidebarView.LAYERS];

export class ViewsManager {
  #outerContainer;
  #toggleButton;
  #views;
  #eventBus;
  #waitingView = SidebarView.NONE;
  active = SidebarView.THUMBS;
  isOpen = false;

  constructor({ outerContainer, sidebarContainer, toggleButton, thumbnailButton, outlineButton, attachmentsButton,
    layersButton, thumbnailView, outlineView, attachmentsView, layersView, eventBus }) {
    this.#outerContainer = outerContainer;
    this.sidebarContainer = sidebarContainer;
    this.#toggleButton = toggleButton;
    this.#eventBus = eventBus;
    this.#views = new Map([
      [SidebarView.THUMBS, { button: thumbnailButton, container: thumbnailView }],
      [SidebarView.OUTLINE, { button: outlineButton, container: outlineView }],
      [SidebarView.ATTACHMENTS, { button: attachmentsButton, container: attachmentsView }],
      [SidebarView.LAYERS, { button: layersButton, container: layersView }],
    ]);
    toggleButton.addEventListener("click", () => this.toggle());
    for (const [view, { button }] of this.#views) {
      button?.addEventListener("click", () => this.switchView(view));
    }
    // What a double click on these buttons does, Shift+Enter does too; their
    // descriptions say so.
    const allItems = [
      [outlineButton, "toggleoutlinetree", "Double-click or Shift+Enter: expand or collapse all bookmarks"],
      [layersButton, "resetlayers", "Double-click or Shift+Enter: reset all layers to their default state"],
    ];
    for (const [button, eventName, hint] of allItems) {
      if (!button) continue;
      describe(button, hint);
      button.addEventListener("keydown", (event) => {
        if (event.key !== "Enter" || !event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return;
        event.preventDefault();
        eventBus.dispatch(eventName, { source: this });
      });
    }
    sidebarContainer.addEventListener("keydown", (event) => {
      if (event.key === "Escape" && this.isOpen) {
        this.close();
        toggleButton.focus();
      }
    });
    this.#render();
  }

  // The view shown to the user: NONE while the sidebar is closed.
  get visibleView() {
    return this.isOpen ? this.active : SidebarView.NONE;
  }

  get isThumbnailViewVisible() {
    return this.isOpen && this.active === SidebarView.THUMBS;
  }

  get isOutlineViewVisible() {
    return this.isOpen && this.active === SidebarView.OUTLINE;
  }

  // A document's own sidebar state comes at once, without sliding: the page
  // is laid out for the width it opens with and drawn once.
  setInitialView(view = SidebarView.NONE) {
    const outer = this.#outerContainer;
    outer.classList.add("sidebarInstant");
    requestAnimationFrame(() => requestAnimationFrame(() => outer.classList.remove("sidebarInstant")));
    if (view === SidebarView.NONE || !this.#views.has(view)) {
      this.close({ notify: false });
      return;
    }
    if (this.#views.get(view).button?.disabled && OPTIONAL_VIEWS.includes(view)) {
      // Shown once its module finds the document has something for it.
      this.#waitingView = view;
      this.close({ notify: false });
      return;
    }
    this.switchView(view, true);
  }

  // Whether `view` has something to show for this document. An unavailable
  // view that is shown gives way to the thumbnails.
  setViewAvailable(view, available) {
    const button = this.#views.get(view)?.button;
    if (!button) return;
    button.disabled = !available;
    if (available) {
      this.raiseAttention();
      if (this.#waitingView === view) {
        this.#waitingView = SidebarView.NONE;
        this.switchView(view, true);
      }
    } else {
      if (this.#waitingView === view) this.#waitingView = SidebarView.NONE;
      if (this.active === view) this.switchView(SidebarView.THUMBS);
    }
  }

  switchView(view, forceOpen = false) {
    this.#waitingView = SidebarView.NONE;
    if (view === SidebarView.NONE) {
      this.close();
      return;
    }
    const entry = this.#views.get(view);
    if (!entry || entry.button?.disabled) return;
    const changed = view !== this.active;
    this.active = view;
    if (forceOpen && !this.isOpen) {
      this.open();
      return;
    }
    this.#render();
    if (changed) this.#notify();
  }

  open() {
    this.#waitingView = SidebarView.NONE;
    if (this.isOpen) return;
    this.isOpen = true;
    this.#render();
    this.#notify();
  }

  close({ notify = true } = {}) {
    if (!this.isOpen) return;
    this.isOpen = false;
    this.#render();
    if (notify) this.#notify();
  }

  toggle() {
    if (this.isOpen) this.close();
    else this.open();
  }

  // The attention marker on the toggle, for a panel with something to show.
  raiseAttention() {
    if (!this.isOpen) this.#toggleButton.classList.add("toggledAttention");
  }

  reset() {
    this.#toggleButton.classList.remove("toggledAttention");
    this.#waitingView = SidebarView.NONE;
    for (const view of OPTIONAL_VIEWS) {
      const button = this.#views.get(view)?.button;
      if (button) button.disabled = true;
    }
    if (OPTIONAL_VIEWS.includes(this.active)) {
      this.active = SidebarView.THUMBS;
      this.#render();
    }
  }

  #notify() {
    this.#eventBus.dispatch("sidebarviewchanged", { source: this, view: this.visibleView });
  }

  #render() {
    this.#outerContainer.classList.toggle("sidebarOpen", this.isOpen);
    this.sidebarContainer.setAttribute("aria-hidden", String(!this.isOpen));
    this.sidebarContainer.inert = !this.isOpen;
    this.#toggleButton.classList.toggle("toggled", this.isOpen);
    this.#toggleButton.setAttribute("aria-expanded", String(this.isOpen));
    if (this.isOpen) this.#toggleButton.classList.remove("toggledAttention");
    for (const [view, { button, container }] of this.#views) {
      const selected = view === this.active;
      button?.classList.toggle("toggled", selected);
      button?.setAttribute("aria-checked", String(selected));
      container?.classList.toggle("hidden", !selected);
    }
  }
}
