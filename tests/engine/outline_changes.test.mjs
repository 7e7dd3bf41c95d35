// Bookmark edits saved as changes (`outlineChanges`): the parents whose
// child lists changed, the kept items' own changes and the new items, over
// the outline the reader read. Each whole-tree case saved as changes writes
// the same bytes as the whole tree; the cases below check what a save of
// changes alone reads and writes.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { assertSavedOutline } from "./support/check.mjs";
import { openPdf, saveWith } from "./support/engine.mjs";
import {
  KINDS,
  SRC,
  STYLED,
  TREE_CASES,
  assertTreeSaved,
  chain,
  changesFromTree,
  parseEdit,
} from "./support/outline_cases.mjs";
import { buildPdf } from "../lib/pdf_fixtures.mjs";
import { mutoolOutline, qpdfObjects, qpdfOutline } from "./support/tools.mjs";

const same = (a, b) => Buffer.from(a).equals(Buffer.from(b));

// The objects an update writes, each as written, but for the cross-reference
// stream (its /ID holds the time of the save).
const updateObjects = (original, saved) =>
  [...Buffer.from(saved.subarray(original.length)).toString("latin1").matchAll(/^(\d+ \d+) obj\n([^]*?)\nendobj/gm)]
    .filter(m => !/\/Type \/XRef/.test(m[2]))
    .map(m => m[0]);
const sameUpdate = (original, a, b) => assert.deepEqual(updateObjects(original, a), updateObjects(original, b), "the changes save differs from the whole tree's");

const view = pageIndex => ({ pageIndex, left: 0, top: 200, zoom: null });

// The objects an update writes, by reference.
function writtenObjects(original, saved) {
  const update = Buffer.from(saved.subarray(original.length)).toString("latin1");
  return [...update.matchAll(/^(\d+) (\d+) obj\n([^]*?)\nendobj/gm)]
    .filter(m => !/\/Type \/XRef/.test(m[3]))
    .map(m => `${m[1]} ${m[2]} R`);
}

// Whole-tree cases whose edit is notation (the one given as a list tests
// the whole tree's own validation).
const AS_CHANGES = TREE_CASES.filter(c => typeof c.edit === "string");

for (const { kind, convert } of KINDS) {
  describe(`outline changes as the whole tree writes them, cross-reference ${kind}`, () => {
    for (const c of AS_CHANGES) {
      test(c.name, async () => {
        const original = convert(buildPdf({ outline: c.src, directRoot: c.directRoot, ...(c.styled ? STYLED : {}) }).bytes);
        const edit = parseEdit(c.edit);
        const saved = await saveWith(original, { outlineChanges: changesFromTree(c.src, edit) }, { before: doc => doc.getOutline() });
        if (c.want === "unchanged") {
          assert.ok(same(saved, original), "expected the loaded bytes unchanged");
          return;
        }
        const written = await assertTreeSaved(original, saved, c.want, edit);
        if (c.written !== undefined) assert.equal(written.length, c.written, `objects written: ${written.join(", ")}`);
        sameUpdate(original, saved, await saveWith(original, { outline: edit }));
      });
    }
  });
}

