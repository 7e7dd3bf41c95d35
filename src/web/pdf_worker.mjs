// The engine's worker with the page's polyfills loaded first.
import "./polyfills.mjs";
import "../build/pdf.worker.mjs";
