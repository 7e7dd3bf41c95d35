import assert from "node:assert/strict";
import { getEventListeners } from "node:events";
import { test } from "node:test";
import { anySignal } from "../../src/web/abort_signal_any.mjs";

test("a combined signal aborts with the first source's reason and lets go of the others", () => {
  const [a, b] = [new AbortController(), new AbortController()];
  const combined = anySignal([a.signal, b.signal]);
  let heard = 0;
  const target = new EventTarget();
  target.addEventListener("ping", () => heard++, { signal: combined });
  assert.equal(combined.aborted, false);
  b.abort("closed");
  assert.equal(combined.aborted, true);
  assert.equal(combined.reason, "closed");
  target.dispatchEvent(new Event("ping"));
  assert.equal(heard, 0, "the listener went with the abort");
  assert.equal(getEventListeners(a.signal, "abort").length, 0, "the live source holds nothing");
  a.abort("later");
  assert.equal(combined.reason, "closed");
});

test("a source that has already aborted gives an aborted signal at once", () => {
  const live = new AbortController();
  const combined = anySignal([live.signal, AbortSignal.abort("gone")]);
  assert.equal(combined.aborted, true);
  assert.equal(combined.reason, "gone");
  assert.equal(getEventListeners(live.signal, "abort").length, 0);
  assert.equal(anySignal([]).aborted, false);
});
