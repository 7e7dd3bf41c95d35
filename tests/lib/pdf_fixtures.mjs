// The tests' PDF writer and the fixtures built with it:
// - writePdf / writePdfFile: numbered objects given as PDF source text, a
//   classic cross-reference table and a trailer, as bytes or as a file. A file
//   can hold holes: unreferenced streams of zero bytes left unwritten (sparse),
//   so a 200 MB or 1 GB document costs no disk and no time to make.
// - makeDocument: a document for the viewer's end-to-end tests and
//   benchmarks: pages with visible text, form fields, outlines, links,
//   attachments, layers, page labels.
// - buildPdf: a document whose outline is given in the notation of
//   outline_notation.mjs, for the engine's outline tests.
// - deflatedZeros: Flate data of many zeros, for decompression bombs.

import crypto from "node:crypto";
import { once } from "node:events";
import fs from "node:fs";
import zlib from "node:zlib";
import { parseOutline } from "./outline_notation.mjs";

// Each character's low byte, as Buffer's latin1 writes it (fast for large fixtures).
const latin1 = (s) => Buffer.from(s, "latin1");

function stream(content, extra = "") {
  return `<< /Length ${Buffer.byteLength(content, "latin1")}${extra} >>\nstream\n${content}\nendstream`;
}

/**
 * Lays out a PDF file. `objects`: Map of object number -> body (PDF source
 * text). `hole`: { after: objNum, size } (or a list of them) adds an
 * unreferenced stream object of `size` zero bytes after that object. The
 * trailer names `root`, `info` when given, an /ID made from `id` when given,
 * then `trailerExtra` (raw trailer entries). Returns { pieces, offsets,
 * length }: `pieces` are strings and numbers (runs of zero bytes), `offsets`
 * maps object numbers to their offsets.
 */
export function layOutPdf(objects, { root = "1 0 R", info = null, id = null, trailerExtra = "", hole = null } = {}) {
  const nums = [...objects.keys()].sort((a, b) => a - b);
  const holes = new Map((Array.isArray(hole) ? hole : hole ? [hole] : []).map((h, i) => [h.after, { ...h, num: nums.at(-1) + 1 + i }]));
  const size = nums.at(-1) + holes.size + 1;
  const pieces = [];
  const offsets = new Map();
  let length = 0;
  const add = (piece) => {
    pieces.push(piece);
    length += typeof piece === "number" ? piece : piece.length;
  };
  add("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  for (const num of nums) {
    offsets.set(num, length);
    add(`${num} 0 obj\n${objects.get(num)}\nendobj\n`);
    const gap = holes.get(num);
    if (gap) {
      offsets.set(gap.num, length);
      add(`${gap.num} 0 obj\n<< /Length ${gap.size} >>\nstream\n`);
      add(gap.size);
      add("\nendstream\nendobj\n");
    }
  }
  const startXref = length;
  let xref = `xref\n0 ${size}\n0000000000 65535 f \n`;
  for (let num = 1; num < size; num++) {
    xref += offsets.has(num) ? `${String(offsets.get(num)).padStart(10, "0")} 00000 n \n` : "0000000000 00000 f \n";
  }
  const digest = id === null ? null : crypto.createHash("md5").update(String(id)).digest("hex");
  const trailer = `/Size ${size} /Root ${root}${info ? ` /Info ${info}` : ""}${digest ? ` /ID [<${digest}> <${digest}>]` : ""}${trailerExtra}`;
  add(`${xref}trailer\n<< ${trailer} >>\nstartxref\n${startXref}\n%%EOF\n`);
  return { pieces, offsets, length };
}

// The file's bytes; holes are zeros. Options as for layOutPdf.
export function writePdf(objects, options = {}) {
  const { pieces } = layOutPdf(objects, options);
  return new Uint8Array(latin1(pieces.map((piece) => (typeof piece === "number" ? "\0".repeat(piece) : piece)).join("")));
}

// Writes the file with its holes left as holes; returns its size. Options as
// for layOutPdf, but `id` (the engine's fingerprint) is the path by default.
export function writePdfFile(file, objects, { id = file, ...options } = {}) {
  const { pieces } = layOutPdf(objects, { id, ...options });
  const fd = fs.openSync(file, "w");
  let offset = 0;
  for (const piece of pieces) {
    if (typeof piece === "number") {
      offset += piece;
      continue;
    }
    const bytes = latin1(piece);
    fs.writeSync(fd, bytes, 0, bytes.length, offset);
    offset += bytes.length;
  }
  fs.closeSync(fd);
  return fs.statSync(file).size;
}

