// The viewer page and its application object: options, chrome,
// opening documents with ranged reads, load errors, keyboard.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { bytesRead, darkFraction, openFile } from "../lib/viewer.mjs";

describe("viewer page", () => {
  let app;
  let dir;
  let doc;
  let large;
  before(async () => {
    dir = tempDir();
    doc = path.join(dir, "three pages.pdf");
    makeDocument(doc, { pages: 3 });
    large = path.join(dir, "large.pdf");
    makeDocument(large, { pages: 2, hole: 1 << 30 }); // a sparse 1 GB document
    fs.writeFileSync(path.join(dir, "not a pdf.pdf"), "This is plain text, not a PDF file.\n".repeat(100));
    app = await App.start();
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test("the page module's options are set before the engine reads them", async () => {
    const state = await app.run(async () => {
      await PDFViewerApplication.initializedPromise;
      const options = PDFViewerApplicationOptions;
      return {
        defaultUrl: options.get("defaultUrl"),
        enableScripting: options.get("enableScripting"),
        printResolution: options.get("printResolution"),
        document: PDFViewerApplication.pdfDocument,
      };
    });
    assert.deepEqual(state, { defaultUrl: "", enableScripting: false, printResolution: 300, document: null });
  });

  test("options keep the type of their default", async () => {
    const values = await app.run(() => {
      const options = PDFViewerApplicationOptions;
      const before = options.get("printResolution");
      options.set("printResolution", "600");
      options.set("noSuchOption", 1);
      const after = options.get("printResolution");
      return { before, after, unknown: options.get("noSuchOption") ?? null };
    });
    assert.deepEqual(values, { before: 300, after: 300, unknown: null });
  });

  test("the head and body are put together as the viewer expects", async () => {
    const page = await app.run(() => ({
      head: [...document.head.children].map((e) => e.tagName + ":" + (e.getAttribute("src") ?? e.getAttribute("href") ?? e.getAttribute("http-equiv") ?? e.getAttribute("name") ?? e.getAttribute("charset") ?? e.textContent)),
      ids: ["outerContainer", "mainContainer", "viewerContainer", "viewer", "toolbarViewer", "sidebarContainer", "outlinesView",
        "thumbnailView", "findbar", "viewFindButton", "secondaryToolbar", "secondaryToolbarButtonContainer",
        "secondaryOpenFile", "secondaryDownload", "secondaryPrint", "printButton", "downloadButton", "loadingBar",
        "sidebarToggleButton", "pageNumber", "numPages", "scaleSelect", "passwordDialog", "documentProperties"]
        .filter((id) => !document.getElementById(id)),
      secondary: [document.getElementById("secondaryToolbar").className],
      save: document.getElementById("downloadButton").title,
      styleAttributes: document.querySelectorAll("body [style]").length,
      earlyWorkerUsed: PDFViewerApplication.pdfWorker.port === globalThis.veliraEngineWorker?.worker,
    }));
    assert.deepEqual(page.head, [
      "META:utf-8", "META:viewport", "META:google", "TITLE:Velira PDF", "META:Content-Security-Policy",
      "LINK:locale/locale.json", "SCRIPT:page_start.js", "SCRIPT:../build/pdf.mjs", "LINK:viewer.css", "LINK:velira.css", "SCRIPT:velira.js",
      "SCRIPT:viewer.mjs",
    ]);
    assert.deepEqual(page.ids, []);
    assert.match(page.secondary[0], /doorHangerRight/);
    assert.equal(page.save, "Save");
    assert.equal(page.earlyWorkerUsed, true, "the engine runs in the worker the page started while loading");
  });

  test("every icon button of the toolbars, menu and find bar names its icon image", async () => {
    const missing = await app.run(() =>
      [...document.querySelectorAll(".toolbarButton")]
        // The Bookmarks button draws its own icon.
        .filter((button) => button.id && !button.querySelector("svg"))
        .filter((button) => !/url\(/.test(getComputedStyle(button, "::before").maskImage || getComputedStyle(button, "::before").webkitMaskImage))
        .map((button) => button.id),
    );
    assert.deepEqual(missing, []);
  });

  test("the empty state and the Bookmarks button are in place", async () => {
    const chrome = await app.run(() => {
      const empty = document.getElementById("veliraEmptyState");
      const button = document.getElementById("veliraAddBookmark");
      return {
        emptyParent: empty.parentElement.id,
        last: empty === document.getElementById("mainContainer").lastElementChild,
        children: [...empty.children].map((e) => e.tagName + "." + e.className + ":" + (e.getAttribute("src") ?? e.textContent)),
        next: button.nextElementSibling.id,
        button: [button.className, button.type, button.title, button.getAttribute("aria-label")],
        path: button.querySelector("svg path").getAttribute("d"),
        svg: [button.querySelector("svg").getAttribute("viewBox"), button.querySelector("svg").getAttribute("aria-hidden"), button.querySelector("svg path").getAttribute("fill")],
        pointerEvents: getComputedStyle(empty).pointerEvents,
      };
    });
    assert.deepEqual(chrome, {
      emptyParent: "mainContainer",
      last: true,
      children: ["IMG.:../brand/icon.png", "DIV.vl-title:Velira PDF", "DIV.vl-hint:Drop a PDF here, or press Ctrl+O to open"],
      next: "downloadButton",
      button: ["toolbarButton", "button", "Bookmarks", "Bookmarks"],
      path: "M4.5 1A1.5 1.5 0 0 0 3 2.5v12.1a.4.4 0 0 0 .63.33L8 12l4.37 2.93a.4.4 0 0 0 .63-.33V2.5A1.5 1.5 0 0 0 11.5 1h-7zm.5 1.5h6v10.2L8 10.2l-3 2.5V2.5z",
      svg: ["0 0 16 16", "true", "currentColor"],
      pointerEvents: "none",
    });
  });

  test("the Bookmarks button opens the sidebar on the outline view", async () => {
    const state = await app.run(async () => {
      const views = PDFViewerApplication.viewsManager;
      const changes = [];
      PDFViewerApplication.eventBus.on("sidebarviewchanged", ({ view }) => changes.push(view));
      document.getElementById("veliraAddBookmark").click();
      const result = {
        open: views.isOpen,
        active: views.active,
        outlineShown: !document.getElementById("outlinesView").classList.contains("hidden"),
        sidebarOpen: document.getElementById("outerContainer").classList.contains("sidebarOpen"),
        changes: [...changes],
      };
      views.switchView(0);
      return result;
    });
    assert.deepEqual(state, { open: true, active: 2, outlineShown: true, sidebarOpen: true, changes: [2] });
  });

  test("at 750 px or less the print/save group hides and the menu offers Print and Save", async () => {
    const visible = () =>
      app.run(() => {
        const shown = (id) => getComputedStyle(document.getElementById(id)).display !== "none";
        return {
          width: innerWidth <= 750,
          print: shown("printButton") && shown("printSaveGroup"),
          bookmarks: shown("printSaveGroup") && shown("veliraAddBookmark"),
          menuPrint: shown("secondaryPrint"),
          menuSave: shown("secondaryDownload"),
        };
      });
    assert.deepEqual(await visible(), { width: false, print: true, bookmarks: true, menuPrint: false, menuSave: false });
    const rect = await app.driver.manage().window().getRect();
    await app.driver.manage().window().setRect({ width: 700, height: rect.height });
    try {
      await app.waitFor(() => innerWidth <= 750);
      assert.deepEqual(await visible(), { width: true, print: false, bookmarks: false, menuPrint: true, menuSave: true });
    } finally {
      await app.driver.manage().window().setRect({ width: rect.width, height: rect.height });
      await app.waitFor(() => innerWidth > 750);
    }
  });

  test("a document opened by URL renders", async () => {
    const opened = await openFile(app, doc);
    assert.equal(opened.value?.pages, 3, JSON.stringify(opened));
    await app.waitFor(() => document.querySelector('.page[data-page-number="1"] canvas') &&
      PDFViewerApplication.pdfViewer.getPageView(0).renderingState === 3);
    const state = await app.run(() => {
      document.getElementById("veliraEmptyState").classList.add("hidden");
      const rect = document.querySelector('.page[data-page-number="1"]').getBoundingClientRect();
      return {
        title: document.title,
        numPages: document.getElementById("numPages").textContent,
        pageNumber: document.getElementById("pageNumber").value,
        filename: PDFViewerApplication.filename,
        rect: { x: Math.round(rect.x), y: Math.round(rect.y), width: Math.round(rect.width), height: Math.round(rect.height) },
      };
    });
    assert.equal(state.title, "three pages.pdf");
    assert.equal(state.filename, "three pages.pdf");
    assert.equal(state.numPages, "of 3");
    assert.equal(state.pageNumber, "1");
    await new Promise((r) => setTimeout(r, 300));
    // "Page 1" in 48 pt type: dark pixels in the page's upper part, none in its margin.
    const { x, y, width, height } = state.rect;
    const text = await darkFraction(app, path.join(dir, "page.png"), {
      x: x + Math.round(width * 0.1), y: y + Math.round(height * 0.1), width: Math.round(width * 0.4), height: Math.round(height * 0.15),
    });
    assert.ok(text > 0.03, `dark fraction of the title area: ${text}`);
    const margin = await darkFraction(app, path.join(dir, "page.png"), {
      x: x + 5, y: y + 10, width: Math.round(width * 0.8), height: Math.round(height * 0.08),
    });
    assert.ok(margin < 0.001, `dark fraction of the margin: ${margin}`);
  });

  test("a 1 GB document shows its first page without the file being read", async () => {
    const pid = app.programPid();
    const readBefore = bytesRead(pid);
    const started = Date.now();
    const opened = await openFile(app, large);
    assert.equal(opened.value?.pages, 2, JSON.stringify(opened));
    await app.waitFor(() => PDFViewerApplication.pdfViewer.getPageView(0).renderingState === 3);
    const elapsed = Date.now() - started;
    const stats = await app.run(() => ({ ...PDFViewerApplication.transport.stats }));
    const read = bytesRead(pid) - readBefore;
    assert.ok(stats.requests >= 2, `ranged requests: ${stats.requests}`);
    assert.ok(stats.bytes < 4 << 20, `bytes fetched by the page: ${stats.bytes}`);
    assert.ok(read < 64 << 20, `bytes read by the host: ${read}`);
    assert.ok(elapsed < 10000, `first page after ${elapsed} ms`);
  });

  test("open closes the shown document first", async () => {
    await openFile(app, doc);
    const events = await app.run(async (p) => {
      const app = PDFViewerApplication;
      const seen = [];
      const log = (name) => () => seen.push(name + ":" + (app.pdfDocument ? "doc" : "none"));
      app.eventBus.on("documentclosed", log("closed"));
      app.eventBus.on("documentloaded", log("loaded"));
      await app.open({ url: hostBridge.fileUrl(p) });
      return seen;
    }, doc);
    assert.deepEqual(events, ["closed:none", "loaded:doc"]);
  });

  test("a missing file and a file that is not a PDF reject and raise documenterror", async () => {
    const missing = await openFile(app, path.join(dir, "missing.pdf"));
    assert.ok(missing.rejected, JSON.stringify(missing));
    assert.match(missing.rejected, /Missing PDF/);
    assert.ok(missing.documentError);
    const notPdf = await openFile(app, path.join(dir, "not a pdf.pdf"));
    assert.ok(notPdf.rejected, JSON.stringify(notPdf));
    assert.equal(notPdf.name, "InvalidPDFException");
    assert.ok(notPdf.documentError);
    const state = await app.run(() => ({
      document: PDFViewerApplication.pdfDocument,
      dialogs: document.querySelectorAll("dialog[open]").length,
      title: document.title,
    }));
    assert.deepEqual(state, { document: null, dialogs: 0, title: "Velira PDF" });
  });

  test("close resets the viewer and does nothing without a document", async () => {
    await openFile(app, doc);
    const state = await app.run(async () => {
      const app = PDFViewerApplication;
      await app.close();
      await app.close();
      return {
        document: app.pdfDocument,
        pages: document.querySelectorAll("#viewer .page").length,
        numPages: document.getElementById("numPages").textContent,
        title: document.title,
      };
    });
    assert.deepEqual(state, { document: null, pages: 0, numPages: "", title: "Velira PDF" });
  });

  test("keys of a desktop viewer move through the document and zoom", async () => {
    await openFile(app, doc);
    const { Key } = await import("selenium-webdriver");
    const body = await app.driver.findElement({ css: "#viewerContainer" });
    const page = () => app.run(() => PDFViewerApplication.pdfViewer.currentPageNumber);
    await app.run(() => document.getElementById("viewerContainer").focus());
    await body.sendKeys("n");
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentPageNumber === 2);
    await body.sendKeys(Key.END);
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentPageNumber === 3);
    await body.sendKeys("p");
    assert.equal(await page(), 2);
    await body.sendKeys(Key.HOME);
    assert.equal(await page(), 1);
    const scale = () => app.run(() => PDFViewerApplication.pdfViewer.currentScale);
    const before = await scale();
    await body.sendKeys(Key.chord(Key.CONTROL, "+"));
    await app.waitFor((s) => PDFViewerApplication.pdfViewer.currentScale > s, { args: [before] });
    await body.sendKeys(Key.chord(Key.CONTROL, "-"));
    await body.sendKeys(Key.chord(Key.CONTROL, "-"));
    await app.waitFor((s) => PDFViewerApplication.pdfViewer.currentScale < s, { args: [before] });
    await body.sendKeys(Key.chord(Key.CONTROL, "0"));
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentScaleValue === "auto");
  });

  test("a page jumped to just before the pages are refitted stays shown", async () => {
    makeDocument(path.join(dir, "twelve.pdf"), { pages: 12 });
    await openFile(app, path.join(dir, "twelve.pdf"));
    for (const page of [9, 4]) {
      // The sidebar opening or closing narrows or widens the pages; the jump
      // comes as the viewer hears of it, before the jump's scroll is seen.
      await app.run(
        (page) =>
          new Promise((resolve) => {
            const { pdfViewer, viewsManager } = PDFViewerApplication;
            pdfViewer.currentScaleValue = "page-width";
            const observer = new ResizeObserver(() => {
              observer.disconnect();
              pdfViewer.currentPageNumber = page;
              resolve();
            });
            observer.observe(document.getElementById("viewerContainer"));
            if (viewsManager.isOpen) viewsManager.close();
            else viewsManager.switchView(1, true);
          }),
        page,
      );
      await new Promise((resolve) => setTimeout(resolve, 600));
      assert.equal(await app.run(() => PDFViewerApplication.pdfViewer.currentPageNumber), page);
    }
  });

  test("the page module's capture-phase listener runs before the viewer's keys", async () => {
    const { Key } = await import("selenium-webdriver");
    await app.run(() => {
      window.__downloads = 0;
      window.__consume = (event) => {
        if (event.ctrlKey && event.key.toLowerCase() === "s") {
          event.preventDefault();
          event.stopImmediatePropagation();
        }
      };
      PDFViewerApplication.eventBus.on("download", () => window.__downloads++);
      window.veliraSaveFile = async () => true;
    });
    const body = await app.driver.findElement({ css: "#viewerContainer" });
    await body.sendKeys(Key.chord(Key.CONTROL, "s"));
    await app.waitFor(() => window.__downloads === 1);
    await app.run(() => window.addEventListener("keydown", window.__consume, true));
    await body.sendKeys(Key.chord(Key.CONTROL, "s"));
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await app.run(() => window.__downloads), 1);
    await app.run(() => window.removeEventListener("keydown", window.__consume, true));
  });
});
