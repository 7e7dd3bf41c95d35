// The viewer's entry module: builds the configuration from the page's
// elements, announces "webviewerloaded" (the page module sets its options
// then) and starts the application, which initialises asynchronously.

import "./polyfills.mjs";
import { PDFViewerApplication } from "./app.mjs";
import { AppOptions } from "./app_options.mjs";
import { AttachmentViewModule } from "./attachment_view.mjs";
import { CursorToolsModule } from "./cursor_tools.mjs";
import { FindBarModule } from "./find_bar.mjs";
import { LayerViewModule } from "./layer_view.mjs";
import { lazyModule } from "./lazy_features.mjs";
import { PageAreaModule } from "./page_area.mjs";
import { OutlineViewModule } from "./outline_view.mjs";
import { PageLabelsModule } from "./page_labels.mjs";
import { PinchZoomModule } from "./pinch_zoom.mjs";
import { ThumbnailViewModule } from "./thumbnail_view.mjs";

// Imported on first use (lazy_features.mjs).
const PrintServiceModule = lazyModule({
  load: async () => (await import("./print_service.mjs")).PrintServiceModule,
  what: "Printing",
  triggers: ["printrequested"],
  act: (app) => app.triggerPrinting(),
});
const DocumentPropertiesModule = lazyModule({
  load: async () => (await import("./document_properties.mjs")).DocumentPropertiesModule,
  what: "Document properties",
  triggers: ["documentproperties"],
});
const PresentationModeModule = lazyModule({
  load: async () => (await import("./presentation_mode.mjs")).PresentationModeModule,
  what: "Presentation mode",
  triggers: ["presentationmode"],
});

// The panels are modules with install(app, config) and reset(app).
const modules = [
  OutlineViewModule,
  ThumbnailViewModule,
  AttachmentViewModule,
  LayerViewModule,
  FindBarModule,
  PrintServiceModule,
  DocumentPropertiesModule,
  PresentationModeModule,
  CursorToolsModule,
  PageLabelsModule,
  PinchZoomModule,
  PageAreaModule,
];

// For tests and debugging only: the page's modules get the application
// through their services (velira.js).
window.PDFViewerApplication = PDFViewerApplication;
window.PDFViewerApplicationOptions = AppOptions;

function getViewerConfiguration() {
  const $ = (id) => document.getElementById(id);
  return {
    appContainer: document.body,
    mainContainer: $("viewerContainer"),
    viewerContainer: $("viewer"),
    loadingBar: $("loadingBar"),
    toolbar: {
      container: $("toolbarContainer"),
      previous: $("previous"),
      next: $("next"),
      pageNumber: $("pageNumber"),
      numPages: $("numPages"),
      zoomIn: $("zoomInButton"),
      zoomOut: $("zoomOutButton"),
      scaleSelect: $("scaleSelect"),
      customScaleOption: $("customScaleOption"),
      print: $("printButton"),
      download: $("downloadButton"),
      viewFind: $("viewFindButton"),
    },
    secondaryToolbar: {
      toggleButton: $("secondaryToolbarToggleButton"),
      toolbar: $("secondaryToolbar"),
      buttonContainer: $("secondaryToolbarButtonContainer"),
    },
    sidebar: {
      outerContainer: $("outerContainer"),
      sidebarContainer: $("sidebarContainer"),
      toggleButton: $("sidebarToggleButton"),
      thumbnailButton: $("viewThumbnail"),
      outlineButton: $("viewOutline"),
      attachmentsButton: $("viewAttachments"),
      layersButton: $("viewLayers"),
      thumbnailView: $("thumbnailView"),
      outlineView: $("outlinesView"),
      attachmentsView: $("attachmentsView"),
      layersView: $("layersView"),
      resizer: $("sidebarResizer"),
    },
    findBar: {
      bar: $("findbar"),
      toggleButton: $("viewFindButton"),
    },
    editorToolbar: {
      highlight: { button: $("editorHighlightButton"), bar: $("editorHighlightParamsToolbar") },
      freeText: { button: $("editorFreeTextButton"), bar: $("editorFreeTextParamsToolbar") },
      ink: { button: $("editorInkButton"), bar: $("editorInkParamsToolbar") },
      stamp: { button: $("editorStampButton"), bar: $("editorStampParamsToolbar") },
      signature: { button: $("editorSignatureButton"), bar: $("editorSignatureParamsToolbar") },
    },
    editorParams: {
      highlightColorPicker: $("editorHighlightColorPicker"),
      highlightThickness: $("editorFreeHighlightThickness"),
      highlightShowAll: $("editorHighlightShowAll"),
      freeTextColor: $("editorFreeTextColor"),
      freeTextSize: $("editorFreeTextFontSize"),
      inkColor: $("editorInkColor"),
      inkThickness: $("editorInkThickness"),
      inkOpacity: $("editorInkOpacity"),
      stampAddImage: $("editorStampAddImage"),
    },
    signatureDialog: {
      dialog: $("signatureDialog"),
      title: $("signatureTitle"),
      kinds: $("signatureKinds"),
      typeTab: $("signatureTypeTab"),
      drawTab: $("signatureDrawTab"),
      typePanel: $("signatureTypePanel"),
      drawPanel: $("signatureDrawPanel"),
      typeInput: $("signatureTypeInput"),
      drawArea: $("signatureDrawArea"),
      clearButton: $("signatureClear"),
      description: $("signatureDescription"),
      cancelButton: $("signatureCancel"),
      addButton: $("signatureAdd"),
      addParamButton: $("editorSignatureAddSignature"),
    },
    editorUndoBar: {
      bar: $("editorUndoBar"),
      message: $("editorUndoBarMessage"),
      undoButton: $("editorUndoBarUndoButton"),
      closeButton: $("editorUndoBarCloseButton"),
    },
    altTextDialog: {
      dialog: $("altTextDialog"),
      input: $("altTextInput"),
      decorative: $("altTextDecorative"),
      saveButton: $("altTextSave"),
      cancelButton: $("altTextCancel"),
    },
    passwordPrompt: {
      dialog: $("passwordDialog"),
      label: $("passwordText"),
      input: $("password"),
      submitButton: $("passwordSubmit"),
      cancelButton: $("passwordCancel"),
    },
    printContainer: $("printContainer"),
  };
}

function start() {
  const config = getViewerConfiguration();
  const event = new CustomEvent("webviewerloaded", { bubbles: true, cancelable: true, detail: { source: window } });
  document.dispatchEvent(event);
  PDFViewerApplication.run(config, modules);
}

if (document.readyState === "interactive" || document.readyState === "complete") start();
else document.addEventListener("DOMContentLoaded", start, { once: true });
