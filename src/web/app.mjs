// Velira's viewer application: PDFViewerApplication on pdf.js's viewer
// components. It loads one document at a time (ranged reading for the host's
// local-file URLs), restores and records the view history, and saves through
// the page module's hooks (window.veliraSaveFile, window.veliraBookmarks,
// which tests replace too).
//
// Panels are separate modules (sidebar views, find bar, printing, document
// properties ...): viewer.mjs hands them to run(); each is an object with
// install(app, config) and optionally reset() (called on every close).

import {
  DownloadManager,
  EventBus,
  GenericL10n,
  LinkTarget,
  PDFFindController,
  PDFLinkService,
  PDFViewer,
  ProgressBar,
} from "./pdf_viewer.mjs";
import { AppOptions } from "./app_options.mjs";
import { isRangedUrl, openRangedSource } from "./ranged_transport.mjs";
import { ViewHistory } from "./view_history.mjs";
import { PasswordPrompt } from "./password_prompt.mjs";
import { Toolbar } from "./toolbar.mjs";
import { SecondaryToolbar } from "./secondary_toolbar.mjs";
import { ViewsManager, SidebarView } from "./views_manager.mjs";
import { bindWheelZoom } from "./wheel_zoom.mjs";
import { EditorToolbar } from "./editor_toolbar.mjs";
import { EditorParams } from "./editor_params.mjs";
import { AltTextDialog } from "./alt_text_dialog.mjs";
import { EditorUndoBar } from "./editor_undo_bar.mjs";
import { LazySignatureManager } from "./lazy_features.mjs";
import { pickImageFile } from "./image_picker.mjs";
import { bindDocumentLinks } from "./document_links.mjs";
import { installPageErrors } from "./page_errors.mjs";

const pdfjsLib = globalThis.pdfjsLib;
const { AbortException, AnnotationEditorType, getDocument, getPdfFilenameFromUrl, GlobalWorkerOptions, PDFWorker } = pdfjsLib;

const PAGE_TITLE = "Velira PDF";
// The outline items shown before the engine has read a long outline whole.
const OUTLINE_HEAD_ITEMS = 500;
const HISTORY_WRITE_DELAY = 200;

// Items in an outline, children included.
function countItems(outline) {
  let count = 0;
  const stack = outline ? [outline] : [];
  while (stack.length) {
    for (const item of stack.pop()) {
      count++;
      if (item.items?.length) stack.push(item.items);
    }
  }
  return count;
}

