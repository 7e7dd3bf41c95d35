// The bundle packer: which files of the page folder become assets, which
// scripts the policy gets hashes for, and clear build errors for the rest.

import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";
import { after, describe, test } from "node:test";
import { cString, hashSource, importedSpecifiers, inlineScriptHashes, listFiles, minifyModule } from "../../tools/pack_bundle.mjs";

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const PACKER = path.join(REPO, "tools/pack_bundle.mjs");
const tmp = fs.mkdtempSync(path.join(tmpdir(), "vl-pack-"));
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

const hashOf = (text) => `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;

// A fresh folder holding `files` ({ "a/b.txt": "content" }), its path.
let folders = 0;
function tree(files = {}) {
  const root = path.join(tmp, `tree-${folders++}`);
  fs.mkdirSync(root);
  for (const [rel, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    fs.writeFileSync(path.join(root, rel), content);
  }
  return root;
}

const keysOf = (root) => listFiles(root).map((f) => f.rel).sort();

describe("inline scripts get a hash; external ones do not", () => {
  const body = "window.x = 1;";
  const CASES = [
    { name: "plain inline script", html: `<script>${body}</script>`, want: [hashOf(body)] },
    { name: "inline module", html: `<script type="module">${body}</script>`, want: [hashOf(body)] },
    { name: "data-src is not src", html: `<script data-src="a.js">${body}</script>`, want: [hashOf(body)] },
    { name: "src-like names are not src", html: `<script srcdoc="x" xsrc=y>${body}</script>`, want: [hashOf(body)] },
    { name: "'>' inside an attribute value", html: `<script data-note="a>b">${body}</script>`, want: [hashOf(body)] },
    { name: "external script", html: `<script src="a.js"></script>`, want: [] },
    { name: "external, upper case, unquoted", html: `<SCRIPT SRC=a.js defer></SCRIPT>`, want: [] },
    { name: "external, src after another attribute", html: `<script type="module" src='a.mjs'></script>`, want: [] },
    { name: "empty inline script", html: `<script></script>`, want: [] },
    {
      name: "CR LF hashed as the browser reads it",
      html: `<script>\r\nlet a;\rlet b;\r\n</script>`,
      want: [hashOf("\nlet a;\nlet b;\n")],
    },
    {
      name: "several scripts, in order",
      html: `<script src="a.js"></script><script>one()</script><p></p><script data-src="b">two()</script>`,
      want: [hashOf("one()"), hashOf("two()")],
    },
  ];
  for (const c of CASES) {
    test(c.name, () => assert.deepEqual(inlineScriptHashes(c.html), c.want));
  }
  test("hash sources are in the policy's form", () => assert.equal(hashSource(Buffer.from(body)), hashOf(body)));
});

describe("files of the page folder", () => {
  test("dot-files and dot-folders are packed like any other file", () => {
    const root = tree({ ".hidden": "h", ".well-known/a.txt": "a", "web/.b.css": "b", "web/c.js": "c" });
    assert.deepEqual(keysOf(root), [".hidden", ".well-known/a.txt", "web/.b.css", "web/c.js"]);
  });

  test("non-ASCII names are packed under their UTF-8 names", () => {
    const root = tree({ "web/é.png": "e", "日本/語.txt": "j" });
    assert.deepEqual(keysOf(root), ["web/é.png", "日本/語.txt"]);
  });

  test("a link to a file is packed with that file's bytes, under the link's name", () => {
    const root = tree({ "real/a.js": "real" });
    const outside = tree({ "b.css": "outside" });
    fs.symlinkSync("real/a.js", path.join(root, "link.js"));
    fs.symlinkSync(path.join(outside, "b.css"), path.join(root, "b.css"));
    const files = Object.fromEntries(listFiles(root).map((f) => [f.rel, fs.readFileSync(f.file, "utf8")]));
    assert.deepEqual(files, { "b.css": "outside", "link.js": "real", "real/a.js": "real" });
  });

  test("a link to a folder is packed with the folder's files", () => {
    const root = tree({ "web/a.js": "a" });
    const outside = tree({ "x/y.txt": "y" });
    fs.symlinkSync(outside, path.join(root, "more"));
    assert.deepEqual(keysOf(root), ["more/x/y.txt", "web/a.js"]);
  });

  const BAD = [
    {
      name: "a link to a missing file",
      make: (root) => fs.symlinkSync("gone.js", path.join(root, "web", "a.js")),
      error: /web\/a\.js: symbolic link to a missing file \(gone\.js\)/,
    },
    {
      name: "links in a loop",
      make: (root) => {
        fs.symlinkSync("b", path.join(root, "web", "a"));
        fs.symlinkSync("a", path.join(root, "web", "b"));
      },
      error: /web\/a: symbolic link to a loop of symbolic links/,
    },
    {
      name: "a link to a folder that contains it",
      make: (root) => fs.symlinkSync("..", path.join(root, "web", "up")),
      error: /web\/up: symbolic link to a folder that contains it/,
    },
    {
      name: "a FIFO",
      make: (root) => spawnSync("mkfifo", [path.join(root, "web", "pipe")]),
      error: /web\/pipe: not a regular file or folder/,
    },
    {
      name: "a name that is not UTF-8",
      make: (root) => fs.writeFileSync(Buffer.from(`${root}/web/caf\xe9.png`, "latin1"), "x"),
      error: /web\/caf\\xe9\.png: file name is not valid UTF-8; rename it/,
    },
    {
      name: "a control character in a name",
      make: (root) => fs.writeFileSync(path.join(root, "web", "a\tb.png"), "x"),
      error: /"web\/a\\tb\.png": file name contains a control character; rename it/,
    },
  ];
  for (const c of BAD) {
    test(`${c.name} fails with the path it concerns`, () => {
      const root = tree({ "web/ok.js": "ok" });
      c.make(root);
      assert.throws(() => listFiles(root, "src"), (error) => {
        assert.match(error.message, /^src\//);
        assert.match(error.message, c.error);
        return true;
      });
    });
  }
});

describe("generated index", () => {
  const CASES = [
    { text: "/web/viewer.html", want: '"/web/viewer.html"' },
    { text: "/web/é.png", want: '"/web/\\303\\251.png"' },
    { text: "a\"b\\c", want: '"a\\042b\\134c"' },
    { text: "/\u65e51", want: '"/\\346\\227\\2451"' }, // octal escapes stop after three digits
  ];
  for (const c of CASES) {
    test(`C++ literal of ${JSON.stringify(c.text)}`, () => assert.equal(cString(c.text), c.want));
  }
});

describe("the packer's command line", () => {
  // Stand-ins for the engine and pdf.js folders the packer also reads.
  const engine = tree({ "pdf.mjs": "e", "pdf.worker.mjs": "w", "pdf_viewer.mjs": "v" });
  const pdfjs = tree({ "web/pdf_viewer.css": "c", "web/images/i.svg": "<svg/>" });
  for (const folder of ["wasm", "cmaps", "standard_fonts", "iccs"]) fs.mkdirSync(path.join(pdfjs, folder));
  const pack = (src, more = []) => {
    const out = path.join(tmp, `out-${folders++}`);
    const run = spawnSync(process.execPath, [PACKER, "--src", src, "--engine", engine, "--pdfjs", pdfjs, "--out", out, ...more], {
      encoding: "utf8",
    });
    return { ...run, out };
  };
  // The packed bytes of `key`, read back through the generated index.
  const unpack = (out, key) => {
    const index = fs.readFileSync(path.join(out, "bundle_index.cpp"), "utf8");
    const [, offset, stored] = index.match(new RegExp(`\\{${JSON.stringify(key)}, (\\d+)u, (\\d+)u, \\d+u\\}`));
    const blob = fs.readFileSync(path.join(out, "bundle.bin"));
    return zlib.brotliDecompressSync(blob.subarray(Number(offset), Number(offset) + Number(stored))).toString("utf8");
  };
  const valuesFile = (values) => {
    const file = path.join(tmp, `values-${folders++}.json`);
    fs.writeFileSync(file, JSON.stringify(values));
    return file;
  };

  test("packs non-ASCII names and hashes a data-src inline script", () => {
    const page = `<!doctype html><script data-src="x">boot()</script>`;
    const src = tree({ "web/viewer.html": page, "web/é.png": "png", ".nojekyll": "" });
    const run = pack(src);
    assert.equal(run.status, 0, run.stderr);
    const index = fs.readFileSync(path.join(run.out, "bundle_index.cpp"), "utf8");
    assert.match(index, /^[\x00-\x7f]*$/, "the generated source is plain ASCII");
    assert.ok(index.includes('"/web/\\303\\251.png"'));
    assert.ok(index.includes('"/.nojekyll"'));
    assert.ok(index.includes(`{${JSON.stringify(hashOf("boot()"))}}`), "the page's inline-script hash");
  });

  test("pdf.js's scripts are packed minified with their names, exports and licence; the program's own are not", async () => {
    const library = [
      "/* @license Copyright 2024 Mozilla Foundation */",
      "class AbortException extends Error {",
      "  constructor(message) { super(message); this.name = \"AbortException\"; }",
      "}",
      "function getDocumentLongName(argument) {",
      "  // A comment, and local names long enough for minifying to pay.",
      ...Array.from({ length: 20 }, (_, i) => `  const someRatherLongLocalName${i} = String(argument);`),
      "  return new AbortException(someRatherLongLocalName19);",
      "}",
      "function quoteLongName(text) { return \"\u2018\" + text + \"\u2019\"; }",
      "export { AbortException, getDocumentLongName as getDocument, quoteLongName as quote };",
      "",
    ].join("\n");
    const ownScript = "// the program's own comment\nexport const kept   =   1;\n";
    const src = tree({ "web/own.mjs": ownScript });
    const engineDir = tree({ "pdf.mjs": library, "pdf.worker.mjs": library, "pdf_viewer.mjs": library });
    const out = path.join(tmp, `out-${folders++}`);
    const run = spawnSync(process.execPath, [PACKER, "--src", src, "--engine", engineDir, "--pdfjs", pdfjs, "--out", out], {
      encoding: "utf8",
    });
    assert.equal(run.status, 0, run.stderr);
    assert.equal(unpack(out, "/web/own.mjs"), ownScript);
    for (const key of ["/build/pdf.mjs", "/build/pdf.worker.mjs"]) {
      const packed = unpack(out, key);
      assert.ok(packed.length < library.length, `${key}: ${packed.length} bytes`);
      assert.ok(packed.includes("@license Copyright 2024 Mozilla Foundation"), key);
      const module = await import(`data:text/javascript,${encodeURIComponent(packed)}`);
      assert.deepEqual(Object.keys(module).sort(), ["AbortException", "getDocument", "quote"]);
      assert.match(packed, /^[\x00-\x7f]*$/, "plain ASCII: the web view keeps it as 8-bit text");
      assert.equal(module.quote("a"), "\u2018a\u2019");
      assert.equal(module.AbortException.name, "AbortException");
      assert.equal(module.getDocument.name, "getDocumentLongName");
      assert.equal(module.getDocument("x").message, "x");
    }
  });

  // The generated tables compiled with the host's own lookup: the keys the
  // packer wrote are the keys the program finds.
  test("the host finds UTF-8 and dot-file keys in the generated tables", (t) => {
    const src = tree({ "web/viewer.html": "<p></p>", "web/é.png": "png bytes", "日本/語.txt": "text", ".nojekyll": "dot" });
    const run = pack(src);
    assert.equal(run.status, 0, run.stderr);
    const probe = path.join(run.out, "probe.cpp");
    fs.writeFileSync(probe, [
      '#include <cstdio>',
      '#include <string>',
      '#include "host/core/bundle.h"',
      "int main(int argc, char** argv) {",
      "  const velira::Bundle bundle;",
      "  for (int i = 1; i < argc; ++i) {",
      "    const auto bytes = bundle.get(argv[i]);",
      '    std::printf("%s\\n", bytes ? std::string(bytes->begin(), bytes->end()).c_str() : "<absent>");',
      "  }",
      "}",
      "",
    ].join("\n"));
    const binary = path.join(run.out, "probe");
    const compile = spawnSync("g++", ["-std=c++20", `-I${REPO}`, `-I${run.out}`, probe, path.join(REPO, "host/core/bundle.cpp"),
      path.join(run.out, "bundle_index.cpp"), path.join(run.out, "bundle_blob.S"), "-lbrotlidec", "-o", binary], { encoding: "utf8" });
    if (compile.error) return t.skip("no C++ compiler here");
    assert.equal(compile.status, 0, compile.stderr);
    const keys = ["/web/é.png", "/日本/語.txt", "/.nojekyll", "/web/viewer.html", "/web/E.png", "/web/e\u0301.png"];
    const found = spawnSync(binary, keys, { encoding: "utf8" });
    assert.deepEqual(found.stdout.split("\n").slice(0, -1), ["png bytes", "text", "dot", "<p></p>", "<absent>", "<absent>"]);
  });

  test("build-time values fill the program's pages and scripts; generated files join the page folder", () => {
    const script = 'const SITE = "@velira:site_url@";';
    const src = tree({ "about.html": '<a href="@velira:site_url@">site</a>', "about.js": script, "notes.txt": "@velira:site_url@" });
    const generated = tree({ "brand/art.png": "png bytes" });
    const run = pack(src, ["--generated", generated, "--values", valuesFile({ site_url: "https://velira.example/a?b=1#c" })]);
    assert.equal(run.status, 0, run.stderr);
    assert.equal(unpack(run.out, "/about.html"), '<a href="https://velira.example/a?b=1#c">site</a>');
    const filled = 'const SITE = "https://velira.example/a?b=1#c";';
    assert.equal(unpack(run.out, "/about.js"), filled);
    assert.ok(fs.readFileSync(path.join(run.out, "bundle_index.cpp"), "utf8").includes(JSON.stringify(hashOf(filled))),
      "the script hash is of the bytes the page gets");
    assert.equal(unpack(run.out, "/notes.txt"), "@velira:site_url@", "text files other than pages, scripts and styles stay as they are");
    assert.equal(unpack(run.out, "/brand/art.png"), "png bytes");
  });

  const FAILURES = [
    {
      name: "a name without a value",
      files: { "about.js": '"@velira:nowhere@"' },
      values: { site_url: "https://velira.example/" },
      error: () => "/about.js: no build-time value for @velira:nowhere@",
    },
    {
      name: "a value that would need escaping",
      files: { "about.js": "" },
      values: { site_url: 'https://velira.example/"onclick="x' },
      error: (file) => `${file}: site_url must be a string of URL characters without quotes or spaces`,
    },
    {
      name: "a generated file that is also in the page folder",
      files: { "brand/art.png": "mine" },
      values: {},
      error: () => "two files for the asset key /brand/art.png",
    },
  ];
  for (const c of FAILURES) {
    test(`${c.name} fails the build`, () => {
      const file = valuesFile(c.values);
      const run = pack(tree(c.files), ["--generated", tree({ "brand/art.png": "png" }), "--values", file]);
      assert.equal(run.status, 1);
      assert.equal(run.stderr, `pack_bundle: ${c.error(file)}\n`);
    });
  }

  test("the blob's assembly is for ELF objects, or for Windows's with --object-format coff", () => {
    const src = tree({ "web/viewer.html": "<p></p>" });
    const elf = fs.readFileSync(path.join(pack(src).out, "bundle_blob.S"), "utf8");
    assert.match(elf, /\.type velira_bundle_blob, @object/);
    assert.match(elf, /\.note\.GNU-stack/);
    const coffRun = pack(src, ["--object-format", "coff"]);
    assert.equal(coffRun.status, 0, coffRun.stderr);
    const coff = fs.readFileSync(path.join(coffRun.out, "bundle_blob.S"), "utf8");
    assert.match(coff, /\.section \.rdata,"dr"/);
    assert.match(coff, /\.incbin ".*bundle\.bin"/);
    assert.doesNotMatch(coff, /\.type|\.size|\.hidden|GNU-stack/);
    const wrong = pack(src, ["--object-format", "macho"]);
    assert.equal(wrong.status, 1);
    assert.match(wrong.stderr, /--object-format must be elf or coff: macho/);
  });

  // Every key in a generated index.
  const keysIn = (out) =>
    [...fs.readFileSync(path.join(out, "bundle_index.cpp"), "utf8").matchAll(/^  \{"([^"]*)", \d+u/gm)].map(([, key]) => key);
  // The relative and absolute module specifiers a bundled file imports (static and import()).

  test("a page's module graph is packed as a bundle: entries by name, lazy imports as files of their own", async () => {
    const src = tree({
      "web/viewer.html": '<script src="boot.js"></script><script type="module" src="main.mjs"></script>',
      "web/boot.js": "// classic\nwindow.booted = 1;\n",
      "web/main.mjs": [
        "/* @license the program's licence */",
        'import { count, bump } from "./state.mjs";',
        'import { Engine } from "./pdf_viewer.mjs";',
        "bump();",
        'export const opened = () => import("./lazy.mjs").then((m) => m.feature(count()));',
        "export { Engine };",
        "",
      ].join("\n"),
      "web/state.mjs": 'let n = 0;\nexport const count = () => n;\nexport function bump() { n++; globalThis.site = "@velira:site_url@"; }\n',
      "web/lazy.mjs": "export function feature(value) { return `lazy ${value}`; }\n",
      "web/tab_manager.mjs": 'export { count } from "./state.mjs";\n',
      "web/alone.mjs": "// nobody imports me\nexport const alone   =   1;\n",
      "web/worker.mjs": 'import "./state.mjs";\n',
    });
    const run = pack(src, ["--values", valuesFile({ site_url: "https://velira.example/" })]);
    assert.equal(run.status, 0, run.stderr);
    const keys = keysIn(run.out);
    for (const key of ["/web/main.mjs", "/web/tab_manager.mjs", "/web/boot.js", "/web/alone.mjs"]) assert.ok(keys.includes(key), key);
    assert.ok(!keys.includes("/web/lazy.mjs"), "the lazy module is inside the bundle");
    assert.ok(keys.includes("/web/state.mjs"), "a module that a script outside the bundle imports stays");
    const chunks = keys.filter((key) => /^\/web\/chunk-[A-Za-z0-9]+\.mjs$/.test(key));
    assert.ok(chunks.length >= 2, `shared state and the lazy module are files of their own: ${chunks}`);
    assert.equal(unpack(run.out, "/web/boot.js"), "// classic\nwindow.booted = 1;\n", "classic scripts stay as they are");
    assert.equal(unpack(run.out, "/web/alone.mjs"), "// nobody imports me\nexport const alone   =   1;\n");
    const main = unpack(run.out, "/web/main.mjs");
    assert.ok(main.includes("@license the program's licence"));
    assert.ok(importedSpecifiers(main).includes("/web/pdf_viewer.mjs"), "the engine's module by its key");
    const index = fs.readFileSync(path.join(run.out, "bundle_index.cpp"), "utf8");
    for (const key of ["/web/main.mjs", ...chunks]) {
      assert.ok(index.includes(JSON.stringify(hashOf(unpack(run.out, key)))), `${key}'s script hash`);
      for (const specifier of importedSpecifiers(unpack(run.out, key))) {
        const target = new URL(specifier, `velira:${key}`).pathname;
        if (target !== "/web/pdf_viewer.mjs") assert.ok(keys.includes(target), `${key} imports ${target}`);
      }
    }
    assert.ok(chunks.some((key) => unpack(run.out, key).includes("https://velira.example/")), "build-time values");

    // The bundle run as the page runs it: one state for the entry and the module named by tests.
    const dir = tree();
    for (const key of [...chunks, "/web/main.mjs", "/web/tab_manager.mjs"]) {
      const text = unpack(run.out, key).replaceAll('"/web/pdf_viewer.mjs"', '"./pdf_viewer.mjs"');
      fs.writeFileSync(path.join(dir, path.basename(key)), text);
    }
    fs.writeFileSync(path.join(dir, "pdf_viewer.mjs"), "export class Engine {}\n");
    const page = await import(path.join(dir, "main.mjs"));
    const named = await import(path.join(dir, "tab_manager.mjs"));
    assert.equal(named.count(), 1, "the named module shares the page's state");
    assert.equal(await page.opened(), "lazy 1");
  });

  test("an import the bundle cannot resolve fails the build, naming the module", () => {
    const src = tree({
      "web/viewer.html": '<script type="module" src="main.mjs"></script>',
      "web/main.mjs": 'import "bare-package";\n',
    });
    const run = pack(src);
    assert.equal(run.status, 1);
    assert.match(run.stderr, /\/web\/main\.mjs: cannot bundle the import of bare-package/);
  });

  test("the program's page: every module it loads or imports later is in the bundle", () => {
    const run = pack(path.join(REPO, "src"), ["--values", path.join(REPO, "config/addresses.json")]);
    assert.equal(run.status, 0, run.stderr);
    const keys = new Set(keysIn(run.out));
    const engine = new Set(["/build/pdf.mjs", "/build/pdf.worker.mjs", "/web/pdf_viewer.mjs"]);
    const todo = ["/web/velira.js", "/web/viewer.mjs", "/web/pdf_worker.mjs", "/web/tab_manager.mjs", "/web/outline_panel.mjs",
      "/web/crash_recovery.mjs", "/web/save_flow.mjs", "/web/user_messages.mjs"];
    const seen = new Set();
    let lazy = 0;
    while (todo.length) {
      const key = todo.pop();
      if (seen.has(key) || engine.has(key)) continue;
      seen.add(key);
      assert.ok(keys.has(key), `${key} is packed`);
      const text = unpack(run.out, key);
      lazy += [...text.matchAll(/\bimport\(/g)].length;
      for (const specifier of importedSpecifiers(text)) todo.push(new URL(specifier, `velira:${key}`).pathname);
    }
    // What the page loads before its first page: the static imports of its module scripts.
    const first = new Set();
    const start = ["/web/velira.js", "/web/viewer.mjs"];
    while (start.length) {
      const key = start.pop();
      if (first.has(key) || engine.has(key)) continue;
      first.add(key);
      const staticImports = [...unpack(run.out, key).matchAll(/(?:\bfrom\s*|\bimport\s*)(["'])(\.{0,2}\/[^"']+)\1/g)];
      for (const [, , specifier] of staticImports) start.push(new URL(specifier, `velira:${key}`).pathname);
    }
    assert.ok(first.size < 20, `the page loads a few files, not one per source module: ${[...first]}`);
    assert.ok(lazy > 0, "features are imported when first used");
    const worker = unpack(run.out, "/web/pdf_worker.mjs");
    assert.deepEqual(importedSpecifiers(worker), [], "the engine's worker is one file");
  });

  test("a broken link fails the build with a clear message", () => {
    const src = tree({ "web/viewer.html": "<p></p>" });
    fs.symlinkSync("nowhere.css", path.join(src, "web", "style.css"));
    const run = pack(src);
    assert.equal(run.status, 1);
    assert.equal(run.stderr, `pack_bundle: ${src}/web/style.css: symbolic link to a missing file (nowhere.css)\n`);
  });
});

describe("the minify cache", () => {
  const source = Buffer.from(
    `// ${"A comment that minifying drops. ".repeat(20)}\nexport function add(firstNumber, secondNumber) {\n  const totalOfBoth = firstNumber + secondNumber;\n  return totalOfBoth;\n}\n`,
  );
  const digest = createHash("sha256").update("minify-esm-ascii\0").update(source).digest("hex");

  test("a result kept under the module's digest is used instead of minifying again", () => {
    const cache = tree();
    const first = minifyModule(source, cache);
    assert.ok(first.length < source.length);
    assert.deepEqual(fs.readFileSync(path.join(cache, digest)), first);
    fs.writeFileSync(path.join(cache, digest), "export const fromCache = 1;");
    assert.equal(minifyModule(source, cache).toString(), "export const fromCache = 1;");
  });

  test("a cache that cannot be written leaves the module minified and no temporary behind", (t) => {
    t.mock.method(console, "warn", () => {});
    const notAFolder = path.join(tree({ cache: "a file, not a folder" }), "cache");
    const minified = minifyModule(source, notAFolder).toString();
    assert.match(minified, /export\{\w+ as add\}/);
    assert.doesNotMatch(minified, /comment|totalOfBoth/);
    assert.equal(fs.readFileSync(notAFolder, "utf8"), "a file, not a folder");
    assert.equal(console.warn.mock.callCount(), 1);
  });
});
