// Helpers for the tab tests: the strip and the shown document as the page
// sees them, waiting for a file to be on screen, and recorders for the
// native message boxes the page asks for (the boxes still appear).

import { Key } from "selenium-webdriver";

// { tabs: [{ name, title, active, dirty, selected }], shown, pages, empty }.
export function tabState(app) {
  return app.run(() => {
    const app = PDFViewerApplication;
    const tabs = [...document.querySelectorAll("#veliraTabBar .vl-tab")].map((tab) => ({
      name: tab.querySelector(".vl-tab-name").textContent,
      title: tab.title,
      active: tab.classList.contains("vl-active"),
      dirty: tab.classList.contains("vl-dirty"),
      selected: tab.querySelector("[role=tab]").getAttribute("aria-selected") === "true",
    }));
    const prefix = "velira-file://localhost/";
    const shown = app.pdfDocument && app.url.startsWith(prefix) ? decodeURIComponent(app.url.slice(prefix.length)) : null;
    return {
      tabs,
      shown,
      pages: app.pdfDocument?.numPages ?? 0,
      empty: !document.getElementById("veliraEmptyState").classList.contains("hidden"),
    };
  });
}

// What of each tab's name is in sight: the characters whose boxes lie
// inside every box that clips them, up to the tab and the window.
export function visibleNames(app) {
  return app.run(() =>
    [...document.querySelectorAll("#veliraTabBar .vl-tab")].map((tab) => {
      const name = tab.querySelector(".vl-tab-name");
      let seen = "";
      const walker = document.createTreeWalker(name, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const clips = [];
        for (let box = node.parentElement; box; box = box.parentElement) {
          if (box === tab || getComputedStyle(box).overflowX !== "visible") clips.push(box.getBoundingClientRect());
          if (box === tab) break;
        }
        clips.push({ left: 0, right: window.innerWidth });
        for (let i = 0; i < node.length; i++) {
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const char = range.getBoundingClientRect();
          if (char.width > 0 && clips.every((clip) => char.left >= clip.left - 0.5 && char.right <= clip.right + 0.5)) seen += node.data[i];
        }
      }
      return seen;
    }),
  );
}

export const tabNames = async (app) => (await tabState(app)).tabs.map((tab) => tab.name);
export const activeName = async (app) => (await tabState(app)).tabs.find((tab) => tab.active)?.name ?? null;

// Waits until `file` is the shown document with its current page drawn.
export function waitShown(app, file, { timeoutMs = 20000 } = {}) {
  return app.waitFor(
    (p) => {
      const app = PDFViewerApplication;
      if (!app.pdfDocument || app.url !== hostBridge.fileUrl(p)) return false;
      const view = app.pdfViewer.getPageView(app.page - 1);
      return view?.renderingState === 3 && !app.pdfLoadingTask?.destroyed;
    },
    { timeoutMs, args: [file] },
  );
}

// Waits until the viewer shows no document and no open is running.
export function waitNoDocument(app) {
  return app.waitFor(() => !PDFViewerApplication.pdfDocument && !PDFViewerApplication.pdfLoadingTask);
}

// Records every message and confirmation the page asks for in
// window.__dialogs instead of showing a box: messages end at once,
// confirmations get `answer`.
export function recordDialogs(app, { answer = true } = {}) {
  return app.run((answer) => {
    window.__dialogs = [];
    const dialog = hostBridge.dialog;
    dialog.message = async (text, options) => {
      window.__dialogs.push({ type: "message", text, ...options });
    };
    dialog.confirm = async (text, options) => {
      window.__dialogs.push({ type: "confirm", text, ...options });
      return answer;
    };
  }, answer);
}

export const dialogsSeen = (app) => app.run(() => window.__dialogs);

export { Key };
