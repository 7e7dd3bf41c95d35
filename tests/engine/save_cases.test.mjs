// Titles, destinations, encryption, damaged outlines, documents whose outline
// must stay untouched, saves that carry other changes, repeated saves and the
// options handling of the library's saveDocument().

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { assertPrefix, assertSavedOutline } from "./support/check.mjs";
import { loadEngine, openPdf, saveWith } from "./support/engine.mjs";
import { buildPdf } from "../lib/pdf_fixtures.mjs";
import { mutoolOutline, qpdfCheck, qpdfConvert, qpdfObjects, qpdfOutline, qpdfShowObject } from "./support/tools.mjs";

const sameBytes = (a, b) => Buffer.from(a).equals(Buffer.from(b));
const utf16Hex = s => "feff" + Buffer.from(s, "utf16le").swap16().toString("hex");

// Top-level titles (which may hold spaces) as qpdf, mutool and pdf.js read them.
async function assertTitles(original, saved, titles, password) {
  assertPrefix(original, saved);
  const check = qpdfCheck(saved, password);
  assert.ok(check.ok, check.output);
  const { outline, errors } = qpdfOutline(saved, password);
  assert.deepEqual(errors, []);
  assert.deepEqual(outline.items.map(i => i.title), titles, "titles read by qpdf");
  assert.deepEqual(mutoolOutline(saved, password).map(i => i.title), titles, "titles read by mutool");
  const doc = await openPdf(saved, password ? { password } : {});
  try {
    assert.deepEqual((await doc.getOutline()).map(i => i.title), titles, "titles read back by pdf.js");
  } finally {
    await doc.close();
  }
  return outline;
}

