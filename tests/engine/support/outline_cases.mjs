// The whole edited outline's cases (`outline`), shared by the tests of the
// whole-tree save and of the changes save (`outlineChanges`), which must
// write the same outline for each; and the check of what such a save wrote.

import assert from "node:assert/strict";
import { assertSavedOutline } from "./check.mjs";
import { parseOutline } from "../../lib/outline_notation.mjs";
import { mutoolOutline, qpdfConvert, qpdfObjects } from "./tools.mjs";

export const KINDS = [
  { kind: "table", convert: bytes => bytes, tail: /\nxref\n[^]*trailer\n<<[^]*\/Prev \d+/ },
  {
    kind: "stream",
    convert: bytes => qpdfConvert(bytes, ["--object-streams=generate"]),
    tail: /\/Type \/XRef/,
  },
];

// The whole edited tree (`outline`), in edit notation: "0.1" keeps the
// loaded item at path [0, 1], "+N" is a new item titled N; then "=T"
// renames, ">p" points at page index p (left 0, top 200, zoom null, the
// fixtures' own destinations), "/o" or "/c" opens or closes; "[...]" holds
// the children. "1 0[0.0 +N>2]": B first, then A with A1 and a new N.
export function parseEdit(text) {
  const tokens = text.match(/\[|\]|[^\s[\]]+/g) || [];
  let pos = 0;
  const list = () => {
    const items = [];
    while (pos < tokens.length && tokens[pos] !== "]") {
      const m = /^(?:\+([^=>/]*)|(\d+(?:\.\d+)*))(?:=([^>/]*))?(?:>(\d+))?(?:\/([oc]))?$/.exec(tokens[pos++]);
      assert.ok(m, `edit notation: ${tokens[pos - 1]}`);
      const node = m[2] === undefined ? { title: m[1] } : { path: m[2].split(".").map(Number) };
      if (m[3] !== undefined) node.title = m[3];
      if (m[4] !== undefined) node.dest = { pageIndex: Number(m[4]), left: 0, top: 200, zoom: null };
      if (m[5]) node.open = m[5] === "o";
      node.items = [];
      if (tokens[pos] === "[") {
        pos++;
        node.items = list();
        pos++;
      }
      items.push(node);
    }
    return items;
  };
  return list();
}

export const SRC = "5|A:2[A1 A2] B C:-1[C1]";
// SRC's items with actions, a named destination, colour, style and other
// entries; `styled` in a case uses it.
export const STYLED = {
  catalogExtra: " /Names << /Dests << /Names [(sec) [4 0 R /Fit]] >> >>",
  tweak: (objects, refs) => {
    const set = (key, entries) => objects.set(refs[key], objects.get(refs[key]).replace(/\/Dest \[[^\]]*\]/, entries));
    set("0.0", "/A << /S /URI /URI (https://example.org/a1) >>");
    set("0.1", "/Dest (sec)");
    set("1", "/A << /S /JavaScript /JS (app.alert\\(1\\)) >> /SE 60 0 R");
    set("2", "/Dest [5 0 R /Fit] /C [1 0 0] /F 3 /VlOther (kept)");
    set("2.0", "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>");
    objects.set(60, "<< /Type /StructElem /S /P >>");
  },
};

export const DEEP = 300;
export const chain = (depth, title, count = () => "") =>
  Array.from({ length: depth }, (_, i) => `${title(i)}${count(i)}`).join("[") + "]".repeat(depth - 1);

