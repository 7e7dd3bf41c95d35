// The page's save function against a stand-in host and viewer: which file it
// proposes, the version it names when overwriting the tab's own file (which
// stays open until the new file is in place), and what a failed or cancelled
// save leaves behind.

import assert from "node:assert/strict";
import { beforeEach, mock, test } from "node:test";
import { installStandIns } from "../lib/page_stand_ins.mjs";

const { log, host, viewerApp, reset } = installStandIns();

const tm = await import("../../src/web/tab_manager.mjs");
const { createSaveFile } = await import("../../src/web/save_flow.mjs");
const { showToast } = await import("../../src/web/user_messages.mjs");
tm.connectTabManager({ viewerApp });
const veliraSaveFile = createSaveFile({ viewerApp });
const bytes = new Uint8Array([37, 80, 68, 70]);
const settled = () => tm.queueViewerOp(async () => {});

beforeEach(async () => {
  while (tm.tabs.length) await tm.closeTab(tm.tabs[0].id);
  tm.openPaths(["C:\\Docs\\Report.pdf"]);
  await settled();
  tm.recordOutlineEdit(tm.activeTab(), { op: "rename", ref: "p0", from: "A", to: "x" });
  reset();
  viewerApp.fileVersion = '"7-42"';
});

test("the tab's own file, in any case or slash: written over the version read, edits retired, tab reloaded", async () => {
  host.target = "c:/docs/REPORT.pdf";
  assert.equal(await veliraSaveFile(bytes, "Report.pdf"), true);
  await settled();
  assert.deepEqual(log, [
    "dialog C:\\Docs\\Report.pdf",
    'save_pdf c:/docs/REPORT.pdf 4 replacing "7-42"',
    "close",
    "open C:\\Docs\\Report.pdf",
  ]);
  assert.deepEqual(tm.activeTab().outlineEdits, []);
  assert.equal(tm.activeTab().bookmarksDirty, false);
  assert.equal(document.getElementById("veliraToast").textContent, "Saved REPORT.pdf");
});

test("a failed write says why and leaves the document open with every edit", async () => {
  host.target = "C:\\Docs\\Report.pdf";
  for (const [error, text] of [
    ["Permission denied (os error 13)", "Permission denied (os error 13)"],
    ["No space left on device (os error 28)", "No space left on device (os error 28)"],
    [
      "the file changed on disk since it was opened: C:\\Docs\\Report.pdf",
      "the file changed on disk since it was opened: C:\\Docs\\Report.pdf\n\nYour changes are kept: save them to another file.",
    ],
  ]) {
    log.length = 0;
    host.writeError = error;
    assert.equal(await veliraSaveFile(bytes.buffer, "Report.pdf"), false);
    await settled();
    assert.deepEqual(log.slice(1), ['save_pdf C:\\Docs\\Report.pdf 4 replacing "7-42"', `message Couldn't save the PDF.\n\n${text}`]);
    assert.equal(tm.activeTab().bookmarksDirty, true);
    assert.equal(tm.activeTab().outlineEdits.length, 1);
  }
});

test("another file is written without closing anything; a cancel writes nothing", async () => {
  host.target = "/tmp/copy.pdf";
  assert.equal(await veliraSaveFile(bytes, "Report.pdf"), true);
  assert.deepEqual(log.slice(1), ["save_pdf /tmp/copy.pdf 4"]);
  assert.equal(tm.activeTab().outlineEdits.length, 1, "the edits stay listed");

  log.length = 0;
  host.target = null;
  assert.equal(await veliraSaveFile(bytes, "Report.pdf"), false);
  assert.deepEqual(log, ["dialog C:\\Docs\\Report.pdf"]);
});

test("a target that is the tab's file under another name counts as its own file", async () => {
  host.links.add("/home/u/report-link.pdf");
  host.target = "/home/u/report-link.pdf";
  assert.equal(await veliraSaveFile(bytes, "Report.pdf"), true);
  await settled();
  assert.deepEqual(log.slice(1), [
    'save_pdf /home/u/report-link.pdf 4 replacing "7-42"',
    "close",
    "open C:\\Docs\\Report.pdf",
  ]);
  assert.equal(tm.activeTab().bookmarksDirty, false);
});

test("an update whose loaded bytes the host cannot copy is never written alone", async () => {
  host.target = "/tmp/copy.pdf";
  const base = { url: "https://example.org/a.pdf", length: 100, validator: '"1"' };
  assert.equal(await veliraSaveFile(bytes, "Report.pdf", { base }), false);
  assert.deepEqual(log.slice(1), ["message Couldn't save the PDF.\n\nthe loaded bytes of https://example.org/a.pdf cannot be copied"]);
});

test("with no tab the engine's name is proposed, else document.pdf", async () => {
  await tm.closeTab(tm.activeTab().id);
  await settled();
  log.length = 0;
  await veliraSaveFile(bytes, "engine-name.pdf");
  await veliraSaveFile(bytes, "");
  assert.deepEqual(log, ["dialog engine-name.pdf", "dialog document.pdf"]);
});

test("a second toast within 3 s replaces the first and is shown its own full 3 s", () => {
  mock.timers.enable({ apis: ["setTimeout"] });
  try {
    showToast("Saved a.pdf");
    const toast = document.getElementById("veliraToast");
    mock.timers.tick(2000);
    showToast("Saved b.pdf");
    assert.equal(document.getElementById("veliraToast"), toast, "one toast element");
    assert.equal(toast.textContent, "Saved b.pdf");
    mock.timers.tick(2999);
    assert.ok(toast.classList.contains("vl-show"));
    mock.timers.tick(1);
    assert.ok(!toast.classList.contains("vl-show"));
  } finally {
    mock.timers.reset();
  }
});
