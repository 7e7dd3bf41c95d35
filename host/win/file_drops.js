// Files dropped from other applications. WebView2 gives the page File
// objects without paths, so a drop goes to the host with its files
// attached; the host answers with hostBridge's drag-drop event carrying
// their paths. Drags that start in the page stay the page's.
(() => {
  "use strict";
  const webview = window.chrome && window.chrome.webview;
  if (window !== window.top || !webview || typeof webview.postMessageWithAdditionalObjects !== "function") return;

  let dragFromPage = false;
  window.addEventListener("dragstart", () => (dragFromPage = true), true);
  window.addEventListener("dragend", () => (dragFromPage = false), true);

  const outsideFiles = (event) =>
    !dragFromPage && Array.from((event.dataTransfer && event.dataTransfer.types) || []).includes("Files");

  // Captured on the window, before the page's own handlers, which never see these.
  const take = (event) => {
    if (!outsideFiles(event)) return false;
    event.preventDefault();
    event.stopImmediatePropagation();
    return true;
  };
  for (const type of ["dragenter", "dragover"]) {
    window.addEventListener(type, (event) => {
      if (take(event)) event.dataTransfer.dropEffect = "copy";
    }, true);
  }
  window.addEventListener("drop", (event) => {
    if (!take(event)) return;
    const position = { x: Math.round(event.clientX), y: Math.round(event.clientY) };
    webview.postMessageWithAdditionalObjects(JSON.stringify({ kind: "velira:file-drop", position }),
                                             event.dataTransfer.files);
  }, true);
})();
