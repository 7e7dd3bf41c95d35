// Random sequences of bookmark edits and undos, made on the viewer's edited
// outline as the panel makes them, saved through the changes the viewer
// builds from it (`outlineChanges`), then read back by mutool and by pdf.js:
// the file holds what the panel showed, titles, nesting and the pages of the
// items pointed at a view, in plain and encrypted files. Each seed is one
// sequence; a failure names it.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { EditedOutline, saveOptionsOf, viewDest } from "../../src/web/bookmark_edits.mjs";
import { buildPdf } from "../lib/pdf_fixtures.mjs";
import { openPdf, saveWith } from "./support/engine.mjs";
import { KINDS } from "./support/outline_cases.mjs";
import { mutoolOutline, qpdfCheck, qpdfConvert } from "./support/tools.mjs";

const PAGES = 6;
const SOURCE = "-|A[A1 A2[A2x A2y] A3] B C[C1 C2[C2x] C3] D E[E1]";
const SEEDS = 40;
const EDITS = 12;

// A small deterministic generator (mulberry32).
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function present(edited) {
  const nodes = [];
  const walk = (list) => {
    for (const node of list) {
      nodes.push(node);
      walk(node.children);
    }
  };
  walk(edited.top);
  return nodes;
}

// Titles as users type them: brackets, backslashes, quotes, accents, other
// scripts and emoji, each made unique by its edit's number.
const SPICES = ["", "(", ") \\ (", '"quoted"', "é ß", "日本語", "🙂 ok", "a\\b", "#1 & <2>"];

// One edit the panel could make now, applied.
function randomEdit(edited, rand, n) {
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const name = (letter, number) => `${letter}${number}${pick(SPICES)}`;
  const nodes = present(edited);
  const place = (list) => Math.floor(rand() * (list.length + 1));
  const view = () => viewDest({ pageIndex: Math.floor(rand() * PAGES), left: 0, top: 300, zoom: null });
  const kind = nodes.length === 0 ? "add" : pick(["add", "add", "move", "move", "move", "rename", "point", "delete"]);
  const node = pick(nodes);
  let edit;
  if (kind === "add") {
    const parent = rand() < 0.4 || !node ? null : node;
    edit = { op: "add", ref: `n${n}`, title: name("N", n), dest: view(), parent: parent?.ref ?? null, index: place(parent ? parent.children : edited.top) };
  } else if (kind === "move") {
    const targets = [null, ...nodes.filter((t) => !EditedOutline.within(t, node))];
    const to = pick(targets);
    const siblings = edited.siblings(node);
    const toList = to ? to.children : edited.top;
    edit = {
      op: "move",
      ref: node.ref,
      fromParent: node.parent?.ref ?? null,
      fromIndex: siblings.indexOf(node),
      toParent: to?.ref ?? null,
      toIndex: Math.floor(rand() * (toList.length + (toList === siblings ? 0 : 1))),
    };
  } else if (kind === "rename") {
    edit = { op: "rename", ref: node.ref, from: node.title, to: name("R", n) };
  } else if (kind === "point") {
    edit = { op: "point", ref: node.ref, from: node.dest, to: view() };
  } else {
    edit = { op: "delete", ref: node.ref, parent: node.parent?.ref ?? null, index: edited.siblings(node).indexOf(node) };
  }
  assert.ok(edited.apply(edit), `the edit applies: ${JSON.stringify(edit)}`);
  return edit;
}

// Titles and nesting, with the page of each item the edits pointed.
const shown = (list) =>
  list.map((node) => ({ title: node.title, page: node.dest ? node.dest.pageIndex + 1 : null, kids: shown(node.children) }));
const read = (items, pointed) =>
  items.map((item) => ({
    title: item.title,
    page: pointed.has(item.title) ? Number(/#page=(\d+)/.exec(item.link)?.[1] ?? NaN) : null,
    kids: read(item.kids, pointed),
  }));
const titles = (tree) => tree.flatMap((item) => [item.title, ...titles(item.kids)]);
const pointedTitles = (tree) => new Set(tree.flatMap((item) => [...(item.page !== null ? [item.title] : []), ...pointedTitles(item.kids)]));
const engineTree = (items) => items.map((item) => ({ title: item.title, kids: engineTree(item.items) }));
const bare = (tree) => tree.map(({ title, kids }) => ({ title, kids: bare(kids) }));

// The two cross-reference kinds, and a file encrypted with AES-256 and a
// user password (its titles are written encrypted).
const FILES = [
  ...KINDS.map(({ kind, convert }) => ({ name: `cross-reference ${kind}`, convert, seeds: SEEDS })),
  {
    name: "encrypted",
    convert: (bytes) => qpdfConvert(bytes, ["--encrypt", "user", "owner", "256", "--"]),
    password: "user",
    seeds: SEEDS / 4,
  },
];

for (const { name, convert, password, seeds } of FILES) {
  describe(`random bookmark edits saved as changes, ${name}`, () => {
    const original = convert(buildPdf({ pages: PAGES, outline: SOURCE }).bytes);
    const open = password === undefined ? {} : { password };
    for (let seed = 1; seed <= seeds; seed++) {
      test(`seed ${seed}`, async () => {
        const doc = await openPdf(original, open);
        let loaded;
        try {
          loaded = await doc.getOutline();
        } finally {
          await doc.close();
        }
        const rand = random(seed);
        const edited = new EditedOutline(loaded);
        // Now and then the last edit undone, as Ctrl+Z takes it back.
        const edits = [];
        for (let n = 0; n < EDITS; n++) {
          if (edits.length && rand() < 0.2) assert.ok(edited.revert(edits.pop()), "the undo applies");
          else edits.push(randomEdit(edited, rand, n));
        }
        const want = shown(edited.top);
        const saved = await saveWith(original, saveOptionsOf(edited, edits), { open, before: (d) => d.getOutline() });
        const check = qpdfCheck(saved, password);
        assert.ok(check.ok, check.output);
        assert.deepEqual(read(mutoolOutline(saved, password), pointedTitles(want)), want, `mutool, edits ${JSON.stringify(edits)}`);
        const reread = await openPdf(saved, open);
        try {
          assert.deepEqual(engineTree((await reread.getOutline()) ?? []), bare(want), "pdf.js");
        } finally {
          await reread.close();
        }
        assert.equal(new Set(titles(want)).size, titles(want).length, "titles stay unique");
      });
    }
  });
}
