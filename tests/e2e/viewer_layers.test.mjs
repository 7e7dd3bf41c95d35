// The layers view: a document's optional-content groups with their
// visibility, drawn again on the page when a box changes (checked on the
// screen's pixels), radio-button groups, locked groups, the reset to the
// document's default, and the view's place in the view history.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { isDeepStrictEqual } from "node:util";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { keepTrying, openFile, waitForViewer } from "../lib/viewer.mjs";

// Squares at the page's left, from the top: red, blue (off by default, in a
// radio group with red), green (locked, in the folder "Fixed").
const LAYERS = [
  { name: "Red", color: [1, 0, 0] },
  { name: "Blue", color: [0, 0, 1], on: false },
  { name: "Green", color: [0, 1, 0], locked: true, folder: "Fixed" },
];

describe("layers view", () => {
  let app;
  let dir;
  let layered;
  let plain;
  before(async () => {
    dir = tempDir();
    layered = path.join(dir, "layers.pdf");
    makeDocument(layered, { pages: 2, layers: LAYERS, radioGroups: [[0, 1]] });
    plain = path.join(dir, "plain.pdf");
    makeDocument(plain, { pages: 2 });
    app = await App.start();
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const rows = () =>
    app.run(() =>
      [...document.querySelectorAll("#layersView label")].map((label) => {
        const box = label.querySelector("input");
        return `${label.textContent}:${box.checked ? "on" : "off"}${box.disabled ? ":locked" : ""}`;
      }),
    );
  // The colours in the middle of the layers' squares on page 1, as the
  // screen shows them: "red", "green", "blue" or "white" each.
  const colours = async () => {
    const boxes = await app.run(() => {
      const canvas = document.querySelector('.page[data-page-number="1"] canvas');
      const rect = canvas.getBoundingClientRect();
      const k = rect.width / 612;
      // Square i: x 72..222, y (from the bottom) 400 - 160 i .. + 150.
      return [0, 1, 2].map((i) => {
        const top = rect.top + (792 - (550 - 160 * i)) * k;
        return { x: Math.round(rect.left + 100 * k), y: Math.round(top + 30 * k), size: Math.round(90 * k) };
      });
    });
    const file = path.join(dir, `shot-${Date.now()}.png`);
    fs.writeFileSync(file, await app.driver.takeScreenshot(), "base64");
    return boxes.map((box) => {
      const out = execFileSync("convert", [
        file, "-crop", `${box.size}x${box.size}+${box.x}+${box.y}`, "+repage",
        "-format", "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]", "info:",
      ]).toString();
      const [r, g, b] = out.split(" ").map(Number);
      if (r > 0.8 && g > 0.8 && b > 0.8) return "white";
      if (r > 0.8) return "red";
      if (g > 0.8) return "green";
      if (b > 0.8) return "blue";
      return out;
    });
  };
  // The screen comes to show `expected`: a page drawn again (fitted again
  // once the sidebar has slid in, a layer changed) reaches it a little
  // later. Fails with the last colours seen once the viewer stops working.
  const showsColours = async (expected) => {
    let seen;
    await keepTrying(app, async () => isDeepStrictEqual((seen = await colours()), expected)).catch(() => {});
    assert.deepEqual(seen, expected);
  };
  // Waits for page 1 to be drawn again after `action`.
  const redrawn = async (action) => {
    await app.run(() => {
      window.__drawn = false;
      const { eventBus } = PDFViewerApplication;
      const listener = ({ pageNumber }) => {
        if (pageNumber !== 1) return;
        window.__drawn = true;
        eventBus.off("pagerendered", listener);
      };
      eventBus.on("pagerendered", listener);
    });
    await action();
    await waitForViewer(app, () => window.__drawn);
  };

  test("a document without layers leaves the Layers button disabled", async () => {
    await openFile(app, plain);
    await app.run(() => PDFViewerApplication.pdfViewer.onePageRendered);
    assert.equal(await app.run(() => document.getElementById("viewLayers").disabled), true);
    assert.deepEqual(await rows(), []);
  });

  test("the groups are listed with the document's visibility, locked ones unchangeable", async () => {
    await openFile(app, layered);
    await waitForViewer(app, () => !document.getElementById("viewLayers").disabled);
    await app.run(() => {
      PDFViewerApplication.pdfViewer.currentScaleValue = "page-fit";
      PDFViewerApplication.viewsManager.switchView(4, true);
    });
    assert.deepEqual(await rows(), ["Red:on", "Blue:off", "Green:on:locked"]);
    await waitForViewer(app, () => PDFViewerApplication.pdfViewer.getPageView(0)?.renderingState === 3);
    await showsColours(["red", "white", "green"]);
  });

  test("a folder's toggler closes and opens it", async () => {
    const toggle = () =>
      app.run(() => {
        const toggler = document.querySelector("#layersView .treeItemToggler");
        toggler.click();
        const name = toggler.parentNode.querySelector(":scope > a").textContent;
        return `${name}:${toggler.classList.contains("treeItemsHidden") ? "closed" : "open"}:${toggler.getAttribute("aria-expanded")}`;
      });
    assert.equal(await toggle(), "Fixed:closed:false");
    assert.equal(await toggle(), "Fixed:open:true");
  });

  test("hiding a layer draws the page without it; a radio group keeps one member on", async () => {
    const click = (name) =>
      app.run((name) => [...document.querySelectorAll("#layersView label")].find((l) => l.textContent === name).click(), name);
    await redrawn(() => click("Red"));
    assert.deepEqual(await rows(), ["Red:off", "Blue:off", "Green:on:locked"]);
    await showsColours(["white", "white", "green"]);

    await redrawn(() => click("Red"));
    await redrawn(() => click("Blue"));
    assert.deepEqual(await rows(), ["Red:off", "Blue:on", "Green:on:locked"]);
    await showsColours(["white", "blue", "green"]);

    // The locked group's box does not change.
    await click("Green");
    assert.deepEqual(await rows(), ["Red:off", "Blue:on", "Green:on:locked"]);
  });

  test("a double click on the Layers button brings back the document's default", async () => {
    // On a loaded machine the two clicks can come too far apart to make a
    // double click: double-click again until the viewer is asked to reset.
    await app.run(() => {
      window.__resets = 0;
      PDFViewerApplication.eventBus.on("resetlayers", () => window.__resets++);
    });
    const button = await app.driver.findElement({ css: "#viewLayers" });
    await redrawn(() =>
      keepTrying(app, async () => {
        await app.driver.actions().doubleClick(button).perform();
        return app.run(() => window.__resets > 0);
      }),
    );
    await waitForViewer(app, () => document.querySelector("#layersView label input")?.checked === true);
    assert.deepEqual(await rows(), ["Red:on", "Blue:off", "Green:on:locked"]);
    await showsColours(["red", "white", "green"]);
  });

  test("the layers view is remembered for the document and shown when it opens again", async () => {
    await app.run(() => PDFViewerApplication.close());
    await openFile(app, layered);
    await waitForViewer(app, () => PDFViewerApplication.viewsManager.visibleView === 4);
    assert.deepEqual(await rows(), ["Red:on", "Blue:off", "Green:on:locked"]);
    // Another document, without layers: its own view, the button disabled.
    await app.run(() => PDFViewerApplication.close());
    await openFile(app, plain);
    await app.run(() => PDFViewerApplication.pdfViewer.onePageRendered);
    assert.equal(await app.run(() => PDFViewerApplication.viewsManager.visibleView), 0);
    assert.equal(await app.run(() => document.getElementById("viewLayers").disabled), true);
  });
});
