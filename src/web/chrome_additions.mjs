// The program's elements in the viewer's chrome: the empty state shown while
// no file is open, the "Bookmarks" toolbar button and the About entry at the
// foot of the secondary menu. Each is skipped when the element it attaches
// to is missing; `services` are the page's (velira.js).

import { makeButton } from "./dom.mjs";
import { quietly } from "./tab_manager.mjs";
import { SidebarView } from "./views_manager.mjs";

const SVG_NS = "http://www.w3.org/2000/svg";
const BOOKMARK_PATH =
  "M4.5 1A1.5 1.5 0 0 0 3 2.5v12.1a.4.4 0 0 0 .63.33L8 12l4.37 2.93a.4.4 0 0 0 .63-.33V2.5A1.5 1.5 0 0 0 11.5 1h-7zm.5 1.5h6v10.2L8 10.2l-3 2.5V2.5z";

export function addEmptyState() {
  const mainContainer = document.getElementById("mainContainer");
  if (!mainContainer) return;
  const empty = document.createElement("div");
  empty.id = "veliraEmptyState";
  const image = document.createElement("img");
  image.src = "../brand/icon.png";
  image.alt = "";
  const title = document.createElement("div");
  title.className = "vl-title";
  title.textContent = "Velira PDF";
  const hint = document.createElement("div");
  hint.className = "vl-hint";
  hint.textContent = "Drop a PDF here, or press Ctrl+O to open";
  empty.append(image, title, hint);
  mainContainer.append(empty);
}

export function addBookmarksButton({ viewerApp }) {
  const downloadButton = document.getElementById("downloadButton");
  if (!downloadButton) return;
  const button = makeButton({
    className: "toolbarButton",
    title: "Bookmarks",
    label: "Bookmarks",
    onClick: () => viewerApp.viewsManager?.switchView(SidebarView.OUTLINE, true),
  });
  button.id = "veliraAddBookmark";
  const svg = document.createElementNS(SVG_NS, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("aria-hidden", "true");
  const path = document.createElementNS(SVG_NS, "path");
  path.setAttribute("fill", "currentColor");
  path.setAttribute("d", BOOKMARK_PATH);
  svg.append(path);
  button.append(svg);
  downloadButton.before(button);
}

export function addAboutEntry({ viewerApp }) {
  const menu = document.getElementById("secondaryToolbarButtonContainer");
  if (!menu) return;
  const entry = makeButton({
    className: "secondaryToolbarButton",
    onClick: () => {
      viewerApp.secondaryToolbar?.close();
      quietly(() => globalThis.hostBridge.invoke("show_about"));
    },
  });
  entry.setAttribute("role", "menuitem");
  const label = document.createElement("span");
  label.textContent = "About Velira PDF";
  entry.append(label);
  menu.append(entry);
}
