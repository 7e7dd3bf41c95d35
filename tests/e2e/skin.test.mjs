// The brand skin in the real web view, in the light and the dark theme: the
// computed styles of the rules that matter, the floating panels back on the
// viewer's neutral colours, the strip kept out of printing. Screenshots of
// both themes are kept in build/test-artefacts/ for a person to look at.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, ROOT, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { waitShown } from "../lib/tabs.mjs";

const ARTEFACTS = path.join(ROOT, "build/test-artefacts");
const INDIGO = "rgb(24, 0, 173)";

// The custom properties the floating panels take back from viewer.css.
const NEUTRAL = [
  "--toolbar-bg-color", "--toolbar-border-color", "--toolbar-icon-bg-color", "--toolbar-icon-hover-bg-color",
  "--main-color", "--field-color", "--field-bg-color", "--field-border-color", "--button-hover-color",
  "--toggled-btn-color", "--toggled-btn-bg-color", "--toggled-hover-active-btn-color", "--dropdown-btn-bg-color",
];

const THEMES = [
  {
    name: "light",
    env: { GTK_THEME: "Adwaita" },
    findbar: "rgb(255, 255, 255)",
    input: ["rgb(12, 12, 13)", "rgb(255, 255, 255)"],
  },
  {
    name: "dark",
    env: { GTK_THEME: "Adwaita:dark" },
    findbar: "rgb(66, 65, 77)",
    input: ["rgb(249, 249, 250)", "rgb(64, 64, 68)"],
  },
];