// src: outline of the fixture (notation, null: none); edit: the `outline`
// option (edit notation, or the list itself); want: the outline after the
// save, or "unchanged"; written: how many objects the update holds.
export const TREE_CASES = [
  { name: "the loaded outline as it is", src: SRC, edit: "0[0.0 0.1] 1 2[2.0]", want: "unchanged" },
  {
    name: "the loaded outline with its own titles, destinations and states",
    src: SRC,
    edit: "0=A>0/o[0.0=A1 0.1>1/c] 1=B/o 2/c[2.0]",
    want: "unchanged",
  },
  { name: "rename", src: SRC, edit: "0=Alpha[0.0 0.1] 1 2[2.0]", want: "5|Alpha:2[A1 A2] B C:-1[C1]", written: 1 },
  { name: "move within a level", src: SRC, edit: "1 0[0.0 0.1] 2[2.0]", want: "5|B A:2[A1 A2] C:-1[C1]", written: 4 },
  { name: "move into an open parent", src: SRC, edit: "0[0.0 0.1 1] 2[2.0]", want: "5|A:3[A1 A2 B] C:-1[C1]" },
  { name: "move into a closed parent", src: SRC, edit: "0[0.0 0.1] 2[2.0 1]", want: "4|A:2[A1 A2] C:-2[C1 B]" },
  { name: "move the last child out", src: SRC, edit: "0[0.0] 0.1 1 2[2.0]", want: "5|A:1[A1] A2 B C:-1[C1]" },
  { name: "move the only child out of a closed parent", src: SRC, edit: "0[0.0 0.1] 1 2 2.0", want: "6|A:2[A1 A2] B C C1" },
  { name: "a child becomes its parent's parent", src: SRC, edit: "0.0[0[0.1]] 1 2[2.0]", want: "3|A1:-2[A:1[A2]] B C:-1[C1]" },
  {
    name: "move into an open item of a closed one",
    src: "2|P:-4[Q:2[Q1 Q2] R] S",
    edit: "0[0.0[0.0.0 0.0.1 1] 0.1]",
    want: "1|P:-5[Q:3[Q1 Q2 S] R]",
  },
  { name: "items no path names are deleted", src: SRC, edit: "0[0.1] 2", want: "3|A:1[A2] C" },
  { name: "a deleted parent's child kept elsewhere", src: SRC, edit: "0.0 1", want: "2|A1 B" },
  { name: "every item deleted", src: SRC, edit: "", want: "0|" },
  { name: "new item nested under a kept one", src: SRC, edit: "0[0.0 +N>2 0.1] 1 2[2.0]", want: "6|A:3[A1 N A2] B C:-1[C1]" },
  {
    name: "new items with children, closed unless opened",
    src: SRC,
    edit: "0[0.0 0.1] 1 +N/o[+N1 +N2[+N3>1]] 2[2.0]",
    want: "8|A:2[A1 A2] B N:2[N1 N2:-1[N3]] C:-1[C1]",
  },
  { name: "a kept item under a new one", src: SRC, edit: "+N/o[0[0.0 0.1]] 1", want: "5|N:3[A:2[A1 A2]] B" },
  { name: "open a closed item", src: SRC, edit: "0[0.0 0.1] 1 2/o[2.0]", want: "6|A:2[A1 A2] B C:1[C1]", written: 2 },
  { name: "close an open item", src: SRC, edit: "0/c[0.0 0.1] 1 2[2.0]", want: "3|A:-2[A1 A2] B C:-1[C1]", written: 2 },
  { name: "a state given for an item without children", src: SRC, edit: "0[0.0/o 0.1/c] 1/o 2[2.0]", want: "unchanged" },
  { name: "a path named again is skipped with its items", src: SRC, edit: "2[2.0 1] 1 0[0.0 0.1 2.0]", want: "4|C:-2[C1 B] A:2[A1 A2]" },
  { name: "every later place of a path is skipped", src: SRC, edit: "0[0.0] 1 0[0.1] 2[2.0 0.0]", want: "4|A:1[A1] B C:-1[C1]" },
  {
    name: "invalid entries are skipped with their items",
    src: SRC,
    edit: [
      null,
      7,
      "0",
      { path: [1] },
      { path: [1], items: "none" },
      { path: [0, 7], items: [{ path: [1], items: [] }] },
      { path: [-1], items: [] },
      { path: [0.5], items: [] },
      { path: "0", items: [] },
      { path: [], items: [] },
      { path: [0, 0, 0], items: [] },
      { path: [0], items: [{ path: [0, 1], title: 9, dest: { pageIndex: 3 }, open: "yes", items: [] }, 3] },
      { title: "N", dest: { pageIndex: 1.5, left: 0, top: 0, zoom: null }, items: [] },
      { title: "E", dest: { pageIndex: -1 }, items: [{ path: [2], items: [] }] },
      { path: [2, 0], dest: null, items: [] },
    ],
    want: "5|A:1[A2] N E:-1[C] C1",
  },
  { name: "a root without /Count keeps none", src: "-|A B", edit: "1 0 +N", want: "-|B A N" },
  { name: "no outline: a new root", src: null, edit: "+X>1 +Y[+Y1]", want: "2|X Y:-1[Y1]" },
  { name: "no outline and none made", src: null, edit: "", want: "unchanged" },
  { name: "a root in the catalog as it is", src: "2|A:-1[A1] B", directRoot: true, edit: "0[0.0] 1", want: "unchanged" },
  { name: "a root in the catalog moves to an object of its own", src: "2|A:-1[A1] B", directRoot: true, edit: "1 0[0.0]", want: "2|B A:-1[A1]" },
  // Counts that break the rules are kept where the edit changes nothing
  // below them, and recounted where it does.
  { name: "wrong counts, an item renamed", src: "9|A:5[A1 A2] B", edit: "0[0.0=A1x 0.1] 1", want: "9|A:5[A1x A2] B", written: 1 },
  { name: "wrong counts, a child moved out", src: "9|A:5[A1 A2] B", edit: "0[0.0] 0.1 1", want: "9|A:1[A1] A2 B" },
  // Kept items keep their actions, named destination, colour, style and
  // other entries wherever they go, and lose only what is replaced.
  { name: "styled items moved keep all they had", src: SRC, styled: true, edit: "2[0.1 0.0] 1 0[2.0]", want: "4|C:-2[A2 A1] B A:1[C1]" },
  { name: "an item with a URI action renamed", src: SRC, styled: true, edit: "0[0.0=Link 0.1] 1 2[2.0]", want: "5|A:2[Link A2] B C:-1[C1]", written: 1 },
  { name: "an item with a JavaScript action re-pointed", src: SRC, styled: true, edit: "0[0.0 0.1] 1>2 2[2.0]", want: "5|A:2[A1 A2] B C:-1[C1]", written: 1 },
  { name: "an item with a named destination re-pointed", src: SRC, styled: true, edit: "0[0.0 0.1>0] 1 2[2.0]", want: "5|A:2[A1 A2] B C:-1[C1]", written: 1 },
  // The reader's 256 levels: deeper new items are skipped; a loaded item at
  // the last level keeps the levels below it wherever it moves.
  {
    name: "new items 300 levels deep",
    src: "0|",
    edit: chain(DEEP, i => `+L${i}/o`),
    want: `256|${chain(256, i => `L${i}`, i => (i < 255 ? `:${255 - i}` : ""))}`,
  },
  {
    name: "an item with levels below the reader's moves up",
    src: `-|${chain(DEEP, i => `L${i}`)}`,
    edit: `${Array.from({ length: 255 }, (_, i) => Array(i + 1).fill(0).join(".")).join("[")}${"]".repeat(254)} ${Array(256).fill(0).join(".")}`,
    want: `-|${chain(255, i => `L${i}`, i => (i === 0 ? ":-1" : ""))} ${chain(DEEP - 255, i => `L${i + 255}`)}`,
  },
];

