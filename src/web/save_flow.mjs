// Saving into a file: the viewer application hands its bytes to the save
// function (window.veliraSaveFile, made by createSaveFile), which asks for a
// target in the native Save dialog (the tab's own file by default), has the
// host write the bytes atomically, and reloads the tab when its own file was
// replaced. The document stays open until the new file
// is in place (the host renames over a file being read), so a save that
// fails leaves every edit where it was, still unsaved.

import {
  activateTab,
  activeTab,
  baseName,
  documentTab,
  normPath,
  retireTabEdits,
  updateChrome,
} from "./tab_manager.mjs";
import { holdEditsUntilReload } from "./outline_panel.mjs";
import { showError, showToast } from "./user_messages.mjs";

// The tab whose document `app` (the viewer application) is saving: the
// active one, or during a document's close (a switch already made another
// tab active) the closing one.
export function savingTab(app) {
  return app?.savingBeforeClose ? documentTab() : activeTab();
}

// The target replaces the tab's file when it names it, or when the host finds
// it is that file under another name (a symbolic link, "..").
export async function replacesTabFile(target, tab) {
  if (!tab) return false;
  if (normPath(target) === normPath(tab.path)) return true;
  try {
    return (await globalThis.hostBridge.file.replacesOpenFile(target, tab.path)) === true;
  } catch (error) {
    console.error("Velira PDF: couldn't compare", target, "with", tab.path, error);
    return false;
  }
}

// The failure box's text: the host's words, and for a file another program
// changed (which is never overwritten) what to do instead.
export function saveFailureText(error) {
  const why = String(error?.message || error);
  const advice = why.startsWith("the file changed on disk since it was opened")
    ? "\n\nYour changes are kept: save them to another file."
    : "";
  return `Couldn't save the PDF.\n\n${why}${advice}`;
}

// The viewer could not make the bytes to save, or the Save dialog failed:
// nothing was written, and the document keeps every change.
export function reportSaveFailure(error) {
  showError(`${saveFailureText(error)}\n\nYour changes are kept.`);
}

const FILE_URL_PREFIX = "velira-file://localhost/";

// The headers that let the host copy the loaded file's bytes ahead of the
// body (`base`: the URL, length and version the engine read), or null when
// the bytes are whole.
function baseHeaders(base) {
  if (!base?.url?.startsWith(FILE_URL_PREFIX)) return null;
  return {
    "x-save-base": base.url.slice(FILE_URL_PREFIX.length),
    "x-save-base-length": String(base.length),
    "x-save-base-validator": base.validator,
  };
}

// The host takes at most 16 MB in one call: a larger file goes in parts, the
// first naming the target (`headers`), each later one the save it began.
const SAVE_PART_BYTES = 8 << 20;

export async function sendSaveBytes(bytes, headers) {
  if (bytes.byteLength <= SAVE_PART_BYTES) return globalThis.hostBridge.invoke("save_pdf", bytes, { headers });
  let session = null;
  for (let start = 0; start < bytes.byteLength; start += SAVE_PART_BYTES) {
    const more = start + SAVE_PART_BYTES < bytes.byteLength;
    const partHeaders = session === null ? { ...headers } : { "x-save-session": session };
    if (more) partHeaders["x-save-part"] = "more";
    const answer = await globalThis.hostBridge.invoke("save_pdf", bytes.subarray(start, start + SAVE_PART_BYTES), {
      headers: partHeaders,
    });
    if (more) session = answer.session;
  }
  return null;
}

// The save function for the viewer application of `services`.
export function createSaveFile({ viewerApp }) {
  return (data, suggestedName, options) => saveFile(viewerApp, data, suggestedName, options);
}

// `data`: the file's bytes, or with `base` the bytes to append to the loaded file.
async function saveFile(app, data, suggestedName, { base = null } = {}) {
  const tab = savingTab(app);
  const target = await globalThis.hostBridge.dialog.save({
    defaultPath: tab?.path ?? (suggestedName || "document.pdf"),
    filters: [{ name: "PDF", extensions: ["pdf"] }],
  });
  if (typeof target !== "string" || !target) return false;
  const sameFile = await replacesTabFile(target, tab);
  // A save run by the document's own close does not reload a tab that is no
  // longer shown.
  const closing = !!app.savingBeforeClose;
  // Once the new file is in place the old one can no longer be read: the
  // reload that follows replaces the document, so its reads failing
  // meanwhile are no news to the user.
  const transport = sameFile ? app.transport : null;
  const reportReadFailure = transport?.onReadFailure ?? null;
  if (transport) transport.onReadFailure = null;
  try {
    const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
    const fromBase = baseHeaders(base);
    if (base && !fromBase) throw new Error(`the loaded bytes of ${base.url} cannot be copied`);
    const headers = { "x-save-path": encodeURIComponent(target), ...fromBase };
    // Never over a file another program changed since it was read.
    const version = sameFile ? app.fileVersion : null;
    if (version) headers["x-save-replaces"] = version;
    await sendSaveBytes(bytes, headers);
  } catch (error) {
    console.error("Velira PDF: save failed", error);
    if (transport && app.transport === transport) transport.onReadFailure = reportReadFailure;
    showError(saveFailureText(error));
    return false;
  }
  showToast(`Saved ${baseName(target)}`);
  if (sameFile) {
    // Every edit is part of the file now: the reload drops nothing, so it
    // asks nothing.
    retireTabEdits(tab);
    holdEditsUntilReload();
    app.markAnnotationsSaved();
    updateChrome();
    if (!closing) activateTab(tab.id, { reload: true });
  }
  return true;
}
