// The artwork step: the brand drawings render to PNG files of the sizes the
// About page is laid out for, and a drawing that cannot render as drawn
// fails the build.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, test } from "node:test";
import { fontFamilies, pngSize, svgSize } from "../../tools/render_artwork.mjs";

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const TOOL = path.join(REPO, "tools/render_artwork.mjs");
const tmp = fs.mkdtempSync(path.join(tmpdir(), "vl-art-"));
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

const render = (out, ...svgs) => spawnSync(process.execPath, [TOOL, "--out", out, ...svgs], { encoding: "utf8" });

test("the brand drawings render at the sizes the About page needs", () => {
  const SIZES = { logo: [1100, 318], buycoffee: [1090, 306], studio: [800, 750] };
  const out = path.join(tmp, "brand");
  const run = render(out, ...Object.keys(SIZES).map((name) => path.join(REPO, "config/brand", `${name}.svg`)));
  assert.equal(run.status, 0, run.stderr);
  for (const [name, [width, height]] of Object.entries(SIZES)) {
    assert.deepEqual(pngSize(fs.readFileSync(path.join(out, `${name}.png`))), { width, height }, name);
  }
  assert.deepEqual(fs.readdirSync(out).sort(), ["buycoffee.png", "logo.png", "studio.png"], "no temporary files left");
});

test("size and fonts are read from the drawing", () => {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" height="30" width="120"><text font-family="Inter Display, 'DejaVu Sans'"/><text font-family="Inter Display"/></svg>`;
  assert.deepEqual(svgSize(svg), { width: 120, height: 30 });
  assert.deepEqual(fontFamilies(svg), ["Inter Display", "DejaVu Sans"]);
});

const FAILURES = [
  { name: "a size in other units", svg: '<svg width="10cm" height="3cm"/>', error: "the <svg> element needs a width in whole pixels" },
  { name: "no height", svg: '<svg width="10"/>', error: "the <svg> element needs a height in whole pixels" },
  {
    name: "a font that is not installed",
    svg: '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><text font-family="No Such Face Velira">x</text></svg>',
    error: 'font "No Such Face Velira" is not installed',
  },
];
for (const c of FAILURES) {
  test(`${c.name} fails the build`, () => {
    const file = path.join(tmp, "bad.svg");
    fs.writeFileSync(file, c.svg);
    const run = render(path.join(tmp, "bad"), file);
    assert.equal(run.status, 1);
    assert.equal(run.stderr, `render_artwork: ${file}: ${c.error}\n`);
  });
}