const STRUCTURE = new Set(["/Parent", "/Prev", "/Next", "/First", "/Last", "/Count"]);
const FIXTURE_LINK = pageIndex => `#page=${pageIndex + 1}&zoom=nan,0,0`;
const flatten = (items, out = []) => {
  for (const item of items) {
    out.push(item);
    flatten(item.kids, out);
  }
  return out;
};
const validDest = dest => Number.isInteger(dest?.pageIndex) && dest.pageIndex >= 0 && dest.pageIndex < 3;

/**
 * Beyond assertSavedOutline (titles, order, nesting, every /Count, links,
 * three readers): mutool reads every item's open state and destination as
 * the edit says (the loaded ones for what it leaves), and the update holds
 * only outline objects (and the catalog when it gained a root), each kept
 * one changed, in its structure or in what the edit asks, and in nothing
 * else.
 */
export async function assertTreeSaved(original, saved, want, edit) {
  const view = await assertSavedOutline(original, saved, want);
  // The loaded items by path (a root in the catalog included).
  const objectsBefore = qpdfObjects(original);
  const value = v => (typeof v === "string" ? objectsBefore[`obj:${v}`]?.value : v);
  const catalogBefore = value(objectsBefore.trailer.value["/Root"]);
  const loaded = new Map();
  const walk = (parent, prefix) => {
    for (let ref = parent["/First"], i = 0; ref; ref = value(ref)["/Next"], i++) {
      const key = prefix === null ? `${i}` : `${prefix}.${i}`;
      loaded.set(key, { ref, title: value(ref)["/Title"].slice(2) });
      walk(value(ref), key);
    }
  };
  if (catalogBefore["/Outlines"]) walk(value(catalogBefore["/Outlines"]), null);
  const loadedLinks = new Map(flatten(mutoolOutline(original)).map(item => [item.title, item.link]));
  // What the edit asks of each item: its link by title, changed keys by ref.
  const links = new Map();
  const allowed = new Map();
  const seen = new Set();
  const read = entries =>
    entries.forEach(entry => {
      if (!Array.isArray(entry?.items)) return;
      const item = entry.path && loaded.get(Array.isArray(entry.path) ? entry.path.join(".") : "");
      if (entry.path !== undefined && (!item || seen.has(item))) return;
      const repointed = validDest(entry.dest);
      if (item) {
        seen.add(item);
        const keys = new Set(STRUCTURE);
        if (typeof entry.title === "string") keys.add("/Title");
        if (repointed) keys.add("/Dest").add("/A");
        allowed.set(item.ref, { keys, dest: repointed ? entry.dest : null });
      }
      const title = typeof entry.title === "string" ? entry.title : (item?.title ?? "");
      links.set(title, repointed ? FIXTURE_LINK(entry.dest.pageIndex) : item ? loadedLinks.get(item.title) : "(null)");
      read(entry.items);
    });
  read(edit);
  const wantOpen = new Map(flatten(parseOutline(want).items).map(i => [i.title, i.kids.length ? i.count > 0 : null]));
  for (const item of flatten(mutoolOutline(saved))) {
    assert.equal(item.open, wantOpen.get(item.title), `${item.title}: open state read by mutool`);
    // (Items below the reader's depth are named by no path: as loaded.)
    assert.equal(item.link, links.get(item.title) ?? loadedLinks.get(item.title), `${item.title}: destination read by mutool`);
  }

  const update = Buffer.from(saved.subarray(original.length)).toString("latin1");
  const written = [...update.matchAll(/^(\d+) (\d+) obj\n([^]*?)\nendobj/gm)]
    .filter(m => !/\/Type \/XRef/.test(m[3]))
    .map(m => `${m[1]} ${m[2]} R`);
  const outlineRefs = new Set([view.catalog["/Outlines"], ...flatten(view.outline.items).map(item => item.ref)]);
  const catalogRef = view.objects.trailer.value["/Root"];
  for (const ref of written) {
    const old = objectsBefore[`obj:${ref}`]?.value;
    const now = view.objects[`obj:${ref}`].value;
    if (ref === catalogRef) {
      assert.notEqual(typeof catalogBefore["/Outlines"], "string", "the catalog is written only to gain a root");
      assert.deepEqual({ ...now, "/Outlines": undefined }, { ...old, "/Outlines": undefined }, "the catalog keeps its entries");
      continue;
    }
    assert.ok(outlineRefs.has(ref), `${ref} written is not in the outline`);
    if (!old) continue; // a new item or root
    assert.notDeepEqual(now, old, `${ref} written unchanged`);
    const { keys = STRUCTURE, dest = null } = allowed.get(ref) ?? {};
    for (const key of new Set([...Object.keys(old), ...Object.keys(now)])) {
      if (!keys.has(key)) assert.deepEqual(now[key], old[key], `${ref} ${key} kept`);
    }
    if (dest) {
      assert.equal(now["/A"], undefined, `${ref} re-pointed: its action is dropped`);
      assert.deepEqual(now["/Dest"].slice(1), ["/XYZ", 0, 200, null]);
    }
  }
  return written;
}

