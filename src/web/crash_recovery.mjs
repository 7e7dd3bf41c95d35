// Coming back after the web process died. While the page runs, the host is
// kept told what the page would need back (in the host's memory only,
// nothing on disk): the open tabs in order, the active one and each tab's
// unsaved bookmark edits with the fingerprint they belong to. When the host
// reloads the page after a crash, the page reopens those tabs with their
// edits; a file that changed on disk meanwhile keeps what still applies to
// it by the usual fingerprint rule once it loads (outline_panel.mjs).

import { showNotice } from "./user_messages.mjs";
import { activateTab, activeTabId, normPath, openPaths, restoreTabEdits, tabs, updateChrome } from "./tab_manager.mjs";

const KEEP_EVERY_MS = 400;
// The host's limits on a kept state (host/core/page_recovery.h); a little
// room is left for numbers the host writes longer than this page does.
export const MAX_KEPT_TABS = 1000;
export const MAX_KEPT_BYTES = (8 << 20) - 4096;
const NOTICE_SHOWN_FOR_MS = 15000;

let keptText = null;

const finite = (value) => (typeof value === "number" && Number.isFinite(value) ? value : null);

const keptView = (dest) =>
  dest ? { pageIndex: dest.pageIndex, left: finite(dest.left), top: finite(dest.top), zoom: finite(dest.zoom) } : null;

// An edit in the form the host checks: its own fields, views with theirs.
function keptEdit(edit) {
  const kept = {};
  for (const [field, value] of Object.entries(edit)) {
    kept[field] = field === "dest" || (edit.op === "point" && (field === "from" || field === "to")) ? keptView(value) : value;
  }
  return kept;
}

// What the host keeps, in the form it checks.
export function pageState() {
  const active = tabs.findIndex((tab) => tab.id === activeTabId);
  return {
    tabs: tabs.map((tab) => ({
      path: tab.path,
      outlineEdits: (tab.outlineEdits ?? []).map(keptEdit),
      undoneEdits: (tab.undoneEdits ?? []).map(keptEdit),
      savedEditCount: tab.savedEditCount ?? 0,
      bookmarksDirty: tab.bookmarksDirty === true,
      lastFingerprint: tab.lastFingerprint ?? null,
    })),
    active: tabs.length ? Math.max(active, 0) : null,
  };
}

// What of `state` the host can keep: the active tab first, then the most
// recently opened ones (the end of the strip), as many as the limits allow,
// in strip order. `notKept` counts the tabs left out.
export function fitState(state, { maxTabs = MAX_KEPT_TABS, maxBytes = MAX_KEPT_BYTES } = {}) {
  const encoder = new TextEncoder();
  const size = (value) => encoder.encode(JSON.stringify(value)).length;
  if (state.tabs.length <= maxTabs && size(state) <= maxBytes) return state;
  const order = state.active === null ? [] : [state.active];
  for (let i = state.tabs.length - 1; i >= 0; i--) if (i !== state.active) order.push(i);
  const kept = new Set();
  let used = size({ tabs: [], active: 0, notKept: state.tabs.length });
  for (const i of order) {
    if (kept.size === maxTabs) break;
    const bytes = size(state.tabs[i]) + 1;
    if (used + bytes > maxBytes) continue; // a smaller tab may still fit
    kept.add(i);
    used += bytes;
  }
  const indices = [...kept].sort((a, b) => a - b);
  const active = kept.has(state.active) ? indices.indexOf(state.active) : indices.length - 1;
  return {
    tabs: indices.map((i) => state.tabs[i]),
    active: indices.length ? active : null,
    notKept: state.tabs.length - indices.length,
  };
}

// The state last handed to the host, as JSON text (null before the first).
export const lastKept = () => keptText;

function keepState() {
  const state = fitState(pageState());
  const text = JSON.stringify(state);
  if (text === keptText) return;
  keptText = text;
  if (state.notKept) console.warn(`${state.notKept} tabs are too many to bring back after a crash`);
  Promise.resolve()
    .then(() => globalThis.hostBridge.recovery.keep(state))
    .catch((error) => console.warn("the host did not keep the page's state:", error));
}

function reopen({ tabs: kept = [], active = null }) {
  if (kept.length === 0) return;
  openPaths(kept.map((tab) => tab.path));
  for (const saved of kept) {
    const tab = tabs.find((candidate) => normPath(candidate.path) === normPath(saved.path));
    if (tab) restoreTabEdits(tab, saved);
  }
  const shown = tabs.find((tab) => normPath(tab.path) === normPath(kept[active ?? kept.length - 1]?.path ?? ""));
  if (shown) activateTab(shown.id, { reload: true });
  updateChrome();
}

// The notice after a crash: what came back, and what did not.
export function recoveryNotice({ tabs: kept = [], notKept = 0 }) {
  const lost = "Form and annotation changes that had not been saved were lost with the crashed page.";
  if (!notKept) {
    return ["Velira PDF recovered from a crash: your tabs and bookmark edits are back.", { detail: lost, shownFor: NOTICE_SHOWN_FOR_MS }];
  }
  const tabs = (n) => (n === 1 ? "1 tab" : `${n} tabs`);
  return [
    `Velira PDF recovered from a crash: ${tabs(kept.length)} of ${kept.length + notKept} came back with their bookmark edits.`,
    {
      detail: `${tabs(notKept)}, the least recently opened, were too many to keep and did not come back. ${lost}`,
      shownFor: NOTICE_SHOWN_FOR_MS,
    },
  ];
}

// Asks the host whether the page comes back from a crash and brings back
// what it had; then keeps the host told. Keeping starts only afterwards, so
// an empty page never overwrites what a crash left.
export async function installCrashRecovery() {
  const recovery = globalThis.hostBridge?.recovery;
  if (!recovery) return;
  let answer = null;
  try {
    answer = await recovery.restore();
  } catch (error) {
    console.warn("the host did not say whether the page crashed:", error);
  }
  if (answer?.recovered) {
    const state = answer.state ?? {};
    reopen(state);
    showNotice(...recoveryNotice(state));
  }
  keepState();
  setInterval(keepState, KEEP_EVERY_MS);
}
