// Password prompt and view history of the viewer application.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, makeProfile, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { openFile, viewState } from "../lib/viewer.mjs";

describe("password prompt", () => {
  let app;
  let dir;
  let encrypted;
  before(async () => {
    dir = tempDir();
    const plain = path.join(dir, "plain.pdf");
    makeDocument(plain, { pages: 2 });
    encrypted = path.join(dir, "locked.pdf");
    execFileSync("qpdf", ["--encrypt", "user", "owner", "256", "--", plain, encrypted]);
    app = await App.start();
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const startOpen = async (file) => {
    await app.grant(file);
    return app.run((p) => {
      window.__open = { state: "pending" };
      PDFViewerApplication.initializedPromise
        .then(() => PDFViewerApplication.open({ url: hostBridge.fileUrl(p) }))
        .then(
          () => (window.__open = { state: "fulfilled", pages: PDFViewerApplication.pagesCount }),
          (error) => (window.__open = { state: "rejected", message: String(error?.message ?? error) }),
        );
    }, file);
  };
  const promptShown = () => app.waitFor(() => document.getElementById("passwordDialog").open);

  test("a wrong password asks again, the right one opens the document", async () => {
    await startOpen(encrypted);
    await promptShown();
    assert.equal(await app.run(() => document.getElementById("passwordText").textContent),
      "Enter the password to open this PDF file.");
    assert.deepEqual(await app.run(() => window.__open), { state: "pending" });
    await app.run(() => {
      document.getElementById("password").value = "wrong";
      document.getElementById("passwordSubmit").click();
    });
    await app.waitFor(() => document.getElementById("passwordText").textContent.startsWith("Invalid password"));
    assert.equal(await app.run(() => document.getElementById("passwordDialog").open), true);
    assert.deepEqual(await app.run(() => window.__open), { state: "pending" });
    // The right one typed, with Enter.
    const field = await app.driver.findElement({ css: "#password" });
    const { Key } = await import("selenium-webdriver");
    await field.sendKeys("user", Key.ENTER);
    await app.waitFor(() => window.__open.state !== "pending");
    assert.deepEqual(await app.run(() => window.__open), { state: "fulfilled", pages: 2 });
    assert.equal(await app.run(() => document.getElementById("passwordDialog").open), false);
  });

  test("cancelling the prompt rejects the open", async () => {
    await startOpen(encrypted);
    await promptShown();
    await app.run(() => document.getElementById("passwordCancel").click());
    await app.waitFor(() => window.__open.state !== "pending");
    const result = await app.run(() => ({ ...window.__open, document: PDFViewerApplication.pdfDocument }));
    assert.equal(result.state, "rejected");
    assert.equal(result.document, null);
  });

  test("Escape cancels too, and Ctrl+S does nothing while the prompt is up", async () => {
    await app.run(() => {
      window.__downloads = 0;
      PDFViewerApplication.eventBus.on("download", () => window.__downloads++);
    });
    await startOpen(encrypted);
    await promptShown();
    const { Key } = await import("selenium-webdriver");
    const field = await app.driver.findElement({ css: "#password" });
    await field.sendKeys(Key.chord(Key.CONTROL, "s"));
    await field.sendKeys(Key.ESCAPE);
    await app.waitFor(() => window.__open.state !== "pending");
    assert.equal(await app.run(() => window.__open.state), "rejected");
    assert.equal(await app.run(() => window.__downloads), 0);
  });
});

describe("view history", () => {
  let app;
  let dir;
  let docA;
  let docB;
  const profile = makeProfile();
  before(async () => {
    dir = tempDir();
    docA = path.join(dir, "a.pdf");
    docB = path.join(dir, "b.pdf");
    makeDocument(docA, { pages: 5 });
    makeDocument(docB, { pages: 4 });
    app = await App.start({ profile });
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(profile.root, { recursive: true, force: true });
  });

  const view = () => viewState(app);

  test("the view is recorded as the user moves and restored on reopening", async () => {
    assert.equal((await openFile(app, docA)).value?.pages, 5);
    const first = await view();
    assert.deepEqual(first, { page: 1, scale: "auto", rotation: 0, scrollMode: 0, spreadMode: 0, sidebar: 0 });
    await app.run(() => {
      const app = PDFViewerApplication;
      app.pdfViewer.currentScaleValue = "1.5";
      app.pdfViewer.currentPageNumber = 4;
      app.pdfViewer.pagesRotation = 90;
      app.pdfViewer.spreadMode = 2;
      app.viewsManager.switchView(2, true);
    });
    await app.run(() => (PDFViewerApplication.pdfViewer.currentPageNumber = 4));
    await new Promise((r) => setTimeout(r, 500));
    const stored = await app.run(() => JSON.parse(localStorage.getItem("pdfjs.history")));
    const entry = stored.files.find((file) => file.fingerprint);
    assert.equal(entry.page, 4);
    assert.equal(entry.zoom, 150);
    assert.equal(entry.rotation, 90);
    assert.equal(entry.spreadMode, 2);
    assert.equal(entry.sidebarView, 2);

    await openFile(app, docB);
    assert.deepEqual(await view(), { page: 1, scale: "auto", rotation: 0, scrollMode: 0, spreadMode: 0, sidebar: 0 });
    await openFile(app, docA);
    assert.deepEqual(await view(), { page: 4, scale: "1.5", rotation: 90, scrollMode: 0, spreadMode: 2, sidebar: 2 });
  });

  test("the view comes back after a restart of the program", async () => {
    await app.run(() => PDFViewerApplication.close());
    await app.quit();
    app = await App.start({ profile });
    await openFile(app, docA);
    assert.deepEqual(await view(), { page: 4, scale: "1.5", rotation: 90, scrollMode: 0, spreadMode: 2, sidebar: 2 });
  });

  test("each page is drawn once as a document opens, at the view it opens with", async () => {
    const outlined = path.join(dir, "outlined.pdf");
    makeDocument(outlined, { pages: 3, outline: true });
    // docA comes back at 150 % on page 4 with the outline open, docB at the
    // fitted width, the outlined one with the sidebar its page mode asks for.
    for (const [file, sidebar] of [[docA, 2], [docB, 0], [outlined, 2]]) {
      await app.grant(file);
      const draws = await app.run(async (p) => {
        const app = PDFViewerApplication;
        const draws = [];
        const onRender = ({ pageNumber }) => draws.push(pageNumber);
        app.eventBus.on("pagerender", onRender);
        try {
          await app.open({ url: hostBridge.fileUrl(p) });
          await app.pdfViewer.onePageRendered;
          await new Promise((r) => setTimeout(r, 1000));
        } finally {
          app.eventBus.off("pagerender", onRender);
        }
        return draws;
      }, file);
      assert.ok(draws.length > 0, path.basename(file));
      assert.deepEqual(draws, [...new Set(draws)], `${path.basename(file)}: pages drawn ${draws.join(", ")}`);
      assert.equal((await view()).sidebar, sidebar, path.basename(file));
    }
  });

  test("the history keeps the 20 most recent documents", async () => {
    const files = [];
    for (let i = 0; i < 22; i++) {
      const file = path.join(dir, `doc${i}.pdf`);
      makeDocument(file, { pages: 1 });
      files.push(file);
    }
    for (const file of files) await openFile(app, file);
    const stored = await app.run(() => JSON.parse(localStorage.getItem("pdfjs.history")).files.length);
    assert.equal(stored, 20);
  });
});
