// The document's locked optional-content groups (/Locked of its default
// configuration) reach the viewer's layers view as `locked` groups; what is
// not a listed group is ignored.

import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { openPdf } from "./support/engine.mjs";

const LAYERS = [{ name: "A" }, { name: "B", locked: true }, { name: "C", on: false, locked: true }];

async function lockedOf(layers, edit = (text) => text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "velira-layers-"));
  try {
    const file = path.join(dir, "layers.pdf");
    makeDocument(file, { pages: 1, layers });
    // The edit keeps the file's length, so its cross-reference table stays right.
    const text = fs.readFileSync(file, "latin1");
    const edited = edit(text);
    assert.equal(edited.length, text.length);
    const doc = await openPdf(new Uint8Array(Buffer.from(edited, "latin1")));
    try {
      const config = await doc.getOptionalContentConfig();
      return config.getOrder().map((id) => {
        const group = config.getGroup(id);
        return `${group.name}:${group.visible ? "on" : "off"}${group.locked ? ":locked" : ""}`;
      });
    } finally {
      await doc.close();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test("locked groups are marked, whatever their visibility; others are not", async () => {
  assert.deepEqual(await lockedOf(LAYERS), ["A:on", "B:on:locked", "C:off:locked"]);
  assert.deepEqual(await lockedOf(LAYERS.map(({ name }) => ({ name }))), ["A:on", "B:on", "C:on"]);
});

test("a /Locked entry that names no group, or is not an array, locks nothing", async () => {
  const locked = "/Locked [301 0 R 302 0 R]";
  const instead = (entry) => (text) => text.replace(locked, entry.padEnd(locked.length));
  // 4 0 R is the font, not a group.
  for (const entry of ["/Locked [4 0 R 4 0 R]", "/Locked /Nonsense", "/Locked [(B)]"]) {
    assert.deepEqual(await lockedOf(LAYERS, instead(entry)), ["A:on", "B:on", "C:off"], entry);
  }
});
