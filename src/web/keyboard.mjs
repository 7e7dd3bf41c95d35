// Every key the page binds, in one table. Two listeners on the window read it:
// - "capture" bindings run in the capture phase, before every element's
//   listeners and pdf.js's own keyboard handling, which never see their keys
//   (the default is prevented and the event stopped);
// - "bubble" bindings run in the bubbling phase, after the elements, and
//   leave a key whose default one of them prevented. Letters and navigation
//   keys on the pages leave text fields, annotations being edited and
//   dialogs alone. A bubbling binding's run may give LEAVE: the key is then
//   not taken (its default stays).
// The first binding of a phase whose key, modifiers and test match takes the
// key.

import { ScrollMode } from "./pdf_viewer.mjs";
import { CursorTool } from "./cursor_tools.mjs";
import { activeTabId, closeTab, cycleTab } from "./tab_manager.mjs";
import { openDialog } from "./open_flows.mjs";
import { addBookmark } from "./outline_panel.mjs";

const LEAVE = Symbol("leave the key");

function isEditable(target) {
  return !!target?.closest?.("input, textarea, select, [contenteditable=''], [contenteditable='true']");
}

// An annotation on the page, or its toolbar, has the focus: the arrows move
// it and letters belong to it, so no page keys.
function isInEditor(target) {
  return !!target?.closest?.(".annotationEditorLayer, .editToolbar, .editorParamsToolbar");
}

// Modifier sets: "ctrl" is Ctrl or Cmd without Alt, "ctrl+alt" both without
// Shift, "none" neither Ctrl, Cmd nor Alt. `shift: false` refuses Shift; left
// out, Shift may be down or not. "page" bindings (modifiers "none") also need
// a document, the focus outside fields, editors and dialogs.
const MODIFIERS = {
  ctrl: ({ ctrl, alt }) => ctrl && !alt,
  "ctrl+alt": ({ ctrl, alt, shift }) => ctrl && alt && !shift,
  none: ({ ctrl, alt }) => !ctrl && !alt,
};

// The viewer's page view, as the page keys see it.
function pageView({ app }) {
  const viewer = app.pdfViewer;
  const container = app.appConfig.mainContainer;
  const presenting = viewer.isInPresentationMode;
  const pageMode = presenting || viewer.scrollMode === ScrollMode.PAGE || viewer.isVerticalScrollbarEnabled === false;
  return {
    viewer,
    pageMode,
    noHorizontalScroll: container.scrollWidth <= container.clientWidth,
    // A whole page shown: Space turns it, as in presentation mode.
    pageFit: pageMode || viewer.currentScaleValue === "page-fit",
  };
}

// Keys that scroll natively need the focus in the viewer's container;
// `always` takes it from any element outside it (not from a text field:
// those keys never get here).
function focusViewer({ app }, always = false) {
  const { appContainer, mainContainer: container } = app.appConfig;
  const active = document.activeElement;
  if (!active || active === document.body || active === appContainer || (always && !container.contains(active))) {
    container.focus({ preventScroll: true });
  }
}

// The binding of a pair of keys that turn the page forward and back when
// `turns(view)` (a page at a time), else leave it to the web view's
// scrolling.
function turnOrScroll(forwardKey, backKey, turns) {
  return {
    phase: "bubble",
    keys: [forwardKey, backKey],
    modifiers: "none",
    page: true,
    run: (context) => {
      const view = pageView(context);
      if (!turns(view)) {
        focusViewer(context);
        return LEAVE;
      }
      if (context.key === forwardKey) view.viewer.nextPage();
      else view.viewer.previousPage();
    },
  };
}

const dispatch = ({ app }, name, details = {}) => app.eventBus.dispatch(name, { source: window, ...details });
const findBarOpen = ({ app }) => !!app.findBar?.isOpen;
const presenting = ({ app }) => app.pdfViewer.isInPresentationMode;

/**
 * @typedef {object} KeyBinding
 * @property {"capture"|"bubble"} phase
 * @property {string[]} keys  event.key, single characters in lower case
 * @property {"ctrl"|"ctrl+alt"|"none"} modifiers
 * @property {boolean} [shift]  false: not with Shift
 * @property {boolean} [page]  only on the pages (see MODIFIERS)
 * @property {(context: object) => boolean} [when]
 * @property {(context: object) => unknown} run  LEAVE: the key is not taken
 */

