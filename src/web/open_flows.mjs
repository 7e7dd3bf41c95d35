// How files and keys reach the tab manager: launch files of a cold start,
// the paths of a later launch, native drops, the Open dialog (which replaces
// the engine's own Open entries), the window's close guard and the keyboard
// shortcuts taken before the engine's own key handling.

import { settleFormChanges } from "./form_changes.mjs";
import {
  activeTabId,
  closeTab,
  cycleTab,
  openPaths,
  pickAndOpen,
  quietly,
  tabs,
  tabWithFormChanges,
  unsavedChangesText,
} from "./tab_manager.mjs";
import { confirmWarning } from "./user_messages.mjs";

const bridge = () => globalThis.hostBridge;

function openDialog() {
  pickAndOpen().catch(() => {});
}

export function closeGuardText(dirtyTabs) {
  return dirtyTabs.length === 1
    ? unsavedChangesText(dirtyTabs[0])
    : `${dirtyTabs.length} open PDFs have bookmark changes that were not saved. Close anyway?`;
}

// Holds the window open while changes are unsaved: form changes in the
// open document ask Save, Don't Save or Cancel (one question, which names
// the other tabs' unsaved bookmark edits too); bookmark edits alone ask
// whether to lose them.
export function installCloseGuard() {
  quietly(() =>
    bridge().window.onCloseRequested(async (event) => {
      const dirty = tabs.filter((tab) => tab.bookmarksDirty === true);
      const formTab = tabWithFormChanges();
      if (!formTab && dirty.length === 0) return;
      event.preventDefault();
      const goAhead = formTab
        ? await settleFormChanges(
            formTab,
            dirty.filter((tab) => tab !== formTab),
          )
        : await confirmWarning(closeGuardText(dirty));
      if (goAhead) quietly(() => bridge().window.destroy());
    }),
  );
}

export function installHostPaths() {
  quietly(() => bridge().listen("open-file", (event) => openPaths(event.payload)));
  quietly(() =>
    bridge().webview.onDragDrop((event) => {
      if (event.payload?.type === "drop") openPaths(event.payload.paths);
    }),
  );
  // The page asked for the launch's files while it loaded (page_start.js);
  // without that answer it asks now.
  const launchFiles = globalThis.veliraLaunchFiles ?? Promise.reject(new Error("not asked yet"));
  delete globalThis.veliraLaunchFiles;
  quietly(async () => openPaths(await launchFiles.catch(() => bridge().invoke("pending_files"))));
}

// The engine's Open entries would show the web view's file picker, which
// hands over bytes without a path: every Open is the native dialog instead.
export function overrideEngineOpen() {
  for (const id of ["openFile", "secondaryOpenFile"]) {
    document.getElementById(id)?.addEventListener(
      "click",
      (event) => {
        event.preventDefault();
        event.stopImmediatePropagation();
        window.PDFViewerApplication?.secondaryToolbar?.close();
        openDialog();
      },
      true,
    );
  }
}

// Shortcuts checked in order; each has a test on the key event and an action.
// Plain means Ctrl or Cmd, without Shift or Alt; letters count by the
// character they produce.
const shortcuts = [
  { test: (event, plain, key) => plain && key === "o", run: () => openDialog() },
  {
    test: (event, plain, key) => plain && key === "w",
    run: () => activeTabId !== null && closeTab(activeTabId),
  },
  {
    test: (event) => event.ctrlKey && !event.altKey && event.key === "Tab",
    run: (event) => cycleTab(event.shiftKey ? -1 : 1),
  },
];

const isEditableTarget = (target) => !!target?.closest?.("input, textarea, select, [contenteditable='true']");

// Adds a plain-letter shortcut ahead of Ctrl+W; with `leaveToFields` a text
// field keeps the key (it is then not taken at all).
export function addLetterShortcut(letter, run, { leaveToFields = false } = {}) {
  shortcuts.splice(1, 0, {
    test: (event, plain, key) => plain && key === letter && !(leaveToFields && isEditableTarget(event.target)),
    run,
  });
}

// Capture phase on the window: runs before every element's listeners and
// before the engine's keyboard handling, which never sees these keys.
export function installKeyboard() {
  window.addEventListener(
    "keydown",
    (event) => {
      const plain = (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey;
      const key = event.key.toLowerCase();
      const shortcut = shortcuts.find(({ test }) => test(event, plain, key));
      if (!shortcut) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      shortcut.run(event);
    },
    true,
  );
}
