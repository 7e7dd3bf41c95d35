// Saving a document's attachment: the native Save dialog proposes the
// attachment's name in the document's folder, with a filter for its
// extension; the host writes the bytes. A target that is the shown tab's own
// file is closed first and reloaded after, as the save flow does. A saved
// PDF opens as a tab of its own (tabs always show files on disk).

import { replacesTabFile, sendSaveBytes } from "./save_flow.mjs";
import { activateTab, activeTab, documentTab, openPaths, queueViewerTask } from "./tab_manager.mjs";
import { showError, showToast } from "./user_messages.mjs";
import { baseName, beside, isPdfPath } from "./tab_paths.mjs";

const ALL_FILES = { name: "All files", extensions: ["*"] };

// A file name that stays one: no folders, no control characters.
export function attachmentFileName(filename) {
  const name = baseName(String(filename ?? "")).replace(/[\x00-\x1f\x7f]/g, "").trim();
  return name === "" || name === "." || name === ".." ? "attachment" : name;
}

// The Save dialog's filters: the name's extension first (chosen), then all files.
export function attachmentFilters(name) {
  const dot = name.lastIndexOf(".");
  const extension = dot > 0 ? name.slice(dot + 1) : "";
  if (!/^[A-Za-z0-9_+-]{1,16}$/.test(extension)) return [ALL_FILES];
  const label = extension.toLowerCase() === "pdf" ? "PDF" : `${extension.toUpperCase()} files`;
  return [{ name: label, extensions: [extension.toLowerCase()] }, ALL_FILES];
}

// Fulfils with whether the bytes were written.
export async function saveAttachment(content, filename) {
  const name = attachmentFileName(filename);
  const tab = documentTab() ?? activeTab();
  const target = await globalThis.hostBridge.dialog.save({
    defaultPath: tab ? beside(tab.path, name) : name,
    filters: attachmentFilters(name),
  });
  if (typeof target !== "string" || !target) return false;
  const sameFile = await replacesTabFile(target, tab);
  try {
    if (sameFile) await queueViewerTask((app) => app.close().catch(() => {}));
    const bytes = content instanceof Uint8Array ? content : new Uint8Array(content);
    await sendSaveBytes(bytes, { "x-save-path": encodeURIComponent(target) });
  } catch (error) {
    console.error("Velira PDF: saving an attachment failed", error);
    showError(`Couldn't save ${baseName(target)}.\n\n${error?.message || error}`);
    if (sameFile) activateTab(tab.id, { reload: true });
    return false;
  }
  showToast(`Saved ${baseName(target)}`);
  if (sameFile) activateTab(tab.id, { reload: true });
  else if (isPdfPath(target)) openPaths([target]);
  return true;
}

// One message for an attachment whose bytes pdf.js cannot read.
export function installAttachmentReport({ viewerApp }) {
  viewerApp.eventBus.on("veliraattachmentfailed", ({ filename }) => {
    showError(`Couldn't read the attachment ${attachmentFileName(filename)}.`);
  });
}
