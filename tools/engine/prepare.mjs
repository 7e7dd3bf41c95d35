// Builds the engine files the viewer ships: the pristine pdf.js library,
// worker and viewer components from node_modules with Velira's patches
// applied.
//
//   node tools/engine/prepare.mjs OUTDIR
//
// writes OUTDIR/pdf.mjs, OUTDIR/pdf.worker.mjs and OUTDIR/pdf_viewer.mjs.
// The patches in patches/ hold one change each (README.md lists them) and
// apply in the order of PATCHES below, each to what the ones before it made
// of its file. It refuses to run when the pristine files are not the pinned
// pdfjs-dist release, when a patch does not apply exactly (no fuzz, no
// offsets), and when the result is not the pinned one: a pdf.js upgrade or
// a change to a patch must be a deliberate change of the digests, never a
// silent one.

import { createHash } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const HERE = dirname(fileURLToPath(import.meta.url));
const PRISTINE_DIR = resolve(HERE, "../../node_modules/pdfjs-dist/build");
const PRISTINE_VIEWER_DIR = resolve(HERE, "../../node_modules/pdfjs-dist/web");
const PATCHES_DIR = join(HERE, "patches");

// pdfjs-dist 6.1.200: each file as released (`sha256`) and as shipped,
// after its patches (`patched`). `path` is the name the patches give it.
const FILES = [
  {
    name: "pdf.mjs",
    path: "build/pdf.mjs",
    sha256: "d7f44e075a8fa47ac165362d404de2dabf61f64f3d98c9180162c5f71f54980a",
    patched: "86cc80c6fc6e59fd67b5e5739ea52888445af3746e0fa99933970f386cd986df",
  },
  {
    name: "pdf.worker.mjs",
    path: "build/pdf.worker.mjs",
    sha256: "f9ed6a050771ad74c228a1cbfc8edb3271249f2e2efa29ed4692468ecb001733",
    patched: "aa5ebbcb5d4c37c8e45c6dd8c9980ab06d65b25327c564dca070bd10ad4bc14a",
  },
  {
    name: "pdf_viewer.mjs",
    path: "web/pdf_viewer.mjs",
    sha256: "b1899e04b342991e480c113f82066f842d558e045762476e4e845be6aa0dca0d",
    patched: "dbc933989fcb9626e6dd8cd9152874197328b9eb11571096b666d0c25f4bf797",
    viewer: true,
  },
];

// The order the patches apply in; each names its file in its `+++` line.
export const PATCHES = [
  "pdf-range-errors",
  "pdf-locked-layers",
  "pdf-outline-head",
  "pdf-save-options",
  "pdf-export-page-viewport",
  "worker-zeroed-chunk-buffer",
  "worker-substream-prototype",
  "worker-fail-requests-after-abort",
  "worker-decoded-size-bound",
  "worker-xref-at-file-ends",
  "worker-rebuild-token-length",
  "worker-flat-page-tree",
  "worker-outline-reading",
  "worker-locked-layers",
  "worker-outline-rewrite",
  "worker-append-only-save",
  "worker-save-ref-reset",
  "worker-sync-object-writing",
  "worker-file-end-at-once",
  "worker-page-tree-nodes",
  "viewer-first-page-fallback",
  "viewer-lazy-page-views",
];

class PrepareError extends Error {}

