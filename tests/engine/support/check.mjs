// Shared assertions on a saved file.

import assert from "node:assert/strict";
import { engineOutline } from "./engine.mjs";
import { formatOutline, parseOutline } from "../../lib/outline_notation.mjs";
import { mutoolOutline, qpdfCheck, qpdfOutline } from "./tools.mjs";

export function assertPrefix(original, saved) {
  assert.ok(saved.length > original.length, "the save appended nothing");
  const head = saved.subarray(0, original.length);
  assert.ok(Buffer.from(head).equals(Buffer.from(original)), "the original bytes are not a prefix of the saved file");
}

const shape = items => items.map(({ title, kids }) => ({ title, kids: shape(kids) }));

/**
 * Checks a saved file against the expected outline (notation, or null for
 * none): the original is a prefix, qpdf finds no error, qpdf's object view
 * has exactly that outline with consistent links, mutool lists the same
 * titles and nesting, and pdf.js reads the same outline back.
 * Returns qpdf's view for further checks.
 */
export async function assertSavedOutline(original, saved, expected, { password } = {}) {
  assertPrefix(original, saved);
  const check = qpdfCheck(saved, password);
  assert.ok(check.ok, `qpdf --check:\n${check.output}`);
  const view = qpdfOutline(saved, password);
  assert.deepEqual(view.errors, [], "outline links");
  if (expected === null) {
    assert.equal(view.outline, null);
    return view;
  }
  const want = parseOutline(expected);
  assert.equal(formatOutline(view.outline), formatOutline(want), "outline read by qpdf");
  assert.deepEqual(shape(mutoolOutline(saved, password)), shape(want.items), "outline read by mutool");
  const fromEngine = await engineOutline(saved, password ? { password } : {});
  assert.equal(
    formatOutline({ count: null, items: fromEngine }),
    formatOutline({ count: null, items: want.items }),
    "outline read back by pdf.js"
  );
  return view;
}
