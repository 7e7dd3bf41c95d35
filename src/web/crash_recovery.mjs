// Coming back after the web process died. While the page runs, the host is
// kept told what the page would need back (in the host's memory only,
// nothing on disk): the open tabs in order, the active one and each tab's
// unsaved bookmark edits with the fingerprint they belong to. When the host
// reloads the page after a crash, the page reopens those tabs with their
// edits; a file that changed on disk meanwhile keeps what still applies to
// it by the usual fingerprint rule once it loads (outline_panel.mjs).

import { showNotice } from "./notices.mjs";
import { activateTab, activeTabId, normPath, openPaths, tabs, updateChrome } from "./tab_manager.mjs";

const KEEP_EVERY_MS = 400;
const NOTICE_SHOWN_FOR_MS = 15000;

let keptText = null;

const finite = (value) => (typeof value === "number" && Number.isFinite(value) ? value : null);

// What the host keeps, in the form it checks.
export function pageState() {
  const active = tabs.findIndex((tab) => tab.id === activeTabId);
  return {
    tabs: tabs.map((tab) => ({
      path: tab.path,
      bookmarks: (tab.bookmarks ?? []).map(({ title, pageIndex, left, top }) => ({
        title: String(title ?? ""),
        pageIndex,
        left: finite(left),
        top: finite(top),
      })),
      deletedOutline: (tab.deletedOutline ?? []).map((path) => [...path]),
      bookmarksDirty: tab.bookmarksDirty === true,
      lastFingerprint: tab.lastFingerprint ?? null,
    })),
    active: tabs.length ? Math.max(active, 0) : null,
  };
}

// The state last handed to the host, as JSON text (null before the first).
export const lastKept = () => keptText;

function keepState() {
  const state = pageState();
  const text = JSON.stringify(state);
  if (text === keptText) return;
  keptText = text;
  Promise.resolve()
    .then(() => globalThis.hostBridge.recovery.keep(state))
    .catch((error) => console.warn("the host did not keep the page's state:", error));
}

function reopen({ tabs: kept = [], active = null }) {
  if (kept.length === 0) return;
  openPaths(kept.map((tab) => tab.path));
  for (const saved of kept) {
    const tab = tabs.find((candidate) => normPath(candidate.path) === normPath(saved.path));
    if (!tab) continue;
    tab.bookmarks = saved.bookmarks ?? [];
    tab.deletedOutline = saved.deletedOutline ?? [];
    tab.bookmarksDirty = saved.bookmarksDirty === true;
    tab.lastFingerprint = saved.lastFingerprint ?? undefined;
  }
  const shown = tabs.find((tab) => normPath(tab.path) === normPath(kept[active ?? kept.length - 1]?.path ?? ""));
  if (shown) activateTab(shown.id, { reload: true });
  updateChrome();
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
    reopen(answer.state ?? {});
    showNotice("Velira PDF recovered from a crash: your tabs and bookmark edits are back.", {
      detail: "Form and annotation changes that had not been saved were lost with the crashed page.",
      shownFor: NOTICE_SHOWN_FOR_MS,
    });
  }
  keepState();
  setInterval(keepState, KEEP_EVERY_MS);
}
