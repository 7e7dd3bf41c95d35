// The layers view of the sidebar (PDFViewerApplication.pdfLayerViewer), in
// the element layersView: the document's optional-content groups in its
// order (nested names as folders), each a check box of its visibility. A
// change goes to the viewer as a new optional-content configuration, which
// draws the pages again; radio-button groups switch their other members off
// (the engine does), locked groups cannot be changed. "resetlayers" (a double
// click on the Layers button) brings back the document's default state.
// Dispatches "layersloaded" with the number of groups. Folders open and
// close through TreeToggles.

import { TreeToggles, dispatchOnDoubleClick } from "./tree_toggles.mjs";
import { SidebarView } from "./views_manager.mjs";

class PDFLayerViewer {
  #container;
  #eventBus;
  #l10n;
  #tree;
  #config = null;
  #pdfDocument = null;
  #inputs = new Map(); // group id -> check box

  constructor({ container, eventBus, l10n }) {
    this.#container = container;
    this.#eventBus = eventBus;
    this.#l10n = l10n;
    container.addEventListener("change", (event) => {
      const input = event.target;
      if (input?.type === "checkbox" && input.dataset.groupId) this.#setVisibility(input.dataset.groupId, input.checked);
    });
    this.#tree = new TreeToggles(container, { expandedElement: (row) => row.querySelector(":scope > .treeItemToggler") });
    // The viewer's configuration changed (here, or by an action in the
    // document): the boxes follow it.
    eventBus.on("optionalcontentconfigchanged", ({ promise }) => this.#sync(promise));
    eventBus.on("resetlayers", () => this.#resetToDefault());
  }

  reset() {
    this.#config = null;
    this.#pdfDocument = null;
    this.#inputs.clear();
    this.#tree.clear();
  }

  render({ optionalContentConfig, pdfDocument }) {
    this.reset();
    this.#config = optionalContentConfig ?? null;
    this.#pdfDocument = pdfDocument ?? null;
    const order = optionalContentConfig?.getOrder();
    if (!order) {
      this.#dispatch(0);
      return;
    }
    const fragment = document.createDocumentFragment();
    const queue = [{ parent: fragment, groups: order }];
    let count = 0;
    let nesting = false;
    while (queue.length) {
      const { parent, groups } = queue.shift();
      for (const groupId of groups) {
        const div = document.createElement("div");
        div.className = "treeItem";
        const element = document.createElement("a");
        div.append(element);
        if (typeof groupId === "object") {
          nesting = true;
          // The folder of groups the document's order leaves out starts closed.
          const items = this.#tree.addChildren(div, { hidden: groupId.name === null });
          if (typeof groupId.name === "string") {
            element.textContent = groupId.name.replaceAll("\x00", "");
          } else {
            element.setAttribute("data-l10n-id", "pdfjs-additional-layers");
            element.textContent = "Additional Layers";
            element.classList.add("additionalLayers");
            this.#l10n?.translateOnce?.(element);
          }
          queue.push({ parent: items, groups: groupId.order });
        } else {
          const group = optionalContentConfig.getGroup(groupId);
          if (!group) continue;
          const label = document.createElement("label");
          const input = document.createElement("input");
          input.type = "checkbox";
          input.dataset.groupId = groupId;
          input.checked = group.visible;
          if (group.locked) {
            input.disabled = true;
            label.classList.add("locked");
          }
          label.textContent = (group.name ?? "").replaceAll("\x00", "") || "\u2013";
          label.prepend(input);
          element.append(label);
          this.#inputs.set(groupId, input);
          count++;
        }
        parent.append(div);
      }
    }
    this.#tree.setNesting(nesting);
    this.#container.append(fragment);
    this.#dispatch(count);
  }

  #dispatch(layersCount) {
    this.#eventBus.dispatch("layersloaded", { source: this, layersCount });
  }

  #setVisibility(groupId, visible) {
    const config = this.#config;
    if (!config) return;
    config.setVisibility(groupId, visible);
    this.#eventBus.dispatch("optionalcontentconfig", { source: this, promise: Promise.resolve(config) });
  }

  async #sync(promise) {
    const pdfDocument = this.#pdfDocument;
    let config;
    try {
      config = await promise;
    } catch {
      return;
    }
    if (!config || pdfDocument !== this.#pdfDocument) return;
    this.#config = config;
    for (const [groupId, input] of this.#inputs) {
      const group = config.getGroup(groupId);
      if (group) input.checked = group.visible;
    }
  }

  async #resetToDefault() {
    const pdfDocument = this.#pdfDocument;
    if (!pdfDocument || !this.#config) return;
    const config = await pdfDocument.getOptionalContentConfig({ intent: "display" }).catch(() => null);
    if (!config || pdfDocument !== this.#pdfDocument) return;
    this.#eventBus.dispatch("optionalcontentconfig", { source: this, promise: Promise.resolve(config) });
    this.render({ optionalContentConfig: config, pdfDocument });
  }
}

export const LayerViewModule = {
  install(app, config) {
    const container = config.sidebar.layersView;
    if (!container) return;
    const viewer = new PDFLayerViewer({ container, eventBus: app.eventBus, l10n: app.l10n });
    app.pdfLayerViewer = viewer;
    dispatchOnDoubleClick(config.sidebar.layersButton, app.eventBus, "resetlayers", this);
    app.eventBus.on("optionalcontentconfig", ({ promise }) => {
      if (app.pdfDocument) app.pdfViewer.optionalContentConfigPromise = promise;
    });
    app.eventBus.on("layersloaded", ({ layersCount }) => {
      app.viewsManager.setViewAvailable(SidebarView.LAYERS, layersCount > 0);
    });
    app.eventBus.on("documentinit", async () => {
      const pdfDocument = app.pdfDocument;
      let optionalContentConfig = null;
      try {
        optionalContentConfig = await app.pdfViewer.optionalContentConfigPromise;
      } catch {
        // No layers to show.
      }
      if (app.pdfDocument === pdfDocument) viewer.render({ optionalContentConfig, pdfDocument });
    });
  },
  reset(app) {
    app.pdfLayerViewer?.reset();
  },
};