for (const theme of THEMES) {
  describe(`brand skin, ${theme.name} theme`, () => {
    let app;
    let dir;
    let outlined;
    before(async () => {
      dir = tempDir("velira-skin-");
      outlined = path.join(dir, "a-report-with-a-long-name-that-does-not-fit.pdf");
      makeDocument(outlined, { pages: 3, outline: [{ title: "One", page: 1, items: [{ title: "One.a", page: 2 }] }, { title: "Two", page: 3 }] });
      const other = path.join(dir, "other.pdf");
      makeDocument(other, { pages: 2 });
      app = await App.start({ args: [other, outlined], env: theme.env });
      await waitShown(app, outlined);
      await app.waitFor(() => document.querySelectorAll("#outlinesView .treeItem").length === 3);
    });
    after(async () => {
      await app?.quit();
      fs.rmSync(dir, { recursive: true, force: true });
    });

    test("the bar is indigo, the strip 36 px without a scrollbar, the active tab indigo and cut with an ellipsis", async () => {
      assert.equal(await app.run(() => matchMedia("(prefers-color-scheme: dark)").matches), theme.name === "dark");
      const look = await app.run(() => {
        const style = (selector) => getComputedStyle(document.querySelector(selector));
        const active = document.querySelector(".vl-tab.vl-active");
        // The start of the name gives way; its end stays (tab_strip.mjs).
        const name = active.querySelector(".vl-tab-name-start");
        return {
          toolbar: style("#toolbarContainer").backgroundColor,
          pageNumber: style("#pageNumber").color,
          strip: [document.getElementById("veliraTabBar").getBoundingClientRect().height, style("#veliraTabBar").scrollbarWidth],
          active: [getComputedStyle(active).backgroundColor, getComputedStyle(active).color],
          inactive: style(".vl-tab:not(.vl-active)").color,
          ellipsis: [getComputedStyle(name).textOverflow, name.scrollWidth > name.clientWidth, active.getBoundingClientRect().width <= 220],
        };
      });
      assert.deepEqual(look, {
        toolbar: INDIGO,
        pageNumber: "rgb(255, 255, 255)",
        strip: [36, "none"],
        active: [INDIGO, "rgb(255, 255, 255)"],
        inactive: "rgba(255, 255, 255, 0.75)",
        ellipsis: ["ellipsis", true, true],
      });
    });

    test("the focus ring stands out at least 3:1 from the indigo bar, the strip, the active tab and the toggled buttons", async () => {
      const colours = await app.run(() => {
        const ring = (id) => {
          const probe = document.createElement("div");
          probe.style.outlineColor = "var(--focus-ring-color)";
          document.getElementById(id).append(probe);
          const colour = getComputedStyle(probe).outlineColor;
          probe.remove();
          return colour;
        };
        const style = (selector) => getComputedStyle(document.querySelector(selector));
        return {
          toolbarRing: ring("toolbarViewer"),
          stripRing: ring("veliraTabBar"),
          findbarRing: ring("findbar"),
          toolbar: style("#toolbarContainer").backgroundColor,
          strip: style("#veliraTabBar").backgroundColor,
          activeTab: style(".vl-tab.vl-active").backgroundColor,
          toggled: style("#toolbarViewer").getPropertyValue("--toggled-btn-bg-color").trim(),
          hover: style("#toolbarViewer").getPropertyValue("--button-hover-color").trim(),
        };
      });
      const rgba = (text) => {
        const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
        return { r, g, b, a };
      };
      const over = (top, bottom) => ["r", "g", "b"].map((c) => top[c] * top.a + bottom[c] * (1 - top.a));
      const luminance = (rgb) =>
        rgb
          .map((v) => v / 255)
          .map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
          .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
      const contrast = (a, b) => {
        const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
        return (hi + 0.05) / (lo + 0.05);
      };
      const indigo = rgba(colours.toolbar);
      const ring = over(rgba(colours.toolbarRing), indigo);
      const neighbours = {
        toolbar: over(indigo, indigo),
        strip: over(rgba(colours.strip), indigo),
        activeTab: over(rgba(colours.activeTab), indigo),
        toggled: over(rgba(colours.toggled), indigo),
        hovered: over(rgba(colours.hover), indigo),
      };
      assert.equal(colours.stripRing, colours.toolbarRing);
      const ratios = Object.fromEntries(Object.entries(neighbours).map(([name, colour]) => [name, Math.round(contrast(ring, colour) * 10) / 10]));
      assert.ok(Object.values(ratios).every((ratio) => ratio >= 3), JSON.stringify(ratios));
      assert.ok(contrast(ring, over(indigo, indigo)) > 12, "white on indigo, 12.8:1");
      assert.notEqual(colours.findbarRing, colours.toolbarRing, "the floating panels keep the viewer's ring");
    });

    test("the find bar and the menu take back the viewer's neutral values", async () => {
      await app.run(() => PDFViewerApplication.openFindBar());
      const seen = await app.run((names) => {
        const viewerSheet = [...document.styleSheets].find((sheet) => sheet.href?.endsWith("/viewer.css"));
        const root = [...viewerSheet.cssRules].find((rule) => rule.selectorText === ":root").style;
        const differing = [];
        for (const id of ["findbar", "secondaryToolbar"]) {
          const style = getComputedStyle(document.getElementById(id));
          for (const name of names) {
            if (style.getPropertyValue(name).trim() !== root.getPropertyValue(name).trim()) differing.push(`${id} ${name}`);
          }
        }
        return { differing, findbar: getComputedStyle(document.getElementById("findbar")).backgroundColor };
      }, NEUTRAL);
      assert.deepEqual(seen, { differing: [], findbar: theme.findbar });
    });

    test("the drawing tool's bar hangs under its button in the viewer's neutral colours", async () => {
      await app.driver.findElement({ id: "editorInkButton" }).click();
      await app.waitFor(() => !document.getElementById("editorInkParamsToolbar").classList.contains("hidden"));
      const seen = await app.run((names) => {
        const viewerSheet = [...document.styleSheets].find((sheet) => sheet.href?.endsWith("/viewer.css"));
        const root = [...viewerSheet.cssRules].find((rule) => rule.selectorText === ":root").style;
        const bar = document.getElementById("editorInkParamsToolbar");
        const style = getComputedStyle(bar);
        const button = document.getElementById("editorInkButton").getBoundingClientRect();
        const box = bar.getBoundingClientRect();
        return {
          differing: names.filter((name) => style.getPropertyValue(name).trim() !== root.getPropertyValue(name).trim()),
          background: style.backgroundColor,
          under: box.top >= button.bottom && Math.abs(box.right - button.right) < 2,
          pressed: document.getElementById("editorInkButton").getAttribute("aria-pressed"),
        };
      }, NEUTRAL);
      assert.deepEqual(seen, { differing: [], background: theme.findbar, under: true, pressed: "true" });
      fs.mkdirSync(ARTEFACTS, { recursive: true });
      fs.writeFileSync(path.join(ARTEFACTS, `editor-params-${theme.name}.png`), Buffer.from(await app.driver.takeScreenshot(), "base64"));
      await app.driver.findElement({ id: "editorInkButton" }).click();
      await app.waitFor(() => document.getElementById("editorInkParamsToolbar").classList.contains("hidden"));
    });

    test("row controls show over the selected row only; the rename field, toast and empty state are styled to stay out of the way", async () => {
      const look = await app.run(async () => {
        const bar = () => document.querySelector(".vl-bm-controls");
        const hidden = !bar() || getComputedStyle(bar()).display === "none";
        const link = document.querySelector("#outlinesView .treeItem > a");
        link.click();
        const row = link.getBoundingClientRect();
        const box = bar().getBoundingClientRect();
        const focused = [box.top >= row.top - 1 && box.bottom <= row.bottom + 4, getComputedStyle(bar()).display];
        const { addBookmark } = await import("./outline_panel.mjs");
        await addBookmark();
        const input = getComputedStyle(document.querySelector(".vl-bm-input"));
        const inputColours = [input.color, input.backgroundColor];
        document.querySelector(".vl-bm-input").dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
        const { showToast } = await import("./user_messages.mjs");
        showToast("Saved a.pdf");
        const toast = getComputedStyle(document.getElementById("veliraToast"));
        const empty = getComputedStyle(document.getElementById("veliraEmptyState"));
        return {
          controls: [hidden, focused],
          inputColours,
          toast: [toast.position, toast.bottom, toast.transitionProperty, toast.transitionDuration, toast.pointerEvents],
          empty: [empty.pointerEvents, empty.display],
        };
      });
      assert.deepEqual(look, {
        controls: [true, [true, "flex"]],
        inputColours: theme.input,
        toast: ["fixed", "24px", "opacity", "0.25s", "none"],
        empty: ["none", "none"],
      });
      fs.mkdirSync(ARTEFACTS, { recursive: true });
      await app.run(() => PDFViewerApplication.openFindBar());
      fs.writeFileSync(path.join(ARTEFACTS, `viewer-${theme.name}.png`), Buffer.from(await app.driver.takeScreenshot(), "base64"));
    });

    test("while printing the body is a block and the strip is kept off paper", async () => {
      const seen = await app.run(async () => {
        const printed = new Promise((resolve) => {
          window.print = () => resolve(getComputedStyle(document.body).display);
        });
        PDFViewerApplication.triggerPrinting?.() ?? window.dispatchEvent(new KeyboardEvent("keydown", { key: "p", ctrlKey: true }));
        const display = await printed;
        const printRules = [...document.styleSheets]
          .flatMap((sheet) => [...sheet.cssRules])
          .filter((rule) => rule.media?.mediaText === "print")
          .flatMap((rule) => [...rule.cssRules].map((inner) => inner.cssText));
        return { display, stripHidden: printRules.some((text) => /^#veliraTabBar\s*\{\s*display: none;/.test(text)) };
      });
      assert.deepEqual(seen, { display: "block", stripHidden: true });
    });
  });
}
