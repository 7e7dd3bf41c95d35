// Outlines at the panel's limits: nested 20,000 levels deep, it shows its
// first 256 levels and an error row where it goes deeper, instead of an empty
// panel; a flat one of 100,000 items shows its first rows while the rest is
// read and made, and every row can be edited.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument, writePdfFile } from "../lib/pdf_fixtures.mjs";
import { openFile } from "../lib/viewer.mjs";

const FIRST_ITEM = 10;
const LONG = 100000;
const ref = (k) => `${FIRST_ITEM + k} 0 R`;

// One page; outline items from object 10, `link(k)` giving item k's keys.
function outlineDocument(file, count, link) {
  const objects = new Map([
    [1, "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /PageMode /UseOutlines >>"],
    [2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"],
    [3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>"],
    [4, `<< /Type /Outlines /First ${ref(0)} /Last ${ref(0)} >>`],
    [5, "<< /Length 44 >>\nstream\nBT /F1 24 Tf 72 700 Td (Outline limits) Tj ET\nendstream"],
  ]);
  for (let k = 0; k < count; k++) objects.set(FIRST_ITEM + k, `<< /Title (Item ${k}) /Dest [3 0 R /Fit] ${link(k)} >>`);
  writePdfFile(file, objects);
}

describe("outline limits", () => {
  let app;
  let dir;
  before(async () => {
    dir = tempDir();
    const depth = 20000;
    outlineDocument(path.join(dir, "deep.pdf"), depth, (k) => (k + 1 < depth ? `/First ${ref(k + 1)} /Last ${ref(k + 1)} /Count 1` : ""));
    const outline = Array.from({ length: LONG }, (_, i) => ({ title: `Item ${i + 1}`, page: 1 + (i % 4) }));
    makeDocument(path.join(dir, "long.pdf"), { pages: 4, outline });
    app = await App.start();
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test("a 20,000-level outline shows 256 levels and an error row below the deepest", async () => {
    const deep = path.join(dir, "deep.pdf");
    await app.grant(deep);
    await app.run(async (p) => (await import("./tab_manager.mjs")).openPaths([p]), deep);
    await app.waitFor(() => document.querySelector("#outlinesView .outlineDepthError"), { timeoutMs: 30000 });
    const shown = await app.run(() => {
      const rows = [...document.querySelectorAll("#outlinesView .treeItem")];
      const error = document.querySelector("#outlinesView .outlineDepthError");
      return {
        rows: rows.length,
        deepest: error.parentNode.querySelector(":scope > a").textContent,
        level: error.parentNode.querySelector(":scope > a").getAttribute("aria-level"),
        text: error.textContent,
      };
    });
    assert.deepEqual(shown, {
      rows: 256,
      deepest: "Item 255",
      level: "256",
      text: "Deeper levels are not shown: this outline nests more than 256 levels.",
    });
  });
  // Rows are found by title: until the whole outline is in, the panel shows
  // its first items only.
  test("a flat outline of 100,000 items shows its first rows, then all, and every row can be edited", async () => {
    const long = path.join(dir, "long.pdf");
    await app.grant(long);
    await app.run(async (p) => (await import("./tab_manager.mjs")).openPaths([p]), long);
    await app.waitFor(() => document.querySelector("#outlinesView > .treeItem > a"), { timeoutMs: 60000 });
    // The row titled `title`, selected: the names of its controls.
    const controls = (title) =>
      app.run((title) => {
        const link = [...document.querySelectorAll("#outlinesView > .treeItem > a")].find((a) => a.textContent === title);
        link?.click();
        return link ? [...document.querySelectorAll(".vl-bm-controls:not([hidden]) > button")].map((b) => b.textContent).join("") : null;
      }, title);
    const press = (title, label) =>
      app.run(
        (title, label) => {
          const link = [...document.querySelectorAll("#outlinesView > .treeItem > a")].find((a) => a.textContent === title);
          link.click();
          document.querySelector(`.vl-bm-controls:not([hidden]) > button[aria-label^="${label}"]`).click();
        },
        title,
        label,
      );

    // A link goes to its page; the keyboard moves between rows.
    await app.run(() => [...document.querySelectorAll("#outlinesView a")].find((a) => a.textContent === "Item 3").click());
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentPageNumber === 3);
    const focused = await app.run(() => {
      const link = document.querySelector("#outlinesView > .treeItem > a");
      link.focus();
      link.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true }));
      return document.activeElement.textContent;
    });
    assert.equal(focused, "Item 2");
    assert.equal(await controls("Item 1"), "✎⌖+×");

    // Delete the first item; add a bookmark and name it in its row. Edits
    // wait for every row to be made.
    await press("Item 1", "Delete");
    await app.waitFor(() => document.querySelector("#outlinesView > .treeItem > a")?.textContent === "Item 2", { timeoutMs: 180000 });
    await app.run(async () => {
      await (await import("./outline_panel.mjs")).addBookmark();
      const input = document.querySelector("#outlinesView .vl-bm-input");
      input.value = "Mine";
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    await app.waitFor(() => [...document.querySelectorAll("#outlinesView > .treeItem > a")].at(-1)?.textContent === "Mine");
    assert.equal(await controls("Mine"), "✎⌖+×");

    // Once all rows are made, the last loaded item goes too; the save sends
    // the top level's list alone: the kept items by their loaded index, then
    // the new one.
    await app.waitFor((last) => document.querySelectorAll("#outlinesView > .treeItem").length === last, { args: [LONG], timeoutMs: 180000 });
    await press(`Item ${LONG}`, "Delete");
    await app.waitFor((last) => document.querySelectorAll("#outlinesView > .treeItem").length === last - 1, { args: [LONG] });
    const summary = await app.run(async () => {
      const { added, lists, items } = (await window.veliraBookmarks.saveOptions()).outlineChanges;
      const [top] = lists;
      return {
        lists: lists.length,
        parent: top.parent,
        length: top.items.length,
        first: top.items[0],
        beforeLast: top.items.at(-2),
        last: top.items.at(-1),
        added: added.map((item) => item.title),
        items: items.length,
      };
    });
    assert.deepEqual(summary, { lists: 1, parent: null, length: LONG - 1, first: 1, beforeLast: LONG - 2, last: -1, added: ["Mine"], items: 0 });
    assert.equal(await controls(`Item ${LONG}`), null);
  });
});
