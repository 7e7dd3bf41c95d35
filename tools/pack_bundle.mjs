#!/usr/bin/env node
// Packs the page-source folder and the pdf.js files into the asset bundle
// that is compiled into the host: one brotli stream per file, a perfect-hash
// index over the asset keys, the script hash list and the per-page lists of
// inline-script hashes.
//
// usage: node tools/pack_bundle.mjs --src DIR --engine DIR --pdfjs DIR --out DIR
//          [--generated DIR] [--values FILE] [--cache DIR] [--object-format elf|coff]
//
// --generated names a folder of page files made at build time (rendered
// artwork), packed as if they were in --src. --values names a JSON object of
// build-time values: "@velira:NAME@" in the program's own pages, scripts and
// style sheets becomes the value NAME, so an address lives in one place.
//
// pdf.js's scripts (library, worker, viewer components) are packed minified
// (esbuild; names kept, licence comments kept): half the bytes for the web
// view to receive and parse before the first page.
//
// The program's own page modules are packed as a bundle: the module graph of
// each page's module scripts, minified the same way and split into a few
// shared files (esbuild), so the page asks for a handful of modules instead
// of one per source file. The entries keep their names; what they import
// lazily (import()) becomes a file of its own, fetched on first use; the
// engine's modules stay separate files. Source modules outside every page's
// graph are packed as they are.
//
// Writes OUT/bundle.bin (the streams, back to back), OUT/bundle_index.cpp and
// OUT/bundle_blob.S (which pulls bundle.bin into the program; assembly for
// ELF objects, or with --object-format coff for Windows's). Minified
// scripts and compressed streams are cached by content digest (in CACHE,
// else OUT/.brotli-cache), so a rebuild after a small change only redoes
// what changed.

import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import zlib from "node:zlib";
import { build, transformSync } from "esbuild";
import { buildPerfectHash } from "./perfect_hash.mjs";

const SCRIPT_EXTENSIONS = [".js", ".mjs"];
// Module workers the page starts: each packed as one file with all it
// imports, the engine's worker included. A module worker's imports are
// fetched one after another through the page's main thread, which is busy
// with the page's own modules while the worker would be starting.
const WORKER_MODULES = ["/web/pdf_worker.mjs"];
// Page modules the page imports by name at run time (the tests reach the
// page's state through them): in the bundle each stays a module of that name
// sharing its state with the page's own imports.
const NAMED_MODULES = [
  "/web/tab_manager.mjs",
  "/web/outline_panel.mjs",
  "/web/crash_recovery.mjs",
  "/web/save_flow.mjs",
  "/web/user_messages.mjs",
];
const MINIFIED_KEYS = new Set(["/build/pdf.mjs", "/build/pdf.worker.mjs", "/web/pdf_viewer.mjs"]);
// esbuild's options for every script it minifies: ES modules in plain
// ASCII, names and licence comments kept.
const MINIFIED = {
  format: "esm",
  target: "esnext",
  minify: true,
  keepNames: true,
  legalComments: "inline",
  charset: "ascii",
};
// The same for the modules it bundles.
const MINIFIED_MODULES = { ...MINIFIED, bundle: true, write: false };
// The relative and absolute module specifiers a script imports, statically
// or dynamically.
export const importedSpecifiers = (text) =>
  [...text.matchAll(/(?:\bfrom\s*|\bimport\s*\(?\s*)(["'])(\.{0,2}\/[^"']+)\1/g)].map(([, , specifier]) => specifier);

// The program's own text files that build-time values are put into.
const VALUE_EXTENSIONS = [".html", ".js", ".mjs", ".css"];
const VALUE_MARKER = /@velira:([A-Za-z0-9_]*)@/g;
// Values go into HTML attributes and script string literals as they are, so
// they may only hold characters that need no escaping in either.
const PLAIN_VALUE = /^[A-Za-z0-9\-._~:/?#[\]@!$()*+,;=%]+$/;

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith("--") || argv[i + 1] === undefined) {
      throw new Error(`bad argument: ${argv[i]}`);
    }
    args[argv[i].slice(2)] = argv[i + 1];
  }
  for (const name of ["src", "engine", "pdfjs", "out"]) {
    if (!args[name]) throw new Error(`missing --${name}`);
  }
  args["object-format"] ??= "elf";
  if (!["elf", "coff"].includes(args["object-format"])) {
    throw new Error(`--object-format must be elf or coff: ${args["object-format"]}`);
  }
  return args;
}

const strictUtf8 = new TextDecoder("utf-8", { fatal: true });

// A file name as the error messages show it: printable, whatever its bytes.
const shown = (name) => JSON.stringify(name);

// Every file under `dir`, as { rel, file }: `rel` the path below `dir` with
// "/" between segments. Dot-files are files like any other. A symbolic link
// is packed as what it names (a file, or a folder's files); anything that
// cannot become an asset fails the build with the path it concerns, so no
// file goes missing from the bundle unnoticed.
export function listFiles(dir, label = dir) {
  const found = [];
  const walk = (folder, rel, ancestors) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true, encoding: "buffer" })) {
      let name;
      try {
        name = strictUtf8.decode(entry.name);
      } catch {
        const bytes = [...entry.name].map((b) => (b < 0x80 ? String.fromCharCode(b) : `\\x${b.toString(16)}`));
        throw new Error(`${label}/${rel}${bytes.join("")}: file name is not valid UTF-8; rename it`);
      }
      const relPath = `${rel}${name}`;
      if (/[\x00-\x1f\x7f]/.test(name)) {
        throw new Error(`${label}/${shown(relPath)}: file name contains a control character; rename it`);
      }
      const full = path.join(folder, name);
      let kind = entry;
      if (entry.isSymbolicLink()) {
        try {
          kind = fs.statSync(full);
        } catch (error) {
          const target = fs.readlinkSync(full);
          const why = error.code === "ELOOP" ? "a loop of symbolic links" : `a missing file (${target})`;
          throw new Error(`${label}/${relPath}: symbolic link to ${why}`);
        }
      }
      if (kind.isDirectory()) {
        const real = fs.realpathSync(full);
        if (ancestors.includes(real)) throw new Error(`${label}/${relPath}: symbolic link to a folder that contains it`);
        walk(full, `${relPath}/`, [...ancestors, real]);
      } else if (kind.isFile()) {
        found.push({ rel: relPath, file: full });
      } else {
        throw new Error(`${label}/${relPath}: not a regular file or folder`);
      }
    }
  };
  walk(dir, "", [fs.realpathSync(dir)]);
  return found;
}

