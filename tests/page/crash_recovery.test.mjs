// What the page hands the host to come back after a crash when it has more
// than the host keeps: the active tab, then the most recently opened ones,
// and a count of the rest, which the notice after the crash names.

import assert from "node:assert/strict";
import { test } from "node:test";

const { fitState, recoveryNotice, MAX_KEPT_TABS } = await import("../../src/web/crash_recovery.mjs");

const tab = (i, extra = {}) => ({ path: `/docs/f${i}.pdf`, outlineEdits: [], undoneEdits: [], savedEditCount: 0, bookmarksDirty: false, lastFingerprint: null, ...extra });
const stateOf = (count, active) => ({ tabs: Array.from({ length: count }, (_, i) => tab(i)), active });
const paths = (state) => state.tabs.map((t) => Number(/f(\d+)/.exec(t.path)[1]));

test("a state within the limits is kept as it is", () => {
  const state = stateOf(MAX_KEPT_TABS, 3);
  assert.equal(fitState(state), state);
  assert.deepEqual(fitState({ tabs: [], active: null }), { tabs: [], active: null });
});

test("past the limits: the active tab, then the most recently opened, in strip order", () => {
  const cases = [
    // [tabs, active, limits, kept tabs, kept active, not kept]
    [MAX_KEPT_TABS + 5, 1, {}, [1, ...Array.from({ length: MAX_KEPT_TABS - 1 }, (_, i) => i + 6)], 0, 5],
    [MAX_KEPT_TABS + 5, MAX_KEPT_TABS + 4, {}, Array.from({ length: MAX_KEPT_TABS }, (_, i) => i + 5), MAX_KEPT_TABS - 1, 5],
    [6, 2, { maxTabs: 3 }, [2, 4, 5], 0, 3],
    [6, 5, { maxTabs: 1 }, [5], 0, 5],
  ];
  for (const [count, active, limits, kept, keptActive, notKept] of cases) {
    const fitted = fitState(stateOf(count, active), limits);
    assert.deepEqual(paths(fitted), kept, `${count} tabs, active ${active}`);
    assert.equal(fitted.active, keptActive);
    assert.equal(fitted.notKept, notKept);
  }
});

test("past the byte limit, a large tab is left out and smaller ones still fit", () => {
  const big = { op: "rename", ref: "p0", from: "", to: "x".repeat(400) };
  const state = { tabs: [tab(0), tab(1, { outlineEdits: [big] }), tab(2), tab(3)], active: 3 };
  const fitted = fitState(state, { maxBytes: 700 });
  assert.deepEqual(paths(fitted), [0, 2, 3]);
  assert.equal(fitted.active, 2);
  assert.equal(fitted.notKept, 1);
  assert.ok(new TextEncoder().encode(JSON.stringify(fitted)).length <= 700);
});

test("the notice after a crash says how many tabs did not come back", () => {
  assert.match(recoveryNotice({ tabs: [tab(0)] })[0], /your tabs and bookmark edits are back/);
  const [text, { detail }] = recoveryNotice({ tabs: stateOf(1000, 0).tabs, notKept: 7 });
  assert.equal(text, "Velira PDF recovered from a crash: 1000 tabs of 1007 came back with their bookmark edits.");
  assert.match(detail, /^7 tabs, the least recently opened, were too many to keep and did not come back\./);
});
