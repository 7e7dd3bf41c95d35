// Bookmark edits written by the patched engine's save, on both kinds of
// cross-reference section: deletions and additions (`deleteOutline`,
// `newOutline`), and the whole edited tree (`outline`).

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { assertSavedOutline } from "./support/check.mjs";
import { openPdf, saveWith } from "./support/engine.mjs";
import { KINDS, STYLED, SRC, TREE_CASES, assertTreeSaved, parseEdit } from "./support/outline_cases.mjs";
import { buildPdf } from "../lib/pdf_fixtures.mjs";

const bm = (title, pageIndex, left = 0, top = 200) => ({ title, pageIndex, left, top });
const X = bm("X", 1);
const Y = bm("Y", 2);

// src: outline of the fixture (null: none); del/add: the save options;
// want: the outline after the save, or "unchanged" when the save must return
// the loaded bytes as they were.
const CASES = [
  // Deleting a child and its parent, in both orders, writes the same outline.
  { name: "child, then its parent", src: "4|A:2[A1 A2] B", del: [[0, 1], [0]], want: "1|B" },
  { name: "parent, then its child", src: "4|A:2[A1 A2] B", del: [[0], [0, 1]], want: "1|B" },
  { name: "child of a closed parent", src: "2|A:-2[A1 A2] B", del: [[0, 0]], want: "2|A:-1[A2] B" },
  { name: "first sibling", src: "3|A B C", del: [[0]], want: "2|B C" },
  { name: "middle sibling", src: "3|A B C", del: [[1]], want: "2|A C" },
  { name: "last sibling", src: "3|A B C", del: [[2]], want: "2|A B" },
  { name: "nested middle sibling", src: "5|P:3[A B C] Q", del: [[0, 1]], want: "4|P:2[A C] Q" },
  { name: "only child of an open item", src: "5|P:3[A:1[C] D] Q", del: [[0, 0, 0]], want: "4|P:2[A:0 D] Q" },
  {
    name: "only child of an open item inside a closed one",
    src: "2|P:-3[A:1[C] D] Q",
    del: [[0, 0, 0]],
    want: "2|P:-2[A:0 D] Q",
  },
  { name: "only child of a closed item", src: "2|A:-1[A1] B", del: [[0, 0]], want: "2|A:0 B" },
  { name: "closed item with its children", src: "3|A:-2[A1 A2] B C", del: [[0]], want: "2|B C" },
  { name: "all top-level items", src: "4|A:1[A1] B C", del: [[2], [0], [1]], want: "0|" },
  { name: "all top-level items, root without /Count", src: "-|A B", del: [[1], [0]], want: "-|" },
  { name: "duplicated path", src: "3|A B C", del: [[1], [1]], want: "2|A C" },
  {
    name: "invalid and unresolvable paths beside a valid one",
    src: "4|A:1[A1] B C",
    del: [[0, 7], [-1], [0.5], [], ["1"], "1", null, [5], [0, 0, 0], [2]],
    want: "3|A:1[A1] B",
  },
  { name: "only unresolvable paths", src: "3|A:-1[A1] B", del: [[0, 7], [2], [-1]], want: "unchanged" },
  // Additions.
  { name: "no outline: new root", src: null, add: [X, Y], want: "2|X Y" },
  { name: "empty root", src: "0|", add: [X], want: "1|X" },
  { name: "root without /Count keeps none", src: "-|A", add: [X, Y], want: "-|A X Y" },
  { name: "after a closed item", src: "1|A:-1[A1]", add: [X], want: "2|A:-1[A1] X" },
  { name: "after deleting the last top-level items", src: "3|A B C", del: [[2], [1]], add: [X], want: "2|A X" },
  { name: "after deleting every top-level item", src: "2|A B", del: [[0], [1]], add: [X, Y], want: "2|X Y" },
  {
    name: "invalid new entries are skipped",
    src: "1|A",
    add: [bm("p3", 3), bm("neg", -1), bm("frac", 1.5), { title: "str", pageIndex: "1" }, null, 7, X],
    want: "2|A X",
  },
  { name: "only invalid new entries", src: "1|A", add: [bm("p3", 3), bm("neg", -1)], want: "unchanged" },
  { name: "deletions and additions", src: "6|A:2[A1 A2] B:-1[B1] C", del: [[0, 0], [2]], add: [X], want: "5|A:1[A2] B:-1[B1] X" },
];

