// Document Properties: a dialog with the file's name and size, the document
// information (title, author, subject, keywords, dates, creator, producer),
// PDF version, page count, page size and whether the file is linearized.

import { dialogFocusReturn } from "./dom.mjs";

const { PDFDateString } = globalThis.pdfjsLib;

const PAGE_NAMES = [
  { name: "A3", width: 297, height: 420 },
  { name: "A4", width: 210, height: 297 },
  { name: "Letter", width: 215.9, height: 279.4 },
  { name: "Legal", width: 215.9, height: 355.6 },
];

function formatSize(bytes) {
  if (!Number.isFinite(bytes) || bytes <= 0) return "-";
  const kb = bytes / 1024;
  const text = kb < 1024 ? `${kb.toPrecision(3)} KB` : `${(kb / 1024).toPrecision(3)} MB`;
  return `${text} (${bytes.toLocaleString("en-US")} bytes)`;
}

function formatDate(value) {
  const date = PDFDateString.toDateObject(value);
  return date ? date.toLocaleString("en-US", { dateStyle: "short", timeStyle: "medium" }) : "-";
}

function formatPageSize(viewport) {
  const { width, height } = viewport; // points, rotation applied
  const mm = (points) => (points / 72) * 25.4;
  const [wmm, hmm] = [mm(width), mm(height)];
  const portrait = width <= height;
  const [shortSide, longSide] = portrait ? [wmm, hmm] : [hmm, wmm];
  const named = PAGE_NAMES.find((page) => Math.abs(page.width - shortSide) < 1 && Math.abs(page.height - longSide) < 1);
  const metric = !named || named.name.startsWith("A");
  const value = metric
    ? `${Math.round(wmm)} × ${Math.round(hmm)} mm`
    : `${Math.round((width / 72) * 100) / 100} × ${Math.round((height / 72) * 100) / 100} in`;
  const orientation = portrait ? "portrait" : "landscape";
  return named ? `${value} (${named.name}, ${orientation})` : `${value} (${orientation})`;
}

class PDFDocumentProperties {
  #app;
  #dialog;
  #focus;

  constructor(app) {
    this.#app = app;
    this.#dialog = document.getElementById("documentPropertiesDialog");
    this.#focus = dialogFocusReturn(this.#dialog, { fallback: () => app.appConfig.mainContainer });
    document.getElementById("documentPropertiesClose").addEventListener("click", () => this.close());
    app.eventBus.on("documentproperties", () => this.open());
  }

  get isOpen() {
    return this.#dialog.open;
  }

  #set(id, value) {
    document.getElementById(id).textContent = value === undefined || value === null || value === "" ? "-" : String(value);
  }

  async open() {
    const app = this.#app;
    const pdfDocument = app.pdfDocument;
    if (!pdfDocument) return;
    for (const field of this.#dialog.querySelectorAll("dd")) field.textContent = "-";
    if (!this.#dialog.open) {
      this.#focus.opened();
      this.#dialog.showModal();
    }
    const [{ info, contentLength }, page] = await Promise.all([
      pdfDocument.getMetadata(),
      pdfDocument.getPage(app.pdfViewer.currentPageNumber),
    ]);
    if (pdfDocument !== app.pdfDocument || !this.#dialog.open) return;
    const length = app.transport?.length ?? contentLength ?? (await pdfDocument.getData().catch(() => null))?.length;
    this.#set("fileNameField", app.filename);
    this.#set("fileSizeField", formatSize(length));
    this.#set("titleField", info.Title);
    this.#set("authorField", info.Author);
    this.#set("subjectField", info.Subject);
    this.#set("keywordsField", info.Keywords);
    this.#set("creationDateField", formatDate(info.CreationDate));
    this.#set("modificationDateField", formatDate(info.ModDate));
    this.#set("creatorField", info.Creator);
    this.#set("producerField", info.Producer);
    this.#set("versionField", info.PDFFormatVersion);
    this.#set("pageCountField", pdfDocument.numPages);
    this.#set("pageSizeField", formatPageSize(page.getViewport({ scale: 1, rotation: app.pdfViewer.pagesRotation })));
    this.#set("linearizedField", info.IsLinearized ? "Yes" : "No");
  }

  close() {
    if (this.#dialog.open) this.#dialog.close();
  }
}

export const DocumentPropertiesModule = {
  install(app) {
    app.pdfDocumentProperties = new PDFDocumentProperties(app);
  },
  reset(app) {
    app.pdfDocumentProperties?.close();
  },
};
