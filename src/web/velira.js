// Velira's page module: sets the engine's options when the viewer announces
// itself ("webviewerloaded", before the engine reads them) and, at
// DOMContentLoaded, adds the program's chrome and wires every way a file
// reaches the tab manager. The duties live in the modules imported here.

import { addAboutEntry, addBookmarksButton, addEmptyState } from "./chrome_additions.mjs";
import { installCloseGuard, installHostPaths, installKeyboard, overrideEngineOpen } from "./open_flows.mjs";
import { renderTabBar } from "./tab_manager.mjs";
import { createTabStrip } from "./tab_strip.mjs";

document.addEventListener("webviewerloaded", () => {
  const options = window.PDFViewerApplicationOptions;
  if (!options) return;
  options.set("defaultUrl", "");
  options.set("enableScripting", false);
  options.set("printResolution", 300);
});

window.addEventListener("DOMContentLoaded", () => {
  document.getElementById("outerContainer")?.before(createTabStrip());
  addEmptyState();
  addBookmarksButton();
  addAboutEntry();
  renderTabBar();
  installCloseGuard();
  installHostPaths();
  overrideEngineOpen();
  installKeyboard();
});
