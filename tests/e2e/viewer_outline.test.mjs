// The sidebar's outline view: structure, togglers,
// "outlineloaded" from inside render, views manager.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { openFile } from "../lib/viewer.mjs";

const TREE = [
  { title: "One", page: 1, items: [{ title: "One.A", page: 2 }, { title: "One.B", page: 3, open: false, items: [{ title: "Deep", page: 3 }] }] },
  { title: "Two", page: 4, open: false, items: [{ title: "Two.A", page: 5 }] },
  { title: "Three", page: 6, bold: true, color: [1, 0, 0] },
];

// The rendered tree as text: title, "+" closed / "-" open / "." leaf (with
// "!" where the link's aria-expanded says otherwise), children.
const shape = () => {
  const walk = (parent) =>
    [...parent.children].filter((e) => e.classList.contains("treeItem")).map((item) => {
      const toggler = item.querySelector(":scope > .treeItemToggler");
      const link = item.querySelector(":scope > a");
      const open = toggler ? String(!toggler.classList.contains("treeItemsHidden")) : null;
      const mark = { true: "-", false: "+", null: "." }[open] + (link.getAttribute("aria-expanded") === open ? "" : "!");
      const children = item.querySelector(":scope > .treeItems");
      return mark + link.textContent + (children ? "[" + walk(children).join(" ") + "]" : "");
    });
  return walk(document.getElementById("outlinesView")).join(" ");
};

