// A document of many pages: the viewer makes the views of its first pages at
// once and the others once the first page is drawn, or as soon as a page
// beyond them is asked for. Every page stays reachable the usual ways.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { waitForViewer } from "../lib/viewer.mjs";

const PAGES = 1500;

describe("long document", () => {
  let app;
  let dir;
  let doc;
  let labelled;
  let spread;
  before(async () => {
    dir = tempDir();
    doc = path.join(dir, "long.pdf");
    makeDocument(doc, { pages: PAGES });
    labelled = path.join(dir, "long labelled.pdf");
    makeDocument(labelled, { pages: PAGES, labels: [{ start: 0, style: "r" }, { start: 4, style: "D" }] });
    // Each page's content between the page objects, as scanned books have it.
    spread = path.join(dir, "long spread.pdf");
    makeDocument(spread, { pages: PAGES, spread: 16 * 1024 });
    app = await App.start();
    await app.grant([doc, labelled, spread]);
    // Each test starts at page 1, not where the last one left the document.
    await app.run(() => PDFViewerApplicationOptions.set("disableHistory", true));
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  // Opens `file`, then runs `then` (a function source taking the
  // application) as soon as open() has settled, in the same turn.
  const open = (file, then = () => null) =>
    app.run(
      `async (p) => {
        const viewer = PDFViewerApplication;
        await viewer.initializedPromise;
        await viewer.open({ url: hostBridge.fileUrl(p) });
        return (${then})(viewer);
      }`,
      file,
    );
  const drawn = (pageNumber) =>
    waitForViewer(app, (n) => PDFViewerApplication.pdfViewer.getPageView(n - 1)?.renderingState === 3, { args: [pageNumber] })
      .catch(async (error) => {
        const state = await app.run(() => ({ page: PDFViewerApplication.pdfViewer.currentPageNumber, field: document.getElementById("pageNumber").value }));
        throw new Error(`page ${pageNumber} not drawn, at ${JSON.stringify(state)}: ${error.message}`);
      });
  const allViews = () => waitForViewer(app, (n) => document.querySelectorAll("#viewer .page").length === n, { args: [PAGES] });
  const current = () =>
    app.run(() => ({
      page: PDFViewerApplication.pdfViewer.currentPageNumber,
      field: document.getElementById("pageNumber").value,
    }));

  test("page 1 of a long file is drawn after three reads: its head, its end read ahead, and page 1's content", async () => {
    const stats = await open(spread, (viewer) => viewer.transport.stats);
    await drawn(1);
    const before = await app.run(() => ({ ...PDFViewerApplication.transport.stats }));
    assert.ok(before.requests <= 3, `requests before page 1: ${JSON.stringify(before)}`);
    assert.ok(before.bytes < 512 * 1024, `bytes before page 1: ${JSON.stringify(before)}`);
    assert.ok(stats.requests >= 2, "the end was being read when the document loaded");
    // The last page comes from the bytes read ahead, without a request of its own.
    await app.run((n) => (PDFViewerApplication.pdfViewer.currentPageNumber = n), PAGES);
    await drawn(PAGES);
  });

  test("every page gets its view, in the viewer in page order", async () => {
    await open(doc);
    await drawn(1);
    await allViews();
    const state = await app.run(() => {
      const numbers = [...document.querySelectorAll("#viewer .page")].map((div) => Number(div.dataset.pageNumber));
      return {
        count: PDFViewerApplication.pdfViewer.pagesCount,
        inOrder: numbers.every((n, i) => n === i + 1),
        sameWidth: new Set([...document.querySelectorAll("#viewer .page")].map((div) => div.style.width)).size,
        total: document.getElementById("numPages").textContent,
      };
    });
    assert.deepEqual(state, { count: PAGES, inOrder: true, sameWidth: 1, total: `of ${PAGES}` });
  });

  test("a page beyond the first views, asked for at once, is drawn in sight", async () => {
    const asked = await open(doc, (viewer) => {
      viewer.eventBus.dispatch("pagenumberchanged", { source: null, value: "1400" });
      return viewer.pdfViewer.currentPageNumber;
    });
    assert.equal(asked, 1400);
    await drawn(1400);
    assert.deepEqual(await current(), { page: 1400, field: "1400" });
    const inSight = await app.run(() => {
      const box = PDFViewerApplication.pdfViewer.getPageView(1399).div.getBoundingClientRect();
      const view = document.getElementById("viewerContainer").getBoundingClientRect();
      return box.top < view.bottom && box.bottom > view.top;
    });
    assert.ok(inSight);
    await allViews();
  });

  test("the page number field, End, Home and scrolling reach every page", async () => {
    await open(doc);
    await drawn(1);
    const field = await app.driver.findElement({ css: "#pageNumber" });
    await field.click();
    await app.run(() => document.getElementById("pageNumber").select());
    await field.sendKeys("1450", Key.ENTER);
    await drawn(1450);
    assert.deepEqual(await current(), { page: 1450, field: "1450" });

    const container = await app.driver.findElement({ css: "#viewerContainer" });
    await app.run(() => document.getElementById("viewerContainer").focus());
    await container.sendKeys(Key.END);
    await drawn(PAGES);
    assert.equal((await current()).page, PAGES);
    await container.sendKeys(Key.HOME);
    await waitForViewer(app, () => PDFViewerApplication.pdfViewer.currentPageNumber === 1);

    await app.run(() => {
      const container = document.getElementById("viewerContainer");
      container.scrollTop = container.scrollHeight;
    });
    await waitForViewer(app, (n) => PDFViewerApplication.pdfViewer.currentPageNumber === n, { args: [PAGES] });
    await drawn(PAGES);
  });

  test("find reaches a match far into the document", async () => {
    await open(doc);
    await drawn(1);
    await app.run(() => {
      PDFViewerApplication.page = 1480;
      PDFViewerApplication.openFindBar();
      const input = document.getElementById("findInput");
      input.value = "page 1490 of";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    // The find controller reads the text of every page before it, in order.
    await waitForViewer(app, () => PDFViewerApplication.pdfViewer.currentPageNumber === 1490);
    await drawn(1490);
    await waitForViewer(app, () => document.querySelector("#viewer .page[data-page-number='1490'] .textLayer .highlight") !== null);
    await app.run(() => document.getElementById("findbar").classList.contains("hidden") || PDFViewerApplication.findBar?.close());
  });

  test("rotation and spreads chosen before the other views are made reach them", async () => {
    const early = await open(doc, (viewer) => {
      const made = document.querySelectorAll("#viewer .page").length;
      viewer.rotatePages(90);
      viewer.pdfViewer.spreadMode = 1; // odd
      return made;
    });
    assert.ok(early < PAGES, `${early} views before the first page was drawn`);
    await drawn(1);
    await allViews();
    const state = await app.run(() => {
      const viewer = PDFViewerApplication.pdfViewer;
      const last = viewer.getPageView(1499);
      return {
        rotation: last.viewport.rotation,
        wide: last.div.offsetWidth > last.div.offsetHeight,
        scale: last.scale === viewer.currentScale,
        spreads: document.querySelectorAll("#viewer > .spread").length,
        loose: document.querySelectorAll("#viewer > .page").length,
      };
    });
    assert.deepEqual(state, { rotation: 90, wide: true, scale: true, spreads: 750, loose: 0 });
    await app.run(() => {
      PDFViewerApplication.rotatePages(-90);
      PDFViewerApplication.pdfViewer.spreadMode = 0;
    });
  });

  test("page labels reach the views made later", async () => {
    await open(labelled);
    await drawn(1);
    await allViews();
    await waitForViewer(app, () => PDFViewerApplication.pdfViewer.getPageView(1499).pageLabel === "1496");
    const labels = await app.run(() => [0, 4, 1399].map((i) => PDFViewerApplication.pdfViewer.getPageView(i).pageLabel));
    assert.deepEqual(labels, ["i", "1", "1396"]);
  });
});
