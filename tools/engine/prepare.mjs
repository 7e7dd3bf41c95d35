// Builds the engine files the viewer ships: the pristine pdf.js library,
// worker and viewer components from node_modules with Velira's patches
// applied.
//
//   node tools/engine/prepare.mjs OUTDIR
//
// writes OUTDIR/pdf.mjs, OUTDIR/pdf.worker.mjs and OUTDIR/pdf_viewer.mjs. It refuses to run when the
// pristine files are not the pinned pdfjs-dist release, and when a patch does
// not apply exactly (no fuzz, no offsets): a pdf.js upgrade must be a
// deliberate change of the digests and the patches, never a silent one.

import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const HERE = dirname(fileURLToPath(import.meta.url));
const PRISTINE_DIR = resolve(HERE, "../../node_modules/pdfjs-dist/build");
const PRISTINE_VIEWER_DIR = resolve(HERE, "../../node_modules/pdfjs-dist/web");

// pdfjs-dist 6.1.200
const FILES = [
  {
    name: "pdf.mjs",
    sha256: "d7f44e075a8fa47ac165362d404de2dabf61f64f3d98c9180162c5f71f54980a",
    patch: "pdf.mjs.patch",
  },
  {
    name: "pdf.worker.mjs",
    sha256: "f9ed6a050771ad74c228a1cbfc8edb3271249f2e2efa29ed4692468ecb001733",
    patch: "pdf.worker.mjs.patch",
  },
  {
    name: "pdf_viewer.mjs",
    sha256: "b1899e04b342991e480c113f82066f842d558e045762476e4e845be6aa0dca0d",
    patch: "pdf_viewer.mjs.patch",
    viewer: true,
  },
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

export function prepare(outDir, { pristineDir = PRISTINE_DIR, viewerDir = PRISTINE_VIEWER_DIR } = {}) {
  mkdirSync(outDir, { recursive: true });
  const written = [];
  for (const { name, sha256, patch, viewer } of FILES) {
    const source = join(viewer ? viewerDir : pristineDir, name);
    let bytes;
    try {
      bytes = readFileSync(source);
    } catch (err) {
      throw new PrepareError(`cannot read ${source} (run npm install first): ${err.message}`);
    }
    const digest = createHash("sha256").update(bytes).digest("hex");
    if (digest !== sha256) {
      throw new PrepareError(
        `${source} is not the pinned pdfjs-dist 6.1.200 file\n` + `  sha256 ${digest}\n  expected ${sha256}`
      );
    }
    const diff = readFileSync(join(HERE, patch), "utf8");
    const result = applyUnifiedDiff(bytes.toString("utf8"), diff, patch);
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
