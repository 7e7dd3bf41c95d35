// Velira's page module: sets the engine's options when the viewer announces
// itself ("webviewerloaded", before the engine reads them), installs the
// hooks the engine's viewer calls to save (window.veliraBookmarks,
// window.veliraSaveFile) and, at DOMContentLoaded, adds the program's chrome
// and wires every way a file reaches the tab manager. The duties live in the
// modules imported here.

import { installAnySignal } from "./abort_signal_any.mjs";
import { installAttachmentReport, saveAttachment } from "./attachment_save.mjs";
import { saveOptionsFor } from "./bookmark_edits.mjs";
import { addAboutEntry, addBookmarksButton, addEmptyState } from "./chrome_additions.mjs";
import { installCrashRecovery } from "./crash_recovery.mjs";
import {
  addLetterShortcut,
  installCloseGuard,
  installHostPaths,
  installKeyboard,
  overrideEngineOpen,
} from "./open_flows.mjs";
import { routeImageInputsToNativeDialog } from "./native_file_inputs.mjs";
import { addBookmark, installOutlineHooks } from "./outline_panel.mjs";
import { savingTab, veliraSaveFile } from "./save_flow.mjs";
import { installReadFailureReport, renderTabBar, updateChrome } from "./tab_manager.mjs";
import { createTabStrip } from "./tab_strip.mjs";

installAnySignal();

document.addEventListener("webviewerloaded", () => {
  const options = window.PDFViewerApplicationOptions;
  if (!options) return;
  options.set("defaultUrl", "");
  options.set("enableScripting", false);
  options.set("printResolution", 300);
});

window.veliraBookmarks = { saveOptions: () => saveOptionsFor(savingTab()) };
window.veliraSaveFile = veliraSaveFile;
window.veliraSaveAttachment = saveAttachment;

window.addEventListener("DOMContentLoaded", () => {
  document.getElementById("outerContainer")?.before(createTabStrip());
  addEmptyState();
  addBookmarksButton();
  window.PDFViewerApplication?.initializedPromise.then(installOutlineHooks, () => {});
  window.PDFViewerApplication?.initializedPromise.then(installReadFailureReport, () => {});
  window.PDFViewerApplication?.initializedPromise.then(() => installAttachmentReport(window.PDFViewerApplication), () => {});
  window.PDFViewerApplication?.initializedPromise.then(installCrashRecovery, () => {});
  // Form and annotation changes mark the tab, as bookmark edits do.
  window.PDFViewerApplication?.initializedPromise.then(
    () => window.PDFViewerApplication.eventBus.on("veliraannotationschanged", () => updateChrome()),
    () => {},
  );
  addAboutEntry();
  renderTabBar();
  installCloseGuard();
  installHostPaths();
  overrideEngineOpen();
  routeImageInputsToNativeDialog();
  addLetterShortcut("b", () => addBookmark(), { leaveToFields: true });
  installKeyboard();
});
