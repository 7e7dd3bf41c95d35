import assert from "node:assert/strict";
import { test } from "node:test";
import {
  EditedOutline,
  carryEditsToChangedFile,
  changedFileNotice,
  fingerprintKey,
  hasUnsavedEdits,
  saveOptionsFrom,
  saveOptionsOf,
  viewItem,
} from "../../src/web/bookmark_edits.mjs";

const item = (title, items = []) => ({ title, dest: `#${title}`, bold: true, count: items.length, items });
// A(A1 A2(A2x)) B C(C1), as the engine loads it.
const loaded = () => [item("A", [item("A1"), item("A2", [item("A2x")])]), item("B"), item("C", [item("C1")])];
const shape = (nodes) => nodes.map((n) => (n.children.length ? `${n.title}(${shape(n.children)})` : n.title)).join(" ");
const view = (pageIndex) => ({ pageIndex, left: 10, top: 700, zoom: null });

const add = (ref, parent, index, title = ref) => ({ op: "add", ref, title, dest: view(1), parent, index });
const move = (ref, fromParent, fromIndex, toParent, toIndex) => ({ op: "move", ref, fromParent, fromIndex, toParent, toIndex });

// Each case: the edits in order, the outline shown after them, and the save
// tree's kept paths and changes.
const CASES = [
  { name: "no edits", edits: [], want: "A(A1 A2(A2x)) B C(C1)" },
  { name: "rename a loaded child", edits: [{ op: "rename", ref: "p0.1", from: "A2", to: "Two" }], want: "A(A1 Two(A2x)) B C(C1)" },
  { name: "delete takes the subtree", edits: [{ op: "delete", ref: "p0", parent: null, index: 0 }], want: "B C(C1)" },
  { name: "move down among siblings", edits: [move("p0", null, 0, null, 1)], want: "B A(A1 A2(A2x)) C(C1)" },
  { name: "nest into the item above", edits: [move("p1", null, 1, "p0", 2)], want: "A(A1 A2(A2x) B) C(C1)" },
  { name: "out to follow the parent", edits: [move("p0.1.0", "p0.1", 0, "p0", 2)], want: "A(A1 A2 A2x) B C(C1)" },
  {
    name: "an added item, then a loaded one moved into it",
    edits: [add("n1", null, 1, "New"), move("p2.0", "p2", 0, "n1", 0)],
    want: "A(A1 A2(A2x)) New(C1) B C",
  },
  { name: "a move into its own subtree does not apply", edits: [move("p0", null, 0, "p0.1", 0)], want: "A(A1 A2(A2x)) B C(C1)" },
  { name: "an edit naming no item does not apply", edits: [{ op: "rename", ref: "p9", from: "x", to: "y" }], want: "A(A1 A2(A2x)) B C(C1)" },
];

test("edits apply in order, and undoing them in reverse gives the loaded outline back", () => {
  for (const { name, edits, want } of CASES) {
    const edited = new EditedOutline(loaded());
    const applied = edits.filter((edit) => edited.apply(edit));
    assert.equal(shape(edited.top), want, name);
    assert.deepEqual(shape(EditedOutline.build(loaded(), edits).top), want, `${name}: replayed`);
    for (const edit of applied.reverse()) assert.ok(edited.revert(edit), name);
    assert.equal(shape(edited.top), "A(A1 A2(A2x)) B C(C1)", `${name}: undone`);
  }
});

test("the save changes hold the lists the edits changed, the kept items renamed or re-pointed, and the added items", () => {
  const edits = [
    { op: "rename", ref: "p0.0", from: "A1", to: "First" },
    { op: "point", ref: "p1", from: null, to: view(3) },
    add("n1", "p0", 0, "Intro"),
    move("p2.0", "p2", 0, "n1", 0),
    { op: "delete", ref: "p0.1", parent: "p0", index: 2 },
  ];
  assert.deepEqual(saveOptionsFrom(loaded(), edits), {
    newOutline: null,
    deleteOutline: null,
    outlineChanges: {
      added: [{ title: "Intro", dest: view(1) }],
      lists: [
        // A's children: Intro, then its own first child.
        { parent: [0], items: [-1, 0] },
        { parent: [2], items: [] },
        { parent: -1, items: [[2, 0]] },
      ],
      items: [
        { path: [0, 0], title: "First" },
        { path: [1], dest: view(3) },
      ],
    },
  });
  // A top-level item moved into an added one goes there by its path: an
  // index would name an added item's own loaded child, and it has none.
  assert.deepEqual(saveOptionsFrom(loaded(), [add("n1", null, 0), move("p1", null, 2, "n1", 0)]).outlineChanges.lists, [
    { parent: null, items: [-1, 0, 2] },
    { parent: -1, items: [[1]] },
  ]);
  assert.equal(saveOptionsFrom(loaded(), []), null);
  assert.deepEqual(saveOptionsFrom(null, [add("n1", null, 0)]).outlineChanges, {
    added: [{ title: "n1", dest: view(1) }],
    lists: [{ parent: null, items: [-1] }],
    items: [],
  });
});