// Asset key -> { file, own }, for every file the bundle carries: `file` its
// absolute path, `own` true for the program's files (not pdf.js's).
export function collectAssets({ src, generated, engine, pdfjs }) {
  const assets = new Map();
  const add = (key, file, own = false) => {
    if (assets.has(key)) throw new Error(`two files for the asset key ${key}`);
    assets.set(key, { file, own });
  };
  const addFolder = (prefix, dir, keep = () => true, own = false) => {
    for (const { rel, file } of listFiles(dir)) {
      if (keep(rel)) add(`${prefix}/${rel}`, file, own);
    }
  };

  addFolder("", src, undefined, true);
  if (generated) addFolder("", generated, undefined, true);
  add("/build/pdf.mjs", path.join(engine, "pdf.mjs"));
  add("/build/pdf.worker.mjs", path.join(engine, "pdf.worker.mjs"));
  add("/web/pdf_viewer.mjs", path.join(engine, "pdf_viewer.mjs"));
  add("/web/pdf_viewer.css", path.join(pdfjs, "web/pdf_viewer.css"));
  // The scripting engine (quickjs) is never loaded: scripts in PDFs stay off.
  addFolder("/web/wasm", path.join(pdfjs, "wasm"), (rel) => !rel.startsWith("quickjs"));
  addFolder("/web/cmaps", path.join(pdfjs, "cmaps"));
  addFolder("/web/standard_fonts", path.join(pdfjs, "standard_fonts"));
  addFolder("/web/iccs", path.join(pdfjs, "iccs"));
  addFolder("/web/images", path.join(pdfjs, "web/images"));
  // Byte order of the UTF-8 keys, as the host compares them.
  const order = (a, b) => Buffer.compare(Buffer.from(a, "utf8"), Buffer.from(b, "utf8"));
  return new Map([...assets].sort(([a], [b]) => order(a, b)));
}

