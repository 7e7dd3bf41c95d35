// Picks an image for the image tool through the host's native Open dialog and
// reads it through the local-file URL the dialog's choice makes readable. The
// host serves files without an image type, so the type comes from the name.

import { baseName } from "./tab_paths.mjs";

const IMAGE_TYPES = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  webp: "image/webp",
  gif: "image/gif",
  bmp: "image/bmp",
  svg: "image/svg+xml",
};

export const IMAGE_FILTERS = [{ name: "Images", extensions: Object.keys(IMAGE_TYPES) }];

export function imageType(path) {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? (IMAGE_TYPES[name.slice(dot + 1).toLowerCase()] ?? "") : "";
}

// A File, null when the user picked nothing, undefined without a host (the
// engine then asks with the web view's own picker).
export async function pickImageFile() {
  const bridge = globalThis.hostBridge;
  if (typeof bridge?.dialog?.open !== "function") return undefined;
  const answer = await bridge.dialog.open({ multiple: false, directory: false, filters: IMAGE_FILTERS });
  const path = Array.isArray(answer) ? answer[0] : answer;
  if (typeof path !== "string" || !path) return null;
  const response = await fetch(bridge.fileUrl(path));
  if (!response.ok) throw new Error(`${path}: ${response.status} ${response.statusText}`);
  const blob = await response.blob();
  return new File([blob], baseName(path), { type: imageType(path) || blob.type, lastModified: Date.now() });
}
