// Streams that decode to far more than they hold (nested Flate layers over
// zeros, images whose pixels would fill gigabytes): the engine stops at its
// bound instead of taking the process's memory, and the rest of the
// document still works. Streams within the bound decode as before.

import assert from "node:assert/strict";
import { test } from "node:test";
import zlib from "node:zlib";
import { loadEngine } from "./support/engine.mjs";
import { deflatedZeros, writePdf } from "../lib/pdf_fixtures.mjs";

const pdfjs = await loadEngine();
const MiB = 1 << 20;

const stream = (dict, bytes) => `<< ${dict} /Length ${bytes.length} >>\nstream\n${Buffer.from(bytes).toString("latin1")}\nendstream`;

// Page 1 shows `xobject` (an image) after running `content`; page 2 fills a square.
function documentWith({ content, image }) {
  const objects = new Map([
    [1, "<< /Type /Catalog /Pages 2 0 R >>"],
    [2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"],
    [3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im 7 0 R >> >> >>"],
    [4, content],
    [5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>"],
    [6, stream("", "0 0 1 rg 10 10 50 50 re f")],
    [7, image],
  ]);
  return writePdf(objects);
}

const peakRssMiB = () => process.resourceUsage().maxRSS / 1024;

async function operators(data) {
  const task = pdfjs.getDocument({ data, isEvalSupported: false, useWorkerFetch: false });
  const pdf = await task.promise;
  try {
    const result = [];
    // A page that cannot be read gives its error in place of its operators.
    for (let n = 1; n <= pdf.numPages; n++) {
      const page = await pdf.getPage(n);
      result.push(await page.getOperatorList().then((list) => list.fnArray, (reason) => reason));
    }
    return result;
  } finally {
    await task.destroy();
  }
}

const imageDict = (side) => `/Type /XObject /Subtype /Image /Width ${side} /Height ${side} /ColorSpace /DeviceGray /BitsPerComponent 8`;
const smallImage = stream(`${imageDict(2)}`, "\x00\xff\xff\x00");

test("a content stream of two Flate layers over 1 GiB of zeros stops at the bound; the next page still draws", async () => {
  const bomb = zlib.deflateSync(await deflatedZeros(1024 * MiB));
  assert.ok(bomb.length < 64 * 1024, `${bomb.length} bytes on disk`);
  const data = documentWith({
    content: stream("/Filter [/FlateDecode /FlateDecode]", bomb),
    image: smallImage,
  });
  const before = peakRssMiB();
  const [first, second] = await operators(data);
  const grown = peakRssMiB() - before;
  assert.ok(grown < 900, `peak memory grew by ${grown.toFixed(0)} MiB`);
  assert.ok(Array.isArray(first) || /decodes to more than 400 MiB/.test(first.message), String(first));
  assert.ok(second.includes(pdfjs.OPS.fill) || second.includes(pdfjs.OPS.constructPath), "page 2 is drawn");
});

test("an image whose pixels would take 1.5 GiB stops at the bound; one of 64 MiB is still shown", async () => {
  for (const { side, shown } of [{ side: 40000, shown: false }, { side: 8192, shown: true }]) {
    const pixels = zlib.deflateSync(await deflatedZeros(side * side));
    const data = documentWith({
      content: stream("", "q 200 0 0 200 0 0 cm /Im Do Q"),
      image: stream(`${imageDict(side)} /Filter [/FlateDecode /FlateDecode]`, pixels),
    });
    const before = peakRssMiB();
    const [first, second] = await operators(data);
    const grown = peakRssMiB() - before;
    if (shown) assert.ok(first.includes?.(pdfjs.OPS.paintImageXObject), `${side}×${side}: ${first}`);
    assert.ok(grown < 900, `${side}×${side}: peak memory grew by ${grown.toFixed(0)} MiB`);
    assert.ok(second.length > 0, "page 2 is drawn");
  }
});
