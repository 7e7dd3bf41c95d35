// The packages scripts/package.sh makes, read from the paths it prints one
// a line: the Debian package, the Windows installer, the Windows portable zip.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { ROOT } from "./app.mjs";

export function makePackages() {
  // Its standard error carries the builds' output, a release build included.
  const made = spawnSync(path.join(ROOT, "scripts/package.sh"), [], { cwd: ROOT, encoding: "utf8", maxBuffer: 1 << 28 });
  assert.equal(made.status, 0, made.stderr);
  const lines = made.stdout.trim().split("\n");
  assert.equal(lines.length, 3, made.stdout);
  const [deb, installer, portable] = lines;
  return { deb, installer, portable };
}
