// Printing (PDFViewerApplication.pdfPrintService): every page is drawn at
// the printResolution option (300 dpi from the page module) into images in
// #printContainer, a direct child of the body, while the body carries
// data-pdfjsprinting and a cancellable progress dialog shows; then the web
// view's print operation shows the system's print dialog. The printed page
// size follows the document's first page through an @page rule added with
// CSSOM (the page's policy allows no <style> elements).

import { AppOptions } from "./app_options.mjs";

const { AnnotationMode } = globalThis.pdfjsLib;

class PDFPrintService {
  #app;
  #container;
  #dialog;
  #progress;
  #percent;
  #job = null;

  constructor(app, container) {
    this.#app = app;
    this.#container = container;
    this.#dialog = document.getElementById("printServiceDialog");
    this.#progress = document.getElementById("printServiceProgress");
    this.#percent = document.getElementById("printServicePercent");
    document.getElementById("printCancel")?.addEventListener("click", () => this.cancel());
    this.#dialog?.addEventListener("cancel", (event) => {
      event.preventDefault();
      this.cancel();
    });
  }

  get isActive() {
    return this.#job !== null;
  }

  cancel() {
    if (this.#job) this.#job.cancelled = true;
  }

  // Prepares every page, then opens the print dialog; cleans up afterwards.
  async print() {
    const pdfDocument = this.#app.pdfDocument;
    if (!pdfDocument || this.#job) return;
    const job = (this.#job = { cancelled: false, rule: null });
    try {
      const prepared = await this.#prepare(pdfDocument, job);
      if (!prepared || job.cancelled) return;
      this.#closeProgress();
      // WebKit returns from print() once the dialog has been answered; under
      // test automation print() answers with a promise instead.
      await window.print();
    } catch (reason) {
      console.error("Velira PDF: printing failed:", reason);
    } finally {
      this.#cleanUp(job);
    }
  }

  async #prepare(pdfDocument, job) {
    const { body } = document;
    body.setAttribute("data-pdfjsprinting", "true");
    this.#showProgress(0);
    const resolution = AppOptions.get("printResolution");
    const units = resolution / 72;
    const rotation = this.#app.pdfViewer.pagesRotation;
    const first = (await pdfDocument.getPage(1)).getViewport({ scale: 1, rotation });
    job.rule = this.#addPageRule(first.width, first.height);
    const total = pdfDocument.numPages;
    const printStorage = pdfDocument.annotationStorage.print;
    for (let pageNumber = 1; pageNumber <= total; pageNumber++) {
      if (job.cancelled || this.#app.pdfDocument !== pdfDocument) return false;
      const page = await pdfDocument.getPage(pageNumber);
      const viewport = page.getViewport({ scale: 1, rotation });
      const canvas = document.createElement("canvas");
      canvas.width = Math.floor(viewport.width * units);
      canvas.height = Math.floor(viewport.height * units);
      await page.render({
        canvas,
        transform: [units, 0, 0, units, 0, 0],
        viewport,
        intent: "print",
        annotationMode: AnnotationMode.ENABLE_STORAGE,
        printAnnotationStorage: printStorage,
      }).promise;
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
      const img = document.createElement("img");
      img.src = URL.createObjectURL(blob);
      img.dataset.width = String(canvas.width);
      img.dataset.height = String(canvas.height);
      canvas.width = canvas.height = 0;
      const wrapper = document.createElement("div");
      wrapper.className = "printedPage";
      wrapper.append(img);
      this.#container.append(wrapper);
      await img.decode().catch(() => {});
      this.#showProgress(Math.round((100 * pageNumber) / total));
    }
    return true;
  }

  #addPageRule(width, height) {
    const sheet = [...document.styleSheets].find((s) => s.href?.endsWith("/viewer.css"));
    if (!sheet) return null;
    try {
      const index = sheet.insertRule(`@page { size: ${width}pt ${height}pt; margin: 0; }`, sheet.cssRules.length);
      return { sheet, rule: sheet.cssRules[index] };
    } catch {
      return null;
    }
  }

  #showProgress(percent) {
    if (!this.#dialog) return;
    if (!this.#dialog.open) this.#dialog.showModal();
    this.#progress.value = percent;
    this.#percent.textContent = `${percent}%`;
  }

  #closeProgress() {
    if (this.#dialog?.open) this.#dialog.close();
  }

  #cleanUp(job) {
    this.#closeProgress();
    for (const img of this.#container.querySelectorAll("img")) URL.revokeObjectURL(img.src);
    this.#container.textContent = "";
    document.body.removeAttribute("data-pdfjsprinting");
    if (job.rule) {
      const index = [...job.rule.sheet.cssRules].indexOf(job.rule.rule);
      if (index >= 0) job.rule.sheet.deleteRule(index);
    }
    if (this.#job === job) this.#job = null;
  }
}

export const PrintServiceModule = {
  install(app, config) {
    app.pdfPrintService = new PDFPrintService(app, config.printContainer);
  },
  reset(app) {
    app.pdfPrintService?.cancel();
  },
};
