// Starts the engine's worker as soon as the page begins to load, while the
// viewer's own modules are still arriving: the worker's script is the
// largest the page needs, and it is received and compiled on a thread of its
// own meanwhile. The application hands it to the engine (PDFWorker's port)
// when its worker option still names the same script.
const src = new URL("pdf_worker.mjs", import.meta.url).href;
globalThis.veliraEngineWorker = { src, worker: new Worker(src, { type: "module", name: "velira" }) };
