// Hostile files. Built to exhaust memory: a few kilobytes of nested Flate
// layers over a gigabyte of zeros in a page's content, a 24000×24000 image,
// and 2 GB with no cross-reference to read (sparse files, so they cost no
// disk). The viewer draws what it can or says at once that it cannot, the
// web process stays far below the machine's memory, and the other pages and
// tabs keep working. A page tree that loops back on itself: the pages it
// cannot reach say so, as unreadable pages do.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import zlib from "node:zlib";
import { App, tempDir, webProcesses } from "../lib/app.mjs";
import { deflatedZeros, makeDocument, writePdfFile } from "../lib/pdf_fixtures.mjs";
import { recordDialogs, waitShown } from "../lib/tabs.mjs";

const MiB = 1 << 20;
const WEB_PROCESS_LIMIT_MIB = 1536;

// Two Flate layers over `length` zeros.
const bomb = async (length) => zlib.deflateSync(await deflatedZeros(length));

const stream = (dict, bytes) => `<< ${dict} /Length ${bytes.length} >>\nstream\n${bytes.toString("latin1")}\nendstream`;

// Page 1 runs `content` with `image` as /Im; page 2 shows a plain square.
function hostileDocument(file, { content, image }) {
  writePdfFile(file, new Map([
    [1, "<< /Type /Catalog /Pages 2 0 R >>"],
    [2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"],
    [3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im 7 0 R >> >> >>"],
    [4, content],
    [5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>"],
    [6, stream("", Buffer.from("0 0 1 rg 72 72 200 200 re f"))],
    [7, image],
  ]));
}

// The highest resident memory any of the program's web processes reached.
function webProcessPeakMiB(programPid) {
  const pids = webProcesses(programPid);
  return Math.max(...pids.map((pid) => Number(/^VmHWM:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024));
}

describe("hostile files", () => {
  let app;
  let dir;
  const file = (name) => path.join(dir, name);
  before(async () => {
    dir = tempDir("velira-hostile-");
    makeDocument(file("steady.pdf"), { pages: 2 });
    const smallImage = stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", Buffer.from([0, 255, 255, 0]));
    hostileDocument(file("flate-bomb.pdf"), {
      content: stream("/Filter [/FlateDecode /FlateDecode]", await bomb(1024 * MiB)),
      image: smallImage,
    });
    const side = 24000;
    hostileDocument(file("huge-image.pdf"), {
      content: stream("", Buffer.from("q 400 0 0 400 100 200 cm /Im Do Q")),
      image: stream(`/Type /XObject /Subtype /Image /Width ${side} /Height ${side} /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter [/FlateDecode /FlateDecode]`, await bomb(side * side)),
    });
    app = await App.start({ args: [file("steady.pdf")] });
    await waitShown(app, file("steady.pdf"));
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const openAndDraw = async (name) => {
    await app.grant(file(name));
    await app.run(async (p) => (await import("./tab_manager.mjs")).openPaths([p]), file(name));
    await waitShown(app, file(name), { timeoutMs: 60000 });
    for (const page of [1, 2]) {
      await app.run((page) => (PDFViewerApplication.pdfViewer.currentPageNumber = page), page);
      await app.waitFor((page) => PDFViewerApplication.pdfViewer.getPageView(page - 1).renderingState === 3, { args: [page], timeoutMs: 60000 });
    }
  };

  for (const name of ["flate-bomb.pdf", "huge-image.pdf"]) {
    test(`${name}: its pages are drawn as far as they can be, within bounded memory`, async () => {
      assert.ok(fs.statSync(file(name)).size < 64 * 1024, `${name} is small on disk`);
      await openAndDraw(name);
      const peak = webProcessPeakMiB(app.programPid());
      assert.ok(peak < WEB_PROCESS_LIMIT_MIB, `web process peak ${peak.toFixed(0)} MiB`);
      // The other tab still opens and draws.
      await app.run(async (p) => (await import("./tab_manager.mjs")).openPaths([p]), file("steady.pdf"));
      await waitShown(app, file("steady.pdf"));
      await app.waitFor(() => PDFViewerApplication.pdfViewer.getPageView(0).renderingState === 3);
    });
  }

  test("a 2 GB file with no cross-reference ends in the Couldn't open message within seconds, within bounded memory", async () => {
    for (const [name, head] of [["sparse-2g.pdf", "%PDF-1.7\n"], ["sparse-2g-headless.pdf", ""]]) {
      fs.writeFileSync(file(name), head);
      fs.truncateSync(file(name), 2048 * MiB);
      await app.grant(file(name));
      await recordDialogs(app);
      const started = Date.now();
      await app.run(async (p) => (await import("./tab_manager.mjs")).openPaths([p]), file(name));
      const [box] = await app.waitFor(() => window.__dialogs.length > 0 && window.__dialogs, { timeoutMs: 60000 });
      const seconds = (Date.now() - started) / 1000;
      assert.ok(box.text.startsWith(`Couldn't open ${name}.\n\n`), box.text);
      assert.match(box.text, /no usable cross-reference table/);
      assert.ok(seconds < 10, `${name}: the message came after ${seconds.toFixed(1)} s`);
      const peak = webProcessPeakMiB(app.programPid());
      assert.ok(peak < WEB_PROCESS_LIMIT_MIB, `web process peak ${peak.toFixed(0)} MiB`);
    }
    await app.run(async (p) => (await import("./tab_manager.mjs")).openPaths([p]), file("steady.pdf"));
    await waitShown(app, file("steady.pdf"));
  });

  test("pages a looping page tree cannot reach say they couldn't be read; the others are drawn", async () => {
    const square = stream("", Buffer.from("0 0 1 rg 72 72 200 200 re f"));
    const trees = [
      // The root's only kid is a node whose kid is the root.
      ["loop-only.pdf", [[2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"]], []],
      // The same loop as the first kid, then a page that can be read.
      ["loop-first.pdf", [[2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"]], [2]],
    ];
    for (const [name, root, drawn] of trees) {
      writePdfFile(file(name), new Map([
        [1, "<< /Type /Catalog /Pages 2 0 R >>"],
        ...root,
        [3, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"],
        [5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>"],
        [6, square],
      ]));
      await app.grant(file(name));
      await app.run(async (p) => (await import("./tab_manager.mjs")).openPaths([p]), file(name));
      const error = await app.waitFor(
        (p) => PDFViewerApplication.url === hostBridge.fileUrl(p) &&
          PDFViewerApplication.pdfViewer.getPageView(0)?.div.querySelector(".vl-page-error")?.textContent,
        { args: [file(name)] },
      );
      assert.equal(error, "This page couldn't be read.", name);
      for (const page of drawn) {
        await app.run((page) => (PDFViewerApplication.pdfViewer.currentPageNumber = page), page);
        await app.waitFor((page) => PDFViewerApplication.pdfViewer.getPageView(page - 1).renderingState === 3 &&
          !!PDFViewerApplication.pdfViewer.getPageView(page - 1).div.querySelector("canvas"), { args: [page] });
      }
    }
  });
});