export function hashSource(bytes) {
  return `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;
}

// The attribute names of a start tag's attribute text ("a=1 b c='x>y'").
function attributeNames(text) {
  const names = [];
  const pattern = /([^\s"'>/=]+)(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?/g;
  for (const [, name] of text.matchAll(pattern)) names.push(name.toLowerCase());
  return names;
}

// Hash sources of a page's inline scripts: script elements without a src
// attribute (data-src and the like are not src). The browser hashes the
// text after its parser has turned CR LF and lone CR into LF.
export function inlineScriptHashes(html) {
  const hashes = [];
  const pattern = /<script\b((?:[^>"']|"[^"]*"|'[^']*')*)>([\s\S]*?)<\/script\s*>/gi;
  for (const [, attributes, body] of html.matchAll(pattern)) {
    if (attributeNames(attributes).includes("src") || body.length === 0) continue;
    hashes.push(hashSource(Buffer.from(body.replace(/\r\n?/g, "\n"), "utf8")));
  }
  return hashes;
}

// The build-time values of a --values file, checked.
export function readValues(file) {
  const values = JSON.parse(fs.readFileSync(file, "utf8"));
  if (!values || typeof values !== "object" || Array.isArray(values)) throw new Error(`${file}: not a JSON object`);
  for (const [name, value] of Object.entries(values)) {
    if (typeof value !== "string" || !PLAIN_VALUE.test(value)) {
      throw new Error(`${file}: ${name} must be a string of URL characters without quotes or spaces`);
    }
  }
  return values;
}

// `text` with every "@velira:NAME@" replaced by values[NAME]; an unknown
// name fails the build, naming the asset.
export function putValues(text, values, key) {
  return text.replace(VALUE_MARKER, (marker, name) => {
    if (!Object.hasOwn(values, name)) throw new Error(`${key}: no build-time value for ${marker}`);
    return values[name];
  });
}

// The same module, smaller: identifiers, white space and syntax minified;
// function and class names stay (the engine reads some, and stack traces
// stay readable). Characters outside ASCII are written as escapes: a script
// with a single character above U+00FF is held by the web view as 16-bit
// text, twice the memory, and lexed on its slower path.
export function minifyModule(bytes, cacheDir) {
  const digest = createHash("sha256").update("minify-esm-ascii\0").update(bytes).digest("hex");
  const cached = cacheDir && path.join(cacheDir, digest);
  if (cached && fs.existsSync(cached)) return fs.readFileSync(cached);
  const { code } = transformSync(bytes.toString("utf8"), { ...MINIFIED, logLevel: "silent" });
  const minified = Buffer.from(code, "utf8");
  if (cached) keepInCache(cached, minified);
  return minified;
}

// Stores a result under its digest, whole or not at all (a temporary file
// renamed into place). The cache only saves time: a cache that cannot be
// written leaves the build going.
function keepInCache(cached, bytes) {
  const temporary = `${cached}.${process.pid}.tmp`;
  try {
    fs.writeFileSync(temporary, bytes);
    fs.renameSync(temporary, cached);
  } catch (error) {
    try {
      fs.rmSync(temporary, { force: true });
    } catch {
      // The folder itself is what could not be written.
    }
    console.warn(`pack_bundle: not cached (${error.code ?? error.message}): ${cached}`);
  }
}

// The module scripts a page names (<script type="module" src>), as asset keys.
export function pageModuleScripts(html, pageKey) {
  const found = [];
  const pattern = /<script\b((?:[^>"']|"[^"]*"|'[^']*')*)>/gi;
  for (const [, attributes] of html.matchAll(pattern)) {
    const values = Object.fromEntries(
      [...attributes.matchAll(/([^\s"'>/=]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/g)].map(([, name, a, b, c]) => [
        name.toLowerCase(),
        a ?? b ?? c,
      ]),
    );
    if (values.type !== "module" || !values.src || /^[a-z][a-z0-9+.-]*:/i.test(values.src)) continue;
    found.push(new URL(values.src, `velira:${pageKey}`).pathname);
  }
  return found;
}

// Bundles the module graphs of the pages' module scripts (see the top of this
// file). Returns { files: Map key -> bytes of the bundle's files, replaced:
// Set of the keys of the source modules now inside them }.
export async function bundlePageModules(assets, values) {
  const keyOf = new Map([...assets].filter(([, a]) => a.own).map(([key, a]) => [path.resolve(a.file), key]));
  const entries = new Set();
  for (const [key, { file, own }] of assets) {
    if (!own || !key.endsWith(".html")) continue;
    for (const script of pageModuleScripts(fs.readFileSync(file, "utf8"), key)) {
      if (!assets.get(script)?.own || !SCRIPT_EXTENSIONS.some((ext) => script.endsWith(ext))) continue;
      entries.add(script);
    }
  }
  if (entries.size === 0) return { files: new Map(), replaced: new Set() };
  for (const key of NAMED_MODULES) if (assets.get(key)?.own) entries.add(key);
  // The bundle's files import each other by relative names: one folder.
  const folder = path.posix.dirname([...entries][0]);
  for (const key of entries) {
    if (path.posix.dirname(key) !== folder) throw new Error(`${key}: page modules to bundle must share one folder (${folder})`);
  }

  const outdir = path.resolve("/velira-bundle");
  const entryByOutput = new Map();
  const ownFiles = {
    name: "velira-assets",
    setup(b) {
      // Imports of files that are not the program's own modules (the
      // engine's) stay imports, by their absolute asset key, so they work
      // from any file of the bundle.
      b.onResolve({ filter: /.*/ }, (args) => {
        if (args.kind === "entry-point") return undefined;
        const file = path.resolve(args.resolveDir, args.path);
        if (keyOf.has(file)) return { path: file };
        const importer = keyOf.get(args.importer);
        if (!importer || /^[a-z][a-z0-9+.-]*:/i.test(args.path) || !/^\.{0,2}\//.test(args.path)) {
          throw new Error(`${importer ?? args.importer}: cannot bundle the import of ${args.path}`);
        }
        return { path: new URL(args.path, `velira:${importer}`).pathname, external: true };
      });
      b.onLoad({ filter: /\.m?js$/ }, (args) => {
        const key = keyOf.get(args.path);
        return { contents: putValues(fs.readFileSync(args.path, "utf8"), values, key), loader: "js" };
      });
    },
  };
  const result = await build({
    entryPoints: [...entries].map((key) => path.resolve(assets.get(key).file)),
    ...MINIFIED_MODULES,
    splitting: true,
    metafile: true,
    outdir,
    entryNames: "[name]-[hash]",
    chunkNames: "chunk-[hash]",
    outExtension: { ".js": ".mjs" },
    plugins: [ownFiles],
    logLevel: "silent",
  });
  const entryKeys = new Map([...entries].map((key) => [path.resolve(assets.get(key).file), key]));
  const files = new Map();
  const nameOf = new Map();
  for (const [output, meta] of Object.entries(result.metafile.outputs)) {
    const abs = path.resolve(output);
    const key = meta.entryPoint && entryKeys.get(path.resolve(meta.entryPoint));
    if (key) {
      nameOf.set(abs, key);
      entryByOutput.set(abs, key);
    } else {
      // Shared code, and the modules imported lazily (named after their source).
      nameOf.set(abs, `${folder === "/" ? "" : folder}/${path.basename(abs)}`);
    }
  }
  for (const [output, meta] of Object.entries(result.metafile.outputs)) {
    for (const imported of meta.imports) {
      if (imported.external) continue;
      if (entryByOutput.has(path.resolve(imported.path))) {
        throw new Error(`${nameOf.get(path.resolve(output))}: imports the page module ${entryByOutput.get(path.resolve(imported.path))} by its bundled name`);
      }
    }
  }
  for (const file of result.outputFiles) {
    const key = nameOf.get(path.resolve(file.path));
    const text = file.text;
    files.set(key, Buffer.from(text, "utf8"));
  }
  const replaced = new Set(Object.keys(result.metafile.inputs).map((input) => keyOf.get(path.resolve(input))));
  replaced.delete(undefined);
  for (const key of WORKER_MODULES) {
    if (!assets.get(key)?.own) continue;
    files.set(key, await bundleWorker(assets, key, values));
    replaced.add(key);
  }
  // A module that scripts outside the bundle import stays packed as it is,
  // for them.
  for (const [key, { file, own }] of assets) {
    if (!own || replaced.has(key) || files.has(key) || !SCRIPT_EXTENSIONS.some((ext) => key.endsWith(ext))) continue;
    const text = fs.readFileSync(file, "utf8");
    for (const specifier of importedSpecifiers(text)) replaced.delete(new URL(specifier, `velira:${key}`).pathname);
  }
  return { files, replaced };
}

// A module worker and everything it imports, the engine's files too, as one
// minified module.
async function bundleWorker(assets, workerKey, values) {
  const keyOf = new Map([...assets].map(([key, a]) => [path.resolve(a.file), key]));
  const result = await build({
    entryPoints: [path.resolve(assets.get(workerKey).file)],
    ...MINIFIED_MODULES,
    outdir: path.resolve("/velira-worker"),
    plugins: [
      {
        name: "velira-worker-assets",
        setup(b) {
          b.onResolve({ filter: /.*/ }, (args) => {
            if (args.kind === "entry-point") return undefined;
            const importer = keyOf.get(args.importer);
            const key = importer && /^\.{0,2}\//.test(args.path) ? new URL(args.path, `velira:${importer}`).pathname : null;
            if (!key || !assets.has(key)) throw new Error(`${importer ?? args.importer}: cannot bundle the import of ${args.path}`);
            return { path: path.resolve(assets.get(key).file) };
          });
          b.onLoad({ filter: /.*/ }, (args) => {
            const key = keyOf.get(args.path);
            const text = fs.readFileSync(args.path, "utf8");
            return { contents: assets.get(key).own ? putValues(text, values, key) : text, loader: "js" };
          });
        },
      },
    ],
    logLevel: "silent",
  });
  return Buffer.from(result.outputFiles[0].text, "utf8");
}

function compress(bytes, cacheDir) {
  const digest = createHash("sha256").update(bytes).digest("hex");
  const cached = path.join(cacheDir, digest);
  if (fs.existsSync(cached)) return fs.readFileSync(cached);
  const stream = zlib.brotliCompressSync(bytes, {
    params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
      [zlib.constants.BROTLI_PARAM_LGWIN]: 22,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
  keepInCache(cached, stream);
  return stream;
}

// A C++ string literal of `text`'s UTF-8 bytes, in plain ASCII: octal
// escapes, which never run into the character after them.
export function cString(text) {
  let out = '"';
  for (const byte of Buffer.from(text, "utf8")) {
    const printable = byte >= 0x20 && byte < 0x7f && byte !== 0x22 && byte !== 0x5c;
    out += printable ? String.fromCharCode(byte) : `\\${byte.toString(8).padStart(3, "0")}`;
  }
  return `${out}"`;
}

