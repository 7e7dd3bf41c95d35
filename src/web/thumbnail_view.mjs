// The thumbnails view of the sidebar (PDFViewerApplication.pdfThumbnailViewer),
// in the element thumbnailView: one link per page, made when the view is
// first shown for a document (not while a long document opens behind a
// closed sidebar), drawn lazily, one at a time, only while the view is shown
// and the thumbnail is in (or near) sight. A drawn thumbnail is kept as a
// small PNG image, not as a canvas, and only while it stays near sight: one
// scrolled well away gives its image back (blob URL revoked, placeholder of
// the same size) and is drawn again when it comes back, so what a long
// document's thumbnails hold is bounded by the few around the view.

import { RenderingStates } from "./pdf_viewer.mjs";

const THUMBNAIL_WIDTH = 120;
// Drawn within DRAW_MARGIN of sight, released beyond KEEP_MARGIN: the gap
// keeps a thumbnail scrolled a little back and forth from being redrawn.
const DRAW_MARGIN = "300px 0px";
const KEEP_MARGIN = "2000px 0px";

class PDFThumbnailViewer {
  #container;
  #scrollParent;
  #eventBus;
  #linkService;
  #views;
  #pdfDocument = null;
  #built = false;
  #currentPage = 1;
  #thumbs = [];
  #visible = new Set(); // within DRAW_MARGIN of sight
  #near = new Set(); // within KEEP_MARGIN of sight
  #drawn = new Set(); // holding an image
  #observer;
  #keepObserver;
  #drawCount = 0;
  #rendering = false;
  #rotation = 0;
  #selected = null;
  #mainViewBusy;
  #labels = null; // the document's page labels, when it has its own