for (const { kind, convert, tail } of KINDS) {
  describe(`outline rewrite, cross-reference ${kind}`, () => {
    for (const c of CASES) {
      test(c.name, async () => {
        const original = convert(buildPdf({ outline: c.src, catalogExtra: " /PageMode /UseOutlines /VlKeep 42" }).bytes);
        const saved = await saveWith(original, { newOutline: c.add ?? null, deleteOutline: c.del ?? null });
        if (c.want === "unchanged") {
          assert.ok(Buffer.from(saved).equals(Buffer.from(original)), "expected the loaded bytes unchanged");
          return;
        }
        const view = await assertSavedOutline(original, saved, c.want);
        const update = Buffer.from(saved.subarray(original.length)).toString("latin1");
        assert.match(update, tail, "the update's cross-reference section has the file's kind");
        // The catalog keeps its other entries when it gains an outline root.
        assert.equal(view.catalog["/PageMode"], "/UseOutlines");
        assert.equal(view.catalog["/VlKeep"], 42);
        assert.equal(view.catalog["/Pages"] !== undefined, true);
      });
    }
  });
}

for (const { kind, convert } of KINDS) {
  describe(`outline tree, cross-reference ${kind}`, () => {
    for (const c of TREE_CASES) {
      test(c.name, async () => {
        const fixture = c.styled ? STYLED : {};
        const original = convert(buildPdf({ outline: c.src, directRoot: c.directRoot, ...fixture }).bytes);
        const edit = typeof c.edit === "string" ? parseEdit(c.edit) : c.edit;
        const saved = await saveWith(original, { outline: edit, newOutline: [bm("ignored", 0)], deleteOutline: [[0]] });
        if (c.want === "unchanged") {
          assert.ok(Buffer.from(saved).equals(Buffer.from(original)), "expected the loaded bytes unchanged");
          return;
        }
        const written = await assertTreeSaved(original, saved, c.want, edit);
        if (c.written !== undefined) {
          assert.equal(written.length, c.written, `objects written: ${written.join(", ")}`);
        }
      });
    }
  });
}

describe("outline tree, bounds and repeated saves", () => {
  test("the same edit saved again from the same loaded document writes the same bytes", async () => {
    const original = buildPdf({ outline: SRC, ...STYLED }).bytes;
    const edit = parseEdit("2[0.1 0.0=Renamed] +N>1[1>2] 0/c[2.0]");
    const doc = await openPdf(original);
    try {
      const first = await doc.saveDocument({ outline: edit });
      await doc.saveDocument({ outline: parseEdit("1=Other 0[0.1]") });
      const again = await doc.saveDocument({ outline: edit });
      assert.ok(Buffer.from(again).equals(Buffer.from(first)), "the second save differs from the first");
      await assertTreeSaved(original, again, "3|C:-2[A2 Renamed] N:-1[B] A:-1[C1]", edit);
    } finally {
      await doc.close();
    }
  });

  // Whole-tree saves after the first reuse the loaded outline the first one
  // read: each must still write what a first save writes.
  test("every edit saved after other saves of the same loaded document writes what a first save writes", async () => {
    const other = parseEdit("1=Other 0[0.1]");
    for (const c of TREE_CASES) {
      const original = buildPdf({ outline: c.src, directRoot: c.directRoot, ...(c.styled ? STYLED : {}) }).bytes;
      const edit = typeof c.edit === "string" ? parseEdit(c.edit) : c.edit;
      const first = await saveWith(original, { outline: edit });
      const doc = await openPdf(original);
      try {
        await doc.saveDocument({ outline: other });
        await doc.saveDocument({ outline: edit });
        const later = await doc.saveDocument({ outline: edit });
        assert.ok(Buffer.from(later).equals(Buffer.from(first)), `${c.name}: a later save differs from a first one`);
      } finally {
        await doc.close();
      }
    }
  });

  // Past the bounds the save leaves the outline as loaded: written cut short
  // it would lose the loaded items named after the cut.
  test("a list shared between levels stops at a million entries", async () => {
    const shared = [];
    shared.push({ title: "X", items: shared }, { title: "Y", items: shared });
    const original = buildPdf({ outline: SRC }).bytes;
    const saved = await saveWith(original, { outline: [{ path: [1], items: [] }, ...shared] });
    assert.ok(Buffer.from(saved).equals(Buffer.from(original)), "expected the loaded bytes unchanged");
  });

  test("more than 100,000 entries beyond the loaded items", async () => {
    const original = buildPdf({ outline: SRC }).bytes;
    const many = Array.from({ length: 100_008 }, () => ({ title: "X", items: [] }));
    const saved = await saveWith(original, { outline: [{ path: [1], items: [] }, ...many] });
    assert.ok(Buffer.from(saved).equals(Buffer.from(original)), "expected the loaded bytes unchanged");
  });
});
