// Helpers for the viewer's end-to-end tests: opening documents through the
// application object, the program's own process (for its read counters),
// screenshots measured with ImageMagick, and bytes handed to the page's save
// hook.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

// Opens `file` with PDFViewerApplication.open({ url: hostBridge.fileUrl(file) }),
// granted first. Resolves with { value } or { rejected } and the
// "documenterror" seen.
export async function openFile(app, file) {
  await app.grant(file);
  return app.run(async (p) => {
    const app = PDFViewerApplication;
    await app.initializedPromise;
    let documentError = null;
    const onError = (event) => (documentError = event.message);
    app.eventBus.on("documenterror", onError);
    try {
      await app.open({ url: hostBridge.fileUrl(p) });
      return { value: { pages: app.pagesCount, fingerprint: app.pdfDocument.fingerprints[0] } };
    } catch (error) {
      return { rejected: String(error?.message ?? error), name: error?.name, documentError };
    } finally {
      app.eventBus.off("documenterror", onError);
    }
  }, file);
}

// Bytes the process has read through read(2) and friends so far.
export function bytesRead(pid) {
  const io = fs.readFileSync(`/proc/${pid}/io`, "utf8");
  return Number(/^rchar:\s*(\d+)/m.exec(io)[1]);
}

// Saves a screenshot and returns the fraction of dark pixels in a region.
export async function darkFraction(app, file, { x, y, width, height }) {
  fs.writeFileSync(file, await app.driver.takeScreenshot(), "base64");
  const out = execFileSync("convert", [
    file, "-crop", `${width}x${height}+${x}+${y}`, "+repage", "-colorspace", "Gray",
    "-threshold", "50%", "-negate", "-format", "%[fx:mean]", "info:",
  ]).toString();
  return Number(out);
}

// Installs window.veliraSaveFile capturing what the viewer hands over.
export function captureSaves(app, { result = true } = {}) {
  return app.run((answer) => {
    window.__saves = [];
    window.__savedEvents = 0;
    PDFViewerApplication.eventBus.on("veliradocumentsaved", () => window.__savedEvents++);
    window.veliraSaveFile = async (data, name) => {
      const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
      let binary = "";
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      window.__saves.push({ name, base64: btoa(binary) });
      return answer;
    };
  }, result);
}

export async function takeSaves(app, dir) {
  const saves = await app.run(() => window.__saves.splice(0));
  return saves.map((save, i) => {
    const file = path.join(dir, `saved-${Date.now()}-${i}.pdf`);
    fs.writeFileSync(file, Buffer.from(save.base64, "base64"));
    return { name: save.name, file };
  });
}

// The view the viewer shows: page, zoom, rotation, scroll and spread mode,
// sidebar view and, with `scroll`, the scroll position.
export function viewState(app, { scroll = false } = {}) {
  return app.run((scroll) => {
    const { pdfViewer, viewsManager } = PDFViewerApplication;
    const state = {
      page: pdfViewer.currentPageNumber,
      scale: pdfViewer.currentScaleValue,
      rotation: pdfViewer.pagesRotation,
      scrollMode: pdfViewer.scrollMode,
      spreadMode: pdfViewer.spreadMode,
      sidebar: viewsManager.visibleView,
    };
    if (scroll) state.top = Math.round(document.getElementById("viewerContainer").scrollTop);
    return state;
  }, scroll);
}

// The viewer's work so far, as a text that changes while it works: the
// events its parts have dispatched (pages and text layers drawn, find
// answers, ...), the page views made, the pages whose text the find
// controller has read, the outline rows made.
function viewerWork() {
  const { eventBus, findController } = PDFViewerApplication;
  if (!("__dispatched" in eventBus)) {
    const dispatch = eventBus.dispatch;
    eventBus.__dispatched = 0;
    eventBus.dispatch = function (...args) {
      this.__dispatched++;
      return dispatch.apply(this, args);
    };
  }
  return [
    eventBus.__dispatched,
    document.querySelectorAll("#viewer .page").length,
    findController?._pageContents?.length ?? 0,
    document.querySelectorAll("#outlinesView .treeItem").length,
  ].join(" ");
}

// Runs `attempt` (an async function) until it gives a truthy value, and
// gives that. A loaded machine makes the viewer slow, not idle: the tries
// stop only when the viewer's work has stood still for `stallMs` (or after
// `limitMs` in all), with an error naming the last value.
export async function keepTrying(app, attempt, { stallMs = 30000, limitMs = 600000 } = {}) {
  const start = Date.now();
  let work = await app.run(viewerWork);
  let since = start;
  for (;;) {
    const value = await attempt();
    if (value) return value;
    const now = Date.now();
    if (now - since >= stallMs || now - start >= limitMs) {
      const later = await app.run(viewerWork);
      if (later === work || now - start >= limitMs) {
        throw new Error(`gave up after ${now - start} ms (the viewer's work: ${work} -> ${later}); last: ${value}`);
      }
      work = later;
      since = now;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Waits for `condition` (a function run in the page, given `args`) to hold,
// while the viewer works towards it (see keepTrying).
export async function waitForViewer(app, condition, { args = [], ...limits } = {}) {
  let pageError = null;
  const attempt = () =>
    app.run(condition, ...args).catch((error) => {
      pageError = error;
      return false;
    });
  try {
    return await keepTrying(app, attempt, limits);
  } catch (error) {
    throw new Error(`waiting for ${condition}: ${error.message}${pageError ? ` (${pageError.message})` : ""}`);
  }
}
