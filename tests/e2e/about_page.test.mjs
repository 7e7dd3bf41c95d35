// The About page in the real About window: the host's version, the page's
// structure and texts, the engine licence, the two links through the URL
// opener, the fallbacks, and its styles in the light and the dark theme.
// Screenshots of both themes go to build/test-artefacts/.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, ROOT, makeProfile } from "../lib/app.mjs";
import { installUrlRecorder, pause, waitUntil } from "../lib/desktop.mjs";

const MAIN_PAGE = "velira://localhost/web/viewer.html";
const ABOUT_PAGE = "velira://localhost/about.html";
const ADDRESSES = JSON.parse(fs.readFileSync(path.join(ROOT, "config/addresses.json"), "utf8"));
const ENGINE_LICENSE = fs.readFileSync(path.join(ROOT, "src/LICENSE.pdfjs.txt"), "utf8");
const ARTEFACTS = path.join(ROOT, "build/test-artefacts");
const FALLBACK = "See LICENSE.pdfjs.txt in the application folder.";

// Opens the About window from the main page and leaves the driver on it,
// once its script has had the host's answers.
async function openAbout(app) {
  await app.switchToPage(MAIN_PAGE);
  await app.run(() => hostBridge.invoke("show_about"));
  await waitUntil(async () => (await app.driver.getAllWindowHandles()).length === 2, { what: "the About web view" });
  await app.switchToPage(ABOUT_PAGE);
  await app.waitFor(() => document.readyState === "complete" && document.getElementById("licenseText").textContent !== "Loading…");
}

