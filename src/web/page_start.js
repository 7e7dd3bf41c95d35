// What the page starts before its modules arrive, so that both are ready
// when the viewer is: the engine's worker (its script is the largest the
// page needs, and it is received and compiled on a thread of its own
// meanwhile) and the host's list of the files this launch named. A classic
// script runs as soon as the parser meets it; a module script would wait for
// the style sheets and for the modules before it.
(() => {
  const src = new URL("pdf_worker.mjs", document.currentScript.src).href;
  // The application hands this worker to the engine (PDFWorker's port) when
  // its worker option still names the same script.
  globalThis.veliraEngineWorker = { src, worker: new Worker(src, { type: "module", name: "velira" }) };
  // The open flows take the answer from here instead of asking again.
  const launchFiles = new Promise((resolve) => resolve(globalThis.hostBridge.invoke("pending_files")));
  launchFiles.catch(() => {});
  globalThis.veliraLaunchFiles = launchFiles;
})();
