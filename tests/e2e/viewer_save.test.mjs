// Saving hooks of the viewer application: downloadOrSave
// takes the save path when a form field was filled and the download path
// otherwise; close() saves a changed document first.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { dialogsSeen, recordDialogs } from "../lib/tabs.mjs";
import { captureSaves, openFile, takeSaves } from "../lib/viewer.mjs";

describe("saving", () => {
  let app;
  let dir;
  let form;
  before(async () => {
    dir = tempDir();
    form = path.join(dir, "form.pdf");
    makeDocument(form, { pages: 2, form: true });
    app = await App.start();
    await app.run(() => PDFViewerApplication.initializedPromise);
    await captureSaves(app);
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const fieldValue = (file) => {
    const qdf = execFileSync("qpdf", ["--qdf", "--object-streams=disable", file, "-"]).toString("latin1");
    return /\/T \(name\)[^]*?\/V \(([^)]*)\)|\/V \(([^)]*)\)[^]*?\/T \(name\)/.exec(qdf)?.slice(1).find(Boolean) ?? null;
  };

  const typeIntoField = async (text) => {
    await app.waitFor(() => document.querySelector(".annotationLayer input"));
    const input = await app.driver.findElement({ css: ".annotationLayer input" });
    await input.click();
    await input.sendKeys(text, Key.TAB);
    await app.waitFor(() => PDFViewerApplication.pdfDocument.annotationStorage.size > 0);
  };

  test("without edits downloadOrSave hands over the file's own bytes", async () => {
    assert.equal((await openFile(app, form)).value?.pages, 2);
    await app.run(() => {
      window.__waitSeen = null;
      const original = window.veliraSaveFile;
      window.veliraSaveFile = async (...args) => {
        // The busy pointer over the controls and the pages while the save runs.
        const cursor = (selector) => getComputedStyle(document.querySelector(selector)).cursor;
        window.__waitSeen = [cursor("body"), cursor("#toolbarViewer button"), cursor("#viewerContainer"), cursor(".page")];
        return original(...args);
      };
      return PDFViewerApplication.downloadOrSave().then(() => (window.veliraSaveFile = original));
    });
    const saves = await takeSaves(app, dir);
    assert.equal(saves.length, 1);
    assert.equal(saves[0].name, "form.pdf");
    assert.ok(fs.readFileSync(saves[0].file).equals(fs.readFileSync(form)));
    const state = await app.run(() => ({ events: window.__savedEvents, wait: window.__waitSeen, busy: document.body.classList.contains("wait") }));
    assert.deepEqual(state, { events: 0, wait: Array(4).fill("progress"), busy: false });
  });

  test("a filled form field makes downloadOrSave save, and the bytes hold the value", async () => {
    await openFile(app, form);
    await typeIntoField("Velira");
    await app.run(() => PDFViewerApplication.downloadOrSave());
    const saves = await takeSaves(app, dir);
    assert.equal(saves.length, 1);
    execFileSync("qpdf", ["--check", saves[0].file]);
    assert.equal(fieldValue(saves[0].file), "Velira");
    assert.equal(fieldValue(form), null);
    // An incremental update: the original bytes come first.
    const original = fs.readFileSync(form);
    assert.ok(fs.readFileSync(saves[0].file).subarray(0, original.length).equals(original));
    assert.equal(await app.run(() => window.__savedEvents), 1);
  });

  test("the page module's save options reach saveDocument and make a save", async () => {
    await openFile(app, form);
    const seen = await app.run(async () => {
      const app = PDFViewerApplication;
      const calls = [];
      const saveDocument = app.pdfDocument.saveDocument.bind(app.pdfDocument);
      app.pdfDocument.saveDocument = (options) => {
        calls.push(options);
        return saveDocument(options);
      };
      window.veliraBookmarks = { saveOptions: () => ({ newOutline: [{ title: "Mine", pageIndex: 1, left: null, top: null }], deleteOutline: null }) };
      try {
        await app.downloadOrSave();
      } finally {
        delete window.veliraBookmarks;
      }
      return calls;
    });
    assert.deepEqual(seen, [{ newOutline: [{ title: "Mine", pageIndex: 1, left: null, top: null }], deleteOutline: null }]);
    const saves = await takeSaves(app, dir);
    assert.equal(saves.length, 1);
    const outline = execFileSync("mutool", ["show", saves[0].file, "outline"]).toString();
    assert.match(outline, /Mine/);
  });

  test("when the engine cannot make the bytes, the user is told, nothing is written and the field stays unsaved", async () => {
    await openFile(app, form);
    await typeIntoField("Kept");
    await recordDialogs(app);
    const events = await app.run(async () => {
      const app = PDFViewerApplication;
      window.__saveDocument = app.pdfDocument.saveDocument;
      app.pdfDocument.saveDocument = () => Promise.reject(new Error("no bytes"));
      const before = window.__savedEvents;
      const written = await app.downloadOrSave();
      return { written, saved: window.__savedEvents - before, unsaved: app.annotationsModified };
    });
    assert.deepEqual(events, { written: false, saved: 0, unsaved: true });
    assert.equal((await takeSaves(app, dir)).length, 0, "the loaded bytes are not written in place of the save");
    assert.deepEqual(
      (await dialogsSeen(app)).map(({ text, kind }) => ({ text, kind })),
      [{ text: "Couldn't save the PDF.\n\nno bytes\n\nYour changes are kept.", kind: "error" }],
    );
    // Once the engine can save again, closing writes the kept value.
    await app.run(() => {
      const { pdfDocument } = PDFViewerApplication;
      pdfDocument.saveDocument = window.__saveDocument;
      return PDFViewerApplication.close();
    });
    const saves = await takeSaves(app, dir);
    assert.equal(saves.length, 1);
    assert.equal(fieldValue(saves[0].file), "Kept");
  });

  test("Ctrl+S and the Save button start downloadOrSave", async () => {
    await openFile(app, form);
    const viewer = await app.driver.findElement({ css: "#viewerContainer" });
    await viewer.sendKeys(Key.chord(Key.CONTROL, "s"));
    await app.waitFor(() => window.__saves.length === 1);
    await app.run(() => document.getElementById("downloadButton").click());
    await app.waitFor(() => window.__saves.length === 2);
    assert.equal((await takeSaves(app, dir)).length, 2);
  });

  test("closing a document with a changed field saves it first", async () => {
    await openFile(app, form);
    await typeIntoField("Closing");
    await app.run(() => PDFViewerApplication.close());
    const saves = await takeSaves(app, dir);
    assert.equal(saves.length, 1);
    assert.equal(fieldValue(saves[0].file), "Closing");
    // Saved once: reopening and closing again asks for nothing.
    await openFile(app, form);
    await app.run(() => PDFViewerApplication.close());
    assert.equal((await takeSaves(app, dir)).length, 0);
  });
});
