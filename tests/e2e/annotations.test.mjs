// Annotation tools in the real program: highlights, text, drawings and images
// made with real pointer and key input, saved through the save flow and read
// back with qpdf; undo, redo and delete; the unsaved mark and question of a
// tab switch; saving over the open file.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { tempDir } from "../lib/app.mjs";
import { pause, startOnDesktop } from "../lib/desktop.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { activeName, tabState, waitShown } from "../lib/tabs.mjs";
import { qpdfCheck, qpdfObjects } from "../engine/support/tools.mjs";

// The annotations on page `pageIndex` of a saved file, as qpdf reads them:
// [{ subtype, intent, rect, color, contents, inkPaths, image: { width, height } }].
function fileAnnotations(file, pageIndex = 0, password = undefined) {
  const objects = qpdfObjects(fs.readFileSync(file), password);
  const value = (ref) => objects[`obj:${ref}`]?.value ?? objects[`obj:${ref}`]?.stream?.dict;
  const deref = (v) => (typeof v === "string" && / R$/.test(v) ? value(v) : v);
  const text = (v) => (typeof v === "string" && v.startsWith("u:") ? v.slice(2) : v);
  const pages = [];
  const walk = (node) => {
    const dict = deref(node);
    if (dict["/Type"] === "/Pages") dict["/Kids"].forEach(walk);
    else pages.push(dict);
  };
  walk(deref(value(objects.trailer?.value?.["/Root"] ?? findRoot(objects))["/Pages"]));
  return (deref(pages[pageIndex]["/Annots"]) ?? []).map((ref) => {
    const annot = deref(ref);
    const appearance = deref(deref(annot["/AP"])?.["/N"]);
    const xobjects = deref(deref(appearance?.["/Resources"])?.["/XObject"]) ?? {};
    const image = Object.values(xobjects).map(deref).find((x) => x?.["/Subtype"] === "/Image");
    return {
      subtype: annot["/Subtype"],
      intent: annot["/IT"] ?? null,
      rect: deref(annot["/Rect"]),
      color: deref(annot["/C"]),
      contents: text(annot["/Contents"]),
      inkPaths: deref(annot["/InkList"])?.length ?? 0,
      image: image ? { width: image["/Width"], height: image["/Height"] } : null,
    };
  });
}

function findRoot(objects) {
  const entry = Object.entries(objects).find(([, o]) => o.value?.["/Type"] === "/Catalog");
  return entry[0].slice(4);
}

const near = (actual, expected, what) =>
  assert.ok(actual.every((v, i) => Math.abs(v - expected[i]) < 0.02), `${what}: ${actual} ≉ ${expected}`);

