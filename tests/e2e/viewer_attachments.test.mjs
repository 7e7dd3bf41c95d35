// The attachments view: a document's embedded files listed by name, each
// saved through the native Save dialog (driven with xdotool) byte for byte,
// a saved PDF opened as a tab of its own, and the view's place in the view
// history.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { tempDir } from "../lib/app.mjs";
import { pause, startOnDesktop, waitUntil } from "../lib/desktop.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { tabNames, tabState, waitShown } from "../lib/tabs.mjs";

describe("attachments view", () => {
  let session;
  let desktop;
  let app;
  let pid;
  let dir;
  let notes;
  let inner;
  const file = (name) => path.join(dir, name);
  before(async () => {
    dir = tempDir("velira-attachments-");
    makeDocument(file("source-inner.pdf"), { pages: 2, title: "Inner" });
    inner = fs.readFileSync(file("source-inner.pdf"));
    // Every byte value, NUL and CR LF included, must come out as it went in.
    notes = Buffer.concat([Buffer.from("Meeting notes\r\n"), Buffer.from(Array.from({ length: 256 }, (_, i) => i))]);
    makeDocument(file("report.pdf"), {
      pages: 2,
      attachments: [
        { name: "notes.bin", data: notes, description: "Raw notes" },
        { name: "inner.pdf", data: inner },
      ],
    });
    makeDocument(file("pinned.pdf"), { pages: 1, attachments: [{ name: "pinned.txt", data: "pinned text", onPage: 1 }] });
    makeDocument(file("plain.pdf"), { pages: 1 });
    makeDocument(file("broken.pdf"), { pages: 1, attachments: [{ name: "lost.txt", data: "", broken: true }] });
    fs.mkdirSync(file("out"));
    session = await startOnDesktop({ args: [file("report.pdf")], title: "report.pdf — Velira PDF" });
    ({ desktop, app, pid } = session);
    await waitShown(app, file("report.pdf"));
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const listed = () =>
    app.run(() => [...document.querySelectorAll("#attachmentsView .attachmentItem")].map((item) => item.textContent));
  const activate = (name) =>
    app.run((name) => [...document.querySelectorAll("#attachmentsView .attachmentItem")].find((item) => item.textContent === name).click(), name);
  // The Save dialog: its proposed name is typed over with `target`, or kept.
  const saveAs = async (target = null) => {
    const dialog = await desktop.waitForWindow(pid, "Save As");
    if (target) {
      await desktop.keys(dialog, "ctrl+a");
      await desktop.type(dialog, target);
    }
    await desktop.accept(pid, dialog);
  };

  test("the document's embedded files are listed by name, and the view can be chosen", async () => {
    await app.waitFor(() => !document.getElementById("viewAttachments").disabled);
    assert.deepEqual(await listed(), ["inner.pdf", "notes.bin"]);
    assert.equal(await app.run(() => document.querySelector('#attachmentsView [data-id="notes.bin"]').title), "notes.bin\nRaw notes");
    await app.driver.findElement({ css: "#sidebarToggleButton" }).click();
    await app.waitFor(() => getComputedStyle(document.getElementById("sidebarContainer")).marginInlineStart === "0px");
    await app.driver.findElement({ css: "#viewAttachments" }).click();
    assert.equal(await app.run(() => PDFViewerApplication.viewsManager.visibleView), 3);
  });

  test("saving an attachment proposes its name beside the document and writes its bytes exactly", async () => {
    await activate("notes.bin");
    const dialog = await desktop.waitForWindow(pid, "Save As");
    // Accepting the proposal: the attachment's name in the document's folder.
    await desktop.keys(dialog, "Return");
    await waitUntil(() => fs.existsSync(file("notes.bin")), { what: "notes.bin to be written" });
    assert.ok(fs.readFileSync(file("notes.bin")).equals(notes));
    await app.waitFor(() => document.getElementById("veliraToast")?.textContent === "Saved notes.bin");
    // Not a PDF: no tab for it.
    assert.deepEqual(await tabNames(app), ["report.pdf"]);
  });

  test("a saved PDF attachment opens as a tab of its own", async () => {
    await activate("inner.pdf");
    await saveAs(file("out/inner copy.pdf"));
    await waitShown(app, file("out/inner copy.pdf"));
    assert.ok(fs.readFileSync(file("out/inner copy.pdf")).equals(inner));
    const state = await tabState(app);
    assert.deepEqual(state.tabs.map((tab) => [tab.name, tab.active]), [["report.pdf", false], ["inner copy.pdf", true]]);
    assert.equal(state.pages, 2);
  });

  test("cancelling the dialog writes nothing", async () => {
    assert.equal((await app.launchAgain([file("report.pdf")])).code, 0);
    await waitShown(app, file("report.pdf"));
    await app.waitFor(() => document.querySelectorAll("#attachmentsView .attachmentItem").length === 2);
    await activate("notes.bin");
    const dialog = await desktop.waitForWindow(pid, "Save As");
    await desktop.keys(dialog, "Escape");
    await waitUntil(async () => !(await desktop.isShown(pid, dialog)), { what: "the dialog to close" });
    await pause(300);
    assert.deepEqual(fs.readdirSync(file("out")), ["inner copy.pdf"]);
  });

  test("the attachments view is remembered with the document; files of annotations are listed and saved too", async () => {
    // report.pdf came back with its attachments view open.
    await app.waitFor(() => PDFViewerApplication.viewsManager.visibleView === 3);
    assert.equal((await app.launchAgain([file("pinned.pdf")])).code, 0);
    await waitShown(app, file("pinned.pdf"));
    await app.waitFor(() => document.querySelectorAll("#attachmentsView .attachmentItem").length === 1);
    assert.deepEqual(await listed(), ["pinned.txt"]);
    await activate("pinned.txt");
    await saveAs(file("out/pinned.txt"));
    await waitUntil(() => fs.existsSync(file("out/pinned.txt")), { what: "pinned.txt to be written" });
    assert.equal(fs.readFileSync(file("out/pinned.txt"), "utf8"), "pinned text");

    // A double click on the annotation in the page saves it the same way.
    const pin = await app.driver.findElement({ css: ".annotationLayer .fileAttachmentAnnotation img" });
    await app.driver.actions().doubleClick(pin).perform();
    await saveAs(file("out/from page.txt"));
    await waitUntil(() => fs.existsSync(file("out/from page.txt")), { what: "the file saved from the page" });
    assert.equal(fs.readFileSync(file("out/from page.txt"), "utf8"), "pinned text");
  });

  test("an attachment whose bytes cannot be read says so and offers no save", async () => {
    assert.equal((await app.launchAgain([file("broken.pdf")])).code, 0);
    await waitShown(app, file("broken.pdf"));
    await app.waitFor(() => document.querySelectorAll("#attachmentsView .attachmentItem").length === 1);
    await app.run(() => {
      window.__messages = [];
      hostBridge.dialog.message = async (text) => window.__messages.push(text);
    });
    await activate("lost.txt");
    await app.waitFor(() => window.__messages.length === 1);
    assert.deepEqual(await app.run(() => window.__messages), ["Couldn't read the attachment lost.txt."]);
    assert.deepEqual(await desktop.windows(pid, "Save As"), []);
  });

  test("a document without attachments leaves the Attachments button disabled", async () => {
    assert.equal((await app.launchAgain([file("plain.pdf")])).code, 0);
    await waitShown(app, file("plain.pdf"));
    await app.run(() => PDFViewerApplication.pdfViewer.onePageRendered);
    await pause(300);
    assert.equal(await app.run(() => document.getElementById("viewAttachments").disabled), true);
    assert.deepEqual(await listed(), []);
    assert.notEqual(await app.run(() => PDFViewerApplication.viewsManager.visibleView), 3);
  });
});
