// The viewer's keys as pdf.js-based viewers have them, the fields and
// dialogs that keep letters to themselves, the hand tool, and page labels in
// the page number field.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Key, Origin } from "selenium-webdriver";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { waitUntil } from "../lib/desktop.mjs";
import { openFile } from "../lib/viewer.mjs";

const SELECT = 0;
const HAND = 1;

// `from`: the view before the key (page, zoom, cursor tool); `expect`: what
// the key must give. Keys go to the pages' container.
const KEY_CASES = [
  { keys: "n", from: { page: 1 }, expect: { page: 2 } },
  { keys: "j", from: { page: 1 }, expect: { page: 2 } },
  { keys: "p", from: { page: 3 }, expect: { page: 2 } },
  { keys: "k", from: { page: 3 }, expect: { page: 2 } },
  { keys: Key.END, from: { page: 2 }, expect: { page: 6 } },
  { keys: Key.HOME, from: { page: 4 }, expect: { page: 1 } },
  { keys: Key.SPACE, from: { page: 2, scale: "page-fit" }, expect: { page: 3, scale: "page-fit" } },
  { keys: Key.chord(Key.SHIFT, Key.SPACE), from: { page: 3, scale: "page-fit" }, expect: { page: 2, scale: "page-fit" } },
  { keys: "r", from: { page: 2 }, expect: { page: 2, rotation: 90 } },
  { keys: Key.chord(Key.SHIFT, "r"), from: { page: 2 }, expect: { page: 2, rotation: 270 } },
  { keys: "h", from: { page: 1 }, expect: { tool: HAND } },
  { keys: "s", from: { page: 1, tool: HAND }, expect: { tool: SELECT } },
  { keys: Key.chord(Key.CONTROL, "="), from: { page: 1, scale: "1" }, expect: { scale: "1.1" } },
  { keys: Key.chord(Key.CONTROL, "-"), from: { page: 1, scale: "1" }, expect: { scale: "0.9" } },
  { keys: Key.chord(Key.CONTROL, "0"), from: { page: 1, scale: "2" }, expect: { scale: "auto" } },
];