// src: the fixture's outline; changes: the option; want: the outline after
// the save ("unchanged": the loaded bytes); written: the objects the update
// holds, loaded ones by title ("root": the outline's root), "+N" for each
// new one.
const CASES = [
  {
    name: "move into a closed parent",
    src: SRC,
    changes: { lists: [{ parent: null, items: [0, 2] }, { parent: [2], items: [0, [1]] }] },
    want: "4|A:2[A1 A2] C:-2[C1 B]",
    written: ["root", "A", "B", "C", "C1"],
  },
  {
    name: "move the last child out",
    src: SRC,
    changes: { lists: [{ parent: null, items: [0, [0, 1], 1, 2] }, { parent: [0], items: [0] }] },
    want: "5|A:1[A1] A2 B C:-1[C1]",
    written: ["A", "A1", "A2", "B"],
  },
  {
    name: "a move given by its new list alone leaves its old place",
    src: SRC,
    changes: { lists: [{ parent: [2], items: [0, [0, 1]] }] },
    want: "4|A:1[A1] B C:-2[C1 A2]",
    written: ["root", "A", "A1", "A2", "C", "C1"],
  },
  {
    name: "rename an item with a URI action",
    src: SRC,
    styled: true,
    changes: { items: [{ path: [0, 0], title: "Link" }] },
    want: "5|A:2[Link A2] B C:-1[C1]",
    written: ["A1"],
  },
  {
    name: "re-point an item with a named destination",
    src: SRC,
    styled: true,
    changes: { items: [{ path: [0, 1], dest: view(2) }] },
    want: "5|A:2[A1 A2] B C:-1[C1]",
    written: ["A2"],
  },
  {
    name: "re-point an item with a JavaScript action, rename it and move it",
    src: SRC,
    styled: true,
    changes: { lists: [{ parent: null, items: [2, 0, 1] }], items: [{ path: [1], title: "Script", dest: view(0) }] },
    want: "5|C:-1[C1] A:2[A1 A2] Script",
    written: ["root", "A", "B", "C"],
  },
  {
    name: "delete an item whose siblings are kept",
    src: SRC,
    changes: { lists: [{ parent: null, items: [0, 2] }] },
    want: "4|A:2[A1 A2] C:-1[C1]",
    written: ["root", "A", "C"],
  },
  {
    name: "delete a child: its open parent and the root recount",
    src: "5|A:3[A1 A2:1[A2x]] B",
    changes: { lists: [{ parent: [0], items: [0] }] },
    want: "3|A:1[A1] B",
    written: ["root", "A", "A1"],
  },
  {
    name: "a new item under a closed item's open child",
    src: "1|P:-3[Q:1[Q1] R]",
    changes: { added: [{ title: "N" }], lists: [{ parent: [0, 0], items: [0, -1] }] },
    want: "1|P:-4[Q:2[Q1 N] R]",
    written: ["P", "Q", "Q1", "+N"],
  },
  {
    name: "open and close items",
    src: SRC,
    changes: { items: [{ path: [0], open: false }, { path: [2], open: true }, { path: [1], open: true }] },
    want: "4|A:-2[A1 A2] B C:1[C1]",
    written: ["root", "A", "C"],
  },
  {
    name: "new items with children of their own, and a kept item under them",
    src: SRC,
    changes: {
      added: [{ title: "N", open: true }, { title: "N1", dest: view(1) }],
      lists: [
        { parent: null, items: [-1, 1, 2] },
        { parent: -1, items: [-2, [0]] },
      ],
    },
    want: "7|N:4[N1 A:2[A1 A2]] B C:-1[C1]",
    written: ["root", "A", "B", "+N", "+N1"],
  },
  {
    name: "a loop leaves the outline as loaded",
    src: SRC,
    changes: { lists: [{ parent: [0], items: [0, 1, [1]] }, { parent: [1], items: [[0]] }] },
    want: "unchanged",
  },
  {
    name: "entries that name nothing are skipped",
    src: SRC,
    changes: {
      added: [{ title: "N" }],
      lists: [
        { parent: [7], items: [-1] },
        { parent: [0, 0, 0], items: [] },
        { parent: -5, items: [] },
        { parent: [1], items: "none" },
        null,
        { parent: null, items: [0, 9, [8, 1], -7, null, "x", { path: [1] }, 0, 1, 2, -1] },
      ],
      items: [{ path: [5], title: "X" }, { path: "1", title: "Y" }, null, { path: [1], dest: { pageIndex: 9 } }],
    },
    want: "6|A:2[A1 A2] B C:-1[C1] N",
    written: ["root", "C", "+N"],
  },
  { name: "no changes", src: SRC, changes: {}, want: "unchanged" },
  { name: "no outline: a new root", src: null, changes: { added: [{ title: "X", dest: view(1) }], lists: [{ parent: null, items: [-1] }] }, want: "1|X" },
  {
    name: "a root in the catalog moves to an object of its own",
    src: "2|A:-1[A1] B",
    directRoot: true,
    changes: { items: [{ path: [1], title: "Bee" }] },
    want: "2|A:-1[A1] Bee",
  },
];

const refOf = (refs, key) => `${refs[key]} 0 R`;