async function screenshot(app, name) {
  // Images decode after they load; the picture waits for them to be drawn.
  await app.run(async () => {
    await Promise.all([...document.images].map((img) => img.decode()));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  const file = path.join(ARTEFACTS, name);
  fs.writeFileSync(file, await app.driver.takeScreenshot(), "base64");
  return file;
}

describe("the About page", () => {
  let app;
  let recorder;
  before(async () => {
    const profile = makeProfile();
    recorder = installUrlRecorder(profile);
    app = await App.start({ profile });
    await openAbout(app);
  });
  after(() => app?.quit());

  test("the version pill shows the version the host reports", async () => {
    const [shown, reported] = await app.run(async () => [
      document.getElementById("version").textContent,
      await hostBridge.app.getVersion(),
    ]);
    assert.equal(shown, reported);
    assert.notEqual(shown, "0.1.0");
  });

  test("structure, classes and texts, in document order", async () => {
    const page = await app.run(() => {
      const text = (el) => el.textContent.replace(/\s+/g, " ").trim();
      const cls = (el) => el.className;
      const [header, main, script, ...rest] = document.body.children;
      const [statement, author, actions, licenses, footer] = main.children;
      const [site, coffee] = actions.children;
      return {
        lang: document.documentElement.lang,
        charset: document.characterSet,
        title: document.title,
        styles: [...document.querySelectorAll("link[rel=stylesheet]")].map((l) => l.getAttribute("href")),
        inline: document.querySelectorAll("script:not([src]), style, [style], meta[http-equiv]").length,
        header: [header.localName, cls(header)],
        heroParts: [...header.children].map(cls),
        glowsEmpty: [...header.querySelectorAll(".glow")].every((g) => g.childNodes.length === 0),
        wordmark: [header.querySelector(".wordmark").getAttribute("src"), header.querySelector(".wordmark").alt],
        pills: [...header.querySelectorAll(".pills > span")].map((p) => [cls(p), text(p)]),
        versionInPill: header.querySelector(".pill #version") !== null,
        main: [...main.children].map((el) => `${el.localName}.${cls(el)}`),
        label: text(statement.querySelector(".label")),
        paragraphs: [...statement.querySelectorAll("p")].map((p) => text(p).length > 80),
        author: [...author.children].map(cls),
        avatar: author.querySelector(".avatar").getAttribute("src"),
        authorInfo: [...author.querySelector(".author-info").children].map((el) => [cls(el), text(el)]),
        chips: [...author.querySelectorAll(".chips > span")].map(cls),
        site: [site.id, cls(site), site.getAttribute("href"), text(site)],
        siteSub: text(site.querySelector(".cta-sub")),
        coffee: [coffee.id, cls(coffee), coffee.getAttribute("href"), coffee.title],
        coffeeImg: [coffee.querySelector("img").getAttribute("src"), coffee.querySelector("img").alt],
        licensesTag: licenses.localName,
        summary: text(licenses.querySelector("summary")),
        credits: text(licenses.querySelector(".credits")),
        creditsBold: [...licenses.querySelectorAll(".credits b")].map(text),
        licenseId: licenses.querySelector("pre").id,
        footer: text(footer),
        script: [script.localName, script.getAttribute("src"), script.type, rest.length],
        images: [...document.images].map((img) => [img.getAttribute("src"), img.complete, img.naturalWidth, img.naturalHeight]),
      };
    });
    const { authorInfo, credits, footer, site, ...fixed } = page;
    assert.deepEqual(fixed, {
      lang: "en",
      charset: "UTF-8",
      title: "About Velira PDF",
      styles: ["about.css"],
      inline: 0,
      header: ["header", "hero"],
      heroParts: ["glow glow-a", "glow glow-b", "wordmark", "pills"],
      glowsEmpty: true,
      wordmark: ["brand/logo.png", "Velira — Simple Lightweight PDF Viewer"],
      pills: [["pill", `Version ${await app.run(() => hostBridge.app.getVersion())}`], ["pill pill-accent", "Free · No tracking · No accounts"]],
      versionInPill: true,
      main: ["section.card", "section.card author", "div.actions", "details.card licenses", "footer."],
      label: "Why this exists",
      paragraphs: [true, true],
      author: ["avatar", "author-info"],
      avatar: "brand/studio.png",
      chips: ["chip", "chip", "chip"],
      siteSub: "updates & new versions",
      coffee: ["coffeeLink", "coffee", ADDRESSES.donation_url, "Buy me a coffee"],
      coffeeImg: ["brand/buycoffee.png", "Buy me a coffee"],
      licensesTag: "details",
      summary: "Licenses & attribution",
      creditsBold: ["pdf.js", "GTK & WebKitGTK"],
      licenseId: "licenseText",
      script: ["script", "about.js", "", 0],
      images: [
        ["brand/logo.png", true, 1100, 318],
        ["brand/studio.png", true, 800, 750],
        ["brand/buycoffee.png", true, 1090, 306],
      ],
    });
    assert.deepEqual(authorInfo.map(([c]) => c), ["name", "tagline", "chips"]);
    assert.equal(authorInfo[0][1], "Velira Studio");
    assert.deepEqual(site.slice(0, 3), ["siteLink", "cta", ADDRESSES.website_url]);
    assert.match(site[3], /^Visit .*Velira PDF.* updates & new versions$/);
    assert.match(credits, /^Rendering by pdf\.js \(Apache License 2\.0\) · App shell by GTK & WebKitGTK \(.+\)$/);
    assert.match(footer, /^© \d{4} Velira Studio/);
  });

  test("the licence section is closed at first; opened, it shows the engine licence in a scrolling box", async () => {
    const box = () =>
      app.run(() => {
        const pre = document.getElementById("licenseText");
        const style = getComputedStyle(pre);
        return {
          open: document.querySelector("details.licenses").open,
          shown: pre.checkVisibility(),
          height: pre.getBoundingClientRect().height,
          scrolls: pre.scrollHeight > pre.clientHeight,
          overflowY: style.overflowY,
          maxHeight: style.maxHeight,
          whiteSpace: style.whiteSpace,
          fontSize: style.fontSize,
          text: pre.textContent,
        };
      });
    const closed = await box();
    assert.deepEqual([closed.open, closed.shown], [false, false]);
    assert.equal(closed.text, ENGINE_LICENSE);
    await app.driver.findElement({ css: "details.licenses > summary" }).click();
    const opened = await box();
    assert.deepEqual(
      { ...opened, height: opened.height <= 140 && opened.height > 100 },
      { open: true, shown: true, height: true, scrolls: true, overflowY: "auto", maxHeight: "140px", whiteSpace: "pre-wrap", fontSize: "10px", text: ENGINE_LICENSE },
    );
    assert.match(opened.text, /Apache License\s+Version 2\.0/);
  });

  test("each link opens its address through the opener; the window stays on the About page", async () => {
    for (const [id, address] of [["siteLink", ADDRESSES.website_url], ["coffeeLink", ADDRESSES.donation_url]]) {
      assert.match(address, /^https:\/\//);
      const before = recorder.opened().length;
      await app.driver.findElement({ id }).click();
      await waitUntil(() => recorder.opened().length > before, { what: `the stand-in browser to get ${id}` });
      await pause(300);
      assert.deepEqual(recorder.opened().slice(before), [address], id);
      assert.deepEqual(await app.run(() => [location.href, document.getElementById("version") !== null]), [ABOUT_PAGE, true]);
      assert.equal((await app.driver.getAllWindowHandles()).length, 2, "no new window");
    }
  });

  // The shipped about.js run once more on this page with the host and the
  // network failing in the ways listed; reloaded afterwards.
  test("failures: the placeholder version stays, an unreadable licence gives the fallback sentence", async () => {
    const CASES = [
      { failure: "request", want: FALLBACK },
      { failure: "body", want: FALLBACK },
      { failure: "status", want: "no such file here" }, // a body is shown whatever the status
    ];
    try {
      for (const c of CASES) {
        const result = await app.run(async (failure) => {
          const version = document.getElementById("version");
          const licence = document.getElementById("licenseText");
          version.textContent = "0.1.0";
          licence.textContent = "Loading…";
          hostBridge.app.getVersion = () => Promise.reject("the host is gone");
          window.fetch = async () => {
            if (failure === "request") throw new TypeError("Load failed");
            if (failure === "body") {
              return new Response(new ReadableStream({ start: (controller) => controller.error(new Error("cut off")) }));
            }
            return new Response("no such file here", { status: 404 });
          };
          const script = document.createElement("script");
          script.src = "about.js";
          const ran = new Promise((resolve, reject) => {
            script.onload = resolve;
            script.onerror = () => reject(new Error("about.js did not load"));
          });
          document.body.append(script);
          await ran;
          for (let i = 0; i < 100 && licence.textContent === "Loading…"; i++) await new Promise((r) => setTimeout(r, 20));
          await new Promise((r) => setTimeout(r, 100));
          return [version.textContent, licence.textContent];
        }, c.failure);
        assert.deepEqual(result, ["0.1.0", c.want], c.failure);
      }
    } finally {
      await app.run(() => location.reload());
      await app.waitFor(() => document.readyState === "complete" && document.getElementById("version").textContent !== "0.1.0");
    }
  });
});

// Computed styles of the key rules; the header keeps its gradient in both themes.
const HERO = "linear-gradient(140deg, rgb(18, 0, 110) 0%, rgb(24, 0, 173) 48%, rgb(61, 47, 209) 100%)";
const STYLES = [
  { selector: "body", property: "background-color", light: "rgb(238, 240, 247)", dark: "rgb(18, 17, 24)" },
  { selector: "body", property: "color", light: "rgb(28, 27, 34)", dark: "rgb(242, 242, 247)" },
  { selector: "body", property: "font-size", both: "13.5px" },
  { selector: ".hero", property: "background-image", both: HERO },
  { selector: ".hero", property: "padding", both: "36px 32px 44px" },
  { selector: ".glow-a", property: "filter", both: "blur(48px)" },
  { selector: ".wordmark", property: "width", both: "300px" },
  { selector: ".card", property: "background-color", light: "rgb(255, 255, 255)", dark: "rgb(29, 28, 38)" },
  { selector: ".card", property: "border-radius", both: "16px" },
  { selector: ".card", property: "padding", both: "18px 20px" },
  { selector: ".label", property: "color", light: "rgb(24, 0, 173)", dark: "rgb(128, 180, 246)" },
  { selector: ".label", property: "letter-spacing", both: "1.68px" },
  { selector: ".tagline", property: "color", light: "rgb(91, 90, 102)", dark: "rgb(180, 179, 192)" },
  { selector: ".chip", property: "background-color", light: "rgb(238, 240, 251)", dark: "rgb(42, 40, 56)" },
  { selector: ".chip", property: "color", light: "rgb(61, 47, 209)", dark: "rgb(169, 198, 248)" },
  { selector: ".avatar", property: "width", both: "68px" },
  { selector: ".coffee img", property: "height", both: "54px" },
  { selector: ".cta", property: "border-radius", both: "13px" },
  { selector: "main", property: "row-gap", both: "14px" },
  { selector: "#licenseText", property: "background-color", light: "rgb(238, 240, 247)", dark: "rgb(18, 17, 24)" },
];

for (const theme of ["light", "dark"]) {
  describe(`the About page in the ${theme} theme`, () => {
    let app;
    before(async () => {
      // WebKitGTK answers prefers-color-scheme from the GTK theme's variant
      // (a dark theme, or GTK's dark-theme preference); named here, so the
      // desktop the tests run on does not decide.
      app = await App.start({ env: { GTK_THEME: theme === "dark" ? "Adwaita:dark" : "Adwaita" } });
      await openAbout(app);
    });
    after(() => app?.quit());

    test("key rules have their values", async () => {
      const dark = await app.run(() => matchMedia("(prefers-color-scheme: dark)").matches);
      assert.equal(dark, theme === "dark");
      const got = await app.run(
        (rules) => rules.map(({ selector, property }) => getComputedStyle(document.querySelector(selector)).getPropertyValue(property)),
        STYLES.map(({ selector, property }) => ({ selector, property })),
      );
      const want = STYLES.map((rule) => rule.both ?? rule[theme]);
      const label = (rule) => `${rule.selector} ${rule.property}`;
      assert.deepEqual(
        Object.fromEntries(STYLES.map((rule, i) => [label(rule), got[i]])),
        Object.fromEntries(STYLES.map((rule, i) => [label(rule), want[i]])),
      );
    });

    test("screenshot", async () => {
      const file = await screenshot(app, `about-${theme}.png`);
      assert.ok(fs.statSync(file).size > 10000);
      await app.driver.findElement({ css: "details.licenses > summary" }).click();
      await app.run(() => document.scrollingElement.scrollTo(0, document.scrollingElement.scrollHeight));
      await pause(200);
      await screenshot(app, `about-${theme}-licenses.png`);
    });
  });
}
