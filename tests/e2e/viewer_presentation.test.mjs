// Presentation mode in the real window: Ctrl+Alt+P and the secondary menu
// make the window full screen as the window manager sees it, one page at a
// time; clicks, the wheel and keys turn the pages; Escape brings the window
// and the view back. Ctrl+wheel zooms the pages, never the web view's page.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { tempDir } from "../lib/app.mjs";
import { pause, startOnDesktop, waitUntil } from "../lib/desktop.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { waitShown } from "../lib/tabs.mjs";

describe("presentation mode", () => {
  let session;
  let desktop;
  let app;
  let mainWindow;
  let dir;
  let doc;
  before(async () => {
    dir = tempDir("velira-presentation-");
    doc = path.join(dir, "slides.pdf");
    makeDocument(doc, { pages: 6 });
    session = await startOnDesktop({ args: [doc], title: "slides.pdf — Velira PDF" });
    ({ desktop, app, mainWindow } = session);
    await waitShown(app, doc);
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const fullScreen = () => desktop.xprop(["-id", mainWindow, "_NET_WM_STATE"]).includes("_NET_WM_STATE_FULLSCREEN");
  const view = () =>
    app.run(() => {
      const { pdfViewer } = PDFViewerApplication;
      return {
        presenting: pdfViewer.isInPresentationMode,
        page: pdfViewer.currentPageNumber,
        scale: pdfViewer.currentScaleValue,
        scrollMode: pdfViewer.scrollMode,
      };
    });
  const waitPresenting = async (on) => {
    await waitUntil(() => fullScreen() === on, { what: `the window ${on ? "to be" : "no longer to be"} full screen` });
    await app.waitFor((on) => PDFViewerApplication.pdfViewer.isInPresentationMode === on, { args: [on] });
    await pause(300); // the view is set once the container has its new size
  };
  const page = () => app.run(() => PDFViewerApplication.pdfViewer.currentPageNumber);
  const waitPage = (n) => app.waitFor((n) => PDFViewerApplication.pdfViewer.currentPageNumber === n, { args: [n] });

  test("Ctrl+Alt+P fills the screen with one page at a time; clicks, the wheel and keys turn the pages", async () => {
    await app.run(() => {
      PDFViewerApplication.pdfViewer.currentScaleValue = "page-width";
      PDFViewerApplication.pdfViewer.currentPageNumber = 2;
      document.getElementById("viewerContainer").focus();
    });
    assert.equal(fullScreen(), false);
    await desktop.keys(mainWindow, "ctrl+alt+p");
    await waitPresenting(true);
    assert.deepEqual(await view(), { presenting: true, page: 2, scale: "page-fit", scrollMode: 3 });
    const size = await app.run(() => {
      const rect = document.getElementById("viewerContainer").getBoundingClientRect();
      return [rect.width, rect.height];
    });
    assert.deepEqual(size, [1400, 1000]);

    const [x, y] = await desktop.centre(mainWindow);
    await desktop.xdotool("mousemove", "--sync", String(x), String(y));
    const turns = [
      [["click", "1"], 3],
      [["keydown", "shift", "click", "1", "keyup", "shift"], 2],
      [["click", "5"], 3], // wheel down
      [["click", "4"], 2], // wheel up
      [["key", "Right"], 3],
      [["key", "space"], 4],
      [["key", "Page_Up"], 3],
      [["key", "End"], 6],
      [["key", "Home"], 1],
    ];
    for (const [command, expected] of turns) {
      await desktop.xdotool(...command);
      await waitPage(expected).catch(async () => assert.fail(`${command.join(" ")} gave page ${await page()}, not ${expected}`));
      await pause(100); // the wheel's pause between turns
    }
    await desktop.xdotool("key", "Right");
    await waitPage(2);
  });

  test("Escape leaves: the window and the view come back, at the page reached", async () => {
    await desktop.keys(mainWindow, "Escape");
    await waitPresenting(false);
    assert.deepEqual(await view(), { presenting: false, page: 2, scale: "page-width", scrollMode: 0 });
    // The view history keeps the user's own view, not the presentation's.
    await app.run(() => PDFViewerApplication._flushHistory());
    const stored = await app.run(() => PDFViewerApplication.store.stored);
    assert.equal(stored.scrollMode ?? 0, 0);
  });

  test("the secondary menu's entry starts it too", async () => {
    await app.driver.findElement({ css: "#secondaryToolbarToggleButton" }).click();
    await app.driver.findElement({ css: "#presentationMode" }).click();
    await waitPresenting(true);
    assert.equal((await view()).scale, "page-fit");
    await desktop.keys(mainWindow, "Escape");
    await waitPresenting(false);
  });

  test("Ctrl+wheel zooms the pages around the pointer, not the web view's page", async () => {
    const width = await app.run(() => {
      PDFViewerApplication.pdfViewer.currentScaleValue = "1";
      return document.documentElement.clientWidth;
    });
    const [x, y] = await desktop.centre(mainWindow);
    await desktop.xdotool("mousemove", "--sync", String(x), String(y));
    await desktop.xdotool("keydown", "ctrl", "click", "4", "keyup", "ctrl");
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentScale > 1);
    await desktop.xdotool("keydown", "ctrl", "click", "5", "click", "5", "keyup", "ctrl");
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentScale < 1);
    const page = await app.run(() => ({
      zoom: window.visualViewport.scale,
      ratio: window.devicePixelRatio,
      width: document.documentElement.clientWidth,
    }));
    assert.deepEqual(page, { zoom: 1, ratio: 1, width });
  });

  test("a touchpad pinch, as the host hands it over, zooms the pages by the gesture's scale", async () => {
    await app.run(() => {
      PDFViewerApplication.pdfViewer.currentScaleValue = "1";
    });
    // What the window sends for a pinch it caught (Xvfb has no touchpad).
    const scales = await app.run(async () => {
      const seen = [];
      const emit = (phase, scale) => window.__veliraHostEmit("velira:pinch", { phase, scale, x: 300, y: 300 });
      emit("begin", 1);
      for (const scale of [1.2, 1.5, 2]) {
        emit("update", scale);
        seen.push(PDFViewerApplication.pdfViewer.currentScale);
      }
      emit("end", 2);
      emit("begin", 1);
      emit("update", 0.5);
      seen.push(PDFViewerApplication.pdfViewer.currentScale);
      emit("end", 0.5);
      return seen;
    });
    assert.deepEqual(scales, [1.2, 1.5, 2, 1]);
  });
});
