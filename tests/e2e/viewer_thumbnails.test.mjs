// The thumbnails view: drawn lazily for the pages in sight only,
// current page marked, click to go.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { openFile } from "../lib/viewer.mjs";

describe("thumbnails view", () => {
  let app;
  let dir;
  before(async () => {
    dir = tempDir();
    const doc = path.join(dir, "many pages.pdf");
    makeDocument(doc, { pages: 60 });
    app = await App.start();
    await openFile(app, doc);
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const rendered = () => app.run(() => PDFViewerApplication.pdfThumbnailViewer.renderedCount);

  test("nothing is made or drawn while the view is hidden", async () => {
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await app.run(() => document.querySelectorAll("#thumbnailView a.thumbnail").length), 0);
    assert.equal(await rendered(), 0);
  });

  test("opened, it lists every page and draws only the thumbnails in sight", async () => {
    await app.run(() => PDFViewerApplication.viewsManager.switchView(1, true));
    await app.waitFor(() => document.querySelectorAll("#thumbnailView a.thumbnail").length === 60);
    await app.waitFor(() => PDFViewerApplication.pdfThumbnailViewer.renderedCount >= 3);
    await new Promise((r) => setTimeout(r, 1000));
    const count = await rendered();
    assert.ok(count >= 3 && count < 20, `drawn: ${count}`);
    assert.equal(await app.run(() => document.querySelector("#thumbnailView a.selected")?.dataset.pageNumber), "1");
  });

  test("a click goes to the page, which becomes the marked one", async () => {
    await app.run(() => document.querySelector('#thumbnailView a[data-page-number="3"]').click());
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentPageNumber === 3);
    await app.waitFor(() => document.querySelector("#thumbnailView a.selected")?.dataset.pageNumber === "3");
  });

  test("scrolling to the end draws the last pages, not all between", async () => {
    await app.run(() => (PDFViewerApplication.page = 60));
    await app.waitFor(() => document.querySelector('#thumbnailView a[data-page-number="60"] img'));
    const count = await rendered();
    assert.ok(count < 40, `drawn: ${count}`);
  });
});
