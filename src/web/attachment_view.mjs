// The attachments view of the sidebar (PDFViewerApplication.pdfAttachmentViewer),
// in the element attachmentsView: the document's embedded files, those of its
// attachments name tree and those of file-attachment annotations (these as
// their pages are drawn), one button each, named by the file's name, in name
// order. Activating one hands its bytes to `save(content, filename)`.
// Dispatches "attachmentsloaded" with the count whenever the list changes,
// and "veliraattachmentfailed" for a file whose bytes cannot be read.

import { SidebarView } from "./views_manager.mjs";

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

class PDFAttachmentViewer {
  #container;
  #eventBus;
  #save;
  #pdfDocument = null;
  // id (name-tree key or annotation file id) -> { filename, description, content }
  #files = new Map();

  constructor({ container, eventBus, save }) {
    this.#container = container;
    this.#eventBus = eventBus;
    this.#save = save;
    container.addEventListener("click", (event) => {
      const button = event.target.closest?.("button.attachmentItem");
      if (button && container.contains(button)) this.#activate(button.dataset.id);
    });
    eventBus.on("fileattachmentannotation", ({ attachmentId, filename, description, content }) => {
      if (!this.#pdfDocument || !attachmentId || this.#files.has(attachmentId)) return;
      this.#files.set(attachmentId, { filename, description, content });
      this.#draw();
    });
  }

  get count() {
    return this.#files.size;
  }

  reset() {
    this.#pdfDocument = null;
    this.#files.clear();
    this.#container.textContent = "";
  }

  // `attachments`: what pdfDocument.getAttachments() gave (a Map or an object
  // of { filename, description }, or null). Annotation files seen for the
  // same document stay.
  render({ attachments, pdfDocument }) {
    if (pdfDocument !== this.#pdfDocument) {
      this.reset();
      this.#pdfDocument = pdfDocument;
    }
    const entries = attachments instanceof Map ? [...attachments] : Object.entries(attachments ?? {});
    for (const [id, { filename, description }] of entries) this.#files.set(id, { filename, description });
    this.#draw();
  }

  // Files the annotation layer reports before render() belong to the document too.
  setDocument(pdfDocument) {
    if (pdfDocument !== this.#pdfDocument) {
      this.reset();
      this.#pdfDocument = pdfDocument;
    }
  }

  #draw() {
    const items = [...this.#files].sort(([, a], [, b]) => collator.compare(a.filename, b.filename));
    const fragment = document.createDocumentFragment();
    for (const [id, { filename, description }] of items) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "attachmentItem";
      button.dataset.id = id;
      button.textContent = filename || "unnamed";
      button.title = description ? `${filename}\n${description}` : filename;
      fragment.append(button);
    }
    this.#container.replaceChildren(fragment);
    this.#eventBus.dispatch("attachmentsloaded", { source: this, attachmentsCount: this.#files.size });
  }

  async #activate(id) {
    const file = this.#files.get(id);
    const pdfDocument = this.#pdfDocument;
    if (!file || !pdfDocument) return;
    let content = null;
    try {
      content = (await pdfDocument.getAttachmentContent(id)) ?? file.content ?? null;
    } catch (reason) {
      console.error(`Velira PDF: the attachment ${file.filename} could not be read:`, reason);
    }
    if (pdfDocument !== this.#pdfDocument) return;
    if (!content) {
      this.#eventBus.dispatch("veliraattachmentfailed", { source: this, filename: file.filename });
      return;
    }
    await this.#save(content, file.filename || "unnamed");
  }
}

// The page module's save (its services), else a download.
function saveAttachment(app, content, filename) {
  if (app.services?.saveAttachment) return app.services.saveAttachment(content, filename);
  app.downloadManager?.downloadData(content, filename, "");
  return true;
}

// After the first page has been drawn (or soon, if it is not): a name tree
// read in ranges waits behind what the user sees first.
function afterFirstPage(pdfViewer) {
  return Promise.race([pdfViewer.onePageRendered, new Promise((resolve) => setTimeout(resolve, 2000))]);
}

export const AttachmentViewModule = {
  install(app, config) {
    const container = config.sidebar.attachmentsView;
    if (!container) return;
    const viewer = new PDFAttachmentViewer({
      container,
      eventBus: app.eventBus,
      save: (content, filename) => saveAttachment(app, content, filename),
    });
    app.pdfAttachmentViewer = viewer;
    // A double click on a file-attachment annotation in the page saves it
    // the same way (the engine would open a PDF in a new browser window).
    if (app.downloadManager) {
      app.downloadManager.openOrDownloadData = (content, filename) => saveAttachment(app, content, filename);
    }
    app.eventBus.on("attachmentsloaded", ({ attachmentsCount }) => {
      app.viewsManager.setViewAvailable(SidebarView.ATTACHMENTS, attachmentsCount > 0);
    });
    app.eventBus.on("documentinit", () => {
      const pdfDocument = app.pdfDocument;
      viewer.setDocument(pdfDocument);
      afterFirstPage(app.pdfViewer).then(async () => {
        if (app.pdfDocument !== pdfDocument) return;
        const attachments = await pdfDocument.getAttachments().catch(() => null);
        if (app.pdfDocument === pdfDocument) viewer.render({ attachments, pdfDocument });
      });
    });
  },
  reset(app) {
    app.pdfAttachmentViewer?.reset();
  },
};