function indexSource(entries, pages, scriptHashes) {
  const assetHash = buildPerfectHash(entries.map((e) => e.key));
  const pageHash = buildPerfectHash(pages.map((p) => p.key));
  const lines = [];
  lines.push("// Generated by tools/pack_bundle.mjs. Do not edit.");
  lines.push('#include "host/core/bundle_data.h"');
  lines.push("");
  lines.push('extern "C" const unsigned char velira_bundle_blob[];');
  lines.push("");
  lines.push("namespace velira::bundle_data {");
  lines.push("namespace {");
  lines.push(`constexpr AssetEntry kAssets[] = {`);
  for (const slot of assetHash.slots) {
    const e = entries[slot];
    lines.push(`  {${cString(e.key)}, ${e.offset}u, ${e.stored}u, ${e.size}u},`);
  }
  lines.push("};");
  lines.push(`constexpr std::uint32_t kAssetSeeds[] = {${assetHash.seeds.join(", ") || "0"}};`);
  lines.push(`constexpr std::string_view kScriptHashes[] = {`);
  for (const hash of scriptHashes) lines.push(`  ${cString(hash)},`);
  lines.push("};");
  pages.forEach((page, i) => {
    lines.push(`constexpr std::string_view kPage${i}Hashes[] = {${page.hashes.map(cString).join(", ") || '""'}};`);
  });
  lines.push(`constexpr PageEntry kPages[] = {`);
  for (const slot of pageHash.slots) {
    const page = pages[slot];
    lines.push(`  {${cString(page.key)}, {kPage${slot}Hashes, ${page.hashes.length}u}},`);
  }
  lines.push("};");
  lines.push(`constexpr std::uint32_t kPageSeeds[] = {${pageHash.seeds.join(", ") || "0"}};`);
  lines.push("}  // namespace");
  lines.push("");
  lines.push("const Tables& tables() {");
  lines.push("  static constexpr Tables t{");
  lines.push(`    {kAssets, ${entries.length}u}, {kAssetSeeds, ${assetHash.seeds.length}u},`);
  lines.push(`    {kPages, ${pages.length}u}, {kPageSeeds, ${pageHash.seeds.length}u},`);
  lines.push(`    {kScriptHashes, ${scriptHashes.length}u},`);
  lines.push("    velira_bundle_blob,");
  lines.push("  };");
  lines.push("  return t;");
  lines.push("}");
  lines.push("}  // namespace velira::bundle_data");
  return `${lines.join("\n")}\n`;
}

