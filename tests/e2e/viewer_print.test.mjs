// Printing: pages drawn at the printResolution option (300 dpi from
// the page module) into #printContainer while the body carries
// data-pdfjsprinting, then the web view's print; Cancel stops the preparation.
// The first group replaces window.print in the page; the last lets the web
// view show the real GTK print dialog, on a desktop of its own, and cancels it.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { App, tempDir } from "../lib/app.mjs";
import { Desktop, waitUntil } from "../lib/desktop.mjs";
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

describe("printing through the system print dialog", () => {
  let desktop;
  let app;
  let dir;
  before(async () => {
    dir = tempDir();
    desktop = await Desktop.start();
    app = await App.start({ env: { DISPLAY: desktop.display, GTK_USE_PORTAL: "0" } });
  });
  after(async () => {
    await app?.quit();
    await desktop?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test("the print button shows the GTK print dialog; Escape cancels it and the page cleans up", async () => {
    const letter = path.join(dir, "letter.pdf");
    makeDocument(letter, { pages: 2 });
    await openFile(app, letter);
    const pid = app.programPid();
    await app.driver.findElement({ css: "#printButton" }).click();
    const dialog = await waitUntil(() => desktop.windows(pid, "Print"), { what: "the print dialog", timeoutMs: 30000 });
    assert.equal(dialog.length, 1);
    const [main] = await desktop.windows(pid, "Velira PDF");
    assert.match(desktop.xprop(["-id", dialog[0], "WM_TRANSIENT_FOR"]), new RegExp(`window id # 0x${Number(main).toString(16)}\\b`));
    // The prepared pages stay while the dialog is up.
    const during = await app.run(() => ({
      printing: document.body.hasAttribute("data-pdfjsprinting"),
      pages: document.querySelectorAll("#printContainer > .printedPage > img").length,
    }));
    assert.deepEqual(during, { printing: true, pages: 2 });
    await desktop.keys(dialog[0], "Escape");
    await waitUntil(async () => (await desktop.windows(pid, "Print")).length === 0, { what: "the print dialog to close" });
    await app.waitFor(() => !document.body.hasAttribute("data-pdfjsprinting"));
    const state = await app.run(() => ({
      children: document.getElementById("printContainer").childElementCount,
      progress: document.getElementById("printServiceDialog").open,
      active: PDFViewerApplication.pdfPrintService.isActive,
    }));
    assert.deepEqual(state, { children: 0, progress: false, active: false });
  });
});
