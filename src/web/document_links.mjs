// Links in a document (the engine gives external ones target "_blank") leave
// through the host's URL opener, which decides what may open outside. One
// the host refuses, or whose handler fails to start, says so in a notice
// instead of doing nothing.

import { showNotice } from "./user_messages.mjs";

export function bindDocumentLinks(container) {
  container.addEventListener("click", (event) => {
    const link = event.target.closest?.("a[href]");
    if (!link || link.target !== "_blank" || event.button !== 0) return;
    const opener = globalThis.hostBridge?.opener;
    if (typeof opener?.openUrl !== "function") return;
    event.preventDefault();
    const url = link.href;
    Promise.resolve()
      .then(() => opener.openUrl(url))
      .catch((error) => {
        showNotice("This link was not opened.", { detail: String(error?.message ?? error) });
      });
  });
}
