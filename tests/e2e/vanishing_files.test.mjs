// A file that changes or vanishes while it is open and read in ranges: the
// reads of the new bytes are refused (never mixed with the old ones), one
// message says what happened, and the viewer stays usable.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { dialogsSeen, recordDialogs, waitShown } from "../lib/tabs.mjs";

const PAGES = 30;
const SPREAD = 160 * 1024; // each page's content in chunks of its own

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

  const goToLastPage = () => app.run((last) => (PDFViewerApplication.pdfViewer.currentPageNumber = last), PAGES);
  const switchTo = (name) =>
    app.run(async (name) => {
      const { activateTab, tabs } = await import("./tab_manager.mjs");
      activateTab(tabs.find((tab) => tab.name === name).id);
    }, name);
  const tail = "\n\nThe pages already shown stay; open the file again to read it anew.";

  const cases = [
    ["changing.pdf", () => makeDocument(file("changing.pdf"), { pages: PAGES, spread: SPREAD, id: "another version" }), "The file changed on disk since it was opened."],
    ["vanishing.pdf", () => fs.rmSync(file("vanishing.pdf")), "The file is no longer there: it was moved or deleted."],
  ];
  for (const [name, change, why] of cases) {
    test(`${name}: one message says why, and the viewer stays usable`, async () => {
      await switchTo(name);
      await waitShown(app, file(name));
      await app.run(() => (window.__dialogs = []));
      change();
      await goToLastPage();
      await app.waitFor(() => window.__dialogs.length > 0);
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.deepEqual(
        (await dialogsSeen(app)).map(({ type, text, kind }) => [type, text, kind]),
        [["message", `Couldn't read ${name}.\n\n${why}${tail}`, "error"]],
      );
      await switchTo("steady.pdf");
      await waitShown(app, file("steady.pdf"));
    });
  }
});
