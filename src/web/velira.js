// Velira's page module: sets the viewer's options when the viewer announces
// itself ("webviewerloaded", before the viewer reads them), makes the page's
// services and hands them to its modules, installs the hooks the viewer
// application calls to save (window.veliraBookmarks, window.veliraSaveFile,
// which tests replace) and, at DOMContentLoaded, adds
// the program's chrome and wires every way a file reaches the tab manager.
// The duties live in the modules imported here.

// The first module the page runs: the viewer's modules below load after it.
import "./polyfills.mjs";
import { installAnySignal } from "./abort_signal_any.mjs";
import { PDFViewerApplication } from "./app.mjs";
import { AppOptions } from "./app_options.mjs";
import { installAttachmentReport, saveAttachment } from "./attachment_save.mjs";
import { addAboutEntry, addBookmarksButton, addEmptyState } from "./chrome_additions.mjs";
import { installCrashRecovery } from "./crash_recovery.mjs";
import { installKeyBindings } from "./keyboard.mjs";
import { installCloseGuard, installHostPaths, overrideViewerOpen } from "./open_flows.mjs";
import { routeImageInputsToNativeDialog } from "./native_file_inputs.mjs";
import { installOutlineHooks, saveOptionsFor } from "./outline_panel.mjs";
import { createSaveFile, reportSaveFailure, savingTab } from "./save_flow.mjs";
import { connectTabManager, installReadFailureReport, renderTabBar, updateChrome } from "./tab_manager.mjs";
import { createTabStrip } from "./tab_strip.mjs";

/**
 * What the page's modules share, made once here and handed to each module
 * that needs it.
 * @typedef {object} PageServices
 * @property {typeof PDFViewerApplication} viewerApp  Velira's viewer
 *   application (app.mjs), on pdf.js's viewer components
 * @property {(content: Uint8Array, filename: string) => Promise<boolean>} saveAttachment
 *   saves an attachment's bytes to a file the user picks; fulfils with
 *   whether they were written
 * @property {(error: unknown) => void} reportSaveFailure  tells the user a
 *   save failed before anything was written and the changes are kept
 */

installAnySignal();

/** @type {PageServices} */
const services = { viewerApp: PDFViewerApplication, saveAttachment, reportSaveFailure };
PDFViewerApplication.services = services;
connectTabManager(services);

document.addEventListener("webviewerloaded", () => {
  AppOptions.set("defaultUrl", "");
  AppOptions.set("enableScripting", false);
  AppOptions.set("printResolution", 300);
});

window.veliraBookmarks = {
  hasEdits: () => (savingTab(services.viewerApp)?.outlineEdits?.length ?? 0) > 0,
  saveOptions: () => saveOptionsFor(savingTab(services.viewerApp)),
};
window.veliraSaveFile = createSaveFile(services);

window.addEventListener("DOMContentLoaded", () => {
  const { viewerApp } = services;
  document.getElementById("outerContainer")?.before(createTabStrip(document.getElementById("viewerContainer")));
  addEmptyState();
  addBookmarksButton(services);
  viewerApp.initializedPromise.then(() => installOutlineHooks(services), () => {});
  viewerApp.initializedPromise.then(installReadFailureReport, () => {});
  viewerApp.initializedPromise.then(() => installAttachmentReport(services), () => {});
  viewerApp.initializedPromise.then(installCrashRecovery, () => {});
  // Form and annotation changes mark the tab, as bookmark edits do.
  viewerApp.initializedPromise.then(
    () => viewerApp.eventBus.on("veliraannotationschanged", () => updateChrome()),
    () => {},
  );
  addAboutEntry(services);
  renderTabBar();
  installCloseGuard(services);
  installHostPaths();
  overrideViewerOpen(services);
  routeImageInputsToNativeDialog();
  installKeyBindings(services);
});