describe("annotation tools", () => {
  let app;
  let mainWindow;
  let desktop;
  let session;
  let dir;
  const file = (name) => path.join(dir, name);
  const originals = new Map();
  before(async () => {
    dir = tempDir("velira-annotations-");
    for (const name of ["marked.pdf", "other.pdf", "own.pdf"]) {
      makeDocument(file(name), { pages: 2 });
      originals.set(name, fs.readFileSync(file(name)));
    }
    execFileSync("convert", ["-size", "40x30", "xc:#ff0000", file("red.png")]);
    session = await startOnDesktop({ args: [file("other.pdf"), file("marked.pdf")], title: "marked.pdf — Velira PDF" });
    ({ app, mainWindow, desktop } = session);
    await waitShown(app, file("marked.pdf"));
    await app.run(() => (PDFViewerApplication.pdfViewer.currentScaleValue = "1"));
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const leaveTool = async () => {
    await desktop.keys(mainWindow, "Escape");

    await app.waitFor(() => PDFViewerApplication.editorToolbar.mode === 0);
  };
  const stored = () => app.run(() => PDFViewerApplication.pdfDocument.annotationStorage.size);
  // The deletion bar's text once it shows (without the marks that isolate
  // the count), and its going.
  const undoBarText = () =>
    app.waitFor(() => {
      const bar = document.getElementById("editorUndoBar");
      const message = document.getElementById("editorUndoBarMessage").textContent.replace(/[\u2068\u2069]/g, "").trim();
      return !bar.hidden && message;
    });
  const undoBarGone = () => app.waitFor(() => document.getElementById("editorUndoBar").hidden);
  const mode = () => app.run(() => PDFViewerApplication.editorToolbar.mode);
  // Chooses a tool and waits until page 1 takes its input (choosing the
  // first tool draws the pages again, with their editor layers).
  const TYPES = { 3: "freetext", 9: "highlight", 13: "stamp", 15: "ink", 101: "signature" };
  const tool = async (id, { mode: wanted }) => {
    await app.driver.findElement({ id }).click();
    await app.waitFor(
      (m, type) => {
        const layer = PDFViewerApplication.pdfViewer.getPageView(0).div.querySelector(".annotationEditorLayer");
        return PDFViewerApplication.editorToolbar.mode === m && layer?.classList.contains(`${type}Editing`) && !layer.hidden;
      },
      { args: [wanted, TYPES[wanted]] },
    );
  };
  // A point of page 1 in viewport pixels, from PDF coordinates; the page is
  // scrolled to its top first.
  const pagePoint = (x, y) =>
    app.run(
      (x, y) => {
        document.getElementById("viewerContainer").scrollTop = 0;
        const view = PDFViewerApplication.pdfViewer.getPageView(0);
        const box = view.div.getBoundingClientRect();
        const [px, py] = view.viewport.convertToViewportPoint(x, y);
        return [Math.round(box.left + px), Math.round(box.top + py)];
      },
      x,
      y,
    );
  // Presses at the first point, moves through the others, releases.
  const drag = async (points) => {
    const [first, ...rest] = await Promise.all(points.map(([x, y]) => pagePoint(x, y)));
    let actions = app.driver.actions().move({ x: first[0], y: first[1] }).press();
    for (const [x, y] of rest) actions = actions.move({ x, y, duration: 120 });
    await actions.release().perform();
  };
  const click = async (x, y) => {
    const [vx, vy] = await pagePoint(x, y);
    await app.driver.actions().move({ x: vx, y: vy }).click().perform();
  };
  const setInput = (id, value) =>
    app.run(
      (id, value) => {
        const input = document.getElementById(id);
        input.value = value;
        input.dispatchEvent(new Event("input"));
      },
      id,
      value,
    );
  // The save flow's dialogs answered in the page: Save goes to `target`,
  // the three-way question gets `answer`; both recorded.
  const answerDialogs = (target, answer = "cancel") =>
    app.run(
      (target, answer) => {
        window.__asked = [];
        hostBridge.dialog.save = async () => target;
        hostBridge.dialog.askToSave = async (text) => {
          window.__asked.push(text);
          return answer;
        };
        hostBridge.dialog.message = async (text) => window.__asked.push(text);
      },
      target,
      answer,
    );
  const saveWith = async (target) => {
    await app.grant([target], { write: true });
    await answerDialogs(target);
    const before = fs.existsSync(target) ? fs.statSync(target).mtimeMs : 0;
    await app.run(() => PDFViewerApplication.downloadOrSave());
    assert.ok(fs.statSync(target).mtimeMs !== before, "written");
    assert.deepEqual(await app.run(() => window.__asked), []);
  };
  const assertPrefixAndClean = (name, original) => {
    const bytes = fs.readFileSync(file(name));
    assert.ok(bytes.length > original.length && bytes.subarray(0, original.length).equals(original), `${name} starts with the loaded bytes`);
    const check = qpdfCheck(bytes);
    assert.ok(check.ok, check.output);
  };

  test("each tool makes its annotation from pointer and keys; the save writes them all", async () => {
    // Draw: a red, 5 pt, half-opaque stroke.
    await tool("editorInkButton", { mode: 15 });
    assert.equal(await app.run(() => document.getElementById("editorInkParamsToolbar").classList.contains("hidden")), false);
    await setInput("editorInkColor", "#ff0000");
    await setInput("editorInkThickness", "5");
    await setInput("editorInkOpacity", "0.5");
    await drag([[100, 400], [200, 450], [300, 400]]);
    // The strokes of a drawing become one annotation when the tool is left.
    await desktop.keys(mainWindow, "Escape");
    await app.waitFor(() => PDFViewerApplication.editorToolbar.mode === 0);
    await app.waitFor(() => PDFViewerApplication.pdfDocument.annotationStorage.size === 1);

    // Highlight: the text "Page 1" selected by a drag, then a free-hand one.
    await tool("editorHighlightButton", { mode: 9 });
    await drag([[76, 665], [185, 665]]);
    await app.waitFor(() => PDFViewerApplication.pdfDocument.annotationStorage.size === 2);
    await setInput("editorFreeHighlightThickness", "20");
    await drag([[350, 480], [450, 500], [500, 480]]);
    await app.waitFor(() => PDFViewerApplication.pdfDocument.annotationStorage.size === 3);
    await desktop.keys(mainWindow, "Escape");

    // Text: blue, 20 pt, typed after a click on the page.
    await tool("editorFreeTextButton", { mode: 3 });
    await setInput("editorFreeTextColor", "#0000ff");
    await setInput("editorFreeTextFontSize", "20");
    await click(330, 420);
    await app.waitFor(() => document.querySelector(".freeTextEditor"));
    // The new text takes the keys (the engine focuses it once it is drawn).
    await app.waitFor(() => document.activeElement?.closest(".freeTextEditor") && document.activeElement.classList.contains("internal"));
    await desktop.type(mainWindow, "Hello Velira");
    await desktop.keys(mainWindow, "Escape"); // ends the text
    await app.waitFor(() => PDFViewerApplication.pdfDocument.annotationStorage.size === 4);
    await desktop.keys(mainWindow, "Escape"); // leaves the tool
    await app.waitFor(() => PDFViewerApplication.editorToolbar.mode === 0);

    // Image: picked in the Open dialog (answered in the page; the real one
    // makes the file readable as the grant does).
    await app.grant([file("red.png")]);
    await app.run((png) => (hostBridge.dialog.open = async () => png), file("red.png"));
    await tool("editorStampButton", { mode: 13 });
    await app.driver.findElement({ id: "editorStampAddImage" }).click();
    await app.waitFor(() => PDFViewerApplication.pdfDocument.annotationStorage.size === 5);
    await desktop.keys(mainWindow, "Escape");
    await app.waitFor(() => PDFViewerApplication.editorToolbar.mode === 0);

    // Unsaved: the title and the tab say so.
    const marked = (await tabState(app)).tabs.find((tab) => tab.name === "marked.pdf");
    assert.deepEqual([marked.dirty, marked.title], [true, `${file("marked.pdf")} (unsaved changes)`]);
    assert.equal(await app.run(async () => (await import("./tab_manager.mjs")).windowTitle()), "* marked.pdf — Velira PDF");

    await saveWith(file("marked-copy.pdf"));
    assertPrefixAndClean("marked-copy.pdf", originals.get("marked.pdf"));
    const annotations = fileAnnotations(file("marked-copy.pdf"));
    const bySubtype = (subtype) => annotations.filter((a) => a.subtype === subtype);
    // A free-hand highlight is an ink annotation with the highlight intent.
    assert.deepEqual(
      annotations.map((a) => `${a.subtype}${a.intent ?? ""}`).sort(),
      ["/FreeText", "/Highlight", "/Ink", "/Ink/InkHighlight", "/Stamp"],
      JSON.stringify(annotations),
    );
    const ink = bySubtype("/Ink").find((a) => !a.intent);
    near(ink.color, [1, 0, 0], "ink colour");
    assert.ok(ink.inkPaths >= 1);
    assert.ok(ink.rect[0] > 90 && ink.rect[2] < 310 && ink.rect[1] > 380 && ink.rect[3] < 470, `ink rect ${ink.rect}`);
    const freeHighlight = bySubtype("/Ink").find((a) => a.intent);
    assert.ok(freeHighlight.rect[0] > 330 && freeHighlight.rect[2] < 520, `free highlight rect ${freeHighlight.rect}`);
    const text = bySubtype("/Highlight")[0];
    near(text.color, [1, 1, 152 / 255], "highlight colour");
    assert.ok(text.rect[0] < 80 && text.rect[2] > 180 && text.rect[1] < 660 && text.rect[3] > 680, `highlight rect ${text.rect}`);
    const [freeText] = bySubtype("/FreeText");
    assert.equal(freeText.contents, "Hello Velira");
    const [stamp] = bySubtype("/Stamp");
    assert.deepEqual(stamp.image, { width: 40, height: 30 });

    // Saved elsewhere: the open file is untouched and the mark has gone.
    assert.ok(fs.readFileSync(file("marked.pdf")).equals(originals.get("marked.pdf")));
    await app.waitFor(() => !document.querySelector("#veliraTabBar .vl-tab.vl-active.vl-dirty"));
  });

  test("after a garbage collection, tool switches still leave one click to make a text", async () => {
    await tool("editorInkButton", { mode: 15 });
    // Garbage that lives long enough to bring on full collections.
    await app.run(async () => {
      let kept = [];
      for (let round = 0; round < 60; round++) {
        const junk = [];
        for (let i = 0; i < 100000; i++) junk.push({ i, s: `x${i}` });
        kept.push(junk);
        if (kept.length > 15) kept = [];
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
    });
    // The highlight tool takes the page's clicks away; the text tool gives
    // them back.
    await tool("editorHighlightButton", { mode: 9 });
    await tool("editorFreeTextButton", { mode: 3 });
    const texts = () => app.run(() => document.querySelectorAll(".freeTextEditor").length);
    const before = await texts();
    await click(450, 300);
    await app.waitFor((n) => document.querySelectorAll(".freeTextEditor").length === n + 1, { args: [before] });
    await desktop.keys(mainWindow, "Escape"); // the empty text goes
    await app.waitFor((n) => document.querySelectorAll(".freeTextEditor").length === n, { args: [before] });
    await leaveTool();
  });

  test("undo, redo, select all and delete act on the drawings", async () => {
    const before = await stored();
    for (const y of [470, 510]) {
      await tool("editorInkButton", { mode: 15 });
      await drag([[100, y], [200, y + 15]]);
      await desktop.keys(mainWindow, "Escape");
    }
    await app.waitFor((n) => PDFViewerApplication.pdfDocument.annotationStorage.size === n + 2, { args: [before] });
    await tool("editorInkButton", { mode: 15 });
    const counts = [];
    for (const keys of ["ctrl+z", "ctrl+z", "ctrl+y", "ctrl+shift+z"]) {
      await desktop.keys(mainWindow, keys);
      await pause(200);
      counts.push((await stored()) - before);
    }
    assert.deepEqual(counts, [1, 0, 1, 2]);

    // Select all takes every annotation on the pages; Delete removes them,
    // and the bar that says so brings them back.
    const all = await stored();
    await desktop.keys(mainWindow, "ctrl+a");
    await pause(200);
    await desktop.keys(mainWindow, "Delete");
    await app.waitFor(() => PDFViewerApplication.pdfDocument.annotationStorage.size === 0);
    assert.equal(await undoBarText(), `${all} annotations removed`);
    await app.driver.findElement({ id: "editorUndoBarUndoButton" }).click();
    await app.waitFor((n) => PDFViewerApplication.pdfDocument.annotationStorage.size === n, { args: [all] });
    await undoBarGone();

    // One drawing, picked with the pointer: the bar names its kind, takes
    // the focus for the keyboard, and Escape closes it, leaving it deleted.
    // (Restoring annotations of several kinds may leave another tool chosen,
    // once the switches it brings have ended.)
    await app.run(async () => {
      let last = performance.now();
      const heard = () => (last = performance.now());
      PDFViewerApplication.eventBus.on("annotationeditormodechanged", heard);
      while (performance.now() - last < 500) await new Promise((resolve) => setTimeout(resolve, 100));
      PDFViewerApplication.eventBus.off("annotationeditormodechanged", heard);
    });
    if ((await mode()) !== 15) await tool("editorInkButton", { mode: 15 });
    await click(150, 478);
    await app.waitFor(() => document.querySelectorAll(".inkEditor.selectedEditor").length === 1);
    await desktop.keys(mainWindow, "Delete");
    assert.equal(await undoBarText(), "Drawing removed");
    await app.waitFor(() => document.activeElement?.id === "editorUndoBar");
    await desktop.keys(mainWindow, "Escape");
    await undoBarGone();
    // The deleted drawing had the focus: it goes to the pages.
    await app.waitFor(() => document.activeElement?.id === "viewerContainer");
    assert.equal(await stored(), all - 1);
    assert.equal(await mode(), 15, "Escape on the bar leaves the tool alone");
    await desktop.keys(mainWindow, "ctrl+z");
    await app.waitFor((n) => PDFViewerApplication.pdfDocument.annotationStorage.size === n, { args: [all] });
    // Restored annotations of several kinds leave the viewer calm.
    await pause(500);
    const switches = await app.run(async () => {
      let count = 0;
      PDFViewerApplication.eventBus.on("annotationeditormodechanged", () => count++);
      await new Promise((r) => setTimeout(r, 500));
      return count;
    });
    assert.equal(switches, 0);
    await leaveTool();
  });

  test("a tab switch with unsaved annotations asks: Cancel stays, Don't Save drops them, Save writes them", async () => {
    const cases = [
      // answer, where the switch ends, what the open file holds after it
      { answer: "cancel", shown: "marked.pdf", saved: false },
      { answer: "discard", shown: "other.pdf", saved: false },
      { answer: "save", shown: "other.pdf", saved: true },
    ];
    for (const { answer, shown, saved } of cases) {
      if ((await activeName(app)) !== "marked.pdf") await clickTab("marked.pdf");
      await waitShown(app, file("marked.pdf"));
      await app.run(() => (PDFViewerApplication.pdfViewer.currentScaleValue = "1"));
      await tool("editorInkButton", { mode: 15 });
      // Switched away from while the stroke is still being drawn: it counts.
      await drag([[100, 550], [220, 555]]);
      await app.grant([file("marked-switch.pdf")], { write: true });
      await answerDialogs(file("marked-switch.pdf"), answer);
      fs.rmSync(file("marked-switch.pdf"), { force: true });
      await clickTab("other.pdf");
      await app.waitFor(() => window.__asked.length > 0);
      // Cancel: nothing moves (given time to); the others end on the other tab.
      if (shown === "marked.pdf") await pause(500);
      else await app.waitFor(() => document.querySelector(".vl-tab.vl-active .vl-tab-name")?.textContent === "other.pdf");
      assert.deepEqual(await app.run(() => window.__asked), ['Save changes to "marked.pdf" before closing it?'], answer);
      assert.equal(await activeName(app), shown, answer);
      assert.equal(fs.existsSync(file("marked-switch.pdf")), saved, answer);
      if (saved) {
        assertPrefixAndClean("marked-switch.pdf", originals.get("marked.pdf"));
        assert.ok(fileAnnotations(file("marked-switch.pdf")).some((a) => a.subtype === "/Ink"));
      }
      if (shown === "other.pdf") {
        // The next document starts with no tool.
        await waitShown(app, file("other.pdf"));
        assert.equal(await mode(), 0);
        assert.equal(await app.run(() => document.querySelector("#editorModeButtons .toggled")), null);
      } else {
        await leaveTool();
      }
    }
    assert.ok(fs.readFileSync(file("marked.pdf")).equals(originals.get("marked.pdf")), "the open file never changed");
  });

  test("saving over the open file reloads it and shows the annotations as part of the page", async () => {
    assert.equal((await app.launchAgain([file("own.pdf")])).code, 0);
    await waitShown(app, file("own.pdf"));
    await app.run(() => (PDFViewerApplication.pdfViewer.currentScaleValue = "1"));
    await tool("editorInkButton", { mode: 15 });
    await setInput("editorInkColor", "#00aa00");
    await setInput("editorInkThickness", "10");
    await setInput("editorInkOpacity", "1");
    await drag([[100, 450], [400, 450]]);
    await desktop.keys(mainWindow, "Escape");
    await app.waitFor(() => PDFViewerApplication.annotationsModified === true);
    await app.run(() => {
      window.__loads = 0;
      PDFViewerApplication.eventBus.on("documentloaded", () => window.__loads++);
    });
    await saveWith(file("own.pdf"));
    await app.waitFor(() => window.__loads === 1);
    await waitShown(app, file("own.pdf"));
    assertPrefixAndClean("own.pdf", originals.get("own.pdf"));
    const annotations = await app.run(async () => {
      const page = await PDFViewerApplication.pdfDocument.getPage(1);
      return (await page.getAnnotations()).map((a) => a.subtype);
    });
    assert.deepEqual(annotations, ["Ink"]);
    assert.equal((await tabState(app)).tabs.find((tab) => tab.active).dirty, false);
    assert.equal(await app.run(() => PDFViewerApplication.annotationsModified), false);
    // Drawn on the page: green under the stroke (on a busy machine the
    // screen may take a moment to show the finished page).
    const shot = file("own.png");
    let pixel;
    for (let attempt = 0; attempt < 10; attempt++) {
      const [x, y] = await pagePoint(250, 450);
      fs.writeFileSync(shot, await app.driver.takeScreenshot(), "base64");
      pixel = execFileSync("convert", [shot, "-crop", `1x1+${x}+${y}`, "-format", "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]", "info:"]).toString();
      const [r, g, b] = pixel.split(",").map(Number);
      if (g > 120 && r < 80 && b < 80) break;
      await pause(500);
    }
    const [r, g, b] = pixel.split(",").map(Number);
    assert.ok(g > 120 && r < 80 && b < 80, `green stroke on the page, saw ${pixel}`);
  });

  test("a drawing is moved by the pointer and the keys, copied and pasted, and saved where it was put", async () => {
    makeDocument(file("moves.pdf"), { pages: 1 });
    assert.equal((await app.launchAgain([file("moves.pdf")])).code, 0);
    await waitShown(app, file("moves.pdf"));
    await app.run(() => (PDFViewerApplication.pdfViewer.currentScaleValue = "1"));
    await tool("editorInkButton", { mode: 15 });
    await drag([[100, 300], [160, 330], [220, 300]]);
    await desktop.keys(mainWindow, "Escape");
    await app.waitFor(() => PDFViewerApplication.pdfDocument.annotationStorage.size === 1);
    await tool("editorInkButton", { mode: 15 });
    const box = () =>
      app.run(() => {
        const { left, top } = document.querySelector(".inkEditor").getBoundingClientRect();
        return [Math.round(left), Math.round(top)];
      });
    const [left, top] = await box();

    // Picked at its middle and dragged 100 pixels right, then moved down in
    // big steps with Ctrl+Down.
    const [middleX, middleY] = await app.run(() => {
      const view = PDFViewerApplication.pdfViewer.getPageView(0);
      const page = view.div.getBoundingClientRect();
      const { left, top, width, height } = document.querySelector(".inkEditor").getBoundingClientRect();
      return view.viewport.convertToPdfPoint(left + width / 2 - page.left, top + height / 2 - page.top);
    });
    await click(middleX, middleY);
    await app.waitFor(() => document.querySelectorAll(".inkEditor.selectedEditor").length === 1);
    const [x0, y0] = await pagePoint(middleX, middleY);
    await app.driver.actions().move({ x: x0, y: y0 }).press().move({ x: x0 + 50, y: y0, duration: 120 }).move({ x: x0 + 100, y: y0, duration: 120 }).release().perform();
    await app.waitFor((x) => Math.abs(document.querySelector(".inkEditor").getBoundingClientRect().left - x) < 3, { args: [left + 100] });
    await desktop.keys(mainWindow, "ctrl+Down");
    await desktop.keys(mainWindow, "ctrl+Down");
    await app.waitFor((y) => document.querySelector(".inkEditor").getBoundingClientRect().top >= y, { args: [top + 10] });
    // Where it now is, in page coordinates: [left, bottom].
    const placed = await app.run(() => {
      const view = PDFViewerApplication.pdfViewer.getPageView(0);
      const page = view.div.getBoundingClientRect();
      const { left, bottom } = document.querySelector(".inkEditor").getBoundingClientRect();
      return view.viewport.convertToPdfPoint(left - page.left, bottom - page.top);
    });

    // Copied and pasted: a second drawing.
    await desktop.keys(mainWindow, "ctrl+c");
    await desktop.keys(mainWindow, "ctrl+v");
    await app.waitFor(() => document.querySelectorAll(".inkEditor").length === 2 && PDFViewerApplication.pdfDocument.annotationStorage.size === 2);
    await leaveTool();

    await saveWith(file("moves-copy.pdf"));
    const inks = fileAnnotations(file("moves-copy.pdf")).filter((a) => a.subtype === "/Ink");
    assert.equal(inks.length, 2);
    // The moved drawing's rectangle is where it was shown (within its
    // margin around the stroke).
    const moved = inks.find(({ rect }) => Math.abs(rect[0] - placed[0]) < 8 && Math.abs(rect[1] - placed[1]) < 8);
    assert.ok(moved, `a drawing at about ${placed.map(Math.round)}: ${inks.map((a) => a.rect.map(Math.round)).join(" | ")}`);
  });

  test("a file opened with a password takes a text and saves it still encrypted", async () => {
    execFileSync("qpdf", ["--encrypt", "user", "owner", "256", "--", file("own.pdf"), file("locked.pdf")]);
    const original = fs.readFileSync(file("locked.pdf"));
    assert.equal((await app.launchAgain([file("locked.pdf")])).code, 0);
    await app.waitFor(() => document.getElementById("passwordDialog").open);
    await app.driver.findElement({ css: "#password" }).sendKeys("user", Key.ENTER);
    await waitShown(app, file("locked.pdf"));
    await app.run(() => (PDFViewerApplication.pdfViewer.currentScaleValue = "1"));
    await tool("editorFreeTextButton", { mode: 3 });
    await click(100, 300);
    await app.waitFor(() => document.activeElement?.closest(".freeTextEditor") && document.activeElement.classList.contains("internal"));
    await desktop.type(mainWindow, "Secret note");
    await desktop.keys(mainWindow, "Escape");
    await leaveTool();
    await saveWith(file("locked-copy.pdf"));
    const bytes = fs.readFileSync(file("locked-copy.pdf"));
    assert.ok(bytes.subarray(0, original.length).equals(original), "starts with the loaded bytes");
    assert.ok(qpdfCheck(bytes, "user").ok);
    assert.equal(qpdfCheck(bytes).ok, false, "still needs the password");
    assert.ok(!bytes.includes("Secret note"), "the text is not in the clear");
    const texts = fileAnnotations(file("locked-copy.pdf"), 0, "user").filter((a) => a.subtype === "/FreeText");
    assert.deepEqual(texts.map((a) => a.contents), ["Secret note"]);
  });

  test("a signature typed or drawn in its dialog goes on the page with its description; cancelled, nothing stays", async () => {
    makeDocument(file("sign.pdf"), { pages: 1 });
    const original = fs.readFileSync(file("sign.pdf"));
    // The tab left by the test before may still count its edits as unsaved
    // (they went to a copy): leaving it drops them.
    await answerDialogs(null, "discard");
    assert.equal((await app.launchAgain([file("sign.pdf")])).code, 0);
    await waitShown(app, file("sign.pdf"));
    await app.run(() => (PDFViewerApplication.pdfViewer.currentScaleValue = "1"));
    await tool("editorSignatureButton", { mode: 101 });
    const signatures = () => app.run(() => document.querySelectorAll(".signatureEditor:not([hidden])").length);
    const openDialog = async () => {
      await app.driver.findElement({ id: "editorSignatureAddSignature" }).click();
      await app.waitFor(() => document.getElementById("signatureDialog").open);
    };
    const dialogValue = (id) => app.run((id) => document.getElementById(id).value, id);

    // Typed: the description follows the name.
    await openDialog();
    await app.waitFor(() => document.activeElement?.id === "signatureTypeInput");
    await desktop.type(mainWindow, "Ada Lovelace");
    await app.waitFor(() => document.getElementById("signatureDescription").value === "Ada Lovelace");
    await app.driver.findElement({ id: "signatureAdd" }).click();
    await app.waitFor(() => document.querySelectorAll(".signatureEditor:not([hidden])").length === 1);

    // Drawn with the pointer, described by hand.
    await openDialog();
    await app.driver.findElement({ id: "signatureDrawTab" }).click();
    assert.equal(await app.run(() => document.getElementById("signatureAdd").disabled), true, "nothing drawn yet");
    const area = await app.driver.findElement({ id: "signatureDrawArea" });
    await app.driver.actions().move({ origin: area, x: -120, y: 10 }).press().move({ origin: area, x: -40, y: -30, duration: 100 }).move({ origin: area, x: 40, y: 30, duration: 100 }).move({ origin: area, x: 120, y: -10, duration: 100 }).release().perform();
    assert.equal(await dialogValue("signatureDescription"), "Signature");
    await setInput("signatureDescription", "Initials");
    await app.driver.findElement({ id: "signatureAdd" }).click();
    await app.waitFor(() => document.querySelectorAll(".signatureEditor:not([hidden])").length === 2);

    // A placed signature's description is edited from its toolbar.
    await app.run(() => {
      const drawn = [...document.querySelectorAll(".signatureEditor")].find((e) => e.getAttribute("data-l10n-args").includes("Initials"));
      drawn.dataset.drawn = "";
      drawn.focus();
    });
    await app.waitFor(() => document.querySelector(".signatureEditor[data-drawn] .editDescription"));
    await app.driver.findElement({ css: ".signatureEditor[data-drawn] .editDescription" }).click();
    await app.waitFor(() => document.getElementById("signatureDialog").open && document.getElementById("signatureTitle").textContent === "Edit description");
    assert.equal(await dialogValue("signatureDescription"), "Initials");
    await setInput("signatureDescription", "My initials");
    await app.driver.findElement({ id: "signatureAdd" }).click();
    await app.waitFor(() => !document.getElementById("signatureDialog").open);
    assert.equal(await signatures(), 2);

    // Cancelled: no empty signature is left.
    await openDialog();
    await desktop.keys(mainWindow, "Escape");
    await app.waitFor(() => !document.getElementById("signatureDialog").open);
    await app.waitFor(() => document.activeElement?.id === "editorSignatureAddSignature");
    await pause(300);
    assert.equal(await signatures(), 2);
    assert.equal(await stored(), 2);
    await leaveTool();

    await saveWith(file("sign-copy.pdf"));
    assertPrefixAndClean("sign-copy.pdf", original);
    // Signatures are saved as stamps drawn with paths, about the height asked.
    const saved = fileAnnotations(file("sign-copy.pdf"));
    assert.deepEqual(saved.map((a) => a.subtype), ["/Stamp", "/Stamp"]);
    for (const { rect } of saved) assert.ok(Math.abs(rect[3] - rect[1] - 40) < 5 && rect[2] - rect[0] > 50, `signature rect ${rect}`);
    // Their descriptions are the alternate texts of their figures.
    const objects = qpdfObjects(fs.readFileSync(file("sign-copy.pdf")));
    const alts = Object.values(objects)
      .map((o) => o.value)
      .filter((v) => v?.["/S"] === "/Figure" && v["/K"]?.["/Type"] === "/OBJR")
      .map((v) => v["/Alt"].replace(/^u:/, ""));
    assert.deepEqual(alts.sort(), ["Ada Lovelace", "My initials"]);
  });

  test("an image started from the keyboard or a click on the page is picked in the native dialog too", async () => {
    await app.grant([file("red.png")]);
    await app.run((png) => {
      window.__opens = [];
      hostBridge.dialog.open = async (options) => {
        window.__opens.push(options.filters[0].name);
        return window.__answer;
      };
      window.__answer = png;
    }, file("red.png"));
    const stamps = () => app.run(() => document.querySelectorAll(".stampEditor canvas").length);
    const before = await stamps();
    await tool("editorStampButton", { mode: 13 });
    // What Enter or Space does in the tool.
    await app.run(() => PDFViewerApplication._editorUIManager.addNewEditorFromKeyboard());
    await app.waitFor((n) => document.querySelectorAll(".stampEditor canvas").length === n + 1, { args: [before] });
    // Cancelled: nothing is added, and no empty image stays behind.
    await app.run(() => {
      window.__answer = null;
      PDFViewerApplication._editorUIManager.addNewEditorFromKeyboard();
    });
    await app.waitFor(() => window.__opens.length === 2);
    await app.waitFor((n) => document.querySelectorAll(".stampEditor").length === n + 1, { args: [before] });
    assert.equal(await stamps(), before + 1);
    assert.deepEqual(await app.run(() => window.__opens), ["Images", "Images"]);
    await desktop.keys(mainWindow, "Escape");
  });

  const clickTab = (name) =>
    app.run((name) => {
      const tab = [...document.querySelectorAll("#veliraTabBar .vl-tab")].find((t) => t.querySelector(".vl-tab-name").textContent === name);
      tab.click();
    }, name);
});
