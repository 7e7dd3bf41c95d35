// The build step that turns the pristine pdf.js files into the shipped ones.

import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { copyFileSync, cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { PATCHES, applyUnifiedDiff, prepare } from "../../tools/engine/prepare.mjs";
import { REPO } from "./support/engine.mjs";

const PRISTINE = join(REPO, "node_modules/pdfjs-dist/build");
const SCRIPT = join(REPO, "tools/engine/prepare.mjs");
const PATCHES_DIR = join(REPO, "tools/engine/patches");
const tmp = mkdtempSync(join(tmpdir(), "vl-prepare-"));
after(() => rmSync(tmp, { recursive: true, force: true }));

describe("applyUnifiedDiff", () => {
  const base = "one\ntwo\nthree\nfour\n";
  const CASES = [
    { name: "replaces a line", diff: "@@ -2,2 +2,2 @@\n two\n-three\n+THREE\n", want: "one\ntwo\nTHREE\nfour\n" },
    { name: "adds lines", diff: "@@ -1,1 +1,3 @@\n one\n+a\n+b\n", want: "one\na\nb\ntwo\nthree\nfour\n" },
    { name: "context that does not match", diff: "@@ -2,2 +2,2 @@\n TWO\n-three\n+x\n", error: /hunk 1 .* does not apply: line 2/ },
    { name: "a line to remove that is not there", diff: "@@ -3,1 +3,0 @@\n-four\n", error: /does not apply: line 3/ },
    { name: "a malformed hunk header", diff: "@@ -x +y @@\n one\n", error: /malformed hunk header/ },
    { name: "no hunks", diff: "--- a\n+++ b\n", error: /no hunks/ },
  ];
  for (const c of CASES) {
    test(c.name, () => {
      if (c.error) {
        assert.throws(() => applyUnifiedDiff(base, c.diff), c.error);
      } else {
        assert.equal(applyUnifiedDiff(base, c.diff), c.want);
      }
    });
  }
});

describe("prepare", () => {
  test("refuses pristine files that are not the pinned release", () => {
    const fake = join(tmp, "fake");
    execFileSync("mkdir", ["-p", fake]);
    copyFileSync(join(PRISTINE, "pdf.mjs"), join(fake, "pdf.mjs"));
    writeFileSync(join(fake, "pdf.worker.mjs"), readFileSync(join(PRISTINE, "pdf.worker.mjs"), "utf8") + "\n// changed\n");
    assert.throws(() => prepare(join(tmp, "out-fake"), { pristineDir: fake }), /pdf\.worker\.mjs is not the pinned pdfjs-dist 6\.1\.200 file/);
  });

  test("the patches fail loudly on a changed file", () => {
    const changed = readFileSync(join(PRISTINE, "pdf.mjs"), "utf8").replace(
      "  saveDocument() {\n    return this._transport.saveDocument();",
      "  saveDocument(x) {\n    return this._transport.saveDocument(x);"
    );
    const diff = readFileSync(join(PATCHES_DIR, "pdf-save-options.patch"), "utf8");
    assert.throws(() => applyUnifiedDiff(changed, diff, "pdf-save-options.patch"), /pdf-save-options\.patch: hunk \d+ .* does not apply/);
  });

  // Each case changes a copy of patches/ and names what prepare must refuse.
  const PATCH_DIR_CASES = [
    {
      name: "a patch that applies but changes the result is refused by the pinned digest",
      change: dir => {
        const file = join(dir, "worker-save-ref-reset.patch");
        writeFileSync(file, readFileSync(file, "utf8").replace("+      xref.resetNewTemporaryRef();", "+      xref.resetNewTemporaryRef(); "));
      },
      error: /the patched pdf\.worker\.mjs is not the pinned result/,
    },
    {
      name: "a patch file the ordered list does not name is refused",
      change: dir => writeFileSync(join(dir, "worker-stray.patch"), "--- a/build/pdf.worker.mjs\n+++ b/build/pdf.worker.mjs\n"),
      error: /holds patches that PATCHES does not list: worker-stray\.patch/,
    },
  ];
  for (const c of PATCH_DIR_CASES) {
    test(c.name, () => {
      const dir = mkdtempSync(join(tmp, "patches-"));
      cpSync(PATCHES_DIR, dir, { recursive: true });
      c.change(dir);
      assert.throws(() => prepare(join(dir, "out"), { patchesDir: dir }), c.error);
    });
  }

  test("every patch in the ordered list starts with its reason and is in the index", () => {
    const index = readFileSync(join(REPO, "tools/engine/README.md"), "utf8");
    for (const name of PATCHES) {
      const text = readFileSync(join(PATCHES_DIR, `${name}.patch`), "utf8");
      assert.match(text, /^\S[^\n]*\n[\s\S]*?\n\n--- a\//, `${name}.patch starts with its reason`);
      assert.ok(index.includes(`patches/${name}.patch`), `${name} is in tools/engine/README.md`);
    }
  });

  // The build runs the script with the system's Node (20); tests run on 22.
  const NODES = [["this Node", process.execPath], ["the system node", "node"]];
  for (const [name, node] of NODES) {
    test(`command line with ${name}`, t => {
      if (spawnSync(node, ["--version"]).status !== 0) {
        t.skip(`${node} not found`);
        return;
      }
      const out = join(tmp, `out-${name.replaceAll(" ", "-")}`);
      const r = spawnSync(node, [SCRIPT, out], { encoding: "utf8" });
      assert.equal(r.status, 0, r.stderr);
      for (const file of ["pdf.mjs", "pdf.worker.mjs", "pdf_viewer.mjs"]) {
        const patched = readFileSync(join(out, file), "utf8");
        const pristine = file === "pdf_viewer.mjs" ? join(PRISTINE, "../web", file) : join(PRISTINE, file);
        assert.notEqual(patched, readFileSync(pristine, "utf8"));
        assert.match(patched, /Velira/);
      }
      const usage = spawnSync(node, [SCRIPT], { encoding: "utf8" });
      assert.equal(usage.status, 2);
      assert.match(usage.stderr, /usage: node tools\/engine\/prepare\.mjs OUTDIR/);
    });
  }
});