// The loaded objects an update writes, by title ("root": the outline's),
// and how many new ones.
function writtenItems(original, saved) {
  const before = qpdfObjects(original);
  const root = before[`obj:${before.trailer.value["/Root"]}`].value["/Outlines"];
  const loaded = [];
  let added = 0;
  for (const ref of writtenObjects(original, saved)) {
    const value = before[`obj:${ref}`]?.value;
    if (!value) added++;
    else if (ref === root) loaded.push("root");
    else if (value["/Title"]) loaded.push(value["/Title"].slice(2));
  }
  return { loaded: loaded.sort(), added };
}

for (const { kind, convert } of KINDS) {
  describe(`outline changes, cross-reference ${kind}`, () => {
    for (const c of CASES) {
      test(c.name, async () => {
        const original = convert(buildPdf({ outline: c.src, directRoot: c.directRoot, ...(c.styled ? STYLED : {}) }).bytes);
        const saved = await saveWith(original, { outlineChanges: c.changes }, { before: doc => doc.getOutline() });
        if (c.want === "unchanged") {
          assert.ok(same(saved, original), "expected the loaded bytes unchanged");
          return;
        }
        await assertSavedOutline(original, saved, c.want);
        if (c.written) {
          const { loaded, added } = writtenItems(original, saved);
          assert.deepEqual(loaded, c.written.filter(key => !key.startsWith("+")).sort(), "loaded objects written");
          assert.equal(added, c.written.filter(key => key.startsWith("+")).length, "new objects");
        }
      });
    }
  });
}

describe("outline changes: what is kept", () => {
  test("renamed, re-pointed and moved items keep their other entries; untouched ones are not written", async () => {
    const original = buildPdf({ outline: SRC, ...STYLED }).bytes;
    const changes = {
      lists: [{ parent: null, items: [2, 1, 0] }],
      items: [
        { path: [0, 0], title: "Link" },
        { path: [0, 1], dest: view(2) },
      ],
    };
    const saved = await saveWith(original, { outlineChanges: changes });
    await assertSavedOutline(original, saved, "5|C:-1[C1] B A:2[Link A2]");
    const before = qpdfObjects(original);
    const after = qpdfObjects(saved);
    const { refs } = buildPdf({ outline: SRC, ...STYLED });
    const entry = (objects, key) => objects[`obj:${refOf(refs, key)}`].value;
    assert.deepEqual(entry(after, "0.0")["/A"], entry(before, "0.0")["/A"], "the URI action is kept");
    assert.equal(entry(after, "0.1")["/Dest"][1], "/XYZ", "the named destination is replaced");
    assert.deepEqual(entry(after, "2")["/C"], [1, 0, 0]);
    assert.equal(entry(after, "2")["/F"], 3);
    assert.equal(entry(after, "2")["/VlOther"], "u:kept");
    assert.deepEqual(entry(after, "1")["/A"], entry(before, "1")["/A"], "the JavaScript action is kept");
    const links = new Map(mutoolOutline(saved).flatMap(function flat(item) {
      return [[item.title, item.link], ...item.kids.flatMap(flat)];
    }));
    assert.match(links.get("Link"), /example\.org\/a1/);
    const written = writtenObjects(original, saved);
    assert.ok(!written.includes(refOf(refs, "2.0")), "C1 is not written");
  });

  test("deep nesting: an item opened 200 levels down recounts every ancestor", async () => {
    const depth = 200;
    const src = `${depth}|${chain(depth, i => `L${i}`, i => (i < depth - 1 ? `:${depth - 1 - i}` : ""))}`;
    const original = buildPdf({ outline: src }).bytes;
    const deepest = Array(depth).fill(0);
    const changes = {
      added: [{ title: "N" }],
      lists: [{ parent: deepest, items: [-1] }],
      items: [{ path: deepest, open: true }],
    };
    const saved = await saveWith(original, { outlineChanges: changes });
    const want = `${depth + 1}|${chain(depth + 1, i => (i < depth ? `L${i}` : "N"), i => (i < depth ? `:${depth - i}` : ""))}`;
    await assertSavedOutline(original, saved, want);
    // Every item on the way and the root, and N.
    assert.equal(writtenObjects(original, saved).length, depth + 2);
  });

  test("many edits in one parent write what the whole tree writes", async () => {
    const kids = Array.from({ length: 60 }, (_, i) => `K${i}`);
    const src = `61|P:60[${kids.join(" ")}]`;
    const original = buildPdf({ outline: src }).bytes;
    const order = Array.from({ length: 60 }, (_, i) => i).filter(i => i % 7 !== 3);
    order.reverse();
    const edit = [
      {
        path: [0],
        items: [
          ...order.slice(0, 20).map(i => ({ path: [0, i], items: [], ...(i % 5 === 0 ? { title: `R${i}` } : {}) })),
          { title: "N1", dest: view(1), items: [] },
          ...order.slice(20).map(i => ({ path: [0, i], items: [], ...(i % 9 === 0 ? { dest: view(2) } : {}) })),
          { title: "N2", items: [{ path: [0, 3], items: [] }] },
        ],
      },
    ];
    const saved = await saveWith(original, { outlineChanges: changesFromTree(src, edit) });
    const whole = await saveWith(original, { outline: edit });
    assert.ok(same(saved, whole), "the changes save differs from the whole tree's");
    const titles = [
      ...order.slice(0, 20).map(i => (i % 5 === 0 ? `R${i}` : `K${i}`)),
      "N1",
      ...order.slice(20).map(i => `K${i}`),
      "N2:-1[K3]",
    ];
    await assertTreeSaved(original, saved, `${order.length + 3}|P:${order.length + 2}[${titles.join(" ")}]`, edit);
  });

  test("a large outline: the changes of 60 edits write what the whole tree writes", async () => {
    const groups = Array.from({ length: 300 }, (_, g) => `G${g}:9[${Array.from({ length: 9 }, (_, k) => `G${g}.${k}`).join(" ")}]`);
    const src = `3000|${groups.join(" ")}`;
    const original = buildPdf({ outline: src }).bytes;
    const tree = Array.from({ length: 300 }, (_, g) => ({ path: [g], items: Array.from({ length: 9 }, (_, k) => ({ path: [g, k], items: [] })) }));
    for (let e = 0; e < 60; e++) {
      const group = tree[e * 5];
      if (e % 4 === 0) group.title = `Renamed${e}`;
      if (e % 4 === 1) tree[e * 5 + 1].items.push(group.items.shift());
      if (e % 4 === 2) group.items.splice(2, 1);
      if (e % 4 === 3) group.items.push({ title: `New${e}`, dest: view(e % 3), items: [] });
    }
    const changes = changesFromTree(src, tree);
    const doc = await openPdf(original);
    try {
      await doc.getOutline();
      const saved = await doc.saveDocument({ outlineChanges: changes });
      const whole = await doc.saveDocument({ outline: tree });
      assert.ok(same(saved, whole), "the changes save differs from the whole tree's");
      const { outline, errors } = qpdfOutline(saved);
      assert.deepEqual(errors, []);
      assert.equal(outline.items.length, 300);
    } finally {
      await doc.close();
    }
  });
});

