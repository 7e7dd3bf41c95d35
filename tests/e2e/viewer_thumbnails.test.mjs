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

// A long document: thumbnails scrolled well away give their images back and
// are drawn again when they come back; a screen of scrolling back and forth,
// or another view in between, draws nothing again.
describe("thumbnails of a long document", () => {
  let app;
  let dir;
  before(async () => {
    dir = tempDir();
    const doc = path.join(dir, "long.pdf");
    makeDocument(doc, { pages: 200, outline: true });
    app = await App.start();
    await openFile(app, doc);
    await app.run(() => PDFViewerApplication.viewsManager.switchView(1, true));
    await app.waitFor(() => document.querySelectorAll("#thumbnailView a.thumbnail").length === 200);
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  // Scrolls the list by `by` (a number of screens, or "top"/"end") and
  // waits until the thumbnails in sight are drawn; returns the images held.
  const scroll = (by) => app.run(async (by) => {
    const content = document.getElementById("sidebarContent");
    if (by === "top") content.scrollTop = 0;
    else if (by === "end") content.scrollTop = content.scrollHeight;
    else content.scrollTop += by * content.clientHeight;
    const box = content.getBoundingClientRect();
    const inSight = () => [...document.querySelectorAll("#thumbnailView a.thumbnail")].filter((link) => {
      const r = link.getBoundingClientRect();
      return r.bottom > box.top && r.top < box.bottom;
    });
    const deadline = performance.now() + 10000;
    await new Promise((r) => requestAnimationFrame(r));
    while (!inSight().every((link) => link.querySelector("img"))) {
      if (performance.now() > deadline) throw new Error("thumbnails in sight not drawn");
      await new Promise((r) => setTimeout(r, 20));
    }
    return document.querySelectorAll("#thumbnailView img").length;
  }, by);
  const drawCount = () => app.run(() => PDFViewerApplication.pdfThumbnailViewer.drawCount);
  // The draw count once the thumbnails just beyond sight are drawn too.
  const settledDrawCount = async () => {
    for (let last = -1; ;) {
      const count = await drawCount();
      if (count === last) return count;
      last = count;
      await new Promise((r) => setTimeout(r, 500));
    }
  };
  const firstImage = () => app.run(() => document.querySelector('#thumbnailView a[data-page-number="1"] .thumbnailImage')?.getAttribute("src"));

  test("scrolled through, only the thumbnails near sight hold images", async () => {
    await scroll(0);
    const first = await firstImage();
    assert.match(first, /^blob:/);
    let most = 0;
    for (let step = 0; step < 60; step++) {
      most = Math.max(most, await scroll(1));
      if (await app.run(() => { const c = document.getElementById("sidebarContent"); return c.scrollTop + c.clientHeight >= c.scrollHeight - 1; })) break;
    }
    assert.ok(await app.run(() => document.querySelector('#thumbnailView a[data-page-number="200"] img')));
    assert.ok(most < 40, `images held at most: ${most}`);
    assert.equal(await app.run(() => PDFViewerApplication.pdfThumbnailViewer.renderedCount), await scroll(0));
    // The first one is a blank of the drawn size again, its image URL revoked.
    assert.equal(await firstImage(), null);
    const size = await app.run(() => {
      const box = document.querySelector('#thumbnailView a[data-page-number="1"] .thumbnailImage').getBoundingClientRect();
      return [Math.round(box.width), Math.round(box.height)];
    });
    assert.deepEqual(size, [120, 155]);
    assert.equal(await app.run((url) => fetch(url).then(() => "read", () => "gone"), first), "gone");
  });

  test("scrolled back, released thumbnails are drawn again", async () => {
    const before = await drawCount();
    await scroll("top");
    assert.match(await firstImage(), /^blob:/);
    assert.ok((await drawCount()) > before);
  });

  test("a screen down and back, or another view in between, draws nothing again", async () => {
    await scroll(1);
    await scroll(-1);
    const before = await settledDrawCount();
    await scroll(1);
    await scroll(-1);
    assert.equal(await settledDrawCount(), before);
    await app.run(() => PDFViewerApplication.viewsManager.switchView(2));
    assert.equal(await app.run(() => PDFViewerApplication.viewsManager.isThumbnailViewVisible), false);
    await new Promise((r) => setTimeout(r, 300));
    await app.run(() => PDFViewerApplication.viewsManager.switchView(1));
    await scroll(0);
    assert.equal(await settledDrawCount(), before);
    assert.match(await firstImage(), /^blob:/);
  });

  test("turned, the thumbnails are drawn anew on their side", async () => {
    await app.run(() => (PDFViewerApplication.pdfViewer.pagesRotation = 90));
    await app.waitFor(() => {
      const image = document.querySelector('#thumbnailView a[data-page-number="1"] img');
      return image && Math.round(image.getBoundingClientRect().height) === 93;
    });
    assert.ok((await scroll(0)) < 40);
  });
});
