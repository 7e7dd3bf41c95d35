// The secondary menu: its entries in order, what they do, and its use from
// the keyboard; it closes on Escape and on a click outside.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { openFile } from "../lib/viewer.mjs";

const ENTRIES = [
  "secondaryOpenFile", "secondaryPrint", "secondaryDownload", "presentationMode", "firstPage", "lastPage", "pageRotateCw",
  "pageRotateCcw", "cursorSelectTool", "cursorHandTool", "scrollPage", "scrollVertical", "scrollHorizontal", "scrollWrapped", "spreadNone", "spreadOdd", "spreadEven",
  "documentProperties", "",
];

describe("secondary menu", () => {
  let app;
  let dir;
  before(async () => {
    dir = tempDir();
    const doc = path.join(dir, "six pages.pdf");
    makeDocument(doc, { pages: 6 });
    app = await App.start();
    await openFile(app, doc);
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const isOpen = () => app.run(() => !document.getElementById("secondaryToolbar").classList.contains("hidden"));
  const choose = async (id) => {
    await app.driver.findElement({ css: "#secondaryToolbarToggleButton" }).click();
    await app.driver.findElement({ css: `#${id}` }).click();
    assert.equal(await isOpen(), false, `${id} closes the menu`);
  };

  test("a menu of secondaryToolbarButton entries, Document Properties and the About entry last", async () => {
    const menu = await app.run(() => {
      const toolbar = document.getElementById("secondaryToolbar");
      const buttons = [...document.querySelectorAll("#secondaryToolbarButtonContainer button")];
      return {
        classes: ["doorHangerRight", "menu"].filter((c) => toolbar.classList.contains(c)),
        ids: buttons.map((b) => b.id),
        classed: buttons.every((b) => b.classList.contains("secondaryToolbarButton")),
        roles: buttons.every((b) => /^menuitem(radio)?$/.test(b.getAttribute("role"))),
        last: buttons.at(-1).textContent,
      };
    });
    assert.deepEqual(menu, { classes: ["doorHangerRight", "menu"], ids: ENTRIES, classed: true, roles: true, last: "About Velira PDF" });
  });

  test("the entries go to the last and first page, rotate, and switch scroll and spread modes", async () => {
    await choose("lastPage");
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentPageNumber === 6);
    await choose("firstPage");
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentPageNumber === 1);
    await choose("pageRotateCw");
    await choose("pageRotateCw");
    await choose("pageRotateCcw");
    await choose("scrollWrapped");
    await choose("spreadOdd");
    const state = await app.run(() => ({
      rotation: PDFViewerApplication.pdfViewer.pagesRotation,
      scroll: PDFViewerApplication.pdfViewer.scrollMode,
      spread: PDFViewerApplication.pdfViewer.spreadMode,
      checked: [...document.querySelectorAll('#secondaryToolbar [aria-checked="true"]')].map((b) => b.id),
    }));
    assert.deepEqual(state, { rotation: 90, scroll: 2, spread: 1, checked: ["cursorSelectTool", "scrollWrapped", "spreadOdd"] });
  });

  test("from the keyboard: Enter opens on the first entry, arrows move, Escape closes back to the toggle", async () => {
    const toggle = await app.driver.findElement({ css: "#secondaryToolbarToggleButton" });
    await app.run(() => document.getElementById("secondaryToolbarToggleButton").focus());
    await toggle.sendKeys(Key.ENTER);
    assert.equal(await isOpen(), true);
    const focused = () => app.run(() => document.activeElement.id || document.activeElement.textContent);
    assert.equal(await focused(), "secondaryOpenFile");
    const press = async (key) => (await app.driver.switchTo().activeElement()).sendKeys(key);
    // Print and Save are only shown in narrow windows; the arrows skip them here.
    await press(Key.ARROW_DOWN);
    assert.equal(await focused(), "presentationMode");
    await press(Key.END);
    assert.equal(await focused(), "About Velira PDF");
    await press(Key.ARROW_DOWN);
    assert.equal(await focused(), "secondaryOpenFile");
    await press(Key.ESCAPE);
    assert.equal(await isOpen(), false);
    assert.equal(await focused(), "secondaryToolbarToggleButton");
  });

  test("a click outside closes it", async () => {
    await app.driver.findElement({ css: "#secondaryToolbarToggleButton" }).click();
    assert.equal(await isOpen(), true);
    await app.driver.findElement({ css: "#viewerContainer" }).click();
    assert.equal(await isOpen(), false);
  });
});