// A document with one text field (object 50) on its first page.
const formFixture = (outline, more = {}) =>
  buildPdf({
    outline,
    ...more,
    catalogExtra: " /AcroForm << /Fields [50 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 51 0 R >> >> >>",
    tweak: (objects, refs) => {
      objects.set(3, objects.get(3).replace(">>", "/Annots [50 0 R] >>"));
      objects.set(
        50,
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [10 10 150 40] /P 3 0 R /DA (/Helv 12 Tf 0 g) /F 4 >>"
      );
      objects.set(51, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
      more.tweak?.(objects, refs);
    },
  });

// Makes object `num` unreadable (its "obj" keyword damaged) without moving
// anything, so reading it raises an error rather than finding nothing.
const breakObject = (bytes, num) =>
  new Uint8Array(Buffer.from(Buffer.from(bytes).toString("latin1").replace(`\n${num} 0 obj\n`, `\n${num} 0 obx\n`), "latin1"));

describe("new item titles and destinations", () => {
  const TITLES = [
    ["Greek", "Ελληνικά κεφάλαια"],
    ["Chinese", "第三章 结论"],
    ["emoji (surrogate pairs)", "Notes 😀 🎉"],
    ["ASCII", "Plain (text) end"],
    ["empty", ""],
  ];
  for (const [name, title] of TITLES) {
    test(`${name} title round-trips as UTF-16BE with FE FF`, async () => {
      const { bytes } = buildPdf({ outline: "1|A" });
      const saved = await saveWith(bytes, { newOutline: [{ title, pageIndex: 0, left: 0, top: 0 }] });
      assertPrefix(bytes, saved);
      const item = qpdfOutline(saved).outline.items[1];
      assert.match(qpdfShowObject(saved, item.ref), new RegExp(`/Title <${utf16Hex(title)}>`, "i"));
      await assertTitles(bytes, saved, ["A", title]);
    });
  }

  test("a title that is not a string is written empty", async () => {
    const { bytes } = buildPdf({ outline: "1|A" });
    const saved = await saveWith(bytes, { newOutline: [{ title: 7, pageIndex: 0, left: 0, top: 0 }] });
    const item = qpdfOutline(saved).outline.items[1];
    assert.match(qpdfShowObject(saved, item.ref), /\/Title <feff>/i);
  });

  test("destinations are [page /XYZ left top null], null for missing numbers", async () => {
    const { bytes, pageNums } = buildPdf({ outline: null });
    const saved = await saveWith(bytes, {
      newOutline: [
        { title: "L", pageIndex: 1, left: 10.5, top: 20 },
        { title: "N", pageIndex: 2, left: null, top: null },
        { title: "S", pageIndex: 0, left: "1", top: Number.NaN },
      ],
    });
    const { outline, errors } = qpdfOutline(saved);
    assert.deepEqual(errors, []);
    assert.deepEqual(
      outline.items.map(i => i.dest),
      [
        [`${pageNums[1]} 0 R`, "/XYZ", 10.5, 20, null],
        [`${pageNums[2]} 0 R`, "/XYZ", null, null, null],
        [`${pageNums[0]} 0 R`, "/XYZ", null, null, null],
      ]
    );
  });
});

describe("encrypted files", () => {
  const ENCRYPTIONS = [
    { name: "RC4 128-bit, empty user password", args: ["--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"], password: "" },
    { name: "AES-256 with a user password", args: ["--encrypt", "user", "owner", "256", "--"], password: "user" },
  ];
  for (const { name, args, password } of ENCRYPTIONS) {
    test(name, async () => {
      const original = qpdfConvert(buildPdf({ outline: "3|A:1[A1] B" }).bytes, args);
      const saved = await saveWith(
        original,
        {
          deleteOutline: [[0, 0]],
          newOutline: [
            { title: "Ελληνικά", pageIndex: 1, left: 1, top: 2 },
            { title: "中文 😀", pageIndex: 2, left: null, top: null },
          ],
        },
        { open: { password } }
      );
      const outline = await assertTitles(original, saved, ["A", "B", "Ελληνικά", "中文 😀"], password);
      assert.deepEqual(outline.items.map(i => i.count), [0, null, null, null]);
      assert.equal(outline.count, 4);
    });
  }
});

// Damaged outlines: the chain ends where the damage is; the rest is saved.
const setNext = (key, target) => (objects, refs) => {
  const num = refs[key];
  const body = objects.get(num).replace(/ \/Next \d+ 0 R/, "");
  objects.set(num, body.replace(/>>$/, ` /Next ${target(refs, objects)} >>`));
};
const DAMAGED = [
  { name: "a /Next to a missing object", tweak: setNext("1", () => "99 0 R"), del: [[1]], want: "2|A" },
  {
    name: "a /Next to an object that is not a dictionary",
    tweak: setNext("1", (refs, objects) => (objects.set(60, "42"), "60 0 R")),
    del: [[1]],
    want: "2|A",
  },
  { name: "a direct dictionary as /Next", tweak: setNext("1", () => "<< /Title (Z) >>"), del: [[1]], want: "2|A" },
  { name: "a cycle back to the first item", tweak: setNext("2", refs => `${refs["0"]} 0 R`), del: [[2]], want: "2|A B" },
  {
    name: "a cycle, adding after the last item reached",
    tweak: setNext("2", refs => `${refs["0"]} 0 R`),
    add: [{ title: "X", pageIndex: 0, left: 0, top: 0 }],
    want: "4|A B C X",
  },
];

describe("damaged outlines", () => {
  for (const c of DAMAGED) {
    test(c.name, async () => {
      const { bytes } = buildPdf({ outline: c.src ?? "3|A B C", tweak: c.tweak });
      const saved = await saveWith(bytes, { deleteOutline: c.del ?? null, newOutline: c.add ?? null });
      await assertSavedOutline(bytes, saved, c.want);
    });
  }

  test("an outline object that cannot be read fails the save", async () => {
    const { bytes, refs } = buildPdf({ outline: "2|A B" });
    await assert.rejects(saveWith(breakObject(bytes, refs["1"]), { deleteOutline: [[0]] }));
  });
});

describe("outline left untouched", () => {
  test("a trailer /Root that is not an indirect reference", async () => {
    const { bytes } = buildPdf({
      writeOptions: { root: "<< /Type /Catalog /Pages 2 0 R >>" },
    });
    const saved = await saveWith(bytes, { newOutline: [{ title: "X", pageIndex: 0, left: 0, top: 0 }] });
    assert.ok(sameBytes(saved, bytes), "expected the loaded bytes unchanged");
  });

  test("a pure XFA document", async () => {
    const template =
      '<template xmlns="http://www.xfa.org/schema/xfa-template/3.3/"><subform name="form1" layout="tb"><pageSet>' +
      '<pageArea name="P1"><contentArea x="0" y="0" w="200pt" h="200pt"/><medium short="200pt" long="200pt"/></pageArea>' +
      '</pageSet><field name="f" w="100pt" h="20pt"><ui><textEdit/></ui></field></subform></template>';
    const datasets =
      '<xfa:datasets xmlns:xfa="http://www.xfa.org/schema/xfa-data/1.0/"><xfa:data><form1><f>v</f></form1></xfa:data></xfa:datasets>';
    const packets = [
      ["preamble", '<xdp:xdp xmlns:xdp="http://ns.adobe.com/xdp/">'],
      ["template", template],
      ["datasets", datasets],
      ["postamble", "</xdp:xdp>"],
    ];
    const { bytes } = buildPdf({
      pages: 1,
      catalogExtra: ` /AcroForm << /Fields [] /XFA [${packets.map(([n], i) => `(${n}) ${40 + i} 0 R`).join(" ")}] >> /NeedsRendering true`,
      tweak: objects =>
        packets.forEach(([, xml], i) => objects.set(40 + i, `<< /Length ${xml.length} >>\nstream\n${xml}\nendstream`)),
    });
    const doc = await openPdf(bytes, { enableXfa: true });
    try {
      assert.equal(doc.isPureXfa, true, "fixture must load as pure XFA");
      // The engine's XFA save needs a non-empty storage (an empty one is sent
      // as null); a key naming no XFA node changes no data.
      doc.annotationStorage.setValue("no-such-node", { value: "" });
      const saved = await doc.saveDocument({ newOutline: [{ title: "X", pageIndex: 0, left: 0, top: 0 }] });
      // The engine writes its XFA data as usual; the outline stays absent.
      const view = await assertSavedOutline(bytes, saved, null);
      assert.equal(view.catalog["/Outlines"], undefined);
    } finally {
      await doc.close();
    }
  });

  test("a root written directly in the catalog: deletions find nothing", async () => {
    const { bytes } = buildPdf({ outline: "2|A B", directRoot: true });
    const saved = await saveWith(bytes, { deleteOutline: [[0]] });
    assert.ok(sameBytes(saved, bytes), "expected the loaded bytes unchanged");
  });
});

describe("saves with other changes", () => {
  test("a root written directly in the catalog keeps its items when bookmarks are added", async () => {
    const { bytes } = buildPdf({ outline: "2|A:-1[A1] B", directRoot: true });
    const saved = await saveWith(bytes, { newOutline: [{ title: "X", pageIndex: 0, left: 0, top: 0 }] });
    const view = await assertSavedOutline(bytes, saved, "3|A:-1[A1] B X");
    assert.equal(typeof view.catalog["/Outlines"], "string", "/Outlines is now an indirect reference");
  });

  test("a form-field change and bookmark edits in one update", async () => {
    const original = formFixture("2|A B").bytes;
    const saved = await saveWith(
      original,
      { deleteOutline: [[0]], newOutline: [{ title: "X", pageIndex: 2, left: 5, top: 6 }] },
      { before: doc => doc.annotationStorage.setValue("50R", { value: "hello" }) }
    );
    await assertSavedOutline(original, saved, "2|B X");
    const objects = qpdfObjects(saved);
    assert.equal(objects["obj:50 0 R"].value["/V"], "u:hello");
    const update = Buffer.from(saved.subarray(original.length)).toString("latin1");
    assert.equal(update.match(/%%EOF/g).length, 1, "one incremental update");
  });

  test("a new structure tree and a new outline root in one catalog", async () => {
    const original = buildPdf({ outline: null, catalogExtra: " /Lang (en)" }).bytes;
    const ink = {
      annotationType: 15, // ink
      color: [255, 0, 0],
      thickness: 2,
      opacity: 1,
      paths: { lines: [[NaN, NaN, NaN, NaN, 20, 20, NaN, NaN, NaN, NaN, 80, 80]], points: [[20, 20, 80, 80]] },
      pageIndex: 0,
      rect: [10, 10, 90, 90],
      rotation: 0,
      structTreeParentId: null,
      accessibilityData: { type: "Figure", alt: "A line" },
    };
    const saved = await saveWith(
      original,
      { newOutline: [{ title: "X", pageIndex: 1, left: 0, top: 0 }] },
      { before: doc => doc.annotationStorage.setValue("pdfjs_internal_editor_0", ink) }
    );
    const view = await assertSavedOutline(original, saved, "1|X");
    assert.equal(typeof view.catalog["/StructTreeRoot"], "string", "the engine's structure tree is kept");
    assert.equal(view.catalog["/Lang"], "u:en");
    assert.equal(view.catalog["/Pages"], "2 0 R");
  });

  const newObjectHeaders = (original, bytes) =>
    Buffer.from(bytes.subarray(original.length)).toString("latin1").match(/^\d+ \d+ obj$/gm);

  test("a later save of the same document numbers its new objects from the same point", async () => {
    const original = buildPdf({ outline: "1|A" }).bytes;
    const doc = await openPdf(original);
    try {
      const options = {
        deleteOutline: [[0]],
        newOutline: [
          { title: "X", pageIndex: 0, left: 0, top: 0 },
          { title: "Y", pageIndex: 1, left: 0, top: 0 },
        ],
      };
      const first = await doc.saveDocument(options);
      await doc.saveDocument({ newOutline: [options.newOutline[0], ...options.newOutline] });
      const third = await doc.saveDocument(options);
      assert.deepEqual(newObjectHeaders(original, third), newObjectHeaders(original, first));
      await assertSavedOutline(original, third, "2|X Y");
    } finally {
      await doc.close();
    }
  });

  test("a save that failed after taking new numbers does not shift the next one", async () => {
    // A direct root whose item cannot be read: adding a bookmark takes new
    // numbers, then fails while moving the root into its own object.
    const { bytes, refs } = formFixture("1|A", { directRoot: true });
    const original = breakObject(bytes, refs["0"]);
    const doc = await openPdf(original);
    try {
      doc.annotationStorage.setValue("50R", { value: "one" });
      const first = await doc.saveDocument(null);
      await assert.rejects(doc.saveDocument({ newOutline: [{ title: "X", pageIndex: 0, left: 0, top: 0 }] }));
      doc.annotationStorage.setValue("50R", { value: "two" });
      const third = await doc.saveDocument(null);
      assert.deepEqual(newObjectHeaders(original, third), newObjectHeaders(original, first));
      // (qpdf rightly reports the damaged object, so read the update itself.)
      assert.match(Buffer.from(third.subarray(original.length)).toString("latin1"), /\/V \(two\)/);
    } finally {
      await doc.close();
    }
  });
});

describe("update size", () => {
  test("edits in a large outline write only the dictionaries they change", async () => {
    const groups = Array.from({ length: 300 }, (_, g) => `G${g}:9[${Array.from({ length: 9 }, (_, k) => `G${g}.${k}`).join(" ")}]`);
    const original = buildPdf({ outline: `3000|${groups.join(" ")}` }).bytes;
    const saved = await saveWith(original, {
      deleteOutline: [[150, 4]],
      newOutline: [{ title: "X", pageIndex: 0, left: 0, top: 0 }],
    });
    const written = Buffer.from(saved.subarray(original.length)).toString("latin1").match(/^\d+ \d+ obj$/gm);
    // G150.3, G150.5 and G150 for the deletion, G299 and X for the addition,
    // the root for both.
    assert.equal(written.length, 6);
    const { outline, errors } = qpdfOutline(saved);
    assert.deepEqual(errors, []);
    assert.equal(outline.count, 3000);
    assert.equal(outline.items[150].count, 8);
    assert.equal(outline.items.at(-1).title, "X");
  });
});

describe("saveDocument(options) in the library", () => {
  const WARNING = "saveDocument called while `annotationStorage` is empty";
  const X = { title: "X", pageIndex: 0, left: 0, top: 0 };
  const OPTIONS = [
    { name: "no options", options: undefined, warns: true, changes: false },
    { name: "null", options: null, warns: true, changes: false },
    { name: "empty lists", options: { newOutline: [], deleteOutline: [] }, warns: true, changes: false },
    { name: "lists of the wrong type", options: { newOutline: X, deleteOutline: "0" }, warns: true, changes: false },
    { name: "new bookmarks only", options: { newOutline: [X], deleteOutline: null }, warns: false, changes: true },
    { name: "deletions only", options: { newOutline: null, deleteOutline: [[0]] }, warns: false, changes: true },
    { name: "an edited outline without items", options: { outline: [] }, warns: false, changes: true },
    { name: "an edited outline that is not a list", options: { outline: { items: [] } }, warns: true, changes: false },
    {
      name: "an edited outline as loaded, beside the two lists",
      options: { outline: [{ path: [0], items: [] }], newOutline: [X], deleteOutline: [[0]] },
      warns: false,
      changes: false,
    },
  ];
  for (const { name, options, warns, changes } of OPTIONS) {
    test(name, async () => {
      await loadEngine();
      const original = buildPdf({ outline: "1|A" }).bytes;
      const doc = await openPdf(original, { verbosity: 1 });
      const logged = [];
      const warn = console.warn;
      console.warn = (...args) => logged.push(args.join(" "));
      let saved;
      try {
        saved = await doc.saveDocument(options);
      } finally {
        console.warn = warn;
        await doc.close();
      }
      assert.equal(logged.some(l => l.includes(WARNING)), warns, `warning: ${logged.join("\n")}`);
      assert.equal(!sameBytes(saved, original), changes);
    });
  }
});