// The changes (`outlineChanges`) that turn the outline of `src` (notation,
// null: none) into the whole edited tree `tree`, as the page sends them:
// the list of every parent whose children differ from its loaded ones (a
// loaded child of that parent by its index there, another loaded item by
// its path, a new item by its number), the kept items' own changes, the new
// items.
export function changesFromTree(src, tree) {
  const key = path => path.join(".");
  const loadedKids = new Map([["", 0]]);
  const walk = (items, path) =>
    items.forEach((item, i) => {
      const at = [...path, i];
      loadedKids.set(key(at), item.kids.length);
      walk(item.kids, at);
    });
  if (src !== null) {
    const { items } = parseOutline(src);
    loadedKids.set("", items.length);
    walk(items, []);
  }
  const added = [];
  const lists = [];
  const items = [];
  const seen = new Set();
  // parentKey: the parent's path as text, null for a new item.
  const visit = (parentKey, parentName, entries) => {
    const names = [];
    for (const entry of entries) {
      let name;
      if (entry.path) {
        const at = key(entry.path);
        if (seen.has(at)) continue;
        seen.add(at);
        name = parentKey !== null && key(entry.path.slice(0, -1)) === parentKey ? entry.path.at(-1) : entry.path;
        const own = {};
        if (entry.title !== undefined) own.title = entry.title;
        if (entry.dest) own.dest = entry.dest;
        if (entry.open !== undefined) own.open = entry.open;
        if (Object.keys(own).length > 0) items.push({ path: entry.path, ...own });
        visit(at, entry.path, entry.items);
      } else {
        name = -added.push({ title: entry.title, dest: entry.dest, open: entry.open });
        visit(null, name, entry.items);
      }
      names.push(name);
    }
    const asLoaded = parentKey !== null && names.length === loadedKids.get(parentKey) && names.every((n, i) => n === i);
    if (!asLoaded && (parentKey !== null || names.length > 0)) lists.push({ parent: parentName, items: names });
  };
  visit("", null, tree);
  return { added, lists, items };
}
