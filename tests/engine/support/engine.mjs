// Loads the engine exactly as the viewer ships it: prepare.mjs patches the
// pristine pdfjs-dist files into build/engine-test/, and the tests import the
// library from there (its worker runs in-process through pdf.js's fake worker).

import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, renameSync, rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const REPO = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const ENGINE_DIR = join(REPO, "build/engine-test");

// The web view has these natively; Node 22 does not. Test-only shims.
function installShims() {
  Promise.try ??= (fn, ...args) => new Promise(res => res(fn(...args)));
  Math.sumPrecise ??= values => {
    let sum = 0;
    for (const v of values) sum += v;
    return sum;
  };
  for (const M of [Map, WeakMap]) {
    M.prototype.getOrInsertComputed ??= function (key, make) {
      if (!this.has(key)) this.set(key, make(key));
      return this.get(key);
    };
    M.prototype.getOrInsert ??= function (key, value) {
      if (!this.has(key)) this.set(key, value);
      return this.get(key);
    };
  }
  Uint8Array.prototype.toHex ??= function () {
    return Buffer.from(this.buffer, this.byteOffset, this.byteLength).toString("hex");
  };
  Uint8Array.prototype.toBase64 ??= function () {
    return Buffer.from(this.buffer, this.byteOffset, this.byteLength).toString("base64");
  };
  Uint8Array.fromBase64 ??= s => new Uint8Array(Buffer.from(s, "base64"));
}

let enginePromise = null;

// Runs prepare.mjs once per test process (through its command line, as the
// build does), then imports the patched library.
export function loadEngine() {
  enginePromise ??= (async () => {
    mkdirSync(ENGINE_DIR, { recursive: true });
    const tmp = mkdtempSync(join(ENGINE_DIR, ".tmp-"));
    try {
      execFileSync(process.execPath, [join(REPO, "tools/engine/prepare.mjs"), tmp], { stdio: "pipe" });
      // Test files run in parallel processes: move finished files into place.
      for (const name of ["pdf.mjs", "pdf.worker.mjs"]) {
        renameSync(join(tmp, name), join(ENGINE_DIR, name));
      }
    } finally {
      rmSync(tmp, { recursive: true, force: true });
    }
    const canvas = await import("@napi-rs/canvas");
    globalThis.DOMMatrix ??= canvas.DOMMatrix;
    globalThis.Path2D ??= canvas.Path2D;
    globalThis.ImageData ??= canvas.ImageData;
    installShims();
    // The library and its worker advise their legacy build for Node; the
    // shipped build is the one under test, so keep that notice out.
    const warn = console.warn;
    console.warn = (...args) => /legacy. build/.test(String(args[0])) || warn(...args);
    const pdfjs = await import(pathToFileURL(join(ENGINE_DIR, "pdf.mjs")).href);
    pdfjs.GlobalWorkerOptions.workerSrc = pathToFileURL(join(ENGINE_DIR, "pdf.worker.mjs")).href;
    return pdfjs;
  })();
  return enginePromise;
}

// Returns the document; `doc.close()` destroys its loading task.
export async function openPdf(bytes, options = {}) {
  const pdfjs = await loadEngine();
  // pdf.js may transfer the buffer it is given: hand it a copy.
  const task = pdfjs.getDocument({ data: bytes.slice(), verbosity: 0, ...options });
  const doc = await task.promise;
  doc.close = () => task.destroy();
  return doc;
}

// The outline as pdf.js's own reader returns it, in outline notation terms.
export async function engineOutline(bytes, options) {
  const doc = await openPdf(bytes, options);
  try {
    const outline = await doc.getOutline();
    const conv = list => list.map(({ title, count, items }) => ({ title, count, kids: conv(items) }));
    return conv(outline || []);
  } finally {
    await doc.close();
  }
}

export async function saveWith(bytes, saveOptions, { open = {}, before } = {}) {
  const doc = await openPdf(bytes, open);
  try {
    await before?.(doc);
    return await doc.saveDocument(saveOptions);
  } finally {
    await doc.close();
  }
}