const LINK_NUM = 400; // link annotations: after pages, outline items, attachments and layers

// A document of `pages` letter pages, each showing "Page n" in large type,
// optionally with a text form field on page 1, a flat outline and, on page 1,
// link annotations to addresses (`links`: [{ url, rect: [x1, y1, x2, y2] }]).
// `attachments`: [{ name, data (Buffer or string), description, onPage, broken }]
// embedded files, in the attachments name tree or, with `onPage`, as a
// file-attachment annotation on that page. `layers`: [{ name, on = true,
// locked, color: [r, g, b], folder }] optional-content groups, each a filled
// square on every page (the first at the top left, the next ones below it),
// listed under the name `folder` where they have one, with
// `radioGroups`: [[layer indexes]]. `labels`: the page-label number tree's
// entries, [{ start (page index), style ("D", "r", "R", "a", "A"), prefix, first }].
// `spread`: bytes of padding after every page's content, so each page lives in
// its own part of the file (the layout of scanned books); each page names its
// padding (a private /PieceInfo entry), so rewriting the file keeps it.
// `fanout`: the pages in a balanced tree of /Pages nodes with at most that
// many kids each (the nodes follow the pages in the file), not one flat array.
// `id` seeds the file identifier (the engine's fingerprint); the path by default.
export function makeDocument(file, { pages = 3, form = false, outline = false, links = [], hole = null, spread = 0, fanout = 0, title = null, info = null, id = file,
  attachments = [], layers = [], radioGroups = [], labels = null } = {}) {
  const objects = new Map();
  const fontNum = 4;
  const pageNums = Array.from({ length: pages }, (_, i) => 10 + 2 * i);
  const fieldNum = 8;
  let catalog = "<< /Type /Catalog /Pages 2 0 R";
  if (form) catalog += ` /AcroForm << /Fields [${fieldNum} 0 R] /DA (/Helv 14 Tf 0 g) /DR << /Font << /Helv ${fontNum} 0 R >> >> >>`;
  if (outline) catalog += " /Outlines 5 0 R /PageMode /UseOutlines";
  // Embedded files: a file dictionary and its stream each, from object 200.
  const embedded = attachments.map((attachment, i) => {
    const fileNum = 200 + 3 * i;
    const data = Buffer.isBuffer(attachment.data) ? attachment.data.toString("latin1") : String(attachment.data);
    const desc = attachment.description ? ` /Desc (${attachment.description})` : "";
    // `broken`: the embedded file is a string, not a stream, so it has no bytes to read.
    const ef = attachment.broken ? "(no stream)" : `${fileNum + 1} 0 R`;
    objects.set(fileNum, `<< /Type /Filespec /F (${attachment.name}) /UF (${attachment.name}) /EF << /F ${ef} >>${desc} >>`);
    objects.set(fileNum + 1, `<< /Type /EmbeddedFile /Length ${Buffer.byteLength(data, "latin1")} >>\nstream\n${data}\nendstream`);
    if (attachment.onPage) {
      objects.set(fileNum + 2, `<< /Type /Annot /Subtype /FileAttachment /Rect [500 700 520 720] /FS ${fileNum} 0 R /Name /PushPin /Contents (${attachment.name}) >>`);
    }
    return { ...attachment, fileNum };
  });
  const named = embedded.filter((entry) => !entry.onPage).sort((a, b) => (a.name < b.name ? -1 : 1));
  if (named.length) catalog += ` /Names << /EmbeddedFiles << /Names [${named.map((entry) => `(${entry.name}) ${entry.fileNum} 0 R`).join(" ")}] >> >>`;
  // Optional content groups from object 300.
  const ocgNums = layers.map((_, i) => 300 + i);
  layers.forEach((layer, i) => objects.set(ocgNums[i], `<< /Type /OCG /Name (${layer.name}) >>`));
  if (layers.length) {
    const refs = (indexes) => indexes.map((i) => `${ocgNums[i]} 0 R`).join(" ");
    const all = layers.map((_, i) => i);
    const off = all.filter((i) => layers[i].on === false);
    const locked = all.filter((i) => layers[i].locked);
    const folders = new Map(); // folder name (or a loose layer's index) -> layer indexes
    for (const i of all) folders.set(layers[i].folder ?? i, [...(folders.get(layers[i].folder ?? i) ?? []), i]);
    const order = [...folders].map(([key, group]) => (typeof key === "string" ? `[(${key}) ${refs(group)}]` : refs(group)));
    let config = `/Order [${order.join(" ")}] /ON [${refs(all.filter((i) => layers[i].on !== false))}] /OFF [${refs(off)}]`;
    if (radioGroups.length) config += ` /RBGroups [${radioGroups.map((group) => `[${refs(group)}]`).join(" ")}]`;
    if (locked.length) config += ` /Locked [${refs(locked)}]`;
    catalog += ` /OCProperties << /OCGs [${refs(all)}] /D << ${config} >> >>`;
  }
  if (labels) {
    const entry = ({ start, style, prefix, first }) =>
      `${start} << ${style ? `/S /${style}` : ""}${prefix ? ` /P (${prefix})` : ""}${first ? ` /St ${first}` : ""} >>`;
    catalog += ` /PageLabels << /Nums [${labels.map(entry).join(" ")}] >>`;
  }
  catalog += " >>";
  objects.set(1, catalog);
  // Each page's parent: the root, or in a balanced tree the node above it.
  const parentOf = new Map(pageNums.map((num) => [num, 2]));
  if (fanout > 1 && pages > fanout) {
    let nextNode = 10 + 2 * pages;
    // Groups `level` ({ num, count } each) under new nodes, up to the root.
    let level = pageNums.map((num) => ({ num, count: 1 }));
    while (level.length > fanout) {
      const above = [];
      for (let i = 0; i < level.length; i += fanout) {
        const kids = level.slice(i, i + fanout);
        const node = { num: nextNode++, count: kids.reduce((sum, kid) => sum + kid.count, 0), kids };
        above.push(node);
      }
      level = above;
    }
    const write = (node, parent) => {
      if (!node.kids) return parentOf.set(node.num, parent);
      objects.set(node.num, `<< /Type /Pages /Parent ${parent} 0 R /Kids [${node.kids.map((kid) => `${kid.num} 0 R`).join(" ")}] /Count ${node.count} >>`);
      for (const kid of node.kids) write(kid, node.num);
    };
    for (const node of level) write(node, 2);
    objects.set(2, `<< /Type /Pages /Kids [${level.map((node) => `${node.num} 0 R`).join(" ")}] /Count ${pages} >>`);
  } else {
    objects.set(2, `<< /Type /Pages /Kids [${pageNums.map((n) => `${n} 0 R`).join(" ")}] /Count ${pages} >>`);
  }
  objects.set(fontNum, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // The document information dictionary: { Title, Author, ... } as literal strings.
  const infoEntries = { ...(title ? { Title: title } : {}), ...info };
  if (Object.keys(infoEntries).length) {
    objects.set(3, `<< ${Object.entries(infoEntries).map(([key, value]) => `/${key} (${value})`).join(" ")} >>`);
  }
  pageNums.forEach((num, i) => {
    let text = `BT /F1 48 Tf 72 650 Td (Page ${i + 1}) Tj ET\nBT /F1 14 Tf 72 600 Td (Velira viewer fixture, page ${i + 1} of ${pages}.) Tj ET\n` +
      `0.094 0 0.678 RG 4 w 72 560 m 540 560 l S`;
    layers.forEach((layer, l) => {
      const [r, g, b] = layer.color ?? [0, 0, 0];
      text += `\n/OC /L${l} BDC ${r} ${g} ${b} rg 72 ${400 - 160 * l} 150 150 re f EMC`;
    });
    const annotNums = [
      ...(form && i === 0 ? [fieldNum] : []),
      ...(i === 0 ? links.map((_, k) => LINK_NUM + k) : []),
      ...embedded.filter((entry) => entry.onPage === i + 1).map((entry) => entry.fileNum + 2),
    ];
    const annots = annotNums.length ? ` /Annots [${annotNums.map((n) => `${n} 0 R`).join(" ")}]` : "";
    const properties = layers.length ? ` /Properties << ${ocgNums.map((n, l) => `/L${l} ${n} 0 R`).join(" ")} >>` : "";
    objects.set(num, `<< /Type /Page /Parent ${parentOf.get(num)} 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 ${fontNum} 0 R >>${properties} >> /Contents ${num + 1} 0 R${annots} >>`);
    objects.set(num + 1, stream(text));
  });
  links.forEach((link, k) => {
    objects.set(LINK_NUM + k, `<< /Type /Annot /Subtype /Link /Rect [${link.rect.join(" ")}] /Border [0 0 0] /A << /S /URI /URI (${link.url}) >> >>`);
  });
  if (form) {
    objects.set(fieldNum, `<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /F 4 /Rect [72 480 372 510] /P ${pageNums[0]} 0 R /DA (/Helv 14 Tf 0 g) /MK << /BC [0 0 0] /BG [1 1 1] >> >>`);
  }
  if (outline) {
    // Outline root 5, items 100 and up. `outline` true: three chapters for
    // the first pages; or a tree: [{ title, page | url | named (action), open = true, items }].
    const tree = outline === true
      ? Array.from({ length: Math.min(pages, 3) }, (_, i) => ({ title: `Chapter ${i + 1}`, page: i + 1 }))
      : outline;
    let next = 100;
    const build = (items, parentNum) => {
      const nums = items.map(() => next++);
      let visible = 0;
      items.forEach((item, i) => {
        const num = nums[i];
        const children = item.items?.length ? build(item.items, num) : null;
        const open = item.open !== false;
        let body = `<< /Title (${item.title}) /Parent ${parentNum} 0 R`;
        if (i > 0) body += ` /Prev ${nums[i - 1]} 0 R`;
        if (i < items.length - 1) body += ` /Next ${nums[i + 1]} 0 R`;
        if (item.page) body += ` /Dest [${pageNums[item.page - 1]} 0 R /XYZ 0 792 null]`;
        if (item.url) body += ` /A << /S /URI /URI (${item.url}) >>`;
        if (item.named) body += ` /A << /S /Named /N /${item.named} >>`;
        if (item.bold || item.italic) body += ` /F ${(item.italic ? 1 : 0) | (item.bold ? 2 : 0)}`;
        if (item.color) body += ` /C [${item.color.join(" ")}]`;
        if (children) body += ` /First ${children.first} 0 R /Last ${children.last} 0 R /Count ${open ? children.visible : -items[i].items.length}`;
        objects.set(num, body + " >>");
        visible += 1 + (children && open ? children.visible : 0);
      });
      return { first: nums[0], last: nums.at(-1), visible };
    };
    const top = build(tree, 5);
    objects.set(5, `<< /Type /Outlines /First ${top.first} 0 R /Last ${top.last} 0 R /Count ${top.visible} >>`);
  }
  const holes = spread ? pageNums.map((num) => ({ after: num + 1, size: spread })) : [];
  if (hole && spread) holes.at(-1).size += hole;
  else if (hole) holes.push({ after: pageNums.at(-1) + 1, size: hole });
  if (spread) {
    // layOutPdf numbers the holes after the last object, in this order.
    const firstHole = Math.max(...objects.keys()) + 1;
    pageNums.forEach((num, i) => objects.set(num, objects.get(num).replace(/ >>$/, ` /PieceInfo << /VeliraFixture << /Private ${firstHole + i} 0 R >> >> >>`)));
  }
  return writePdfFile(file, objects, { info: objects.has(3) ? "3 0 R" : null, hole: holes, id });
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

// Deflated zeros for decompression-bomb fixtures: streamed through zlib, so
// the test never holds the zeros themselves (a gigabyte deflates to about a
// megabyte, and deflated again to a few kilobytes).
export async function deflatedZeros(length) {
  const deflate = zlib.createDeflate({ level: 9 });
  const chunks = [];
  deflate.on("data", (chunk) => chunks.push(chunk));
  const zeros = Buffer.alloc(16 << 20);
  for (let left = length; left > 0; left -= zeros.length) {
    if (!deflate.write(left >= zeros.length ? zeros : zeros.subarray(0, left))) await once(deflate, "drain");
  }
  deflate.end();
  await once(deflate, "end");
  return Buffer.concat(chunks);
}
