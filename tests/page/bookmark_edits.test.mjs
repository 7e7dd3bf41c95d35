import assert from "node:assert/strict";
import { test } from "node:test";
import {
  bookmarkItem,
  carryEditsToChangedFile,
  changedFileNotice,
  fingerprintKey,
  hasEdits,
  pruneOutline,
  saveOptionsFor,
} from "../../src/web/bookmark_edits.mjs";

const item = (title, items = []) => ({ title, dest: `#${title}`, bold: true, count: items.length, items });
const outline = [item("A", [item("A1"), item("A2", [item("A2x")])]), item("B"), item("C", [item("C1")])];
const titles = (items) => items.map((i) => (i.items.length ? `${i.title}(${titles(i.items)})` : i.title)).join(" ");
const paths = (tree) => tree.map((e) => (e.children.length ? `${e.path.join(".")}(${paths(e.children)})` : e.path.join("."))).join(" ");

test("deleted items go with their subtrees; every shown item keeps its loaded path", () => {
  const cases = [
    [[], "A(A1 A2(A2x)) B C(C1)", "0(0.0 0.1(0.1.0)) 1 2(2.0)"],
    [[[0]], "B C(C1)", "1 2(2.0)"],
    [[[0], [1]], "C(C1)", "2(2.0)"],
    [[[0, 1]], "A(A1) B C(C1)", "0(0.0) 1 2(2.0)"],
    [[[0, 1], [0]], "B C(C1)", "1 2(2.0)"],
    [[[2, 0], [2, 0]], "A(A1 A2(A2x)) B C", "0(0.0 0.1(0.1.0)) 1 2"],
    [[[7], [0, 9]], "A(A1 A2(A2x)) B C(C1)", "0(0.0 0.1(0.1.0)) 1 2(2.0)"],
  ];
  for (const [deleted, shown, tree] of cases) {
    const result = pruneOutline(outline, deleted);
    assert.equal(titles(result.items), shown, JSON.stringify(deleted));
    assert.equal(paths(result.tree), tree, JSON.stringify(deleted));
  }
  const { items } = pruneOutline(outline, [[0, 0]]);
  assert.deepEqual({ ...items[0], items: [] }, { ...outline[0], items: [] }, "shallow copies keep the engine's fields");
  assert.equal(outline[0].items.length, 2, "the loaded outline is left as it was");
  assert.deepEqual(pruneOutline(null), { items: [], tree: [] });
});

test("save options are copies of the four fields, null for what a tab lacks", () => {
  const tab = {
    bookmarks: [{ title: "Intro", pageIndex: 2, left: 10, top: 700, extra: "x" }],
    deletedOutline: [[0, 1]],
  };
  const options = saveOptionsFor(tab);
  assert.deepEqual(options, { newOutline: [{ title: "Intro", pageIndex: 2, left: 10, top: 700 }], deleteOutline: [[0, 1]] });
  options.deleteOutline[0].push(5);
  options.newOutline[0].title = "changed";
  assert.deepEqual(tab.deletedOutline, [[0, 1]]);
  assert.equal(tab.bookmarks[0].title, "Intro");
  assert.deepEqual(saveOptionsFor({ bookmarks: [], deletedOutline: [[3]] }), { newOutline: null, deleteOutline: [[3]] });
  for (const empty of [{}, { bookmarks: [], deletedOutline: [] }, null]) assert.equal(saveOptionsFor(empty), null);
});

test("the dirty rule follows the edit lists", () => {
  for (const [tab, dirty] of [
    [{}, false],
    [{ bookmarks: [] }, false],
    [{ bookmarks: [{}] }, true],
    [{ deletedOutline: [[0]] }, true],
    [{ bookmarks: [], deletedOutline: [], bookmarksDirty: true }, false],
  ]) {
    assert.equal(hasEdits(tab), dirty, JSON.stringify(tab));
  }
});

test("a bookmark shows its title or its page, and links to its place keeping the zoom", () => {
  const ref = { num: 12, gen: 0 };
  assert.deepEqual(bookmarkItem({ title: "", pageIndex: 4, left: null, top: 300 }, ref), {
    title: "Page 5",
    dest: [ref, { name: "XYZ" }, null, 300, null],
    url: null,
    items: [],
    bold: false,
    italic: false,
    color: null,
  });
  assert.equal(bookmarkItem({ title: "Καλημέρα 日本", pageIndex: 0 }, null).dest, null);
  assert.equal(bookmarkItem({ title: "Καλημέρα 日本", pageIndex: 0 }, null).title, "Καλημέρα 日本");
});

test("fingerprint keys join with a bar, a missing second one as empty text", () => {
  assert.equal(fingerprintKey(["ab", "cd"]), "ab|cd");
  assert.equal(fingerprintKey(["ab", null]), "ab|");
});

test("a file changed under the edits keeps the bookmarks whose page still exists, drops deletions, and says so", () => {
  const cases = [
    // bookmarks' pages, deletions, pages now → kept, dropped, notice
    [[0, 3], [], 5, 2, 0, '"a.pdf" changed on disk since it was opened: 2 unsaved bookmarks are kept.'],
    [[0, 3], [[1]], 2, 1, 2, '"a.pdf" changed on disk since it was opened: 1 unsaved bookmark is kept; 2 bookmark changes made for the earlier version were dropped.'],
    [[], [[0, 1]], 9, 0, 1, '"a.pdf" changed on disk since it was opened: 1 bookmark change made for the earlier version was dropped.'],
    [[], [], 9, 0, 0, null],
  ];
  for (const [pages, deletions, numPages, kept, dropped, notice] of cases) {
    const tab = { bookmarks: pages.map((pageIndex) => ({ title: "", pageIndex })), deletedOutline: deletions };
    const { bookmarks, ...outcome } = carryEditsToChangedFile(tab, numPages);
    assert.deepEqual(outcome, { kept, dropped });
    assert.deepEqual(bookmarks.map((b) => b.pageIndex), pages.filter((p) => p < numPages));
    assert.equal(changedFileNotice("a.pdf", outcome), notice);
  }
});
