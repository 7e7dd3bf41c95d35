// The program as a screen reader and a keyboard-only user meet it: its
// accessible tree read through AT-SPI, driven with real keys.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { tempDir } from "../lib/app.mjs";
import { find, findAll, startAccessible } from "../lib/atspi.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";

const inPage = (parents) => parents.some((node) => node.role === "document web");
const has = (node, state) => node.states.includes(state);
const describeNode = (node) => (node ? `${node.role} "${node.name}"` : "nothing");

describe("accessibility", () => {
  let a11y;
  let dir;
  before(async () => {
    dir = tempDir();
    makeDocument(path.join(dir, "alpha.pdf"), { pages: 3, outline: [{ title: "One", page: 1, items: [{ title: "One.a", page: 2 }] }, { title: "Two", page: 3 }] });
    makeDocument(path.join(dir, "beta.pdf"), { pages: 12, links: [{ url: "tel:+15550100", rect: [72, 400, 272, 430] }] });
    a11y = await startAccessible();
    await a11y.app.launchAgain([path.join(dir, "alpha.pdf"), path.join(dir, "beta.pdf")]);
    await a11y.app.waitFor(() => PDFViewerApplication.pdfDocument?.numPages === 12 && document.querySelector(".page canvas"), {
      timeoutMs: 30000,
    });
  });
  after(async () => {
    await a11y?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  // Puts the focus nowhere, as on a fresh page: the next Tab starts at the top.
  const focusNowhere = () => a11y.app.run(() => document.activeElement?.blur());
  const focusById = (id) => a11y.app.run((i) => document.getElementById(i).focus(), id);

  test("every focusable control has a name, free of bidi marks; mouse-only hints are descriptions", async () => {
    await focusById("sidebarToggleButton");
    await a11y.keys("Return");
    await a11y.app.waitFor(() => document.getElementById("outerContainer").classList.contains("sidebarOpen"));
    const { root } = await a11y.tree();
    const shown = (node, parents) => inPage(parents) && has(node, "showing");
    const unnamed = findAll(root, (node, parents) => shown(node, parents) && has(node, "focusable") && !node.name.trim());
    assert.deepEqual(unnamed.map(describeNode), []);
    const marked = findAll(root, (node) => /[\u2068\u2069]/.test(node.name));
    assert.deepEqual(marked.map(describeNode), []);
    const pageNames = findAll(root, (node) => /^Page \d+$/.test(node.name)).map((node) => node.name);
    assert.ok(pageNames.includes("Page 1"), `pages are named plainly: ${pageNames}`);

    const bookmarks = find(root, (node) => node.name === "Show Bookmarks");
    assert.ok(bookmarks, "the Bookmarks view's button keeps only its action in its name");
    assert.match(bookmarks.description, /Double-click or Shift\+Enter/);
    const layers = find(root, (node) => node.name === "Show Layers");
    assert.match(layers.description, /Double-click or Shift\+Enter/);

    const tools = find(root, (node) => node.name === "Tools" && has(node, "focusable"));
    assert.ok(has(tools, "expandable") && !has(tools, "expanded"), `Tools reports collapsed: ${tools.states}`);
    const tabs = findAll(root, (node) => node.role === "page tab");
    assert.deepEqual(tabs.map((tab) => tab.description), [path.join(dir, "alpha.pdf"), path.join(dir, "beta.pdf")]);
    const pages = findAll(root, (node, parents) => shown(node, parents) && node.name === "Pages" && has(node, "focusable"));
    assert.equal(pages.length, 1, "the page area is one named control");
    assert.match(pages[0].description, /Page Down/);
    await focusById("sidebarToggleButton");
    await a11y.keys("Return");
    await a11y.app.waitFor(() => !document.getElementById("outerContainer").classList.contains("sidebarOpen"));
  });

  test("focus goes back to what opened the Tools menu, Document Properties and the find bar, Escape included", async () => {
    await focusById("secondaryToolbarToggleButton");
    await a11y.keys("Return");
    await a11y.waitForFocus((node) => node.role === "menu item", "an entry of the Tools menu");
    const open = find((await a11y.tree()).root, (node) => node.name === "Tools" && has(node, "focusable"));
    assert.ok(has(open, "expanded"), `Tools reports expanded: ${open.states}`);
    await a11y.keys("Escape");
    await a11y.waitForFocus((node) => node.name === "Tools", "the Tools button after Escape");

    await a11y.keys("Return", "End", "Up");
    await a11y.waitForFocus((node) => node.name === "Document Properties…", "the Document Properties entry");
    await a11y.keys("Return");
    await a11y.waitForFocus((node) => node.name === "Close", "the dialog's Close button");
    await a11y.keys("Escape");
    await a11y.waitForFocus((node) => node.name === "Tools", "the Tools button after the dialog");

    await a11y.keys("Return", "End", "Up", "Return");
    await a11y.waitForFocus((node) => node.name === "Close", "the dialog's Close button");
    await a11y.keys("Return");
    await a11y.waitForFocus((node) => node.name === "Tools", "the Tools button after Close");

    await focusById("viewFindButton");
    await a11y.keys("Return");
    await a11y.waitForFocus((node) => node.role === "entry", "the find field");
    await a11y.keys("Escape");
    await a11y.waitForFocus((node) => node.name === "Find in Document", "the Find button after Escape");

    await a11y.app.run(() => document.querySelector(".linkAnnotation > a").focus());
    const link = await a11y.waitForFocus((node) => node.role === "link", "the link on the page");
    await a11y.keys("Return");
    await a11y.app.waitFor(() => document.querySelector("#veliraNotices .veliraNoticeClose"));
    await a11y.app.run(() => document.querySelector("#veliraNotices .veliraNoticeClose").focus());
    await a11y.waitForFocus((node) => node.name === "Close notice", "the notice's close button");
    await a11y.keys("Return");
    await a11y.waitForFocus((node) => node.role === "link" && node.name === link.name, "the link after the notice");
  });

  test("the page area is one named Tab stop, and tabbing does not scroll", async () => {
    await focusNowhere();
    const stops = [];
    const same = (a, b) => a?.name === b?.name && a?.role === b?.role;
    for (let i = 0; i < 60; i++) {
      await a11y.keys("Tab");
      const { focused } = await a11y.tree({ focusOnly: true });
      // Once round: back at the first stop, or out of the page.
      if (stops.length > 1 && (same(focused, stops[0]) || !focused || focused.role === "document web")) break;
      stops.push(focused);
    }
    assert.deepEqual(stops.filter((node) => !node?.name.trim()).map(describeNode), [], "no unnamed stop");
    assert.equal(stops.filter((node) => node.name === "Pages").length, 1, stops.map(describeNode).join(", "));
    assert.ok(!stops.some((node) => /^Page \d+$/.test(node.name)), "no page of its own");
    assert.equal(await a11y.app.run(() => PDFViewerApplication.page), 1, "still on the first page");
  });

  test("Shift+Enter on the Bookmarks view's button does what its double click does", async () => {
    await focusNowhere();
    await a11y.keys("Tab");
    await a11y.waitForFocus((node) => node.name === "beta.pdf", "the active tab");
    await a11y.keys("Left");
    await a11y.waitForFocus((node) => node.name === "alpha.pdf", "the other tab");
    await a11y.keys("Return");
    await a11y.app.waitFor(() => PDFViewerApplication.pdfDocument?.numPages === 3 && !document.getElementById("viewOutline").disabled);
    await a11y.app.run(() => {
      window.vlOutlineToggles = 0;
      PDFViewerApplication.eventBus.on("toggleoutlinetree", () => window.vlOutlineToggles++);
    });
    if (!(await a11y.app.run(() => document.getElementById("outerContainer").classList.contains("sidebarOpen")))) {
      await focusById("sidebarToggleButton");
      await a11y.keys("Return");
    }
    await focusById("viewOutline");
    await a11y.keys("shift+Return");
    await a11y.app.waitFor(() => window.vlOutlineToggles === 1);
    await a11y.keys("Return");
    await a11y.app.waitFor(() => PDFViewerApplication.viewsManager.isOutlineViewVisible);
    assert.equal(await a11y.app.run(() => window.vlOutlineToggles), 1, "a plain Return only shows the view");

    await focusById("sidebarToggleButton");
    await a11y.keys("Return");
    await a11y.app.waitFor(() => !document.getElementById("outerContainer").classList.contains("sidebarOpen"));
    await focusNowhere();
    await a11y.keys("Tab");
    await a11y.waitForFocus((node) => node.name === "alpha.pdf", "the active tab");
    await a11y.keys("Right");
    await a11y.waitForFocus((node) => node.name === "beta.pdf", "the other tab");
    await a11y.keys("Return");
    await a11y.waitForFocus((node) => node.name === "beta.pdf" && has(node, "selected"), "beta.pdf shown again");
  });

  test("the tabs: one Tab stop, a separate close control, selected state; arrows, Enter, Delete and Ctrl+W", async () => {
    const { root } = await a11y.tree();
    const list = find(root, (node) => node.role === "page tab list" && node.name === "Open PDFs");
    assert.ok(list, "a tab list named Open PDFs");
    const tabs = findAll(list, (node) => node.role === "page tab");
    assert.deepEqual(tabs.map((tab) => [tab.name, has(tab, "focusable"), has(tab, "selected")]), [
      ["alpha.pdf", true, false],
      ["beta.pdf", true, true],
    ]);
    const closers = findAll(list, (node) => node.role === "push button" && node.name.startsWith("Close "));
    assert.deepEqual(closers.map((node) => node.name), ["Close alpha.pdf", "Close beta.pdf"]);
    assert.ok(closers.every((node) => node.actions.length > 0), "the close buttons can be pressed");

    await focusNowhere();
    await a11y.keys("Tab");
    await a11y.waitForFocus((node) => node.role === "page tab" && node.name === "beta.pdf", "the active tab");
    await a11y.keys("Left");
    await a11y.waitForFocus((node) => node.name === "alpha.pdf", "the tab on the left");
    let selected = findAll((await a11y.tree()).root, (node) => node.role === "page tab" && has(node, "selected"));
    assert.deepEqual(selected.map((tab) => tab.name), ["beta.pdf"], "the arrows only move the focus");
    await a11y.keys("Return");
    await a11y.waitForFocus((node) => node.name === "alpha.pdf" && has(node, "selected"), "alpha.pdf shown");
    await a11y.keys("End");
    await a11y.waitForFocus((node) => node.name === "beta.pdf", "the last tab");
    await a11y.keys("Home");
    await a11y.waitForFocus((node) => node.name === "alpha.pdf", "the first tab");
    await a11y.keys("Tab");
    await a11y.waitForFocus((node) => node.name === "Open PDF", "past the tabs in one press");
    await a11y.keys("shift+Tab");
    await a11y.waitForFocus((node) => node.name === "alpha.pdf", "back on the same tab: the tabs are one Tab stop");

    await a11y.keys("Delete");
    await a11y.waitForFocus((node) => node.name === "beta.pdf" && has(node, "selected"), "the remaining tab");
    selected = findAll((await a11y.tree()).root, (node) => node.role === "page tab");
    assert.deepEqual(selected.map((tab) => tab.name), ["beta.pdf"]);
    await a11y.keys("ctrl+w");
    await a11y.waitForFocus((node) => node.name === "Open PDF", "the strip's Open button once no tab is left");
  });

  test("the outline is a tree of items with levels and states; its actions stand outside it", async () => {
    await a11y.app.launchAgain([path.join(dir, "alpha.pdf")]);
    await a11y.app.waitFor(() => document.querySelectorAll("#outlinesView .treeItem").length === 3, { timeoutMs: 30000 });
    await a11y.app.run(() => PDFViewerApplication.viewsManager.switchView(2, true));
    await a11y.app.run(() => document.querySelector("#outlinesView .treeItem > a").focus());
    await a11y.waitForFocus((node) => node.name === "One", "the first item");
    let { root } = await a11y.tree();
    const tree = find(root, (node) => node.role === "tree");
    assert.equal(tree?.name, "Document outline");
    const items = findAll(tree, (node) => node.role === "tree item");
    assert.deepEqual(
      items.map((node) => [node.name, node.attributes.level, has(node, "expandable"), has(node, "expanded")]),
      [["One", "1", true, true], ["One.a", "2", false, false], ["Two", "1", false, false]],
    );
    assert.ok(has(items[0], "selected"), "the focused item is the selected one");
    // Nothing but items and their groups inside: no unnamed sections, no buttons.
    const others = findAll(tree, (node) => node !== tree && !["tree item", "panel", "section", "text", "static"].includes(node.role));
    assert.deepEqual(others.map(describeNode), []);
    const inside = findAll(tree, (node) => node.role === "push button" || (node.role === "section" && !node.name && node.children.length === 0));
    assert.deepEqual(inside.map(describeNode), []);
    assert.ok(find(root, (node) => node.role === "push button" && node.name === "+ Add bookmark for this page"), "the add row is a button outside the tree");

    // The keys: Down to the child, Left to its parent, Left closes it.
    await a11y.keys("Down");
    await a11y.waitForFocus((node) => node.name === "One.a" && has(node, "selected"), "the child, selected");
    await a11y.keys("Left");
    await a11y.waitForFocus((node) => node.name === "One", "back on the parent");
    await a11y.keys("Left");
    ({ root } = await a11y.tree());
    const one = find(root, (node) => node.role === "tree item" && node.name === "One");
    assert.ok(has(one, "expandable") && !has(one, "expanded"), `closed: ${one.states}`);
  });
});
