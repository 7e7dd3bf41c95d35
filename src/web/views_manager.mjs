// The sidebar and its views (thumbnails, outline). switchView(view, forceOpen)
// selects a view and, with forceOpen, opens a closed sidebar. The view
// modules (outline, thumbnails) live in modules of their own and get told
// through the event bus ("sidebarviewchanged") when their view is shown.

export const SidebarView = { UNKNOWN: -1, NONE: 0, THUMBS: 1, OUTLINE: 2 };

export class ViewsManager {
  #outerContainer;
  #toggleButton;
  #views;
  #eventBus;
  active = SidebarView.THUMBS;
  isOpen = false;

  constructor({ outerContainer, sidebarContainer, toggleButton, thumbnailButton, outlineButton, thumbnailView,
    outlineView, eventBus }) {
    this.#outerContainer = outerContainer;
    this.sidebarContainer = sidebarContainer;
    this.#toggleButton = toggleButton;
    this.#eventBus = eventBus;
    this.#views = new Map([
      [SidebarView.THUMBS, { button: thumbnailButton, container: thumbnailView }],
      [SidebarView.OUTLINE, { button: outlineButton, container: outlineView }],
    ]);
    toggleButton.addEventListener("click", () => this.toggle());
    for (const [view, { button }] of this.#views) {
      button?.addEventListener("click", () => this.switchView(view));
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
    this.switchView(view, true);
  }

  switchView(view, forceOpen = false) {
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
