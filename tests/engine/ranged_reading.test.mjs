// The engine reading a document in ranges through PDFDataRangeTransport, as
// the viewer does for local files: a document destroyed while its reads are
// in flight must finish destroying (the next document waits for that), a
// range that cannot be read must fail the work that needed it, and a file
// with no usable cross-reference is rebuilt only when that cannot read
// gigabytes.

import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { loadEngine } from "./support/engine.mjs";
import { layOutPdf, writePdf } from "../lib/pdf_fixtures.mjs";

const pdfjs = await loadEngine();
const CHUNK = 65536;

// Pages whose content streams span several chunks, so drawing one page
// needs data that is not there yet.
function heavyDocument(pages = 12) {
  const kids = Array.from({ length: pages }, (_, i) => `${10 + 2 * i} 0 R`).join(" ");
  const objects = new Map([
    [1, "<< /Type /Catalog /Pages 2 0 R >>"],
    [2, `<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`],
  ]);
  const content = "0 0 m 100 100 l S\n".repeat(12000);
  for (let i = 0; i < pages; i++) {
    objects.set(10 + 2 * i, `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${11 + 2 * i} 0 R >>`);
    objects.set(11 + 2 * i, `<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  return { bytes: writePdf(objects), objectOffsets: [...layOutPdf(objects).offsets.values()] };
}

// Answers every range after `delay` ms, or fails the ranges `fail` picks.
class SlowTransport extends pdfjs.PDFDataRangeTransport {
  constructor(bytes, { delay, fail = () => false }) {
    super(bytes.length, bytes.subarray(0, CHUNK));
    Object.assign(this, { bytes, delay, fail, aborted: false, bytesRead: CHUNK });
  }
  requestDataRange(begin, end) {
    this.bytesRead += end - begin;
    setTimeout(() => {
      if (this.aborted) return;
      if (this.fail(begin, end)) this.onDataRangeError(begin, new Error(`bytes ${begin}-${end} are gone`));
      else this.onDataRange(begin, this.bytes.slice(begin, end));
    }, this.delay);
  }
  abort() {
    this.aborted = true;
  }
}

const within = (promise, ms, what) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`${what} took over ${ms} ms`)), ms))]);

const { bytes, objectOffsets } = heavyDocument();

// A failed read also rejects engine promises that nothing awaits; those
// reach the process, where the test runner would count them as failures.
// Only the read failures this file causes are let through.
function tolerateReadFailures() {
  process.removeAllListeners("unhandledRejection");
  process.on("unhandledRejection", (reason) => {
    if (!/are gone/.test(reason?.message)) throw reason;
  });
}

test("a range that cannot be read ends the work that waits for it", async () => {
  tolerateReadFailures();
  // A chunk in the middle of a page's content, holding no object's start,
  // before the file's last four chunks (loading reads those).
  const badChunk = Array.from({ length: Math.ceil(bytes.length / CHUNK) - 4 }, (_, i) => i * CHUNK)
    .reverse()
    .find((begin) => !objectOffsets.some((offset) => offset >= begin - 200 && offset < begin + CHUNK));
  const range = new SlowTransport(bytes, { delay: 5, fail: (begin, end) => begin <= badChunk && end > badChunk });
  const task = pdfjs.getDocument({ range, rangeChunkSize: CHUNK, disableAutoFetch: true, verbosity: 0 });
  try {
    const doc = await within(task.promise, 10000, "loading");
    const pages = Array.from({ length: doc.numPages }, (_, i) => doc.getPage(i + 1).then((page) => page.getOperatorList()));
    const results = await within(Promise.allSettled(pages), 10000, "drawing every page");
    assert.equal(results.length, doc.numPages);
  } finally {
    await within(task.destroy(), 5000, "destroy");
  }
});

test("a document destroyed while pages wait for data finishes destroying", async () => {
  for (const [delay, destroyAfter, abortFirst] of [[100, 30, false], [100, 60, true], [40, 90, false], [200, 10, true]]) {
    const range = new SlowTransport(bytes, { delay });
    const task = pdfjs.getDocument({ range, rangeChunkSize: CHUNK, disableAutoFetch: true, verbosity: 0 });
    const doc = await task.promise;
    for (const n of [2, 5, 9]) doc.getPage(n).then((page) => page.getOperatorList()).catch(() => {});
    await new Promise((resolve) => setTimeout(resolve, destroyAfter));
    if (abortFirst) range.abort(); // as the viewer does: its reads stop before the destroy
    await within(task.destroy(), 5000, `destroy (delay ${delay}, after ${destroyAfter} ms)`);
  }
});

test("a file of tens of megabytes reads in ranges: its far pages, and its bytes back whole", async () => {
  // Page 2's objects lie beyond 20 MB of unread padding.
  const streamObject = (data) => `<< /Length ${data.length} >>\nstream\n${data}\nendstream`;
  const page = (label, contents) => [
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${contents} 0 R >>`,
    streamObject(`BT /F1 24 Tf 72 700 Td (${label}) Tj ET`),
  ];
  const [near, nearContents] = page("Near page", 11);
  const [far, farContents] = page("Far page", 21);
  const large = writePdf(new Map([
    [1, "<< /Type /Catalog /Pages 2 0 R >>"],
    [2, "<< /Type /Pages /Kids [10 0 R 20 0 R] /Count 2 >>"],
    [3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"],
    [10, near],
    [11, nearContents],
    [12, streamObject("%".repeat(20 << 20))],
    [20, far],
    [21, farContents],
  ]));

  const range = new SlowTransport(large, { delay: 0 });
  const task = pdfjs.getDocument({ range, rangeChunkSize: CHUNK, disableAutoFetch: true, verbosity: 0 });
  try {
    const doc = await task.promise;
    const text = async (n) => (await (await doc.getPage(n)).getTextContent()).items.map((item) => item.str).join("");
    assert.equal(await text(2), "Far page");
    assert.equal(await text(1), "Near page");
    const data = await doc.getData();
    assert.equal(data.length, large.length);
    assert.ok(Buffer.from(data).equals(Buffer.from(large)), "getData gives the file's bytes");
  } finally {
    await task.destroy();
  }
});

// A file's bytes read from disk as they are asked for (a sparse file of
// gigabytes costs nothing until read).
function fileBytes(file) {
  const fd = fs.openSync(file, "r");
  const slice = (begin, end) => {
    const out = new Uint8Array(Math.max(0, Math.min(end, length) - begin));
    fs.readSync(fd, out, 0, out.length, begin);
    return out;
  };
  const length = fs.fstatSync(fd).size;
  return { length, slice, subarray: slice, close: () => fs.closeSync(fd) };
}

// Writes `head` and `tail` at the ends of a sparse file of `size` bytes.
function sparseFile(file, size, { head = "", tail = "" } = {}) {
  fs.writeFileSync(file, head);
  fs.truncateSync(file, size);
  if (tail) {
    const fd = fs.openSync(file, "r+");
    fs.writeSync(fd, tail, size - tail.length, "latin1");
    fs.closeSync(fd);
  }
  return file;
}

test("a large file with no usable cross-reference fails at once, reading a few megabytes", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "velira-no-xref-"));
  const MiB = 1024 ** 2;
  const tooLarge = /no usable cross-reference table, and at 2,048 MB it is too large to rebuild one/;
  const cases = [
    ["2 GB of zeros after a PDF header", 2048 * MiB, { head: "%PDF-1.7\n" }, tooLarge],
    ["2 GB of zeros", 2048 * MiB, {}, tooLarge],
    ["2 GB with a startxref that points into the zeros", 2048 * MiB, { head: "%PDF-1.7\n", tail: "startxref\n1000\n%%EOF\n" }, tooLarge],
    ["100 MB of zeros after a PDF header", 100 * MiB, { head: "%PDF-1.7\n" }, /no usable cross-reference table, and no objects at its start/],
  ];
  try {
    for (const [what, size, ends, message] of cases) {
      const bytes = fileBytes(sparseFile(path.join(dir, "large.pdf"), size, ends));
      const range = new SlowTransport(bytes, { delay: 0 });
      const peakBefore = process.resourceUsage().maxRSS * 1024;
      const started = performance.now();
      const task = pdfjs.getDocument({ range, rangeChunkSize: CHUNK, disableAutoFetch: true, verbosity: 0 });
      try {
        await assert.rejects(within(task.promise, 5000, `${what}: loading`), (reason) => {
          assert.equal(reason.name, "InvalidPDFException", `${what}: ${reason}`);
          assert.match(reason.message, message, what);
          return true;
        });
        const peakGrowth = process.resourceUsage().maxRSS * 1024 - peakBefore;
        assert.ok(range.bytesRead < 8 * 1024 * 1024, `${what}: ${range.bytesRead} bytes read`);
        assert.ok(peakGrowth < 256 * 1024 * 1024, `${what}: peak memory grew by ${peakGrowth} bytes`);
        assert.ok(performance.now() - started < 5000, what);
      } finally {
        range.abort();
        await within(task.destroy(), 5000, `${what}: destroy`);
        bytes.close();
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("a file whose cross-reference is damaged is rebuilt and opens", async (t) => {
  const content = "BT /F1 24 Tf 72 700 Td (Rebuilt) Tj ET";
  const document = (padding) => writePdf(new Map([
    [1, "<< /Type /Catalog /Pages 2 0 R >>"],
    [2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"],
    [3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"],
    [4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>"],
    [5, `<< /Length ${content.length} >>\nstream\n${content}\nendstream`],
    [6, `<< /Length ${padding} >>\nstream\n${"\0".repeat(padding)}\nendstream`],
  ]), { trailerExtra: " /ID [<00> <00>]" });
  const latin1 = (bytes) => Buffer.from(bytes).toString("latin1");
  const damage = {
    // The last offset points past the end of the file.
    "a startxref that points nowhere": (text) => text.replace(/startxref\n\d+/, "startxref\n99999999999"),
    // Every entry 7 bytes before its object.
    "cross-reference offsets that are all wrong": (text) =>
      text.replace(/^(\d{10}) 00000 n $/gm, (_, offset) => `${String(Number(offset) - 7).padStart(10, "0")} 00000 n `),
  };
  for (const [size, padding] of [["small", 100], ["20 MB", 20 << 20]]) {
    for (const [what, change] of Object.entries(damage)) {
      await t.test(`${size}, ${what}`, async () => {
        const bytes = new Uint8Array(Buffer.from(change(latin1(document(padding))), "latin1"));
        const task = pdfjs.getDocument({ range: new SlowTransport(bytes, { delay: 0 }), rangeChunkSize: CHUNK, disableAutoFetch: true, verbosity: 0 });
        try {
          const doc = await within(task.promise, 30000, "loading");
          assert.equal(doc.numPages, 1);
          const text = await (await doc.getPage(1)).getTextContent();
          assert.equal(text.items.map((item) => item.str).join(""), "Rebuilt");
        } finally {
          await task.destroy();
        }
      });
    }
  }
});
