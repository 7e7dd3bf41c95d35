// The window's close guard against a stand-in host: when it holds the
// window, what it asks, and what each answer does; where the launch's files
// come from.

import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { installStandIns } from "../lib/page_stand_ins.mjs";

const { log, host, viewerApp, editForm, reset } = installStandIns();

const { connectTabManager, openPaths, queueViewerOp, tabs } = await import("../../src/web/tab_manager.mjs");
const { installCloseGuard, installHostPaths } = await import("../../src/web/open_flows.mjs");
connectTabManager({ viewerApp });
installCloseGuard({ viewerApp });

// Asks the guard as the host does; resolves with whether it held the window.
async function requestClose() {
  let prevented = false;
  const done = host.closeHandler({ preventDefault: () => (prevented = true) });
  const heldAtOnce = prevented;
  await done;
  return { prevented, heldAtOnce };
}

beforeEach(() => {
  tabs.splice(0, tabs.length, { id: 1, name: "a.pdf" }, { id: 2, name: "b.pdf" }, { id: 3, name: "c.pdf" });
  reset();
});

test("without unsaved bookmark changes the window closes at once", async () => {
  assert.deepEqual(await requestClose(), { prevented: false, heldAtOnce: false });
  assert.deepEqual(host.dialogs, []);
});

test("one dirty tab: asked by name; Cancel keeps the window, OK destroys it", async () => {
  tabs[1].bookmarksDirty = true;
  host.confirmAnswer = false;
  assert.deepEqual(await requestClose(), { prevented: true, heldAtOnce: true });
  assert.deepEqual(host.dialogs, [
    {
      text: '"b.pdf" has bookmark changes that were not saved into the PDF. Close anyway?',
      title: "Velira PDF",
      kind: "warning",
    },
  ]);
  assert.equal(host.destroyed, 0);
  host.confirmAnswer = true;
  await requestClose();
  assert.equal(host.destroyed, 1);
});

test("several dirty tabs are counted; a question that fails lets the window close", async () => {
  tabs[0].bookmarksDirty = true;
  tabs[2].bookmarksDirty = true;
  host.confirmAnswer = new Error("no dialog");
  await requestClose();
  assert.equal(host.dialogs[0].text, "2 open PDFs have bookmark changes that were not saved. Close anyway?");
  assert.equal(host.destroyed, 1);
});

test("form changes in the open document: one three-way question, which names the other dirty tabs", async () => {
  tabs.splice(0);
  openPaths(["/d/form.pdf"]);
  await queueViewerOp(async () => {});
  tabs.push({ id: 99, name: "b.pdf", bookmarksDirty: true });
  const cases = [
    { answer: "cancel", writes: true, destroyed: 0 },
    { answer: "save", writes: false, destroyed: 0 },
    { answer: "save", writes: true, destroyed: 1 },
    { answer: "discard", writes: true, destroyed: 1 },
    // A question that cannot be shown counts as Save: nothing is dropped
    // unless it was written.
    { answer: new Error("no dialog"), writes: false, destroyed: 0 },
    { answer: new Error("no dialog"), writes: true, destroyed: 1 },
  ];
  for (const { answer, writes, destroyed } of cases) {
    editForm();
    Object.assign(host, { dialogs: [], destroyed: 0, saveAnswer: answer });
    viewerApp.saveWrites = writes;
    assert.deepEqual(await requestClose(), { prevented: true, heldAtOnce: true }, answer);
    assert.equal(host.destroyed, destroyed, `${answer} (${writes ? "written" : "not written"})`);
    assert.deepEqual(host.dialogs, [
      {
        text: 'Save changes to "form.pdf" before closing it?\n\nBookmark changes in "b.pdf" that were not saved will be lost.',
        title: "Velira PDF",
        kind: "warning",
        buttons: "save_discard_cancel",
      },
    ]);
  }
});

test("the launch's files come from the page's early question, or are asked for when it failed", async () => {
  const answered = () => Promise.resolve([]);
  const failed = () => {
    const rejected = Promise.reject(new Error("no host yet"));
    rejected.catch(() => {});
    return rejected;
  };
  for (const [early, expected] of [[answered, []], [failed, ["pending_files"]]]) {
    log.length = 0;
    globalThis.veliraLaunchFiles = early();
    installHostPaths();
    await new Promise((resolve) => setTimeout(resolve, 0));
    assert.deepEqual(log, expected);
    assert.equal(globalThis.veliraLaunchFiles, undefined, "the early answer is taken once");
  }
});