export const PDFViewerApplication = {
  initialized: false,
  appConfig: null,
  eventBus: null,
  l10n: null,
  pdfDocument: null,
  pdfLoadingTask: null,
  pdfWorker: null,
  pdfViewer: null,
  pdfLinkService: null,
  findController: null,
  pdfOutlineViewer: null, // the outline view module sets it
  pdfThumbnailViewer: null,
  pdfPrintService: null,
  findBar: null,
  viewsManager: null,
  toolbar: null,
  secondaryToolbar: null,
  editorToolbar: null,
  editorParams: null,
  passwordPrompt: null,
  downloadManager: null,
  loadingBar: null,
  // What the page module shares with the viewer's modules (velira.js sets
  // it before the viewer starts): { saveAttachment, reportSaveFailure }.
  // Null: the viewer alone.
  services: null,
  // The version of the file the document was read from (the local-file
  // scheme's entity tag), or null: a save over the file must find it unchanged.
  fileVersion: null,
  store: null,
  url: "",
  baseUrl: "",
  documentInfo: null,
  metadata: null,
  _docFilename: "",
  _contentLength: null,
  _saveInProgress: false,
  _unsaved: false,
  // Counts the changes the annotation storage announced (it tells of the
  // first one after each save or discard); a save notes the count when it
  // takes the storage's data, null when no save runs.
  _changeCount: 0,
  _changesInSave: null,
  _editorUIManager: null,
  _initialViewSet: false,
  _openGeneration: 0,
  _abortLoad: null,
  _savingBeforeClose: false,
  _outline: null,
  _modules: [],
  _initializedCapability: Promise.withResolvers(),

  get initializedPromise() {
    return this._initializedCapability.promise;
  },

  // Whether the document's form and annotation data changed since it was
  // loaded or last saved; the page module hears every change of it
  // ("veliraannotationschanged").
  get annotationsModified() {
    return this._unsaved;
  },
  _setAnnotationsModified(value) {
    if (this._unsaved === value) return;
    this._unsaved = value;
    this.eventBus?.dispatch("veliraannotationschanged", { source: this, modified: value });
  },

  // The changes are in a file now (the page's save wrote them), unless some
  // were made after the save took the storage's data: those stay unsaved.
  markAnnotationsSaved() {
    if (this._changesInSave === null || this._changesInSave === this._changeCount) this._setAnnotationsModified(false);
  },

  // The user chose to lose the changes: the document closes or reloads next.
  discardAnnotationChanges() {
    this.pdfDocument?.annotationStorage.resetModified();
    this._setAnnotationsModified(false);
  },

  // Whether the save running is the one close() starts for unsaved changes
  // (the page's save function tells it from a user's by this).
  get savingBeforeClose() {
    return this._savingBeforeClose;
  },

  get pagesCount() {
    return this.pdfDocument?.numPages ?? 0;
  },

  get page() {
    return this.pdfViewer?.currentPageNumber ?? 1;
  },
  set page(value) {
    if (this.pdfDocument) this.pdfViewer.currentPageNumber = value;
  },

  async run(config, modules = []) {
    try {
      await this.initialize(config, modules);
      this.initialized = true;
      performance.mark("velira-viewer-initialized");
      this._initializedCapability.resolve();
      const url = AppOptions.get("defaultUrl");
      if (url) await this.open({ url }).catch(() => {});
    } catch (reason) {
      console.error("Velira PDF: the viewer failed to start:", reason);
      this._initializedCapability.reject(reason);
    }
  },

  async initialize(config, modules) {
    this.appConfig = config;
    GlobalWorkerOptions.workerSrc = AppOptions.get("workerSrc");
    // One worker for the page's life, shared by every document (no worker
    // start per open): the one the page started while it loaded, else one
    // started now.
    const early = globalThis.veliraEngineWorker;
    if (early?.src === AppOptions.get("workerSrc")) {
      this.pdfWorker = new PDFWorker({ name: "velira", port: early.worker });
    } else {
      early?.worker.terminate();
      this.pdfWorker = new PDFWorker({ name: "velira" });
    }
    const eventBus = (this.eventBus = new EventBus());
    installPageErrors(eventBus);
    this.l10n = new GenericL10n(AppOptions.get("locale"));
    this.l10n.translate(config.appContainer).catch(() => {});

    const linkService = (this.pdfLinkService = new PDFLinkService({
      eventBus,
      externalLinkTarget: AppOptions.get("externalLinkTarget") || LinkTarget.BLANK,
      externalLinkRel: "noopener noreferrer nofollow",
    }));
    this.downloadManager = new DownloadManager();
    this.findController = new PDFFindController({ linkService, eventBus, updateMatchesCountOnProgress: true });
    this.pdfViewer = new PDFViewer({
      container: config.mainContainer,
      viewer: config.viewerContainer,
      eventBus,
      linkService,
      downloadManager: this.downloadManager,
      findController: this.findController,
      annotationMode: AppOptions.get("annotationMode"),
      textLayerMode: AppOptions.get("textLayerMode"),
      maxCanvasPixels: AppOptions.get("maxCanvasPixels"),
      annotationEditorMode: AppOptions.get("annotationEditorMode"),
      annotationEditorHighlightColors: AppOptions.get("highlightEditorColors"),
      altTextManager: config.altTextDialog ? new AltTextDialog(config.altTextDialog) : null,
      editorUndoBar: config.editorUndoBar ? new EditorUndoBar(config.editorUndoBar) : null,
      signatureManager: config.signatureDialog ? new LazySignatureManager(config.signatureDialog, eventBus) : null,
      imageResourcesPath: "./images/",
      l10n: this.l10n,
    });
    linkService.setViewer(this.pdfViewer);

    this.loadingBar = new ProgressBar(config.loadingBar);
    this.loadingBar.hide();
    this.passwordPrompt = new PasswordPrompt(config.passwordPrompt);
    this.toolbar = new Toolbar(config.toolbar, eventBus);
    this.secondaryToolbar = new SecondaryToolbar(config.secondaryToolbar, eventBus);
    this.viewsManager = new ViewsManager({ ...config.sidebar, eventBus });
    if (config.editorToolbar) this.editorToolbar = new EditorToolbar(config.editorToolbar, eventBus);
    if (config.editorParams) this.editorParams = new EditorParams(config.editorParams, eventBus, { pickImage: pickImageFile });

    this._bindEvents();
    bindWheelZoom(this);
    this._bindLinks();

    this._modules = modules;
    for (const module of modules) {
      try {
        await module.install(this, config);
      } catch (reason) {
        console.error("Velira PDF: a viewer module failed to start:", reason);
      }
    }
  },

  _bindEvents() {
    const { eventBus } = this;
    eventBus.on("download", () => this.downloadOrSave());
    eventBus.on("print", () => this.triggerPrinting());
    eventBus.on("firstpage", () => this.pdfDocument && (this.page = 1));
    eventBus.on("lastpage", () => this.pdfDocument && (this.page = this.pagesCount));
    eventBus.on("nextpage", () => this.pdfViewer.nextPage());
    eventBus.on("previouspage", () => this.pdfViewer.previousPage());
    eventBus.on("zoomin", () => this.zoomIn());
    eventBus.on("zoomout", () => this.zoomOut());
    eventBus.on("zoomreset", () => this.zoomReset());
    eventBus.on("rotatecw", () => this.rotatePages(90));
    eventBus.on("rotateccw", () => this.rotatePages(-90));
    eventBus.on("switchscrollmode", ({ mode }) => (this.pdfViewer.scrollMode = mode));
    eventBus.on("switchspreadmode", ({ mode }) => (this.pdfViewer.spreadMode = mode));
    eventBus.on("annotationeditoruimanager", ({ uiManager }) => (this._editorUIManager = uiManager));
    // The engine asks for the tool of an annotation that takes the focus.
    // Restoring deleted annotations of two kinds at once has them take it in
    // turns for ever; a burst of such requests is cut off until it calms.
    let engineRequests = [];
    eventBus.on("switchannotationeditormode", (request) => {
      if (!this.pdfDocument || this.pdfViewer.annotationEditorMode === AnnotationEditorType.DISABLE) return;
      if (request.source === this._editorUIManager) {
        const now = performance.now();
        engineRequests = engineRequests.filter((time) => now - time < 250);
        engineRequests.push(now);
        if (engineRequests.length > 4) return;
      }
      try {
        this.pdfViewer.annotationEditorMode = request;
      } catch (reason) {
        console.error("Velira PDF: the annotation tool could not change:", reason);
      }
    });
    eventBus.on("scalechanged", ({ value }) => {
      this.pdfViewer.currentScaleValue = value;
    });
    eventBus.on("pagenumberchanged", ({ value }) => {
      const viewer = this.pdfViewer;
      if (!this.pdfDocument) return;
      if (value !== "") viewer.currentPageLabel = value;
      if (value !== viewer.currentPageNumber.toString() && value !== viewer.currentPageLabel) {
        this.toolbar.setPageNumber(viewer.currentPageNumber, viewer.currentPageLabel);
      }
    });
    eventBus.on("pagechanging", ({ pageNumber, pageLabel }) => {
      this.toolbar.setPageNumber(pageNumber, pageLabel);
    });
    eventBus.on("scalechanging", ({ scale, presetValue }) => {
      this.toolbar.setPageScale(presetValue, scale);
    });
    eventBus.on("updateviewarea", ({ location }) => this._recordLocation(location));
    eventBus.on("rotationchanging", ({ pagesRotation, pageNumber }) => {
      this._recordView({ rotation: pagesRotation });
      this.pdfViewer.currentPageNumber = pageNumber;
    });
    eventBus.on("scrollmodechanged", ({ mode }) => this._recordView({ scrollMode: mode }));
    eventBus.on("spreadmodechanged", ({ mode }) => this._recordView({ spreadMode: mode }));
    eventBus.on("sidebarviewchanged", () => this._recordView({ sidebarView: this.viewsManager.visibleView }));
    eventBus.on("namedaction", ({ action }) => {
      if (action === "SaveAs") this.downloadOrSave();
      else if (action === "Print") this.triggerPrinting();
      else if (action === "Find") this.openFindBar();
    });
    eventBus.on("pagerendered", ({ pageNumber, error }) => {
      if (error) console.error(`Velira PDF: page ${pageNumber} failed to render:`, error);
    });
    window.addEventListener("pagehide", () => this._flushHistory());
    // The page never opens a dropped file itself (the host delivers drops as
    // paths); without this the web view would navigate to the file.
    for (const type of ["dragover", "drop"]) {
      window.addEventListener(type, (event) => {
        if (event.dataTransfer?.types?.includes("Files")) event.preventDefault();
      });
    }

    // A window resize or the sidebar sliding in or out: keep a preset zoom fitted.
    let frame = 0;
    new ResizeObserver(() => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        if (!this.pdfDocument || !this._initialViewSet) return;
        // Refitting keeps the place of the viewer's last update; a jump whose
        // scroll it has not seen yet would be undone, so it looks first.
        this.pdfViewer.update();
        const value = this.pdfViewer.currentScaleValue;
        if (value === "auto" || value === "page-fit" || value === "page-width") this.pdfViewer.currentScaleValue = value;
      });
    }).observe(this.appConfig.mainContainer);
  },

  // External links leave through the host's URL opener (document_links.mjs).
  _bindLinks() {
    bindDocumentLinks(this.appConfig.viewerContainer);
  },

  // ---- opening and closing ------------------------------------------------

  async open(args) {
    const url = typeof args === "string" ? args : args?.url;
    performance.mark("velira-open-start");
    await this.close();
    const generation = ++this._openGeneration;
    const superseded = () => generation !== this._openGeneration;

    this.url = url ?? "";
    this.baseUrl = this.url.split("#", 1)[0];
    this._docFilename = getPdfFilenameFromUrl(this.url, "") || "";
    this.loadingBar.show();
    this.loadingBar.percent = NaN;

    const params = {
      worker: this.pdfWorker,
      cMapUrl: AppOptions.get("cMapUrl"),
      standardFontDataUrl: AppOptions.get("standardFontDataUrl"),
      wasmUrl: AppOptions.get("wasmUrl"),
      iccUrl: AppOptions.get("iccUrl"),
      rangeChunkSize: AppOptions.get("rangeChunkSize"),
      disableAutoFetch: AppOptions.get("disableAutoFetch"),
      isEvalSupported: AppOptions.get("isEvalSupported"),
      enableXfa: AppOptions.get("enableXfa"),
      maxImageSize: AppOptions.get("maxImageSize"),
    };
    let fileVersion = null;
    try {
      if (typeof url !== "string" || !url) throw new Error("No document to open.");
      if (isRangedUrl(url)) {
        const { source, validator } = await openRangedSource(url, {
          chunkSize: params.rangeChunkSize,
          filename: this._docFilename || null,
        });
        Object.assign(params, source);
        fileVersion = validator;
      } else {
        params.url = url;
      }
    } catch (reason) {
      if (superseded()) throw new AbortException("Loading aborted");
      return this._loadFailed(reason);
    }
    if (superseded()) {
      params.range?.abort();
      throw new AbortException("Loading aborted");
    }

    const loadingTask = (this.pdfLoadingTask = getDocument(params));
    this.transport = params.range ?? null;
    this.fileVersion = fileVersion;
    if (this.transport) {
      // A file that vanishes or changes while open: the pages already drawn
      // stay, and the page module says once what happened.
      this.transport.onReadFailure = (reason) => this.eventBus.dispatch("velirareadfailed", { source: this, reason });
    }
    // A loading task destroyed before it loads never settles: close() ends
    // the wait through this instead.
    const closed = Promise.withResolvers();
    const abortLoad = (this._abortLoad = () => closed.reject(new AbortException("Loading aborted")));
    loadingTask.onPassword = (updateCallback, reason) => {
      this.loadingBar.hide();
      this.passwordPrompt.open(updateCallback, reason);
    };
    loadingTask.onProgress = ({ loaded, total }) => {
      if (total > 0 && params.data) this.loadingBar.percent = Math.round((100 * loaded) / total);
    };

    let pdfDocument;
    try {
      pdfDocument = await Promise.race([loadingTask.promise, closed.promise]);
    } catch (reason) {
      if (loadingTask !== this.pdfLoadingTask) throw reason; // closed meanwhile
      this.pdfLoadingTask = null;
      this.transport = null;
      params.range?.abort();
      loadingTask.destroy().catch(() => {});
      return this._loadFailed(reason);
    } finally {
      if (this._abortLoad === abortLoad) this._abortLoad = null;
    }
    if (loadingTask !== this.pdfLoadingTask) throw new AbortException("Loading aborted");
    await this._load(pdfDocument);
  },

  _loadFailed(reason) {
    this.loadingBar.hide();
    console.error("Velira PDF: the document could not be loaded:", reason);
    this.url = this.baseUrl = this._docFilename = "";
    this.eventBus.dispatch("documenterror", { source: this, message: reason?.message ?? String(reason), reason });
    throw reason;
  },

  async _load(pdfDocument) {
    performance.mark("velira-document-loaded");
    this.pdfDocument = pdfDocument;
    this._setAnnotationsModified(false);
    const { annotationStorage } = pdfDocument;
    annotationStorage.onSetModified = () => {
      if (this.pdfDocument !== pdfDocument) return;
      this._changeCount++;
      this._setAnnotationsModified(true);
    };
    // The engine resets the storage's mark when it serialises, before the
    // bytes are written anywhere: only a storage left empty has nothing to
    // save. Saves and discards clear the mark themselves.
    annotationStorage.onResetModified = () => {
      if (this.pdfDocument === pdfDocument && annotationStorage.size === 0) this._setAnnotationsModified(false);
    };

    // PDFViewer hands the document to the find controller once a page is drawn.
    const { pdfViewer, pdfLinkService } = this;
    this.toolbar.setPagesCount(pdfDocument.numPages);
    this.secondaryToolbar.setPagesCount(pdfDocument.numPages);
    // Asked before the first page, so the answer is usually there when the
    // pages are laid out.
    const pageMode = { known: false, value: null };
    pageMode.promise = pdfDocument.getPageMode().then(
      (mode) => Object.assign(pageMode, { known: true, value: mode ?? null }).value,
      () => Object.assign(pageMode, { known: true, value: null }).value,
    );
    this.store = AppOptions.get("disableHistory") ? null : new ViewHistory(pdfDocument.fingerprints[0]);
    // The view is set while the pages are laid out, before the first one is
    // drawn: set any later, it would draw that page a second time.
    this.eventBus.on(
      "pagesinit",
      () => this.pdfDocument === pdfDocument && this._setInitialView(pdfDocument, pageMode),
      { once: true },
    );
    pdfLinkService.setDocument(pdfDocument, null);
    pdfViewer.setDocument(pdfDocument);
    this._updateTitle(pdfDocument);

    try {
      await pdfViewer.firstPagePromise;
    } catch (reason) {
      console.error("Velira PDF: the first page could not be read:", reason);
    }
    await pageMode.promise;
    if (this.pdfDocument !== pdfDocument) throw new AbortException("Loading aborted");
    if (!this._initialViewSet) this._setInitialView(pdfDocument, pageMode);
    this.loadingBar.hide();
    this.eventBus.dispatch("documentinit", { source: this });
    this.eventBus.dispatch("documentloaded", { source: this });

    // Benchmarks read when a document's first page was drawn.
    pdfViewer.onePageRendered.then(() => {
      if (this.pdfDocument === pdfDocument) performance.mark("velira-first-page-rendered");
    });
    // The outline after the first page has been drawn (or soon, if it is not).
    const drawn = Promise.race([pdfViewer.onePageRendered, new Promise((r) => setTimeout(r, 2000))]);
    // A long outline takes the engine seconds to read: its first items,
    // asked for first, are shown meanwhile.
    drawn.then(async () => {
      if (this.pdfDocument !== pdfDocument) return;
      const shared = this._shareOutline(pdfDocument);
      const head = await shared.headPromise;
      if (this.pdfDocument !== pdfDocument) return;
      const headShown = shared.whole === undefined;
      if (headShown) this._showOutline(pdfDocument, head);
      const whole = await shared.promise;
      if (this.pdfDocument !== pdfDocument) return;
      performance.mark("velira-outline-fetched");
      if (!headShown || countItems(whole) !== countItems(head)) this._showOutline(pdfDocument, whole);
    });
  },

  _showOutline(pdfDocument, outline) {
    if (this.pdfOutlineViewer) {
      this.pdfOutlineViewer.render({ outline, pdfDocument });
    } else {
      this.eventBus.dispatch("outlineloaded", {
        source: this,
        outlineCount: outline?.length ?? 0,
        currentOutlineItemPromise: Promise.resolve(false),
      });
    }
  },

  // The document's outline, asked of the engine once per document and
  // shared by the outline view and the bookmarks panel (the engine reads and
  // sends a long outline whole on every request). Its first items are asked
  // for first, in a request of their own that the engine answers at once.
  _shareOutline(pdfDocument) {
    if (this._outline?.pdfDocument !== pdfDocument) {
      const shared = { pdfDocument, whole: undefined };
      shared.headPromise = pdfDocument.getOutline({ maxItems: OUTLINE_HEAD_ITEMS }).catch(() => null);
      // A whole read that fails (the file vanished meanwhile) keeps the first items.
      shared.promise = pdfDocument.getOutline().then(
        (outline) => (shared.whole = outline),
        async () => (shared.whole = await shared.headPromise),
      );
      this._outline = shared;
    }
    return this._outline;
  },

  // Resolves with the whole outline (null for none; its first items after a
  // failed read).
  documentOutline(pdfDocument = this.pdfDocument) {
    return pdfDocument ? this._shareOutline(pdfDocument).promise : Promise.resolve(null);
  },

  // Whether `outline`, from outlineSoFar, is the document's whole outline:
  // the whole one, or first items fewer than were asked for.
  isWholeOutline(pdfDocument, outline) {
    const shared = this._outline;
    if (!pdfDocument || shared?.pdfDocument !== pdfDocument) return false;
    if (shared.whole !== undefined) return outline === shared.whole;
    return countItems(outline ?? []) < OUTLINE_HEAD_ITEMS;
  },

  // The outline as far as the engine has sent it: the whole one, else its
  // first items.
  async outlineSoFar(pdfDocument = this.pdfDocument) {
    if (!pdfDocument) return null;
    const shared = this._shareOutline(pdfDocument);
    if (shared.whole !== undefined) return shared.whole;
    const head = await shared.headPromise;
    return shared.whole !== undefined ? shared.whole : head;
  },

  // `pageMode`: { known, value, promise }, the document's page mode as far as
  // the worker has answered; while it has not, the sidebar follows the answer.
  _setInitialView(pdfDocument, pageMode) {
    const stored = this.store?.stored ?? {};
    const { pdfViewer } = this;
    const pick = (option, storedValue, fallback) => {
      const value = AppOptions.get(option);
      return value >= 0 ? value : Number.isInteger(storedValue) ? storedValue : fallback;
    };
    const rotation = Number.isInteger(stored.rotation) && stored.rotation % 90 === 0 ? stored.rotation : 0;
    if (rotation) pdfViewer.pagesRotation = rotation;
    pdfViewer.scrollMode = pick("scrollModeOnLoad", stored.scrollMode, 0);
    pdfViewer.spreadMode = pick("spreadModeOnLoad", stored.spreadMode, 0);
    // Without a recorded view, the document's own page mode picks the sidebar.
    const documentView = (mode) =>
      ({
        UseOutlines: SidebarView.OUTLINE,
        UseThumbs: SidebarView.THUMBS,
        UseAttachments: SidebarView.ATTACHMENTS,
        UseOC: SidebarView.LAYERS,
      })[mode] ?? SidebarView.NONE;
    const sidebarView = pick("sidebarViewOnLoad", stored.sidebarView, null);
    if (sidebarView !== null || pageMode.known) {
      this.viewsManager.setInitialView(sidebarView ?? documentView(pageMode.value));
    } else {
      pageMode.promise.then((mode) => {
        if (this.pdfDocument === pdfDocument) this.viewsManager.setInitialView(documentView(mode));
      });
    }

    const defaultZoom = AppOptions.get("defaultZoomValue");
    if (stored.page > 0 && stored.page <= pdfDocument.numPages && !defaultZoom) {
      const zoom = stored.zoom ?? "auto";
      const hash = `page=${stored.page}&zoom=${zoom},${stored.scrollLeft ?? 0},${stored.scrollTop ?? 0}`;
      this.pdfLinkService.setHash(hash);
    }
    if (!pdfViewer.currentScaleValue) pdfViewer.currentScaleValue = defaultZoom || "auto";
    this._initialViewSet = true;
    this.toolbar.setPageNumber(pdfViewer.currentPageNumber, pdfViewer.currentPageLabel);
    // Keyboard scrolling works at once.
    if (!this.appConfig.appContainer.contains(document.activeElement) || document.activeElement === document.body) {
      this.appConfig.mainContainer.focus({ preventScroll: true });
    }
  },

  async _updateTitle(pdfDocument) {
    document.title = this._docFilename || PAGE_TITLE;
    try {
      const { info, metadata, contentDispositionFilename, contentLength } = await pdfDocument.getMetadata();
      if (this.pdfDocument !== pdfDocument) return;
      this.documentInfo = info;
      this.metadata = metadata;
      this._contentLength ??= contentLength;
      if (contentDispositionFilename) this._docFilename = contentDispositionFilename;
      const title = metadata?.get("dc:title") || info?.Title;
      if (title && typeof title === "string" && title.trim()) document.title = title.trim();
    } catch {
      // The title stays the file name.
    }
  },

  async close() {
    this.passwordPrompt?.cancel();
    ++this._openGeneration;
    if (!this.pdfLoadingTask) return;
    if (this.pdfDocument && this.annotationsModified && this.pdfDocument.annotationStorage.size > 0) {
      this._savingBeforeClose = true;
      try {
        await this.downloadOrSave();
      } catch (reason) {
        console.error("Velira PDF: saving before close failed:", reason);
      } finally {
        this._savingBeforeClose = false;
      }
    }
    this._flushHistory();
    const loadingTask = this.pdfLoadingTask;
    this.pdfLoadingTask = null;
    this._abortLoad?.();
    // Reads still in flight stop now; the engine is told to stop waiting
    // for them when its worker terminates the document.
    this.transport?.abort();
    const hadDocument = !!this.pdfDocument;
    this.pdfDocument = null;
    this.transport = null;
    this.fileVersion = null;
    this.store = null;
    this._outline = null;
    this._initialViewSet = false;
    this._setAnnotationsModified(false);
    this.url = this.baseUrl = this._docFilename = "";
    this.documentInfo = this.metadata = this._contentLength = null;
    if (hadDocument) {
      this.pdfViewer.setDocument(null);
      this.pdfLinkService.setDocument(null);
    }
    this._editorUIManager = null;
    this.toolbar.reset();
    this.secondaryToolbar.reset();
    this.editorToolbar?.reset();
    this.viewsManager.reset();
    this.loadingBar.hide();
    for (const module of this._modules) {
      try {
        module.reset?.(this);
      } catch (reason) {
        console.error(reason);
      }
    }
    document.title = PAGE_TITLE;
    this.eventBus.dispatch("documentclosed", { source: this });
    await loadingTask.destroy().catch(() => {});
  },

  // ---- view history ---------------------------------------------------------

  _pendingView: null,
  _historyTimer: null,

  _recordLocation(location) {
    if (!this._initialViewSet || !location) return;
    this._recordView({
      page: location.pageNumber,
      zoom: location.scale,
      scrollLeft: location.left,
      scrollTop: location.top,
      rotation: location.rotation,
    });
  },

  _recordView(properties) {
    // Presentation mode's page-at-a-time view is not the user's own.
    const { isInPresentationMode, isChangingPresentationMode } = this.pdfViewer;
    if (!this.store || !this._initialViewSet || isInPresentationMode || isChangingPresentationMode) return;
    this._pendingView = { store: this.store, view: { ...this._pendingView?.view, ...properties } };
    this._historyTimer ??= setTimeout(() => this._flushHistory(), HISTORY_WRITE_DELAY);
  },

  _flushHistory() {
    clearTimeout(this._historyTimer);
    this._historyTimer = null;
    const pending = this._pendingView;
    this._pendingView = null;
    pending?.store.setMultiple(pending.view);
  },

  // ---- view commands --------------------------------------------------------

  zoomIn(steps, origin) {
    if (this.pdfDocument) this.pdfViewer.increaseScale({ steps, origin, drawingDelay: 100 });
  },
  zoomOut(steps, origin) {
    if (this.pdfDocument) this.pdfViewer.decreaseScale({ steps, origin, drawingDelay: 100 });
  },
  zoomReset() {
    if (this.pdfDocument) this.pdfViewer.currentScaleValue = "auto";
  },
  rotatePages(delta) {
    if (this.pdfDocument) this.pdfViewer.pagesRotation += delta;
  },
  openFindBar() {
    if (this.findBar) this.findBar.open();
    else this.eventBus.dispatch("findbaropen", { source: this });
  },
  triggerPrinting() {
    if (!this.pdfDocument) return;
    if (this.pdfPrintService) this.pdfPrintService.print();
    else this.eventBus.dispatch("printrequested", { source: this });
  },
  get isDialogOpen() {
    return !!document.querySelector("dialog[open]");
  },

  // ---- saving ----------------------------------------------------------

  // The page module's bookmark edits for the save (window.veliraBookmarks),
  // or null.
  async _saveOptions() {
    try {
      return (await window.veliraBookmarks?.saveOptions?.()) ?? null;
    } catch (reason) {
      console.error("Velira PDF: saveOptions failed:", reason);
      return null;
    }
  },

  // Whether the page module has bookmark edits to save: asked of it when it
  // can tell without building them.
  async _hasBookmarkEdits() {
    const hooks = window.veliraBookmarks;
    if (typeof hooks?.hasEdits === "function") return hooks.hasEdits() === true;
    return (await this._saveOptions()) !== null;
  },

  // Ends the text being typed or the strokes being drawn, which are changes
  // from then on (the engine commits them when the tool changes otherwise).
  commitEdits() {
    const uiManager = this._editorUIManager;
    if (!uiManager) return;
    uiManager.commitOrRemove();
    uiManager.unselectAll();
  },

  async downloadOrSave() {
    if (!this.downloadManager) return false;
    this.commitEdits();
    const { classList } = this.appConfig.appContainer;
    classList.add("wait");
    try {
      const edited = (this.pdfDocument?.annotationStorage.size ?? 0) > 0 || (await this._hasBookmarkEdits());
      return await (edited ? this.save() : this.download());
    } finally {
      classList.remove("wait");
    }
  },

  // Both fulfil with whether the bytes were written.
  async save() {
    if (!this.downloadManager || this._saveInProgress) return false;
    this._saveInProgress = true;
    const pdfDocument = this.pdfDocument;
    // A change from here on is not in the bytes: the storage announces it
    // anew, and the count tells it apart.
    pdfDocument.annotationStorage.resetModified();
    this._changesInSave = this._changeCount;
    this.eventBus.dispatch("velirasavestarting", { source: this, pdfDocument });
    try {
      let written;
      if (typeof window.veliraSaveFile === "function") {
        // A file read in ranges: the engine returns just the update, and the
        // host puts the loaded file's bytes ahead of it.
        const base = this._appendBase();
        const edits = await this._saveOptions();
        const data = await pdfDocument.saveDocument(base ? { ...edits, appendOnly: true } : edits);
        written = await window.veliraSaveFile(data, this.filename, base ? { base } : undefined);
      } else {
        const data = await pdfDocument.saveDocument(await this._saveOptions());
        this.downloadManager.download(data, this.baseUrl, this.filename);
        written = true;
      }
      if (written) {
        if (this.pdfDocument === pdfDocument) this.markAnnotationsSaved();
        this.eventBus.dispatch("veliradocumentsaved", { source: this });
      }
      return written === true;
    } catch (reason) {
      console.error("Error when saving the document:", reason);
      // The page says why and keeps every change: the file as it was loaded,
      // written in its place, would pass for a save of them.
      const report = this.services?.reportSaveFailure;
      if (report) {
        report(reason);
        return false;
      }
      return await this.download();
    } finally {
      this._changesInSave = null;
      this._saveInProgress = false;
      this.eventBus.dispatch("velirasaveended", { source: this, pdfDocument });
    }
  },

  async download() {
    if (!this.downloadManager) return false;
    const base = this._appendBase();
    if (base && typeof window.veliraSaveFile === "function") {
      // The loaded bytes unchanged: the host copies them from the file.
      return (await window.veliraSaveFile(new Uint8Array(0), this.filename, { base })) === true;
    }
    let data = null;
    try {
      data = await (this.pdfDocument ?? this.pdfLoadingTask)?.getData();
    } catch {
      data = null;
    }
    if (!data) return false;
    if (typeof window.veliraSaveFile === "function") return (await window.veliraSaveFile(data, this.filename)) === true;
    this.downloadManager.download(data, this.baseUrl, this.filename);
    return true;
  },

  // The file a ranged load read, for saves that reuse its bytes: its URL,
  // length and version; null for documents held whole in memory.
  _appendBase() {
    const transport = this.transport;
    if (!transport?.validator || !transport.url || !this.pdfDocument) return null;
    return { url: transport.url, length: transport.length, validator: transport.validator };
  },

  // The engine's file name: the loader's, else the last part of the URL.
  get filename() {
    return this._docFilename || getPdfFilenameFromUrl(this.url || "", "") || "document.pdf";
  },
};
