// A page that cannot be drawn (its data could not be read: the file vanished
// or changed while open, or the page is damaged) says so in its own box,
// instead of staying blank. The pages already drawn stay as they are.
//
// pdf.js reports a failed render through "pagerendered" with `error`; a page
// whose object could not be fetched at all only makes its view's draw()
// reject (the view is left finished, without a canvas, and no event). Both
// end here; the message goes when the view is reset to be drawn again.

import { PDFPageView } from "./pdf_viewer.mjs";

const { RenderingCancelledException } = globalThis.pdfjsLib;

export const PAGE_ERROR_TEXT = "This page couldn't be read.";

function showPageError(pageView) {
  const div = pageView?.div;
  if (!div || div.querySelector(":scope > .vl-page-error")) return;
  div.classList.remove("loadingIcon", "loading");
  const note = document.createElement("div");
  note.className = "vl-page-error";
  note.setAttribute("role", "alert");
  note.textContent = PAGE_ERROR_TEXT;
  div.append(note);
}

const failed = (reason) => reason && !(reason instanceof RenderingCancelledException);

let installed = false;

export function installPageErrors(eventBus) {
  eventBus.on("pagerendered", ({ source, error, isDetailView }) => {
    if (failed(error) && !isDetailView && source instanceof PDFPageView) showPageError(source);
  });
  if (installed) return;
  installed = true;
  const draw = PDFPageView.prototype.draw;
  PDFPageView.prototype.draw = function (...args) {
    return draw.apply(this, args).catch((reason) => {
      if (failed(reason)) showPageError(this);
      throw reason;
    });
  };
}
