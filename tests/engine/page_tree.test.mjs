// Finding pages in the page tree while reading in ranges: in a flat tree
// whose page objects lie between their contents, showing page 1 (and the
// check of the last page at load) must read a bounded number of ranges, not
// every page object; and the trees the engine copes with (lying counts,
// intermediate nodes, cycles) still give the same pages.

import assert from "node:assert/strict";
import { test } from "node:test";
import { loadEngine } from "./support/engine.mjs";
import { writePdf } from "../lib/pdf_fixtures.mjs";

const pdfjs = await loadEngine();
const CHUNK = 65536;

// Answers ranges from memory and counts them.
class CountingTransport extends pdfjs.PDFDataRangeTransport {
  constructor(bytes) {
    super(bytes.length, bytes.subarray(0, CHUNK));
    Object.assign(this, { bytes, requests: 0, bytesRead: CHUNK });
  }
  requestDataRange(begin, end) {
    this.requests++;
    this.bytesRead += end - begin;
    setTimeout(() => this.onDataRange(begin, this.bytes.slice(begin, end)));
  }
}

// Page i shows its number as the width of its media box (100 + i), so a
// page found can be told from another.
const pageBody = (i, parent = 2) => `<< /Type /Page /Parent ${parent} 0 R /MediaBox [0 0 ${100 + i} 100] >>`;

// `pages` pages in one flat /Kids array, each page object followed by
// `spread` bytes of padding in a stream of its own.
function spreadDocument(pages, spread) {
  const objects = new Map([[1, "<< /Type /Catalog /Pages 2 0 R >>"]]);
  const kids = [];
  for (let i = 0; i < pages; i++) {
    const num = 10 + 2 * i;
    kids.push(`${num} 0 R`);
    objects.set(num, pageBody(i));
    objects.set(num + 1, `<< /Length ${spread} >>\nstream\n${" ".repeat(spread)}\nendstream`);
  }
  objects.set(2, `<< /Type /Pages /Kids [${kids.join(" ")}] /Count ${pages} >>`);
  return writePdf(objects);
}

async function openRanged(bytes) {
  const transport = new CountingTransport(bytes);
  const task = pdfjs.getDocument({ range: transport, verbosity: 0, disableAutoFetch: true, disableStream: true });
  const doc = await task.promise;
  return { doc, transport, close: () => task.destroy() };
}

const widthOf = async (doc, number) => (await doc.getPage(number)).view[2];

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
