// Reading outlines the viewer cannot show whole: one nested 20,000 levels
// deep comes back down to 256 levels, the last shown item marked as having
// deeper items left out; a flat one of 100,000 items comes back whole (the
// reader's queue never shifts a long array), and its first items alone when
// asked for them; read in ranges, an outline costs about what it costs read
// whole.

import assert from "node:assert/strict";
import { test } from "node:test";
import { loadEngine, openPdf } from "./support/engine.mjs";
import { writePdf } from "../lib/pdf_fixtures.mjs";

const FIRST_ITEM = 10;

// Catalog 1, pages 2, one page 3, outline root 4, items from 10: each
// `link(k)` gives item k's own keys (/First, /Next, /Prev ...).
function outlinePdf(count, link) {
  const objects = new Map([
    [1, "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>"],
    [2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"],
    [3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"],
    [4, `<< /Type /Outlines /First ${FIRST_ITEM} 0 R /Last ${FIRST_ITEM} 0 R >>`],
  ]);
  for (let k = 0; k < count; k++) {
    objects.set(FIRST_ITEM + k, `<< /Title (Item ${k}) /Dest [3 0 R /Fit] ${link(k)} >>`);
  }
  return writePdf(objects);
}

const ref = k => `${FIRST_ITEM + k} 0 R`;

test("a 20,000-level outline settles with 256 levels, the deepest marked", async () => {
  const depth = 20000;
  const bytes = outlinePdf(depth, k => (k + 1 < depth ? `/First ${ref(k + 1)} /Last ${ref(k + 1)}` : ""));
  const doc = await openPdf(bytes);
  try {
    const outline = await doc.getOutline();
    let levels = 0;
    let item = { items: outline };
    while (item.items.length > 0) {
      assert.equal(item.items.length, 1);
      item = item.items[0];
      levels++;
      assert.equal(item.title, `Item ${levels - 1}`);
      assert.equal(item.deeperItemsOmitted ?? false, levels === 256, `level ${levels}`);
    }
    assert.equal(levels, 256);
  } finally {
    await doc.close();
  }
});

test("an outline exactly 256 levels deep is whole, with nothing marked", async () => {
  const bytes = outlinePdf(256, k => (k + 1 < 256 ? `/First ${ref(k + 1)} /Last ${ref(k + 1)}` : ""));
  const doc = await openPdf(bytes);
  try {
    let item = { items: await doc.getOutline() };
    for (let level = 0; level < 256; level++) {
      item = item.items[0];
      assert.equal(item.deeperItemsOmitted, undefined);
    }
    assert.deepEqual(item.items, []);
  } finally {
    await doc.close();
  }
});

// Processor time, not wall time: a busy machine slows the clock, not the work.
// About 3 s here; a reader whose queue work grew with its length would take minutes.
test("a flat outline of 100,000 items comes back whole, in time that grows with its length", async () => {
  const count = 100000;
  const bytes = outlinePdf(count, k => `/Parent 4 0 R${k > 0 ? ` /Prev ${ref(k - 1)}` : ""}${k + 1 < count ? ` /Next ${ref(k + 1)}` : ""}`);
  const doc = await openPdf(bytes);
  try {
    const started = process.cpuUsage();
    const outline = await doc.getOutline();
    const used = process.cpuUsage(started);
    const elapsed = (used.user + used.system) / 1000;
    assert.equal(outline.length, count);
    assert.equal(outline.at(-1).title, `Item ${count - 1}`);
    assert.ok(elapsed < 15000, `read in ${Math.round(elapsed)} ms of processor time`);
  } finally {
    await doc.close();
  }
});

// The viewer shows a long outline's first items while the engine reads the
// rest: asked for them, the engine reads those alone, and a later request
// still gets the whole outline.
test("asked for its first 500 items, a flat outline of 100,000 gives those, then the whole", async () => {
  const count = 100000;
  const bytes = outlinePdf(count, k => `/Parent 4 0 R${k > 0 ? ` /Prev ${ref(k - 1)}` : ""}${k + 1 < count ? ` /Next ${ref(k + 1)}` : ""}`);
  const doc = await rangedDocument(await loadEngine(), bytes);
  try {
    const head = await doc.getOutline({ maxItems: 500 });
    assert.deepEqual(head.map(item => item.title), Array.from({ length: 500 }, (_, k) => `Item ${k}`));
    const whole = await doc.getOutline();
    assert.equal(whole.length, count);
    assert.equal(whole.at(-1).title, `Item ${count - 1}`);
  } finally {
    await doc.close();
  }
});

// Answers each range a moment later, as the viewer's local-file reads do.
async function rangedDocument(pdfjs, bytes) {
  const CHUNK = 65536;
  class Transport extends pdfjs.PDFDataRangeTransport {
    requestDataRange(begin, end) {
      setTimeout(() => this.onDataRange(begin, bytes.slice(begin, end)), 0);
    }
  }
  const task = pdfjs.getDocument({
    range: new Transport(bytes.length, bytes.subarray(0, CHUNK)),
    rangeChunkSize: CHUNK,
    disableAutoFetch: true,
    disableStream: true,
    verbosity: 0,
  });
  const doc = await task.promise;
  doc.close = () => task.destroy();
  return doc;
}

async function outlineCost(doc) {
  try {
    const started = process.cpuUsage();
    const outline = await doc.getOutline();
    const used = process.cpuUsage(started);
    return { items: outline.length, ms: (used.user + used.system) / 1000 };
  } finally {
    await doc.close();
  }
}

// Read in ranges, an outline whose items span many of them costs about what
// it costs with every byte at hand: each range is waited for once, the
// reading never starts over.
test("an outline read in ranges costs about what it costs read whole", async () => {
  const count = 30000;
  const bytes = outlinePdf(count, k => `/Parent 4 0 R${k > 0 ? ` /Prev ${ref(k - 1)}` : ""}${k + 1 < count ? ` /Next ${ref(k + 1)}` : ""}`);
  assert.ok(bytes.length > 40 * 65536, "the items span many ranges");
  const whole = await outlineCost(await openPdf(bytes));
  const ranged = await outlineCost(await rangedDocument(await loadEngine(), bytes));
  assert.equal(whole.items, count);
  assert.equal(ranged.items, count);
  assert.ok(ranged.ms < 3 * whole.ms + 1000, `ranged ${Math.round(ranged.ms)} ms, whole ${Math.round(whole.ms)} ms of processor time`);
});
