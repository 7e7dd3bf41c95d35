// An outline the panel cannot show whole: nested 20,000 levels deep, it
// shows its first 256 levels and an error row where it goes deeper, instead
// of an empty panel.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, tempDir } from "../lib/app.mjs";
import { writePdfFile } from "../lib/pdf_fixtures.mjs";
import { openFile } from "../lib/viewer.mjs";

const FIRST_ITEM = 10;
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
});
