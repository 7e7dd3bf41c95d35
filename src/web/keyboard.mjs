// The viewer's keyboard, on the window in the bubbling phase: the page
// module's capture-phase listener (Ctrl+O, Ctrl+W, Ctrl+Tab, Ctrl+B) runs
// first and can consume keys before they get here. Letters and navigation
// keys leave text fields, annotations being edited and dialogs alone.

import { ScrollMode } from "./pdf_viewer.mjs";
import { CursorTool } from "./cursor_tools.mjs";

function isEditable(target) {
  return !!target?.closest?.("input, textarea, select, [contenteditable=''], [contenteditable='true']");
}

// An annotation on the page, or its toolbar, has the focus: the arrows move
// it and letters belong to it, so no page keys.
function isInEditor(target) {
  return !!target?.closest?.(".annotationEditorLayer, .editToolbar, .editorParamsToolbar");
}

export function bindKeyboard(app) {
  const { eventBus, appConfig } = app;
  const container = appConfig.mainContainer;

  // Keys that scroll natively need the focus in the viewer's container;
  // `always` takes it from any element outside it (not from a text field:
  // those keys never get here).
  const focusViewer = (always = false) => {
    const active = document.activeElement;
    if (!active || active === document.body || active === appConfig.appContainer || (always && !container.contains(active))) {
      container.focus({ preventScroll: true });
    }
  };

  window.addEventListener("keydown", (event) => {
    if (event.defaultPrevented) return;
    const ctrl = event.ctrlKey || event.metaKey;
    const { shiftKey: shift, altKey: alt } = event;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    let handled = false;

    if (key === "F3" && !ctrl && !alt && app.findBar?.isOpen) {
      eventBus.dispatch("findagain", { source: window, findPrevious: shift });
      handled = true;
    } else if (ctrl && alt && !shift) {
      switch (key) {
        case "p":
          eventBus.dispatch("presentationmode", { source: window });
          handled = true;
          break;
        case "g":
          if (appConfig.toolbar.pageNumber.disabled) break;
          appConfig.toolbar.pageNumber.select();
          handled = true;
          break;
      }
    } else if (ctrl && !alt) {
      switch (key) {
        case "s":
          if (shift) break;
          if (!app.isDialogOpen) eventBus.dispatch("download", { source: window });
          handled = true;
          break;
        case "f":
          if (shift) break;
          app.openFindBar();
          handled = true;
          break;
        case "p":
          if (shift) break;
          app.triggerPrinting();
          handled = true;
          break;
        case "g":
          if (!app.findBar?.isOpen) break;
          eventBus.dispatch("findagain", { source: window, findPrevious: shift });
          handled = true;
          break;
        case "+":
        case "=":
          app.zoomIn();
          handled = true;
          break;
        case "-":
        case "_":
          app.zoomOut();
          handled = true;
          break;
        case "0":
          app.zoomReset();
          handled = true;
          break;
        case "Home":
          eventBus.dispatch("firstpage", { source: window });
          handled = true;
          break;
        case "End":
          eventBus.dispatch("lastpage", { source: window });
          handled = true;
          break;
      }
    } else if (!ctrl && !alt && !isEditable(event.target) && !isInEditor(event.target) && !app.isDialogOpen && app.pdfDocument) {
      const viewer = app.pdfViewer;
      const presenting = viewer.isInPresentationMode;
      const pageMode = presenting || viewer.scrollMode === ScrollMode.PAGE || viewer.isVerticalScrollbarEnabled === false;
      const noHorizontalScroll = container.scrollWidth <= container.clientWidth;
      // A whole page shown: Space turns it, as in presentation mode.
      const pageFit = pageMode || viewer.currentScaleValue === "page-fit";
      switch (key) {
        case "Home":
          if (shift) break;
          eventBus.dispatch("firstpage", { source: window });
          handled = true;
          break;
        case "End":
          if (shift) break;
          eventBus.dispatch("lastpage", { source: window });
          handled = true;
          break;
        case "n":
        case "j":
          viewer.nextPage();
          handled = true;
          break;
        case "p":
        case "k":
          viewer.previousPage();
          handled = true;
          break;
        case "PageDown":
        case "PageUp":
          if (pageMode) {
            if (key === "PageDown") viewer.nextPage();
            else viewer.previousPage();
            handled = true;
          } else {
            focusViewer();
          }
          break;
        case "ArrowRight":
        case "ArrowLeft":
          if (noHorizontalScroll || pageMode) {
            if (key === "ArrowRight") viewer.nextPage();
            else viewer.previousPage();
            handled = true;
          } else {
            focusViewer();
          }
          break;
        case "ArrowDown":
        case "ArrowUp":
          if (pageMode) {
            if (key === "ArrowUp") viewer.previousPage();
            else viewer.nextPage();
            handled = true;
          } else {
            focusViewer();
          }
          break;
        case " ":
          if (pageFit) {
            if (shift) viewer.previousPage();
            else viewer.nextPage();
            handled = true;
          } else if (!event.target?.closest?.("button")) {
            // The screen up (Shift) or down, scrolled by the web view.
            focusViewer(true);
          }
          break;
        case "r":
          app.rotatePages(shift ? -90 : 90);
          handled = true;
          break;
        case "h":
        case "s":
          if (shift || presenting) break;
          eventBus.dispatch("switchcursortool", { source: window, tool: key === "h" ? CursorTool.HAND : CursorTool.SELECT });
          handled = true;
          break;
        case "Escape":
          if (!presenting) break;
          app.pdfPresentationMode?.exit();
          handled = true;
          break;
      }
    }
    if (handled) event.preventDefault();
  });

  // Ctrl+wheel zooms around the pointer.
  let wheelDelta = 0;
  container.addEventListener(
    "wheel",
    (event) => {
      if (!(event.ctrlKey || event.metaKey) || !app.pdfDocument) return;
      event.preventDefault();
      const pixels = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? event.deltaY * 30 : event.deltaY;
      wheelDelta += pixels;
      const steps = Math.trunc(wheelDelta / 50) || Math.sign(wheelDelta);
      wheelDelta = 0;
      const origin = [event.clientX, event.clientY];
      if (steps < 0) app.zoomIn(-steps, origin);
      else if (steps > 0) app.zoomOut(steps, origin);
    },
    { passive: false },
  );
}