  constructor({ container, scrollParent, eventBus, linkService, views, mainViewBusy }) {
    this.#mainViewBusy = mainViewBusy;
    this.#container = container;
    this.#scrollParent = scrollParent;
    this.#eventBus = eventBus;
    this.#linkService = linkService;
    this.#views = views;
    this.#observer = this.#trackWithin(DRAW_MARGIN, this.#visible, () => this.#renderNext());
    this.#keepObserver = this.#trackWithin(KEEP_MARGIN, this.#near, () => {
      // Another view hides this one and nothing is in sight: the images stay
      // for its return, released once it is shown again and they are far.
      if (!this.#views.isThumbnailViewVisible) return;
      for (const thumb of this.#drawn) {
        if (!this.#near.has(thumb)) this.#release(thumb);
      }
    });

    container.addEventListener("click", (event) => {
      const link = event.target.closest?.("a.thumbnail");
      if (!link) return;
      event.preventDefault();
      this.#linkService.goToPage(Number(link.dataset.pageNumber));
    });
    eventBus.on("pagechanging", ({ pageNumber }) => {
      this.#currentPage = pageNumber;
      this.#select(pageNumber, true);
    });
    eventBus.on("sidebarviewchanged", () => {
      if (this.#views.isThumbnailViewVisible) {
        if (!this.#built && this.#pdfDocument) this.#build(this.#pdfDocument);
        this.#selected?.link.scrollIntoView({ block: "nearest" });
        this.#renderNext();
      }
    });
    eventBus.on("rotationchanging", ({ pagesRotation }) => {
      this.#rotation = pagesRotation;
      if (this.#pdfDocument) this.setDocument(this.#pdfDocument, this.#currentPage);
    });
  }

  // An observer keeping `set` to the thumbnails within `margin` of sight;
  // `changed` runs after each report.
  #trackWithin(margin, set, changed) {
    return new IntersectionObserver((entries) => {
      for (const { target, isIntersecting } of entries) {
        const thumb = this.#thumbs[Number(target.dataset.pageNumber) - 1];
        if (!thumb) continue;
        if (isIntersecting) set.add(thumb);
        else set.delete(thumb);
      }
      changed();
    }, { root: this.#scrollParent, rootMargin: margin });
  }

  #title(pageNumber, total) {
    const label = this.#labels?.[pageNumber - 1];
    return label ? `Page ${label} (${pageNumber} of ${total})` : `Page ${pageNumber} of ${total}`;
  }

  // Labels shown under the thumbnails instead of the page numbers (null: numbers).
  setPageLabels(labels) {
    this.#labels = Array.isArray(labels) ? labels : null;
    for (const { pageNumber, link } of this.#thumbs) {
      link.title = this.#title(pageNumber, this.#thumbs.length);
      link.querySelector(".thumbnailLabel").textContent = this.#labels?.[pageNumber - 1] ?? String(pageNumber);
    }
  }

  // Thumbnails holding a drawn image now.
  get renderedCount() {
    return this.#drawn.size;
  }

  // Thumbnails drawn since the document was set, drawing them again included.
  get drawCount() {
    return this.#drawCount;
  }

  reset() {
    this.#observer.disconnect();
    this.#keepObserver.disconnect();
    this.#visible.clear();
    this.#near.clear();
    for (const thumb of this.#drawn) this.#release(thumb);
    this.#thumbs = [];
    this.#selected = null;
    this.#pdfDocument = null;
    this.#built = false;
    this.#drawCount = 0;
    this.#container.textContent = "";
  }

  // Gives a drawn thumbnail's image back, leaving a blank of the same size.
  #release(thumb) {
    if (thumb.state !== "done") return;
    const placeholder = document.createElement("div");
    placeholder.className = "thumbnailImage";
    placeholder.style.width = thumb.image.style.width;
    placeholder.style.height = thumb.image.style.height;
    // Emptying src lets the decoded image go now, not when the element is collected.
    thumb.image.removeAttribute("src");
    thumb.image.replaceWith(placeholder);
    URL.revokeObjectURL(thumb.url);
    thumb.image = placeholder;
    thumb.url = null;
    thumb.state = "none";
    this.#drawn.delete(thumb);
  }

  setDocument(pdfDocument, currentPage = 1, rotation = this.#rotation) {
    if (pdfDocument !== this.#pdfDocument) this.#labels = null;
    this.reset();
    this.#rotation = rotation;
    this.#pdfDocument = pdfDocument;
    this.#currentPage = currentPage;
    if (pdfDocument && this.#views.isThumbnailViewVisible) this.#build(pdfDocument);
  }

  async #build(pdfDocument) {
    this.#built = true;
    let ratio = 11 / 8.5;
    try {
      const first = await pdfDocument.getPage(1);
      const viewport = first.getViewport({ scale: 1, rotation: first.rotate + this.#rotation });
      ratio = viewport.height / viewport.width;
    } catch {
      // Letter proportions until each page is drawn.
    }
    if (this.#pdfDocument !== pdfDocument) return;
    const fragment = document.createDocumentFragment();
    const total = pdfDocument.numPages;
    for (let pageNumber = 1; pageNumber <= total; pageNumber++) {
      const link = document.createElement("a");
      link.className = "thumbnail";
      link.href = this.#linkService.getAnchorUrl(`#page=${pageNumber}`);
      link.dataset.pageNumber = String(pageNumber);
      link.title = this.#title(pageNumber, total);
      link.setAttribute("role", "option");
      link.setAttribute("aria-label", `Page ${pageNumber}`);
      link.setAttribute("aria-selected", "false");
      const image = document.createElement("div");
      image.className = "thumbnailImage";
      image.style.width = `${THUMBNAIL_WIDTH}px`;
      image.style.height = `${Math.round(THUMBNAIL_WIDTH * ratio)}px`;
      const label = document.createElement("span");
      label.className = "thumbnailLabel";
      label.textContent = this.#labels?.[pageNumber - 1] ?? String(pageNumber);
      link.append(image, label);
      fragment.append(link);
      this.#thumbs.push({ pageNumber, link, image, url: null, state: "none" });
    }
    this.#container.append(fragment);
    for (const { link } of this.#thumbs) {
      this.#observer.observe(link);
      this.#keepObserver.observe(link);
    }
    this.#select(this.#currentPage, true);
  }

  #select(pageNumber, scroll) {
    const thumb = this.#thumbs[pageNumber - 1];
    if (!thumb || thumb === this.#selected) return;
    if (this.#selected) {
      this.#selected.link.classList.remove("selected");
      this.#selected.link.setAttribute("aria-selected", "false");
    }
    this.#selected = thumb;
    thumb.link.classList.add("selected");
    thumb.link.setAttribute("aria-selected", "true");
    if (scroll && this.#views.isThumbnailViewVisible) thumb.link.scrollIntoView({ block: "nearest" });
  }

  // Draws the visible thumbnails one after the other, current page first.
  async #renderNext() {
    if (this.#rendering || !this.#views.isThumbnailViewVisible) return;
    const pending = [...this.#visible].filter((thumb) => thumb.state === "none");
    if (!pending.length) return;
    const current = this.#selected?.pageNumber ?? 1;
    pending.sort((a, b) => Math.abs(a.pageNumber - current) - Math.abs(b.pageNumber - current));
    const thumb = pending[0];
    const pdfDocument = this.#pdfDocument;
    this.#rendering = true;
    thumb.state = "rendering";
    try {
      // The pages in the main view first: thumbnails wait for them.
      for (let i = 0; i < 10 && this.#mainViewBusy(); i++) {
        await new Promise((resolve) => {
          const done = () => {
            this.#eventBus.off("pagerendered", done);
            clearTimeout(timer);
            resolve();
          };
          const timer = setTimeout(done, 250);
          this.#eventBus.on("pagerendered", done);
        });
      }
      const page = await pdfDocument.getPage(thumb.pageNumber);
      const unscaled = page.getViewport({ scale: 1, rotation: page.rotate + this.#rotation });
      const outputScale = window.devicePixelRatio || 1;
      const viewport = page.getViewport({
        scale: (THUMBNAIL_WIDTH / unscaled.width) * outputScale,
        rotation: page.rotate + this.#rotation,
      });
      const canvas = document.createElement("canvas");
      canvas.width = Math.ceil(viewport.width);
      canvas.height = Math.ceil(viewport.height);
      await page.render({ canvas, viewport, intent: "display", annotationMode: 1 }).promise;
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
      canvas.width = canvas.height = 0;
      // Another document, or this one rebuilt (turned) meanwhile.
      if (pdfDocument !== this.#pdfDocument || this.#thumbs[thumb.pageNumber - 1] !== thumb) return;
      const url = URL.createObjectURL(blob);
      const img = document.createElement("img");
      img.src = url;
      img.alt = "";
      img.className = "thumbnailImage";
      img.style.width = `${THUMBNAIL_WIDTH}px`;
      img.style.height = `${Math.round((THUMBNAIL_WIDTH * unscaled.height) / unscaled.width)}px`;
      thumb.image.replaceWith(img);
      thumb.image = img;
      thumb.url = url;
      thumb.state = "done";
      this.#drawn.add(thumb);
      this.#drawCount++;
      // Scrolled well away while it was drawn: not kept.
      if (!this.#near.has(thumb) && this.#views.isThumbnailViewVisible) this.#release(thumb);
      // With the page, the main view drops what the engine kept from drawing
      // it unless that page is among its own.
      this.#eventBus.dispatch("thumbnailrendered", { source: this, pageNumber: thumb.pageNumber, pdfPage: page });
    } catch (reason) {
      if (pdfDocument === this.#pdfDocument) {
        thumb.state = "error";
        console.error(`Velira PDF: thumbnail ${thumb.pageNumber} failed:`, reason);
      }
    } finally {
      this.#rendering = false;
      // Also after a draw given up for a new document: its thumbnails wait.
      this.#renderNext();
    }
  }
}

export const ThumbnailViewModule = {
  install(app, config) {
    const viewer = new PDFThumbnailViewer({
      container: config.sidebar.thumbnailView,
      scrollParent: document.getElementById("sidebarContent"),
      eventBus: app.eventBus,
      linkService: app.pdfLinkService,
      views: app.viewsManager,
      mainViewBusy: () => {
        const view = app.pdfViewer.getPageView(app.pdfViewer.currentPageNumber - 1);
        return !!view && view.renderingState !== RenderingStates.FINISHED;
      },
    });
    app.pdfThumbnailViewer = viewer;
    app.eventBus.on("documentinit", () => {
      viewer.setDocument(app.pdfDocument, app.pdfViewer.currentPageNumber, app.pdfViewer.pagesRotation);
    });
  },
  reset(app) {
    app.pdfThumbnailViewer?.reset();
  },
};
