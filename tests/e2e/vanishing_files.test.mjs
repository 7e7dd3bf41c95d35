// A file that changes or vanishes while it is open and read in ranges: the
// reads of the new bytes are refused (never mixed with the old ones), one
// message says what happened, a page that could not be read says so in its
// own box while the pages already drawn stay, and the viewer stays usable.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { dialogsSeen, recordDialogs, waitShown } from "../lib/tabs.mjs";

const PAGES = 30;
const SPREAD = 160 * 1024; // each page's content in chunks of its own
// Far from page 1, and not read at the open (the file's end is, with the
// last page).
const FAR = PAGES - 3;

describe("files that change or vanish while open", () => {
  let app;
  let dir;
  const file = (name) => path.join(dir, name);
  before(async () => {
    dir = tempDir("velira-vanishing-");
    for (const name of ["changing.pdf", "vanishing.pdf"]) makeDocument(file(name), { pages: PAGES, spread: SPREAD });
    makeDocument(file("steady.pdf"), { pages: 2 });
    app = await App.start({ args: [file("steady.pdf"), file("vanishing.pdf"), file("changing.pdf")] });
    await waitShown(app, file("changing.pdf"));
    await recordDialogs(app);
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const goToFarPage = () => app.run((far) => (PDFViewerApplication.pdfViewer.currentPageNumber = far), FAR);
  const switchTo = (name) =>
    app.run(async (name) => {
      const { activateTab, tabs } = await import("./tab_manager.mjs");
      activateTab(tabs.find((tab) => tab.name === name).id);
    }, name);
  const tail = "\n\nThe pages already shown stay; open the file again to read it anew.";
  // Page n (one-based) as shown: its note, whether it spins, whether it is drawn.
  const page = (n) =>
    app.run((n) => {
      const view = PDFViewerApplication.pdfViewer.getPageView(n - 1);
      return {
        note: view.div.querySelector(".vl-page-error")?.textContent ?? null,
        spinning: view.div.classList.contains("loadingIcon") || view.div.classList.contains("loading"),
        drawn: !!view.div.querySelector("canvas") && view.renderingState === 3,
      };
    }, n);

  const cases = [
    ["changing.pdf", () => makeDocument(file("changing.pdf"), { pages: PAGES, spread: SPREAD, id: "another version" }), "The file changed on disk since it was opened."],
    ["vanishing.pdf", () => fs.rmSync(file("vanishing.pdf")), "The file is no longer there: it was moved or deleted."],
  ];
  for (const [name, change, why] of cases) {
    test(`${name}: one message says why, a far page says it could not be read, page 1 stays, the viewer stays usable`, async () => {
      await switchTo(name);
      await waitShown(app, file(name));
      await app.run(() => (window.__dialogs = []));
      change();
      await goToFarPage();
      await app.waitFor(() => window.__dialogs.length > 0);
      await app.waitFor((far) => PDFViewerApplication.pdfViewer.getPageView(far - 1).div.querySelector(".vl-page-error"), { args: [FAR] });
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.deepEqual(
        (await dialogsSeen(app)).map(({ type, text, kind }) => [type, text, kind]),
        [["message", `Couldn't read ${name}.\n\n${why}${tail}`, "error"]],
      );
      assert.deepEqual(await page(FAR), { note: "This page couldn't be read.", spinning: false, drawn: false });
      assert.deepEqual(await page(1), { note: null, spinning: false, drawn: true });
      await switchTo("steady.pdf");
      await waitShown(app, file("steady.pdf"));
    });
  }
  // Opened again, the changed file reads whole: its far page is drawn.
  test("reloading the changed file draws its pages again", async () => {
    await app.run(async (p) => (await import("./tab_manager.mjs")).openPaths([p]), file("changing.pdf"));
    await waitShown(app, file("changing.pdf"));
    await goToFarPage();
    await app.waitFor((far) => PDFViewerApplication.pdfViewer.getPageView(far - 1).renderingState === 3, { args: [FAR] });
    assert.deepEqual(await page(FAR), { note: null, spinning: false, drawn: true });
  });
});