function blobSource(binPath, objectFormat) {
  const blob = `    .incbin ${JSON.stringify(binPath)}`;
  if (objectFormat === "coff") {
    // Windows objects: a read-only data section, no ELF symbol types,
    // sizes or stack notes.
    return [
      "# Generated by tools/pack_bundle.mjs. Do not edit.",
      '    .section .rdata,"dr"',
      "    .balign 16",
      "    .global velira_bundle_blob",
      "velira_bundle_blob:",
      blob,
      "",
    ].join("\n");
  }
  return [
    "# Generated by tools/pack_bundle.mjs. Do not edit.",
    "    .section .rodata",
    "    .balign 16",
    "    .global velira_bundle_blob",
    "    .hidden velira_bundle_blob",
    "    .type velira_bundle_blob, @object",
    "velira_bundle_blob:",
    blob,
    "    .size velira_bundle_blob, . - velira_bundle_blob",
    '    .section .note.GNU-stack,"",@progbits',
    "",
  ].join("\n");
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const out = path.resolve(args.out);
  const cacheDir = path.resolve(args.cache ?? path.join(out, ".brotli-cache"));
  fs.mkdirSync(out, { recursive: true });
  fs.mkdirSync(cacheDir, { recursive: true });

  const assets = collectAssets(args);
  const values = args.values ? readValues(args.values) : {};
  const bundled = await bundlePageModules(assets, values);
  for (const key of bundled.replaced) assets.delete(key);
  for (const key of bundled.files.keys()) {
    if (assets.has(key)) throw new Error(`two files for the asset key ${key}`);
    assets.set(key, { bundled: true });
  }
  const order = (a, b) => Buffer.compare(Buffer.from(a, "utf8"), Buffer.from(b, "utf8"));
  const packed = [...assets].sort(([a], [b]) => order(a, b));
  const entries = [];
  const scriptHashes = [];
  const pages = [];
  const blobs = [];
  let offset = 0;
  for (const [key, { file, own, bundled: fromBundle }] of packed) {
    if (fromBundle) {
      const bytes = bundled.files.get(key);
      const stream = compress(bytes, cacheDir);
      entries.push({ key, offset, stored: stream.length, size: bytes.length });
      blobs.push(stream);
      offset += stream.length;
      scriptHashes.push(hashSource(bytes));
      continue;
    }
    let bytes = fs.readFileSync(file);
    if (MINIFIED_KEYS.has(key)) bytes = minifyModule(bytes, cacheDir);
    if (own && VALUE_EXTENSIONS.some((ext) => key.endsWith(ext))) {
      const text = bytes.toString("utf8");
      const filled = putValues(text, values, key);
      if (filled !== text) bytes = Buffer.from(filled, "utf8");
    }
    const stream = compress(bytes, cacheDir);
    entries.push({ key, offset, stored: stream.length, size: bytes.length });
    blobs.push(stream);
    offset += stream.length;
    if (SCRIPT_EXTENSIONS.some((ext) => key.endsWith(ext))) scriptHashes.push(hashSource(bytes));
    if (key.endsWith(".html")) pages.push({ key, hashes: inlineScriptHashes(bytes.toString("utf8")) });
  }

  const binPath = path.join(out, "bundle.bin");
  fs.writeFileSync(binPath, Buffer.concat(blobs));
  fs.writeFileSync(path.join(out, "bundle_index.cpp"), indexSource(entries, pages, scriptHashes));
  fs.writeFileSync(path.join(out, "bundle_blob.S"), blobSource(binPath, args["object-format"]));
  const total = entries.reduce((sum, e) => sum + e.size, 0);
  console.log(`asset bundle: ${entries.length} files, ${total} bytes stored in ${offset}`);
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  main().catch((error) => {
    console.error(`pack_bundle: ${error.errors?.[0]?.text ?? error.message}`);
    process.exit(1);
  });
}
