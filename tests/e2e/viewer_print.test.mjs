// Printing: pages drawn at the printResolution option (300 dpi from
// the page module) into #printContainer while the body carries
// data-pdfjsprinting, then the web view's print; Cancel stops the preparation.
// window.print is replaced in the page, so no system dialog opens.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { openFile } from "../lib/viewer.mjs";

describe("printing", () => {
  let app;
  let dir;
  let letter;
  let long;
  before(async () => {
    dir = tempDir();
    letter = path.join(dir, "letter.pdf");
    makeDocument(letter, { pages: 2 });
    long = path.join(dir, "long.pdf");
    makeDocument(long, { pages: 40 });
    app = await App.start();
    await app.run(() => {
      window.__prints = [];
      window.print = () => {
        const container = document.getElementById("printContainer");
        window.__prints.push({
          parent: container.parentElement === document.body,
          printing: document.body.hasAttribute("data-pdfjsprinting"),
          pages: [...container.querySelectorAll(".printedPage > img")].map((img) => [
            Number(img.dataset.width), Number(img.dataset.height), img.complete && img.naturalWidth,
          ]),
          pageRule: [...document.styleSheets].flatMap((s) => [...s.cssRules]).some((r) => r.cssText.startsWith("@page")),
        });
      };
    });
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test("Ctrl+P draws every page at 300 dpi, prints, then cleans up", async () => {
    await openFile(app, letter);
    const viewer = await app.driver.findElement({ css: "#viewerContainer" });
    await viewer.sendKeys(Key.chord(Key.CONTROL, "p"));
    await app.waitFor(() => window.__prints.length === 1);
    await app.waitFor(() => !document.body.hasAttribute("data-pdfjsprinting"));
    const [print] = await app.run(() => window.__prints);
    assert.deepEqual(print, { parent: true, printing: true, pages: [[2550, 3300, 2550], [2550, 3300, 2550]], pageRule: true });
    const after = await app.run(() => ({
      images: document.querySelectorAll("#printContainer *").length,
      dialog: document.getElementById("printServiceDialog").open,
      pageRule: [...document.styleSheets].flatMap((s) => [...s.cssRules]).some((r) => r.cssText.startsWith("@page")),
    }));
    assert.deepEqual(after, { images: 0, dialog: false, pageRule: false });
  });

  test("Cancel in the progress dialog stops the preparation without printing", async () => {
    await openFile(app, long);
    await app.run(() => {
      window.__prints = [];
      PDFViewerApplication.eventBus.dispatch("print", { source: window });
    });
    await app.waitFor(() => document.querySelectorAll("#printContainer img").length >= 1);
    assert.equal(await app.run(() => document.getElementById("printServiceDialog").open), true);
    await app.run(() => document.getElementById("printCancel").click());
    await app.waitFor(() => !document.body.hasAttribute("data-pdfjsprinting"));
    const state = await app.run(() => ({ prints: window.__prints.length, images: document.querySelectorAll("#printContainer img").length }));
    assert.deepEqual(state, { prints: 0, images: 0 });
  });
});