describe("outline changes: repeated saves", () => {
  // The page saves again after a save to another file: the loaded document
  // and its edits stay, and each save writes what the first one wrote.
  test("the same changes saved again, after other saves of the same document, write the same bytes", async () => {
    const original = buildPdf({ outline: SRC, ...STYLED }).bytes;
    const edit = parseEdit("2[0.1 0.0=Renamed] +N>1[1>2] 0/c[2.0]");
    const changes = changesFromTree(SRC, edit);
    const doc = await openPdf(original);
    try {
      await doc.getOutline();
      const first = await doc.saveDocument({ outlineChanges: changes });
      await doc.saveDocument({ outlineChanges: changesFromTree(SRC, parseEdit("1=Other 0[0.1]")) });
      await doc.saveDocument({ outline: parseEdit("1 0[0.0]") });
      const again = await doc.saveDocument({ outlineChanges: changes });
      assert.ok(same(again, first), "the later save differs from the first");
      await assertTreeSaved(original, again, "3|C:-2[A2 Renamed] N:-1[B] A:-1[C1]", edit);
    } finally {
      await doc.close();
    }
  });

  test("a save without the outline read first reads it, then saves the same", async () => {
    const original = buildPdf({ outline: SRC }).bytes;
    const changes = { lists: [{ parent: null, items: [0, 2] }] };
    const unread = await saveWith(original, { outlineChanges: changes });
    const read = await saveWith(original, { outlineChanges: changes }, { before: doc => doc.getOutline() });
    assert.ok(same(unread, read));
  });
});
