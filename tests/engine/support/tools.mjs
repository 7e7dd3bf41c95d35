// Checks with tools that are not pdf.js: qpdf (structure, objects, outline
// with every /Count and link) and mutool (titles, order and nesting).

import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

function withFile(bytes, fn) {
  const dir = mkdtempSync(join(tmpdir(), "vl-engine-"));
  try {
    const file = join(dir, "in.pdf");
    writeFileSync(file, bytes);
    return fn(file, dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const passwordArgs = password => (password ? [`--password=${password}`] : []);

// qpdf --check: exit 0 means no errors and no warnings.
export function qpdfCheck(bytes, password) {
  return withFile(bytes, file => {
    const r = spawnSync("qpdf", ["--check", ...passwordArgs(password), file], { encoding: "utf8" });
    return { ok: r.status === 0, output: `${r.stdout}${r.stderr}` };
  });
}

export function qpdfObjects(bytes, password) {
  return withFile(bytes, file => {
    const json = execFileSync("qpdf", ["--json=2", "--json-key=qpdf", ...passwordArgs(password), file], {
      encoding: "utf8",
      maxBuffer: 1 << 30,
    });
    return JSON.parse(json).qpdf[1];
  });
}

// Converting between cross-reference kinds, and encrypting, with qpdf.
export function qpdfConvert(bytes, args) {
  return withFile(bytes, (file, dir) => {
    const out = join(dir, "out.pdf");
    execFileSync("qpdf", [...args, file, out]);
    return new Uint8Array(readFileSync(out));
  });
}

const decodeString = v => {
  if (typeof v !== "string") return undefined;
  if (v.startsWith("u:")) return v.slice(2);
  if (v.startsWith("b:")) return Buffer.from(v.slice(2), "hex").toString("latin1");
  return undefined;
};

/**
 * The outline as qpdf's object view has it, checking the links on the way:
 * every item's /Parent, /Prev and the parent's /First and /Last must agree
 * with the /Next chain (a new item's /Parent is checked too). Returns
 * { outline: { count, items } | null, objects, errors }.
 */
export function qpdfOutline(bytes, password) {
  const objects = qpdfObjects(bytes, password);
  const errors = [];
  const obj = ref => objects[`obj:${ref}`]?.value;
  const rootRef = objects.trailer.value["/Root"];
  const catalog = obj(rootRef);
  const outlinesRef = catalog["/Outlines"];
  if (outlinesRef === undefined) {
    return { outline: null, objects, catalog, errors };
  }
  if (typeof outlinesRef !== "string") {
    errors.push("/Outlines is not an indirect reference");
    return { outline: null, objects, catalog, errors };
  }
  const seen = new Set([outlinesRef]);
  const walk = (parentRef, parent) => {
    const items = [];
    let ref = parent["/First"];
    let prev;
    while (ref !== undefined) {
      if (seen.has(ref)) {
        errors.push(`${ref} reached twice`);
        break;
      }
      seen.add(ref);
      const d = obj(ref);
      if (!d || typeof d !== "object" || Array.isArray(d)) {
        errors.push(`${ref} is missing`);
        break;
      }
      if (d["/Parent"] !== parentRef) errors.push(`${ref} /Parent ${d["/Parent"]} != ${parentRef}`);
      if (d["/Prev"] !== prev) errors.push(`${ref} /Prev ${d["/Prev"]} != ${prev}`);
      items.push({
        ref,
        title: decodeString(d["/Title"]),
        rawTitle: d["/Title"],
        count: d["/Count"] ?? null,
        dest: d["/Dest"],
        kids: walk(ref, d),
      });
      prev = ref;
      ref = d["/Next"];
    }
    if (parent["/Last"] !== prev) errors.push(`${parentRef} /Last ${parent["/Last"]} != ${prev}`);
    return items;
  };
  const root = obj(outlinesRef);
  const items = walk(outlinesRef, root);
  return { outline: { count: root["/Count"] ?? null, items }, root, objects, catalog, errors };
}

// A title as mutool quotes it: C escapes for quotes, backslashes and
// control characters.
const ESCAPED = { n: "\n", r: "\r", t: "\t", b: "\b", f: "\f" };
const unquote = (text) =>
  text.replace(/\\(x[0-9a-fA-F]{2}|u[0-9a-fA-F]{4}|.)/g, (_, c) => (c.length > 1 ? String.fromCharCode(parseInt(c.slice(1), 16)) : (ESCAPED[c] ?? c)));

// mutool's outline listing: one line per item, a mark for its state ("-"
// open, "+" closed, "|" no children), tabs for depth, quoted title, then
// where it goes ("#page=N&zoom=Z,X,Y", an address, or nothing).
export function mutoolOutline(bytes, password) {
  return withFile(bytes, file => {
    const args = ["show", ...(password ? ["-p", password] : []), file, "outline"];
    // (mutool warns on stderr about links it cannot follow, such as addresses.)
    const text = execFileSync("mutool", args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    const top = [];
    const stack = [{ kids: top }];
    for (const line of text.split("\n")) {
      const m = /^([-+|])(\t+)"(.*)"(?:\t(.*)|$)/.exec(line);
      if (!m) continue;
      const depth = m[2].length - 1;
      const item = { title: unquote(m[3]), open: { "-": true, "+": false, "|": null }[m[1]], link: m[4] ?? "", kids: [] };
      stack.length = depth + 1;
      stack.at(-1).kids.push(item);
      stack.push(item);
    }
    return top;
  });
}

// One object as qpdf prints it (strings that are not plain text as <hex>).
export function qpdfShowObject(bytes, ref, password) {
  return withFile(bytes, file =>
    execFileSync("qpdf", [`--show-object=${ref.split(" ")[0]}`, ...passwordArgs(password), file], { encoding: "utf8" })
  );
}