describe("outline view", () => {
  let app;
  let dir;
  let nested;
  let flat;
  before(async () => {
    dir = tempDir();
    nested = path.join(dir, "nested.pdf");
    makeDocument(nested, { pages: 6, outline: TREE });
    flat = path.join(dir, "no outline.pdf");
    makeDocument(flat, { pages: 2 });
    app = await App.start();
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test("a nested outline renders with its structure, states and styles", async () => {
    await openFile(app, nested);
    await app.waitFor(() => document.querySelectorAll("#outlinesView .treeItem").length === 7);
    assert.equal(await app.run(shape), "-One[.One.A +One.B[.Deep]] +Two[.Two.A] .Three");
    const details = await app.run(() => {
      const three = [...document.querySelectorAll("#outlinesView > .treeItem > a")].at(-1);
      return {
        weight: getComputedStyle(three).fontWeight,
        color: getComputedStyle(three).color,
        href: three.getAttribute("href").startsWith("#"),
        sidebar: PDFViewerApplication.viewsManager.visibleView, // the document's page mode: UseOutlines
      };
    });
    assert.deepEqual(details, { weight: "700", color: "rgb(255, 0, 0)", href: true, sidebar: 2 });
  });

  test("a click on an item goes to its destination", async () => {
    await app.run(() => [...document.querySelectorAll("#outlinesView a")].find((a) => a.textContent === "Three").click());
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentPageNumber === 6);
  });

  test("URL items link to their address; named actions run", async () => {
    const actions = path.join(dir, "actions.pdf");
    makeDocument(actions, { pages: 5, outline: [{ title: "Site", url: "https://example.org/velira" }, { title: "End", named: "LastPage" }] });
    await openFile(app, actions);
    await app.waitFor(() => document.querySelectorAll("#outlinesView .treeItem").length === 2);
    const href = await app.run(() => document.querySelector("#outlinesView > .treeItem > a").href);
    assert.equal(href, "https://example.org/velira");
    await app.run(() => [...document.querySelectorAll("#outlinesView a")].find((a) => a.textContent === "End").click());
    await app.waitFor(() => PDFViewerApplication.pdfViewer.currentPageNumber === 5);
    await openFile(app, nested);
    await app.waitFor(() => document.querySelectorAll("#outlinesView .treeItem").length === 7);
  });

  test("outlineloaded is dispatched synchronously from inside render", async () => {
    const order = await app.run(async () => {
      const app = PDFViewerApplication;
      const outline = await app.pdfDocument.getOutline();
      const seen = [];
      const first = (e) => seen.push("first:" + e.outlineCount + ":" + (e.source === app.pdfOutlineViewer));
      const second = () => seen.push("second");
      app.eventBus.on("outlineloaded", first);
      app.eventBus.on("outlineloaded", second);
      seen.push("before");
      app.pdfOutlineViewer.render({ outline, pdfDocument: app.pdfDocument });
      seen.push("after");
      app.eventBus.off("outlineloaded", first);
      app.eventBus.off("outlineloaded", second);
      return seen;
    });
    assert.deepEqual(order, ["before", "first:7:true", "second", "after"]);
  });

  test("after three renders one toggler click acts exactly once", async () => {
    const result = await app.run(async () => {
      const app = PDFViewerApplication;
      const outline = await app.pdfDocument.getOutline();
      for (let i = 0; i < 3; i++) app.pdfOutlineViewer.render({ outline, pdfDocument: app.pdfDocument });
      const two = [...document.querySelectorAll("#outlinesView > .treeItem")][1];
      two.querySelector(":scope > .treeItemToggler").click();
      return { rows: document.querySelectorAll("#outlinesView .treeItem").length };
    });
    assert.equal(result.rows, 7);
    assert.equal(await app.run(shape), "-One[.One.A +One.B[.Deep]] -Two[.Two.A] .Three");
  });

  test("shift+click on a toggler shows or hides all descendants", async () => {
    await app.run(() => {
      const one = document.querySelector("#outlinesView > .treeItem");
      one.querySelector(":scope > .treeItemToggler").dispatchEvent(new MouseEvent("click", { bubbles: true, shiftKey: true }));
    });
    assert.equal(await app.run(shape), "+One[.One.A +One.B[.Deep]] -Two[.Two.A] .Three");
    await app.run(() => {
      const one = document.querySelector("#outlinesView > .treeItem");
      one.querySelector(":scope > .treeItemToggler").dispatchEvent(new MouseEvent("click", { bubbles: true, shiftKey: true }));
    });
    assert.equal(await app.run(shape), "-One[.One.A -One.B[.Deep]] -Two[.Two.A] .Three");
  });

  test("a double click on the Outline button closes every row, and opens them all when any is closed", async () => {
    const doubleClick = () => app.run(() => document.getElementById("viewOutline").dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
    await doubleClick();
    assert.equal(await app.run(shape), "+One[.One.A +One.B[.Deep]] +Two[.Two.A] .Three");
    await app.run(() => document.querySelector("#outlinesView > .treeItem > .treeItemToggler").click());
    await doubleClick();
    assert.equal(await app.run(shape), "-One[.One.A -One.B[.Deep]] -Two[.Two.A] .Three");
  });

  test("Find Current Bookmark highlights the item of the current page", async () => {
    // A render of its own resets the outline view's page state (the page
    // module carries it across its own renders): start from a fresh load.
    await openFile(app, nested);
    await app.waitFor(() => document.querySelectorAll("#outlinesView .treeItem").length === 7);
    await app.run(() => (PDFViewerApplication.pdfViewer.currentPageNumber = 5));
    await app.waitFor(() => !document.getElementById("currentOutlineItem").disabled);
    await app.run(() => document.getElementById("currentOutlineItem").click());
    await app.waitFor(() => document.querySelector("#outlinesView .treeItem.selected > a")?.textContent === "Two.A");
  });

  test("a document without an outline keeps the outline view selected", async () => {
    await app.run(() => PDFViewerApplication.viewsManager.switchView(2, true));
    await app.grant(flat);
    await app.run(async (p) => {
      const app = PDFViewerApplication;
      window.__counts = [];
      app.eventBus.on("outlineloaded", (e) => window.__counts.push(e.outlineCount));
      await app.open({ url: hostBridge.fileUrl(p) });
    }, flat);
    await app.waitFor(() => window.__counts.length > 0);
    assert.deepEqual(await app.run(() => window.__counts), [0]);
    await app.waitFor(() => document.querySelectorAll("#outlinesView .treeItem").length === 0);
    const state = await app.run(() => ({
      active: PDFViewerApplication.viewsManager.active,
      outlineShown: !document.getElementById("outlinesView").classList.contains("hidden"),
      attention: document.getElementById("sidebarToggleButton").classList.contains("toggledAttention"),
      outlineButton: document.getElementById("viewOutline").disabled,
    }));
    assert.deepEqual(state, { active: 2, outlineShown: true, attention: false, outlineButton: false });
  });
});
