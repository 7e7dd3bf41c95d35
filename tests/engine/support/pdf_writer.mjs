// A tiny PDF writer for test fixtures: numbered objects given as PDF source
// text, a classic cross-reference table, and an outline built from a compact
// notation shared with the assertions (see outline_notation.mjs).

import { parseOutline } from "./outline_notation.mjs";

// Each character's low byte, as Buffer's latin1 writes it (fast for large fixtures).
const latin1 = s => new Uint8Array(Buffer.from(s, "latin1"));

// `objects`: Map of object number -> object body (PDF source text).
export function writePdf(objects, { root = "1 0 R", trailerExtra = "" } = {}) {
  const nums = [...objects.keys()].sort((a, b) => a - b);
  const size = nums.at(-1) + 1;
  let out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  const offsets = new Map();
  for (const num of nums) {
    offsets.set(num, out.length);
    out += `${num} 0 obj\n${objects.get(num)}\nendobj\n`;
  }
  const startXref = out.length;
  out += `xref\n0 ${size}\n0000000000 65535 f \n`;
  for (let num = 1; num < size; num++) {
    out += offsets.has(num) ? `${String(offsets.get(num)).padStart(10, "0")} 00000 n \n` : "0000000000 00000 f \n";
  }
  out += `trailer\n<< /Size ${size} /Root ${root}${trailerExtra} >>\nstartxref\n${startXref}\n%%EOF\n`;
  return latin1(out);
}

// Escapes an ASCII title for a literal string.
const literal = s => `(${s.replace(/[\\()]/g, "\\$&")})`;

/**
 * Builds a document with `pages` pages and, unless `outline` is null, an
 * outline given in notation ("4|A:2[A1 A2] B"). Objects 1 (catalog),
 * 2 (pages), 3.. (pages), then the outline root and its items in depth-first
 * order. Returns { bytes, objects, refs } where refs maps item path keys
 * ("0", "0.1", ...) and "root" to object numbers; `tweak(objects, refs)` may
 * edit the object bodies before writing (damaged files, extra entries).
 */
export function buildPdf({
  pages = 3,
  outline = null,
  catalogExtra = "",
  directRoot = false,
  tweak = null,
  writeOptions = {},
} = {}) {
  const objects = new Map();
  const pageNums = [];
  let next = 3;
  for (let i = 0; i < pages; i++) {
    pageNums.push(next++);
  }
  objects.set(2, `<< /Type /Pages /Kids [${pageNums.map(n => `${n} 0 R`).join(" ")}] /Count ${pages} >>`);
  for (const n of pageNums) {
    objects.set(n, `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>`);
  }
  const refs = {};
  let outlinesEntry = "";
  if (outline !== null) {
    const { count, items } = parseOutline(outline);
    const rootNum = directRoot ? null : next++;
    refs.root = rootNum;
    const assign = (list, prefix) => {
      list.forEach((item, i) => {
        item.num = next++;
        item.key = prefix === null ? `${i}` : `${prefix}.${i}`;
        refs[item.key] = item.num;
        assign(item.kids, item.key);
      });
    };
    assign(items, null);
    const links = (list, parentRef) => {
      list.forEach((item, i) => {
        const d = [`/Title ${literal(item.title)}`, `/Parent ${parentRef}`];
        if (i > 0) d.push(`/Prev ${list[i - 1].num} 0 R`);
        if (i < list.length - 1) d.push(`/Next ${list[i + 1].num} 0 R`);
        if (item.kids.length) d.push(`/First ${item.kids[0].num} 0 R /Last ${item.kids.at(-1).num} 0 R`);
        if (item.count !== null) d.push(`/Count ${item.count}`);
        d.push(`/Dest [${pageNums[i % pages]} 0 R /XYZ 0 200 null]`);
        objects.set(item.num, `<< ${d.join(" ")} >>`);
        links(item.kids, `${item.num} 0 R`);
      });
    };
    // Items of a direct root point to the catalog, the closest indirect object.
    links(items, directRoot ? "1 0 R" : `${rootNum} 0 R`);
    const r = ["/Type /Outlines"];
    if (items.length) r.push(`/First ${items[0].num} 0 R /Last ${items.at(-1).num} 0 R`);
    if (count !== null) r.push(`/Count ${count}`);
    const rootDict = `<< ${r.join(" ")} >>`;
    if (directRoot) {
      outlinesEntry = ` /Outlines ${rootDict}`;
    } else {
      objects.set(rootNum, rootDict);
      outlinesEntry = ` /Outlines ${rootNum} 0 R`;
    }
  }
  objects.set(1, `<< /Type /Catalog /Pages 2 0 R${outlinesEntry}${catalogExtra} >>`);
  tweak?.(objects, refs);
  return { bytes: writePdf(objects, writeOptions), objects, refs, pageNums };
}
