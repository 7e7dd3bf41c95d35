// Saving an attachment against a stand-in host and viewer: the name and
// filters the Save dialog proposes, the close before overwriting the shown
// tab's file, a saved PDF opened as a tab, and what a failed or cancelled
// save leaves behind.

import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { installStandIns } from "../lib/page_stand_ins.mjs";

const { log, host, viewerApp, reset } = installStandIns({
  describeSave: (options) => `${options.defaultPath} ${options.filters.map((f) => `${f.name}=${f.extensions}`).join(",")}`,
  describeBytes: (bytes) => [...bytes].join("."),
});

const tm = await import("../../src/web/tab_manager.mjs");
tm.connectTabManager({ viewerApp });
const { attachmentFileName, attachmentFilters, saveAttachment } = await import("../../src/web/attachment_save.mjs");
const content = new Uint8Array([1, 0, 255]);
const settled = () => tm.queueViewerOp(async () => {});

beforeEach(async () => {
  while (tm.tabs.length) await tm.closeTab(tm.tabs[0].id);
  tm.openPaths(["/home/u/docs/Report.pdf"]);
  await settled();
  reset();
});

test("file names: folders and control characters go, an empty name has a stand-in", () => {
  const cases = [
    ["notes.txt", "notes.txt"],
    ["../../etc/passwd", "passwd"],
    ["C:\\Temp\\scan.PDF", "scan.PDF"],
    ["tab\there\x00.csv", "tabhere.csv"],
    ["", "attachment"],
    ["..", "attachment"],
    [undefined, "attachment"],
  ];
  for (const [given, expected] of cases) assert.equal(attachmentFileName(given), expected, JSON.stringify(given));
});

test("filters: the name's extension first, then all files", () => {
  const cases = [
    ["inner.pdf", [{ name: "PDF", extensions: ["pdf"] }]],
    ["Data.CSV", [{ name: "CSV files", extensions: ["csv"] }]],
    ["archive.tar.gz", [{ name: "GZ files", extensions: ["gz"] }]],
    ["README", []],
    [".hidden", []],
    ["odd.ext with space", []],
  ];
  for (const [name, first] of cases) {
    assert.deepEqual(attachmentFilters(name), [...first, { name: "All files", extensions: ["*"] }], name);
  }
});

test("the attachment's name is proposed beside the document; another file is written as it is", async () => {
  host.target = "/tmp/out/notes.txt";
  assert.equal(await saveAttachment(content, "notes.txt"), true);
  await settled();
  assert.deepEqual(log, [
    "dialog /home/u/docs/notes.txt TXT files=txt,All files=*",
    "save_pdf /tmp/out/notes.txt 1.0.255",
  ]);
  assert.equal(document.getElementById("veliraToast").textContent, "Saved notes.txt");
  assert.deepEqual(tm.tabs.map((tab) => tab.name), ["Report.pdf"]);
});

test("a saved PDF opens as a tab of its own", async () => {
  host.target = "/tmp/out/inner.pdf";
  assert.equal(await saveAttachment(content, "inner.pdf"), true);
  await settled();
  assert.deepEqual(log.slice(1), ["save_pdf /tmp/out/inner.pdf 1.0.255", "close", "open /tmp/out/inner.pdf"]);
  assert.deepEqual(tm.tabs.map((tab) => tab.name), ["Report.pdf", "inner.pdf"]);
  assert.equal(tm.activeTab().name, "inner.pdf");
});

test("over the shown tab's own file: the document is closed first and shown again after", async () => {
  host.target = "/home/u/docs/Report.pdf";
  assert.equal(await saveAttachment(content, "inner.pdf"), true);
  await settled();
  assert.deepEqual(log.slice(1), ["close", "save_pdf /home/u/docs/Report.pdf 1.0.255", "close", "open /home/u/docs/Report.pdf"]);
  assert.deepEqual(tm.tabs.map((tab) => tab.name), ["Report.pdf"]);
});

test("a failed write says why and brings the document back; a cancel writes nothing", async () => {
  host.target = "/home/u/docs/Report.pdf";
  host.writeError = "Permission denied (os error 13)";
  assert.equal(await saveAttachment(content, "inner.pdf"), false);
  await settled();
  assert.deepEqual(log.slice(1), [
    "close",
    "save_pdf /home/u/docs/Report.pdf 1.0.255",
    "message Couldn't save Report.pdf.\n\nPermission denied (os error 13)",
    "close",
    "open /home/u/docs/Report.pdf",
  ]);

  log.length = 0;
  host.target = null;
  assert.equal(await saveAttachment(content, "inner.pdf"), false);
  assert.deepEqual(log, ["dialog /home/u/docs/inner.pdf PDF=pdf,All files=*"]);
});
