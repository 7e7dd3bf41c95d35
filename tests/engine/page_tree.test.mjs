// Finding pages in the page tree while reading in ranges: in a flat or
// balanced tree whose page objects lie between their contents, showing page 1
// (and the check of the last page at load) must read a bounded number of
// ranges in few round trips, not every page object one after another;
// loading reads the file's end in one round trip; and the trees the engine
// copes with (lying counts, intermediate nodes, cycles) still give the same
// pages.

import assert from "node:assert/strict";
import { test } from "node:test";
import { loadEngine } from "./support/engine.mjs";
import { writePdf } from "../lib/pdf_fixtures.mjs";

const pdfjs = await loadEngine();
const CHUNK = 65536;

// Answers ranges from memory and counts them, and the round trips they
// took: the ranges asked for before the next answers arrive share one.
class CountingTransport extends pdfjs.PDFDataRangeTransport {
  #waiting = [];
  constructor(bytes) {
    super(bytes.length, bytes.subarray(0, CHUNK));
    Object.assign(this, { bytes, requests: 0, rounds: 0, bytesRead: CHUNK });
  }
  requestDataRange(begin, end) {
    this.requests++;
    this.bytesRead += end - begin;
    if (this.#waiting.push([begin, end]) > 1) return;
    this.rounds++;
    setTimeout(() => {
      for (const [from, to] of this.#waiting.splice(0)) this.onDataRange(from, this.bytes.slice(from, to));
    }, 2);
  }
}

// Page i shows its number as the width of its media box (100 + i), so a
// page found can be told from another.
const pageBody = (i, parent = 2) => `<< /Type /Page /Parent ${parent} 0 R /MediaBox [0 0 ${100 + i} 100] >>`;

// `pages` pages in one flat /Kids array, each page object followed by
// `spread` bytes of padding in a stream of its own. With `fanout`, the pages
// hang in a balanced tree of nodes with that many kids each, written after
// the pages.
function spreadDocument(pages, spread, { fanout = 0 } = {}) {
  const objects = new Map([[1, "<< /Type /Catalog /Pages 2 0 R >>"]]);
  let level = [];
  for (let i = 0; i < pages; i++) {
    const num = 10 + 2 * i;
    level.push({ num, count: 1 });
    objects.set(num + 1, `<< /Length ${spread} >>\nstream\n${" ".repeat(spread)}\nendstream`);
  }
  const parents = new Map();
  let next = 10 + 2 * pages;
  while (fanout > 1 && level.length > fanout) {
    const above = [];
    for (let i = 0; i < level.length; i += fanout) {
      const kids = level.slice(i, i + fanout);
      const node = { num: next++, count: kids.reduce((sum, kid) => sum + kid.count, 0) };
      for (const kid of kids) parents.set(kid.num, node.num);
      objects.set(node.num, `<< /Type /Pages /Kids [${kids.map((kid) => `${kid.num} 0 R`).join(" ")}] /Count ${node.count} >>`);
      above.push(node);
    }
    level = above;
  }
  for (const node of level) parents.set(node.num, 2);
  for (let i = 0; i < pages; i++) objects.set(10 + 2 * i, pageBody(i, parents.get(10 + 2 * i)));
  objects.set(2, `<< /Type /Pages /Kids [${level.map((node) => `${node.num} 0 R`).join(" ")}] /Count ${pages} >>`);
  return writePdf(objects);
}

async function openRanged(bytes) {
  const transport = new CountingTransport(bytes);
  const task = pdfjs.getDocument({ range: transport, verbosity: 0, disableAutoFetch: true, disableStream: true });
  const doc = await task.promise;
  return { doc, transport, close: () => task.destroy() };
}

const widthOf = async (doc, number) => (await doc.getPage(number)).view[2];

test("loading reads the file's end in one round trip, however many chunks its cross-reference fills", async () => {
  // 4,000 pages: a cross-reference of 160 KB, the last page just before it.
  const pages = 4000;
  const { doc, transport, close } = await openRanged(spreadDocument(pages, 8));
  try {
    assert.equal(doc.numPages, pages);
    assert.equal(transport.rounds, 1, `${transport.rounds} round trips, ${transport.requests} range requests`);
    assert.ok(transport.bytesRead <= 5 * CHUNK, `${transport.bytesRead} bytes read`);
    assert.equal(await widthOf(doc, pages), 100 + pages - 1);
  } finally {
    await close();
  }
});

test("a balanced tree spread through the file: each page is found in a round trip a level, reading a few ranges", async () => {
  // 1,000 pages, ten kids a node: three levels of nodes, written at the end.
  const pages = 1000;
  const { doc, transport, close } = await openRanged(spreadDocument(pages, CHUNK, { fanout: 10 }));
  try {
    // Loading has found the last page already.
    assert.equal(doc.numPages, pages);
    assert.ok(transport.rounds <= 3, `loading: ${transport.rounds} round trips, ${transport.requests} range requests`);
    const before = { rounds: transport.rounds, requests: transport.requests };
    assert.equal(await widthOf(doc, pages), 100 + pages - 1);
    assert.equal(await widthOf(doc, 1), 100);
    assert.ok(transport.rounds - before.rounds <= 2, `page 1: ${transport.rounds - before.rounds} round trips`);
    assert.ok(transport.requests - before.requests <= 2, `page 1: ${transport.requests - before.requests} range requests`);
    for (const number of [2, 10, 11, 555, 999]) assert.equal(await widthOf(doc, number), 100 + number - 1);
    assert.ok(transport.bytesRead < 40 * CHUNK, `${transport.bytesRead} bytes read`);
  } finally {
    await close();
  }
});

test("a flat tree spread through the file: page 1 and the last page read a few ranges, not every page", async () => {
  const pages = 400;
  const { doc, transport, close } = await openRanged(spreadDocument(pages, CHUNK));
  try {
    assert.equal(doc.numPages, pages);
    assert.equal(await widthOf(doc, 1), 100);
    assert.equal(await widthOf(doc, pages), 100 + pages - 1);
    assert.equal(await widthOf(doc, 200), 100 + 199);
    assert.ok(transport.requests < 20, `${transport.requests} range requests`);
    assert.ok(transport.bytesRead < 2 * 1024 * 1024, `${transport.bytesRead} bytes read`);
  } finally {
    await close();
  }
});

// Trees the walk resolves: [description, objects (2 is the root), expected widths in page order].
const ODD_TREES = [
  [
    "an intermediate node among the kids, counts honest",
    new Map([
      [2, "<< /Type /Pages /Kids [3 0 R 4 0 R 7 0 R] /Count 4 >>"],
      [3, pageBody(0)],
      [4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>"],
      [5, pageBody(1, 4)],
      [6, pageBody(2, 4)],
      [7, pageBody(3)],
    ]),
    [100, 101, 102, 103],
  ],
  [
    "as many kids as the count, but one is an empty node and one holds two pages",
    new Map([
      [2, "<< /Type /Pages /Kids [3 0 R 4 0 R 7 0 R] /Count 3 >>"],
      [3, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>"],
      [4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>"],
      [5, pageBody(0, 4)],
      [6, pageBody(1, 4)],
      [7, pageBody(2)],
    ]),
    [100, 101, 102],
  ],
  [
    "a root count that is too high",
    new Map([
      [2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>"],
      [3, pageBody(0)],
      [4, pageBody(1)],
    ]),
    [100, 101],
  ],
];

test("trees with intermediate nodes and counts that do not match still give each page", async (t) => {
  for (const [what, tree, widths] of ODD_TREES) {
    await t.test(what, async () => {
      const objects = new Map([[1, "<< /Type /Catalog /Pages 2 0 R >>"], ...tree]);
      const { doc, close } = await openRanged(writePdf(objects));
      try {
        const found = [];
        for (let number = 1; number <= widths.length; number++) found.push(await widthOf(doc, number));
        assert.deepEqual(found, widths);
      } finally {
        await close();
      }
    });
  }
});

// Trees with a loop back to the root: [description, objects (2 is the
// root), widths of the pages that can be read, numbers of those that cannot].
const LOOPED_TREES = [
  [
    "a kid that points back at the root",
    new Map([
      [2, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>"],
      [3, pageBody(0)],
    ]),
    { 1: 100 },
    [2],
  ],
  [
    "the only kid is a node whose kid is the root",
    new Map([
      [2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"],
      [3, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"],
    ]),
    {},
    [1],
  ],
  [
    "the first kid is a node whose kid is the root",
    new Map([
      [2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"],
      [3, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"],
      [4, pageBody(1)],
    ]),
    { 2: 101 },
    [1],
  ],
];

test("a tree that loops back to the root is broken, not a hang: its unreachable pages fail to load", async (t) => {
  for (const [what, tree, readable, unreachable] of LOOPED_TREES) {
    await t.test(what, async () => {
      const objects = new Map([[1, "<< /Type /Catalog /Pages 2 0 R >>"], ...tree]);
      const { doc, close } = await openRanged(writePdf(objects));
      try {
        for (const [number, width] of Object.entries(readable)) assert.equal(await widthOf(doc, Number(number)), width);
        for (const number of unreachable) await assert.rejects(doc.getPage(number), /circular reference/);
      } finally {
        await close();
      }
    });
  }
});
