// Random sequences of bookmark edits made through the panel in the real
// program (add, rename, move, delete, re-point, undo, redo): after each
// sequence the rows shown are the loaded outline with the tab's edits
// applied, and the file the panel then saves holds the same tree, read by
// mutool.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { EditedOutline } from "../../src/web/bookmark_edits.mjs";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { waitShown } from "../lib/tabs.mjs";
import { mutoolOutline } from "../engine/support/tools.mjs";

const item = (title, page, items) => ({ title, page, items });
const OUTLINE = [
  item("A", 1, [item("A1", 2), item("A2", 2, [item("A2x", 3), item("A2y", 3)])]),
  item("B", 3),
  item("C", 4, [item("C1", 4), item("C2", 5)]),
  item("D", 5),
];
const SEEDS = [1, 2, 3, 4, 5, 6];
const STEPS = 30;

// "A(A1 A2(A2x))" notation of nodes with titles and children.
const notation = (list) => list.map((n) => (n.children.length ? `${n.title}(${notation(n.children)})` : n.title)).join(" ");
const fileNotation = (list) => list.map((n) => (n.kids.length ? `${n.title}(${fileNotation(n.kids)})` : n.title)).join(" ");

describe("bookmark edits at random", () => {
  let app;
  let dir;
  const file = (name) => path.join(dir, name);
  before(async () => {
    dir = tempDir("velira-bookmarks-random-");
    for (const seed of SEEDS) makeDocument(file(`outline-${seed}.pdf`), { pages: 5, outline: OUTLINE });
    app = await App.start();
    await app.grant(SEEDS.flatMap((seed) => [file(`outline-${seed}.pdf`), file(`saved-${seed}.pdf`)]), { write: true });
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  for (const seed of SEEDS) {
    test(`seed ${seed}: the rows and the saved file show the edits applied`, async () => {
      const source = file(`outline-${seed}.pdf`);
      await app.run((source) => import("./tab_manager.mjs").then((tm) => tm.openPaths([source])), source);
      await waitShown(app, source);
      await app.waitFor(() => document.querySelectorAll("#outlinesView .treeItem").length === 10, { timeoutMs: 20000 });
      const result = await app.run(
        async (seed, steps) => {
          const panel = await import("./outline_panel.mjs");
          const { activeTab } = await import("./tab_manager.mjs");
          const viewer = PDFViewerApplication;
          const tab = activeTab();
          let state = seed;
          const rand = () => ((state = (Math.imul(state, 1103515245) + 12345) >>> 0) / 4294967296);
          const pick = (list) => list[Math.floor(rand() * list.length)];
          const rows = () => [...document.querySelectorAll("#outlinesView .treeItem")].map((row) => row.dataset.ref);
          const done = [];
          for (let step = 0; step < steps; step++) {
            const refs = rows();
            const ref = pick(refs);
            const op = refs.length ? pick(["add", "rename", "move", "move", "delete", "point", "undo", "redo"]) : "add";
            done.push(op);
            if (op === "add") {
              viewer.pdfViewer.currentPageNumber = 1 + Math.floor(rand() * 5);
              await panel.addBookmark({ after: rand() < 0.5 ? ref : null });
              const input = document.querySelector(".vl-bm-input");
              if (input) {
                input.value = `New ${step}`;
                input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
              }
            } else if (op === "rename") await panel.renameItem(tab, ref, `Renamed ${step}`);
            else if (op === "move") {
              const target = pick([null, ...refs]);
              const count = target === null ? document.querySelectorAll("#outlinesView > .treeItem").length : 3;
              await panel.moveItem(tab, ref, target, Math.floor(rand() * (count + 1)));
            } else if (op === "delete") await panel.deleteItem(tab, ref);
            else if (op === "point") {
              viewer.pdfViewer.currentPageNumber = 1 + Math.floor(rand() * 5);
              await panel.pointAtView(tab, ref);
            } else if (op === "undo") await panel.undoEdit(tab);
            else await panel.redoEdit(tab);
            await new Promise((resolve) => setTimeout(resolve, 0));
          }
          await viewer.pdfOutlineViewer.rowsBuilt;
          const describe = (row) => {
            const title = row.querySelector(":scope > a")?.textContent;
            const kids = [...row.querySelectorAll(":scope > .treeItems > .treeItem")].map(describe);
            return kids.length ? `${title}(${kids.join(" ")})` : title;
          };
          return {
            done,
            shown: [...document.querySelectorAll("#outlinesView > .treeItem")].map(describe).join(" "),
            edits: tab.outlineEdits ?? [],
            loaded: await viewer.pdfDocument.getOutline(),
          };
        },
        seed,
        STEPS,
      );
      const want = notation(EditedOutline.build(result.loaded, result.edits).top);
      assert.equal(result.shown, want, `rows after ${result.done.join(", ")}`);

      // Saved to another file: the same tree.
      const target = file(`saved-${seed}.pdf`);
      await app.run(async (target) => {
        hostBridge.dialog.save = async () => target;
        const { activeTab } = await import("./tab_manager.mjs");
        if (activeTab().bookmarksDirty) document.querySelector("#vlSaveBookmarksRow > button").click();
        else await PDFViewerApplication.downloadOrSave();
      }, target);
      await app.waitFor((name) => document.getElementById("veliraToast")?.textContent.includes(name), { args: [path.basename(target)], timeoutMs: 20000 });
      assert.equal(fileNotation(mutoolOutline(fs.readFileSync(target))), want, `saved after ${result.done.join(", ")}`);
    });
  }
});
