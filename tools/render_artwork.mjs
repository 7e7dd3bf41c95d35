#!/usr/bin/env node
// Renders the brand artwork (SVG sources in config/brand/) to the PNG files
// the pages show, with rsvg-convert, at each drawing's own width and height.
//
// usage: node tools/render_artwork.mjs --out DIR FILE.svg...
//
// Writes DIR/NAME.png for every FILE NAME.svg. A font the drawing names but
// fontconfig cannot find fails the build: rsvg-convert would quietly draw
// the text in another face.

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

// Width and height of the root element, in pixels: plain whole numbers, so
// that the PNG size is what the drawing says.
export function svgSize(svg) {
  const root = svg.match(/<svg\b[^>]*>/);
  if (!root) throw new Error("no <svg> element");
  const size = ["width", "height"].map((name) => {
    const value = root[0].match(new RegExp(`\\s${name}="([^"]*)"`))?.[1];
    if (!value || !/^[1-9][0-9]*$/.test(value)) throw new Error(`the <svg> element needs a ${name} in whole pixels`);
    return Number(value);
  });
  return { width: size[0], height: size[1] };
}

// Every font family the drawing names, once each.
export function fontFamilies(svg) {
  const families = new Set();
  for (const [, list] of svg.matchAll(/font-family="([^"]*)"/g)) {
    for (const name of list.split(",")) families.add(name.trim().replace(/^['"]|['"]$/g, ""));
  }
  return [...families];
}

// Width and height from a PNG's header.
export function pngSize(bytes) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(signature) || bytes.toString("latin1", 12, 16) !== "IHDR") {
    throw new Error("not a PNG file");
  }
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

function installedFamily(family) {
  const run = spawnSync("fc-list", [family, "family"], { encoding: "utf8" });
  if (run.error) throw new Error(`fc-list: ${run.error.message} (install fontconfig)`);
  return run.stdout.split("\n").some((line) => line.split(",").includes(family));
}

export function render(svgFile, outDir) {
  const svg = fs.readFileSync(svgFile, "utf8");
  const where = (message) => new Error(`${svgFile}: ${message}`);
  let size;
  try {
    size = svgSize(svg);
  } catch (error) {
    throw where(error.message);
  }
  for (const family of fontFamilies(svg)) {
    if (!installedFamily(family)) throw where(`font "${family}" is not installed`);
  }
  const target = path.join(outDir, `${path.basename(svgFile, ".svg")}.png`);
  const temporary = `${target}.${process.pid}.tmp`;
  const run = spawnSync("rsvg-convert", ["--width", String(size.width), "--height", String(size.height),
    "--format", "png", "--output", temporary, svgFile], { encoding: "utf8" });
  if (run.error) throw where(`rsvg-convert: ${run.error.message} (install librsvg2-bin)`);
  if (run.status !== 0) throw where(`rsvg-convert failed: ${run.stderr.trim()}`);
  const made = pngSize(fs.readFileSync(temporary));
  if (made.width !== size.width || made.height !== size.height) {
    fs.rmSync(temporary, { force: true });
    throw where(`rendered ${made.width} x ${made.height} instead of ${size.width} x ${size.height}`);
  }
  fs.renameSync(temporary, target);
  return target;
}

function main() {
  const args = process.argv.slice(2);
  const at = args.indexOf("--out");
  if (at < 0 || !args[at + 1]) throw new Error("missing --out DIR");
  const outDir = args[at + 1];
  const sources = args.filter((_, i) => i !== at && i !== at + 1);
  if (sources.length === 0) throw new Error("no SVG files given");
  fs.mkdirSync(outDir, { recursive: true });
  for (const source of sources) render(source, outDir);
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  try {
    main();
  } catch (error) {
    console.error(`render_artwork: ${error.message}`);
    process.exit(1);
  }
}
