// Page labels: a document that numbers its pages its own way (roman numerals
// for the front matter, "A-1" ...) shows the label of the page in the page
// number field, which then also takes a label, and under its thumbnails. Labels that only repeat the
// page numbers, or are all empty, are ignored.

export function meaningfulLabels(labels) {
  if (!Array.isArray(labels) || labels.length === 0) return null;
  const standard = labels.every((label, i) => label === String(i + 1));
  const empty = labels.every((label) => label === "");
  return standard || empty ? null : labels;
}

export const PageLabelsModule = {
  install(app) {
    app.eventBus.on("documentinit", async () => {
      const pdfDocument = app.pdfDocument;
      const labels = meaningfulLabels(await pdfDocument.getPageLabels().catch(() => null));
      if (!labels || app.pdfDocument !== pdfDocument || labels.length !== pdfDocument.numPages) return;
      const { pdfViewer, toolbar } = app;
      pdfViewer.setPageLabels(labels);
      app.pdfThumbnailViewer?.setPageLabels(labels);
      toolbar.setPagesCount(pdfDocument.numPages, true);
      toolbar.setPageNumber(pdfViewer.currentPageNumber, pdfViewer.currentPageLabel);
    });
  },
};
