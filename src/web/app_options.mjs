// Options of Velira's viewer application (PDFViewerApplicationOptions).
// Every option has a typed default; set() ignores a value whose type differs
// from the default's, as pdf.js's own AppOptions does.

const pageUrl = (relative) => new URL(relative, document.baseURI).href;

const defaults = {
  // Document loading.
  defaultUrl: "",
  cMapUrl: pageUrl("cmaps/"),
  standardFontDataUrl: pageUrl("standard_fonts/"),
  wasmUrl: pageUrl("wasm/"),
  iccUrl: pageUrl("iccs/"),
  workerSrc: pageUrl("pdf_worker.mjs"), // the engine's worker behind our polyfills
  rangeChunkSize: 65536,
  disableAutoFetch: true, // read only what is shown: a 1 GB file is never read whole
  isEvalSupported: false,
  enableXfa: false,
  // Images above this many pixels are left out, as a 40000×40000 one would
  // take gigabytes to decode; a 600 dpi A3 scan (70 megapixels) is shown.
  maxImageSize: 100_000_000,
  // Viewer.
  enableScripting: true, // Velira sets false; there is no scripting sandbox in the bundle
  annotationMode: 2, // AnnotationMode.ENABLE_FORMS
  textLayerMode: 1, // TextLayerMode.ENABLE
  annotationEditorMode: 0, // AnnotationEditorType.NONE: the tools are there, none chosen
  highlightEditorColors:
    "yellow=#FFFF98,green=#53FFBC,blue=#80EBFF,pink=#FFCBE6,red=#FF4F5F," +
    "yellow_HCM=#FFFFCC,green_HCM=#53FFBC,blue_HCM=#80EBFF,pink_HCM=#F6B8FF,red_HCM=#C50043",
  maxCanvasPixels: 2 ** 25,
  printResolution: 150,
  defaultZoomValue: "", // "" = the view history's zoom, else "auto"
  sidebarViewOnLoad: -1, // -1 = from history, 0 none, 1 thumbnails, 2 outline
  scrollModeOnLoad: -1,
  spreadModeOnLoad: -1,
  disableHistory: false,
  externalLinkTarget: 2, // LinkTarget.BLANK: external links leave through the host's opener
  locale: "en-US",
};

const values = new Map(Object.entries(defaults));

export const AppOptions = {
  get(name) {
    return values.get(name);
  },
  getAll() {
    return Object.fromEntries(values);
  },
  set(name, value) {
    if (!Object.hasOwn(defaults, name)) return;
    if (typeof value !== typeof defaults[name]) return;
    values.set(name, value);
  },
  setAll(options) {
    for (const [name, value] of Object.entries(options ?? {})) this.set(name, value);
  },
  remove(name) {
    if (Object.hasOwn(defaults, name)) values.set(name, defaults[name]);
  },
  get defaults() {
    return { ...defaults };
  },
};