/** @type {KeyBinding[]} */
const BINDINGS = [
  // Tabs and files, before anything else sees the key.
  { phase: "capture", keys: ["o"], modifiers: "ctrl", shift: false, run: () => openDialog() },
  {
    phase: "capture",
    keys: ["b"],
    modifiers: "ctrl",
    shift: false,
    // A text field keeps it.
    when: ({ event }) => !event.target?.closest?.("input, textarea, select, [contenteditable='true']"),
    run: () => addBookmark(),
  },
  { phase: "capture", keys: ["w"], modifiers: "ctrl", shift: false, run: () => activeTabId !== null && closeTab(activeTabId) },
  {
    phase: "capture",
    keys: ["Tab"],
    modifiers: "ctrl",
    when: ({ event }) => event.ctrlKey,
    run: ({ shift }) => cycleTab(shift ? -1 : 1),
  },

  // The viewer's commands.
  {
    phase: "bubble",
    keys: ["F3"],
    modifiers: "none",
    when: findBarOpen,
    run: (context) => dispatch(context, "findagain", { findPrevious: context.shift }),
  },
  { phase: "bubble", keys: ["p"], modifiers: "ctrl+alt", run: (context) => dispatch(context, "presentationmode") },
  {
    phase: "bubble",
    keys: ["g"],
    modifiers: "ctrl+alt",
    when: ({ app }) => !app.appConfig.toolbar.pageNumber.disabled,
    run: ({ app }) => app.appConfig.toolbar.pageNumber.select(),
  },
  {
    phase: "bubble",
    keys: ["s"],
    modifiers: "ctrl",
    shift: false,
    // Taken even while a dialog is up, when it does nothing.
    run: (context) => context.app.isDialogOpen || dispatch(context, "download"),
  },
  { phase: "bubble", keys: ["f"], modifiers: "ctrl", shift: false, run: ({ app }) => app.openFindBar() },
  { phase: "bubble", keys: ["p"], modifiers: "ctrl", shift: false, run: ({ app }) => app.triggerPrinting() },
  {
    phase: "bubble",
    keys: ["g"],
    modifiers: "ctrl",
    when: findBarOpen,
    run: (context) => dispatch(context, "findagain", { findPrevious: context.shift }),
  },
  { phase: "bubble", keys: ["+", "="], modifiers: "ctrl", run: ({ app }) => app.zoomIn() },
  { phase: "bubble", keys: ["-", "_"], modifiers: "ctrl", run: ({ app }) => app.zoomOut() },
  { phase: "bubble", keys: ["0"], modifiers: "ctrl", run: ({ app }) => app.zoomReset() },
  { phase: "bubble", keys: ["Home"], modifiers: "ctrl", run: (context) => dispatch(context, "firstpage") },
  { phase: "bubble", keys: ["End"], modifiers: "ctrl", run: (context) => dispatch(context, "lastpage") },

  // Moving through the pages.
  { phase: "bubble", keys: ["Home"], modifiers: "none", shift: false, page: true, run: (context) => dispatch(context, "firstpage") },
  { phase: "bubble", keys: ["End"], modifiers: "none", shift: false, page: true, run: (context) => dispatch(context, "lastpage") },
  { phase: "bubble", keys: ["n", "j"], modifiers: "none", page: true, run: ({ app }) => app.pdfViewer.nextPage() },
  { phase: "bubble", keys: ["p", "k"], modifiers: "none", page: true, run: ({ app }) => app.pdfViewer.previousPage() },
  turnOrScroll("PageDown", "PageUp", (view) => view.pageMode),
  turnOrScroll("ArrowRight", "ArrowLeft", (view) => view.noHorizontalScroll || view.pageMode),
  turnOrScroll("ArrowDown", "ArrowUp", (view) => view.pageMode),
  {
    phase: "bubble",
    keys: [" "],
    modifiers: "none",
    page: true,
    run: (context) => {
      const { viewer, pageFit } = pageView(context);
      if (!pageFit) {
        // The screen up (Shift) or down, scrolled by the web view.
        if (!context.event.target?.closest?.("button")) focusViewer(context, true);
        return LEAVE;
      }
      if (context.shift) viewer.previousPage();
      else viewer.nextPage();
    },
  },
  { phase: "bubble", keys: ["r"], modifiers: "none", page: true, run: ({ app, shift }) => app.rotatePages(shift ? -90 : 90) },
  {
    phase: "bubble",
    keys: ["h", "s"],
    modifiers: "none",
    shift: false,
    page: true,
    when: (context) => !presenting(context),
    run: (context) => dispatch(context, "switchcursortool", { tool: context.key === "h" ? CursorTool.HAND : CursorTool.SELECT }),
  },
  {
    phase: "bubble",
    keys: ["Escape"],
    modifiers: "none",
    page: true,
    when: presenting,
    run: ({ app }) => app.pdfPresentationMode?.exit(),
  },
];

function onPage({ app, event }) {
  return !isEditable(event.target) && !isInEditor(event.target) && !app.isDialogOpen && !!app.pdfDocument;
}

function findBinding(phase, context) {
  return BINDINGS.find(
    (binding) =>
      binding.phase === phase &&
      binding.keys.includes(context.key) &&
      MODIFIERS[binding.modifiers](context) &&
      !(binding.shift === false && context.shift) &&
      (!binding.page || onPage(context)) &&
      (!binding.when || binding.when(context)),
  );
}

function keyContext(app, event) {
  return {
    app,
    event,
    key: event.key.length === 1 ? event.key.toLowerCase() : event.key,
    ctrl: event.ctrlKey || event.metaKey,
    alt: event.altKey,
    shift: event.shiftKey,
  };
}

// Listens for the bindings' keys; `services` are the page's (velira.js).
export function installKeyBindings({ viewerApp }) {
  window.addEventListener(
    "keydown",
    (event) => {
      const context = keyContext(viewerApp, event);
      const binding = findBinding("capture", context);
      if (!binding) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      binding.run(context);
    },
    true,
  );
  window.addEventListener("keydown", (event) => {
    if (event.defaultPrevented) return;
    const context = keyContext(viewerApp, event);
    const binding = findBinding("bubble", context);
    if (binding && binding.run(context) !== LEAVE) event.preventDefault();
  });
}