test("an outline edited in place, with undos and redos between, saves what one replayed from the edits saves", () => {
  const all = [
    { op: "rename", ref: "p0.0", from: "A1", to: "First" },
    add("n1", "p0", 0, "Intro"),
    move("p2.0", "p2", 0, "n1", 0),
    { op: "delete", ref: "p1", parent: null, index: 1 },
    move("p0.1", "p0", 2, null, 0),
  ];
  const edited = new EditedOutline(loaded());
  const done = [];
  for (const edit of all) {
    assert.ok(edited.apply(edit));
    done.push(edit);
  }
  // Three undone, one done again, then a new edit.
  for (const edit of done.splice(-3).reverse()) edited.revert(edit);
  edited.apply(all[2]);
  done.push(all[2]);
  const last = { op: "rename", ref: "n1", from: "Intro", to: "Preface" };
  edited.apply(last);
  done.push(last);
  assert.deepEqual(saveOptionsOf(edited, done), saveOptionsFrom(loaded(), done));
});

test("the save changes leave out what is no longer in the outline", () => {
  const edits = [
    { op: "rename", ref: "p0.1.0", from: "A2x", to: "Gone" },
    add("n1", "p0.1", 0, "Also gone"),
    move("p2.0", "p2", 0, "p0.1", 0),
    { op: "delete", ref: "p0", parent: null, index: 0 },
    { op: "rename", ref: "p1", from: "B", to: "B" },
  ];
  assert.deepEqual(saveOptionsFrom(loaded(), edits).outlineChanges, {
    added: [],
    // C1 leaves C with A; the top level loses A.
    lists: [
      { parent: [2], items: [] },
      { parent: null, items: [1, 2] },
    ],
    items: [],
  });
});

test("dirty while the edits differ from what the last save wrote", () => {
  const cases = [
    [{}, false],
    [{ outlineEdits: [1], savedEditCount: 0 }, true],
    [{ outlineEdits: [1, 2], savedEditCount: 2 }, false],
    [{ outlineEdits: [], savedEditCount: -1 }, true],
  ];
  for (const [tab, dirty] of cases) assert.equal(hasUnsavedEdits(tab), dirty, JSON.stringify(tab));
});

test("a changed file keeps the added bookmarks whose pages it still has, at the top level", () => {
  const edits = [
    add("n1", "p0", 0, "Nested"),
    { ...add("n2", null, 0, "Far"), dest: view(7) },
    { op: "rename", ref: "n1", from: "Nested", to: "Renamed" },
    { op: "delete", ref: "p1", parent: null, index: 1 },
    add("n3", null, 0, "Gone"),
    { op: "delete", ref: "n3", parent: null, index: 0 },
  ];
  const { outlineEdits, kept, dropped } = carryEditsToChangedFile({ outlineEdits: edits }, 3);
  assert.deepEqual(outlineEdits, [{ op: "add", ref: "n1", title: "Renamed", dest: view(1), parent: null, index: 0 }]);
  assert.deepEqual({ kept, dropped }, { kept: 1, dropped: 3 });
  assert.equal(
    changedFileNotice("a.pdf", { kept, dropped }),
    '"a.pdf" changed on disk since it was opened: 1 unsaved bookmark is kept; 3 bookmark changes made for the earlier version were dropped.',
  );
  assert.equal(changedFileNotice("a.pdf", { kept: 0, dropped: 0 }), null);
});

test("items shown for views: the page's destination, else no link; loaded items keep their style", () => {
  const node = { item: null, title: "", dest: view(4), children: [] };
  assert.deepEqual(viewItem(node, { num: 9, gen: 0 }).dest, [{ num: 9, gen: 0 }, { name: "XYZ" }, 10, 700, null]);
  assert.equal(viewItem(node, null).dest, null);
  assert.equal(viewItem(node, null).title, "Page 5");
  const pointed = viewItem({ item: item("Kept"), title: "Kept", dest: view(0), children: [] }, null);
  assert.deepEqual([pointed.bold, pointed.title, pointed.action], [true, "Kept", null]);
  assert.equal(fingerprintKey(["a", null]), "a|");
});
