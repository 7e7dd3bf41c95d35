// Append-only saves: the engine hands back just the update to append to the
// loaded file, byte for byte the tail of a whole save, and a document read in
// ranges is saved without reading the rest of the file.

import assert from "node:assert/strict";
import { test } from "node:test";
import { loadEngine, openPdf, saveWith } from "./support/engine.mjs";
import { buildPdf, writePdf } from "../lib/pdf_fixtures.mjs";
import { mutoolOutline, qpdfCheck } from "./support/tools.mjs";

const pdfjs = await loadEngine();
const CHUNK = 65536;
const BOOKMARK = { newOutline: [{ title: "Mine", pageIndex: 1, left: null, top: null }], deleteOutline: null };
const join = (a, b) => {
  const out = new Uint8Array(a.length + b.length);
  out.set(a);
  out.set(b, a.length);
  return out;
};

test("the update alone is the tail of the whole save, for files ending with and without a newline", async () => {
  const withNewline = buildPdf({ pages: 3, outline: "2|A:1 B:2" }).bytes;
  const without = withNewline.subarray(0, withNewline.length - 1);
  for (const original of [withNewline, without]) {
    const whole = await saveWith(original, BOOKMARK);
    const update = await saveWith(original, { ...BOOKMARK, appendOnly: true });
    assert.ok(update.length > 0 && update.length < whole.length - original.length + 2);
    assert.deepEqual(join(original, update), whole);
    const check = qpdfCheck(whole);
    assert.ok(check.ok, check.output);
  }
  // Nothing to save: nothing to append.
  assert.equal((await saveWith(withNewline, { newOutline: null, deleteOutline: null, appendOnly: true })).length, 0);
});

// Answers ranges from memory and counts the bytes handed over.
class CountingTransport extends pdfjs.PDFDataRangeTransport {
  constructor(bytes) {
    super(bytes.length, bytes.subarray(0, CHUNK));
    Object.assign(this, { bytes, bytesRead: CHUNK });
  }
  requestDataRange(begin, end) {
    this.bytesRead += end - begin;
    setTimeout(() => this.onDataRange(begin, this.bytes.slice(begin, end)));
  }
}

test("a document read in ranges saves a bookmark without reading the rest of the file", async () => {
  // Three pages, then 8 MB of padding the save never needs.
  const padding = 8 * 1024 * 1024;
  const objects = new Map([
    [1, "<< /Type /Catalog /Pages 2 0 R >>"],
    [2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"],
    [3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"],
    [4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"],
    [5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"],
    [6, `<< /Length ${padding} >>\nstream\n${" ".repeat(padding)}\nendstream`],
  ]);
  const original = writePdf(objects);
  const transport = new CountingTransport(original);
  const task = pdfjs.getDocument({ range: transport, verbosity: 0, disableAutoFetch: true, disableStream: true });
  try {
    const doc = await task.promise;
    await doc.getPage(1);
    const update = await doc.saveDocument({ ...BOOKMARK, appendOnly: true });
    assert.ok(transport.bytesRead < 1024 * 1024, `${transport.bytesRead} bytes read`);
    const saved = join(original, update);
    const check = qpdfCheck(saved);
    assert.ok(check.ok, check.output);
    assert.deepEqual(mutoolOutline(saved).map((item) => item.title), ["Mine"]);
    const reopened = await openPdf(saved);
    try {
      assert.equal(reopened.numPages, 3);
    } finally {
      await reopened.close();
    }
  } finally {
    await task.destroy();
  }
});
