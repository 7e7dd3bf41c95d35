// The find bar: Ctrl+F opens and focuses it, matches are counted,
// Enter / F3 move on, "Phrase not found", Escape closes.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { openFile, waitForViewer } from "../lib/viewer.mjs";

describe("find bar", () => {
  let app;
  let dir;
  before(async () => {
    dir = tempDir();
    const doc = path.join(dir, "find.pdf");
    makeDocument(doc, { pages: 4 }); // "Page n" and "... page n of 4." on every page
    app = await App.start();
    await openFile(app, doc);
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const count = () => app.run(() => document.getElementById("findResultsCount").textContent);
  // The find controller has answered (no search pending) and is idle: no
  // typed search waits for its delay, no page's matches wait for its text,
  // the selected match has been scrolled to.
  const settled = () =>
    waitForViewer(app, () => {
      const finder = PDFViewerApplication.findController;
      return document.getElementById("findInput").getAttribute("data-status") !== "pending" &&
        !finder._findTimeout && finder._pendingFindMatches.size === 0 && !finder._scrollMatches;
    });
  // A new search starts at the current page: start each one from page 1.
  const search = (text) =>
    app.run((query) => {
      PDFViewerApplication.page = 1;
      const input = document.getElementById("findInput");
      input.value = query;
      input.dispatchEvent(new Event("input", { bubbles: true }));
    }, text);

  test("Ctrl+F opens the find bar with the focus in its field", async () => {
    const viewer = await app.driver.findElement({ css: "#viewerContainer" });
    await viewer.sendKeys(Key.chord(Key.CONTROL, "f"));
    await waitForViewer(app, () => !document.getElementById("findbar").classList.contains("hidden"));
    assert.equal(await app.run(() => document.activeElement.id), "findInput");
  });

  test("typing counts the matches; Enter and F3 move through them", async () => {
    const input = await app.driver.findElement({ css: "#findInput" });
    await app.run(() => (PDFViewerApplication.page = 1));
    await input.sendKeys("fixture");
    await waitForViewer(app, () => document.getElementById("findResultsCount").textContent === "1 of 4 matches");
    await settled();
    await input.sendKeys(Key.ENTER);
    await waitForViewer(app, () => document.getElementById("findResultsCount").textContent === "2 of 4 matches");
    await settled();
    await input.sendKeys(Key.F3);
    await waitForViewer(app, () => document.getElementById("findResultsCount").textContent === "3 of 4 matches");
    await settled();
    await input.sendKeys(Key.chord(Key.SHIFT, Key.ENTER));
    await waitForViewer(app, () => document.getElementById("findResultsCount").textContent === "2 of 4 matches");
  });

  test("match case and whole words narrow the search", async () => {
    await search("page");
    await waitForViewer(app, () => /of 8 matches$/.test(document.getElementById("findResultsCount").textContent));
    await app.run(() => document.getElementById("findMatchCase").click());
    await waitForViewer(app, () => /of 4 matches$/.test(document.getElementById("findResultsCount").textContent));
    await app.run(() => document.getElementById("findMatchCase").click());
    await search("pag");
    await waitForViewer(app, () => /of 8 matches$/.test(document.getElementById("findResultsCount").textContent));
    await app.run(() => document.getElementById("findEntireWord").click());
    await waitForViewer(app, () => document.getElementById("findMsg").textContent === "Phrase not found");
    assert.equal(await count(), "");
    await app.run(() => document.getElementById("findEntireWord").click());
  });

  test("an absent phrase says so; Escape closes the bar", async () => {
    await search("zebra");
    const input = await app.driver.findElement({ css: "#findInput" });
    await waitForViewer(app, () => document.getElementById("findMsg").textContent === "Phrase not found");
    await input.sendKeys(Key.ESCAPE);
    await waitForViewer(app, () => document.getElementById("findbar").classList.contains("hidden"));
    assert.equal(await app.run(() => document.getElementById("viewFindButton").getAttribute("aria-expanded")), "false");
  });
});
