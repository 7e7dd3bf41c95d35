// How files reach the tab manager: launch files of a cold start, the paths
// of a later launch, native drops and the Open dialog (which replaces the
// viewer's own Open entries); and the window's close guard. `services` are
// the page's (velira.js).

import { settleFormChanges } from "./form_changes.mjs";
import { openPaths, pickAndOpen, quietly, tabs, tabWithFormChanges, unsavedChangesText } from "./tab_manager.mjs";
import { confirmWarning } from "./user_messages.mjs";

const bridge = () => globalThis.hostBridge;

// The native Open dialog; what it picks opens in tabs.
export function openDialog() {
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
export function installCloseGuard({ viewerApp }) {
  quietly(() =>
    bridge().window.onCloseRequested(async (event) => {
      const dirty = tabs.filter((tab) => tab.bookmarksDirty === true);
      const formTab = tabWithFormChanges();
      if (!formTab && dirty.length === 0) return;
      event.preventDefault();
      const goAhead = formTab
        ? await settleFormChanges(
            viewerApp,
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

// The viewer's Open entries would show the web view's file picker, which
// hands over bytes without a path: every Open is the native dialog instead.
export function overrideViewerOpen({ viewerApp }) {
  for (const id of ["openFile", "secondaryOpenFile"]) {
    document.getElementById(id)?.addEventListener(
      "click",
      (event) => {
        event.preventDefault();
        event.stopImmediatePropagation();
        viewerApp.secondaryToolbar?.close();
        openDialog();
      },
      true,
    );
  }
}