describe("viewer keys", () => {
  let app;
  let dir;
  let doc;
  let labelled;
  before(async () => {
    dir = tempDir();
    doc = path.join(dir, "six pages.pdf");
    makeDocument(doc, { pages: 6 });
    labelled = path.join(dir, "labelled.pdf");
    makeDocument(labelled, { pages: 5, labels: [{ start: 0, style: "r" }, { start: 2, style: "D" }] });
    app = await App.start();
    assert.equal((await openFile(app, doc)).value?.pages, 6);
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const setView = ({ page = 1, scale = "page-width", tool = SELECT } = {}) =>
    app.run(
      (page, scale, tool) => {
        const app = PDFViewerApplication;
        document.activeElement?.blur();
        app.pdfViewer.pagesRotation = 0;
        app.pdfViewer.currentScaleValue = scale;
        app.pdfViewer.currentPageNumber = page;
        app.eventBus.dispatch("switchcursortool", { source: null, tool });
        document.getElementById("viewerContainer").focus();
      },
      page,
      scale,
      tool,
    );
  const view = () =>
    app.run(() => {
      const { pdfViewer, pdfCursorTools } = PDFViewerApplication;
      return {
        page: pdfViewer.currentPageNumber,
        scale: String(pdfViewer.currentScaleValue),
        rotation: pdfViewer.pagesRotation,
        tool: pdfCursorTools.activeTool,
        top: document.getElementById("viewerContainer").scrollTop,
      };
    });
  const viewer = () => app.driver.findElement({ css: "#viewerContainer" });

  test("a table of keys and the page, zoom, rotation or tool they give", async () => {
    for (const { keys, from, expect } of KEY_CASES) {
      await setView(from);
      await viewer().then((element) => element.sendKeys(keys));
      const got = await view();
      const picked = Object.fromEntries(Object.keys(expect).map((name) => [name, got[name]]));
      assert.deepEqual(picked, expect, `${JSON.stringify(keys)} from ${JSON.stringify(from)}`);
    }
  });

  // Where the viewer comes to rest: a smooth scroll still under way on a
  // busy machine would make the next step start from the wrong place.
  const restingTop = async () => {
    let last = NaN;
    return waitUntil(async () => {
      const top = await app.run(() => document.getElementById("viewerContainer").scrollTop);
      const resting = top === last;
      last = top;
      return resting ? { top } : null;
    }, { what: "the view to stop scrolling" });
  };

  test("Shift+Space scrolls one screen back, Space one screen on", async () => {
    await setView({ page: 3, scale: "page-width" });
    const start = await restingTop();
    const height = await app.run(() => document.getElementById("viewerContainer").clientHeight);
    await viewer().then((element) => element.sendKeys(Key.chord(Key.SHIFT, Key.SPACE)));
    await app.waitFor((top, height) => document.getElementById("viewerContainer").scrollTop < top - 0.5 * height, {
      args: [start.top, height],
    });
    const back = await restingTop();
    await viewer().then((element) => element.sendKeys(Key.SPACE));
    await app.waitFor((top, height) => document.getElementById("viewerContainer").scrollTop > top + 0.5 * height, {
      args: [back.top, height],
    });
  });

  test("Ctrl+Alt+G takes the page number field; a number and Enter go there", async () => {
    await setView({ page: 1 });
    await viewer().then((element) => element.sendKeys(Key.chord(Key.CONTROL, Key.ALT, "g")));
    assert.equal(await app.run(() => document.activeElement.id), "pageNumber");
    await app.driver.findElement({ css: "#pageNumber" }).sendKeys("5", Key.ENTER);
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentPageNumber === 5);
  });

  test("letters and page keys stay with the find field, the page number field and a dialog", async () => {
    const fields = [
      { name: "find field", focus: () => PDFViewerApplication.openFindBar(), css: "#findInput" },
      { name: "page number field", focus: () => document.getElementById("pageNumber").focus(), css: "#pageNumber" },
      {
        name: "Document Properties dialog",
        focus: () => PDFViewerApplication.eventBus.dispatch("documentproperties", { source: null }),
        css: "#documentPropertiesDialog",
      },
    ];
    for (const { name, focus, css } of fields) {
      await setView({ page: 2, scale: "page-fit" });
      await app.run(focus);
      await app.waitFor((css) => document.querySelector(css)?.checkVisibility(), { args: [css] });
      const element = await app.driver.findElement({ css });
      await element.sendKeys("n", "h", "r", "k", Key.SPACE, Key.END);
      const got = await view();
      assert.deepEqual([got.page, got.rotation, got.tool], [2, 0, SELECT], name);
      await app.run(() => {
        document.querySelector("dialog[open]")?.close();
        PDFViewerApplication.findBar?.close?.();
      });
    }
    assert.equal(await app.run(() => document.getElementById("findInput").value), "nhrk ");
  });

  test("the hand tool drags the pages, links aside; the select tool leaves them", async () => {
    const drag = async () => {
      const before = (await view()).top;
      const pages = await viewer();
      await app.driver.actions().move({ origin: pages }).press().move({ origin: Origin.POINTER, x: 0, y: -300 }).release().perform();
      await new Promise((r) => setTimeout(r, 200));
      return (await view()).top - before;
    };
    await setView({ page: 2, scale: "page-width", tool: HAND });
    assert.equal(await app.run(() => document.getElementById("viewerContainer").classList.contains("grab-to-pan-grab")), true);
    const moved = await drag();
    assert.ok(moved > 250 && moved < 350, `the pages moved ${moved} px with the pointer`);
    await setView({ page: 2, scale: "page-width", tool: SELECT });
    assert.equal(await drag(), 0);
    assert.equal(await app.run(() => document.getElementById("viewerContainer").classList.contains("grab-to-pan-grab")), false);
  });

  test("the secondary menu switches the cursor tool and marks the one in use", async () => {
    await setView({ page: 1 });
    const choose = async (id) => {
      await app.driver.findElement({ css: "#secondaryToolbarToggleButton" }).click();
      await app.driver.findElement({ css: `#${id}` }).click();
    };
    const marks = () =>
      app.run(() => ["cursorSelectTool", "cursorHandTool"].map((id) => document.getElementById(id).getAttribute("aria-checked")));
    await choose("cursorHandTool");
    assert.equal((await view()).tool, HAND);
    assert.deepEqual(await marks(), ["false", "true"]);
    await choose("cursorSelectTool");
    assert.equal((await view()).tool, SELECT);
    assert.deepEqual(await marks(), ["true", "false"]);
  });

  test("page labels show in the page number field, which takes a label or a number, and under the thumbnails", async () => {
    assert.equal((await openFile(app, labelled)).value?.pages, 5);
    const field = () =>
      app.run(() => ({
        value: document.getElementById("pageNumber").value,
        count: document.getElementById("numPages").textContent,
        page: PDFViewerApplication.pdfViewer.currentPageNumber,
      }));
    // The field follows the viewer a moment later; this waits for it, then
    // compares (so a mismatch shows both sides).
    const expectField = async (expected, message) => {
      await app
        .waitFor(
          (wanted) => {
            const now = {
              value: document.getElementById("pageNumber").value,
              count: document.getElementById("numPages").textContent,
              page: PDFViewerApplication.pdfViewer.currentPageNumber,
            };
            return JSON.stringify(now) === wanted;
          },
          { args: [JSON.stringify(expected)], timeoutMs: 5000 },
        )
        .catch(() => {});
      assert.deepEqual(await field(), expected, message);
    };
    await expectField({ value: "i", count: "(1 of 5)", page: 1 });
    // The thumbnails are labelled the same way.
    await app.run(() => PDFViewerApplication.viewsManager.switchView(1, true));
    await app.waitFor(() => [...document.querySelectorAll("#thumbnailView .thumbnailLabel")].map((l) => l.textContent).join() === "i,ii,1,2,3");
    assert.equal(await app.run(() => document.querySelector('#thumbnailView [data-page-number="3"]').title), "Page 1 (3 of 5)");
    await app.run(() => PDFViewerApplication.pdfViewer.nextPage());
    await expectField({ value: "ii", count: "(2 of 5)", page: 2 });

    const enter = async (text) => {
      // The field's text selected, the keys replace it.
      await app.driver.findElement({ css: "#pageNumber" }).click();
      await app.run(() => document.getElementById("pageNumber").select());
      await app.driver.actions().sendKeys(text, Key.ENTER).perform();
    };
    const entries = [
      ["3", { value: "3", count: "(5 of 5)", page: 5 }], // the label "3", not page 3
      ["ii", { value: "ii", count: "(2 of 5)", page: 2 }],
      ["1", { value: "1", count: "(3 of 5)", page: 3 }],
      ["xiv", { value: "1", count: "(3 of 5)", page: 3 }], // no such page: the field shows where the viewer is
    ];
    for (const [text, expected] of entries) {
      await enter(text);
      await expectField(expected, `entered ${text}`);
    }

    // A document without labels: numbers again.
    await openFile(app, doc);
    await app.waitFor(() => document.getElementById("pageNumber").type === "number");
    assert.match((await field()).count, /^of 6$/);
  });
});