// Applies a unified diff to `text`. Every hunk must match the lines it names,
// at the position it names.
export function applyUnifiedDiff(text, diff, label = "patch") {
  const lines = text.split("\n");
  const out = [];
  let pos = 0; // next unconsumed index into `lines`
  const diffLines = diff.split("\n");
  if (diffLines.at(-1) === "") {
    diffLines.pop();
  }
  let i = 0;
  let hunks = 0;
  while (i < diffLines.length && !diffLines[i].startsWith("@@")) {
    i++; // file header
  }
  while (i < diffLines.length) {
    const header = diffLines[i];
    const m = /^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@/.exec(header);
    if (!m) {
      throw new PrepareError(`${label}: malformed hunk header at line ${i + 1}: ${header}`);
    }
    hunks++;
    const oldStart = Number(m[1]);
    const oldCount = m[2] === undefined ? 1 : Number(m[2]);
    const start = oldCount === 0 ? oldStart : oldStart - 1;
    if (start < pos || start > lines.length) {
      throw new PrepareError(`${label}: hunk ${hunks} (${header}) is out of order or beyond the end of the file`);
    }
    out.push(...lines.slice(pos, start));
    pos = start;
    i++;
    for (; i < diffLines.length && !diffLines[i].startsWith("@@"); i++) {
      const line = diffLines[i];
      if (line.startsWith("\\")) {
        continue; // "\ No newline at end of file"
      }
      const kind = line[0];
      const body = line.slice(1);
      if (kind === "+") {
        out.push(body);
        continue;
      }
      if (kind !== " " && kind !== "-") {
        throw new PrepareError(`${label}: unexpected line ${i + 1} in hunk ${hunks}: ${line}`);
      }
      if (lines[pos] !== body) {
        throw new PrepareError(
          `${label}: hunk ${hunks} (${header}) does not apply: line ${pos + 1} is\n` +
            `  ${JSON.stringify(lines[pos])}\nexpected\n  ${JSON.stringify(body)}`
        );
      }
      if (kind === " ") {
        out.push(body);
      }
      pos++;
    }
  }
  if (hunks === 0) {
    throw new PrepareError(`${label}: no hunks found`);
  }
  out.push(...lines.slice(pos));
  return out.join("\n");
}

const sha256Of = data => createHash("sha256").update(data).digest("hex");

// The patches in order, each with the file it changes. A patch file that is
// not listed is an error too: it would silently not be applied.
function readPatches(patchesDir) {
  const listed = new Set(PATCHES.map(name => `${name}.patch`));
  const unlisted = readdirSync(patchesDir).filter(file => file.endsWith(".patch") && !listed.has(file));
  if (unlisted.length > 0) {
    throw new PrepareError(`${patchesDir} holds patches that PATCHES does not list: ${unlisted.join(", ")}`);
  }
  return PATCHES.map(name => {
    const label = `${name}.patch`;
    const diff = readFileSync(join(patchesDir, label), "utf8");
    const target = /^\+\+\+ b\/(\S+)/m.exec(diff)?.[1];
    const file = FILES.find(f => f.path === target);
    if (!file) {
      throw new PrepareError(`${label}: its +++ line names no engine file (${target ?? "none"})`);
    }
    return { label, diff, file };
  });
}

export function prepare(
  outDir,
  { pristineDir = PRISTINE_DIR, viewerDir = PRISTINE_VIEWER_DIR, patchesDir = PATCHES_DIR } = {}
) {
  const patches = readPatches(patchesDir);
  mkdirSync(outDir, { recursive: true });
  const written = [];
  for (const file of FILES) {
    const { name, sha256, patched, viewer } = file;
    const source = join(viewer ? viewerDir : pristineDir, name);
    let bytes;
    try {
      bytes = readFileSync(source);
    } catch (err) {
      throw new PrepareError(`cannot read ${source} (run npm install first): ${err.message}`);
    }
    const digest = sha256Of(bytes);
    if (digest !== sha256) {
      throw new PrepareError(
        `${source} is not the pinned pdfjs-dist 6.1.200 file\n` + `  sha256 ${digest}\n  expected ${sha256}`
      );
    }
    let text = bytes.toString("utf8");
    for (const patch of patches.filter(p => p.file === file)) {
      text = applyUnifiedDiff(text, patch.diff, patch.label);
    }
    const result = Buffer.from(text, "utf8");
    const resultDigest = sha256Of(result);
    if (resultDigest !== patched) {
      throw new PrepareError(
        `the patched ${name} is not the pinned result (after a deliberate change to a patch, pin the new digest)\n` +
          `  sha256 ${resultDigest}\n  expected ${patched}`
      );
    }
    const target = join(outDir, name);
    writeFileSync(target, result);
    written.push(target);
  }
  return written;
}

const isMain = process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url);
if (isMain) {
  const outDir = process.argv[2];
  if (!outDir || process.argv.length > 3) {
    console.error("usage: node tools/engine/prepare.mjs OUTDIR");
    process.exit(2);
  }
  try {
    for (const file of prepare(resolve(outDir))) {
      console.log(`wrote ${file}`);
    }
  } catch (err) {
    console.error(`prepare.mjs: FAILED: ${err.message}`);
    process.exit(1);
  }
}
