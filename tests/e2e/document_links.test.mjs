// Links in a document: web and e-mail addresses reach the system's handler
// (a stand-in in the test's own XDG folders); anything else the host
// refuses, and the page says so in a notice that leaves the page usable.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, makeProfile, tempDir } from "../lib/app.mjs";
import { installUrlRecorder, pause, waitUntil } from "../lib/desktop.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { openFile } from "../lib/viewer.mjs";

const LINKS = [
  { url: "mailto:someone@example.com", rect: [72, 400, 272, 430] },
  { url: "tel:+15550100", rect: [72, 340, 272, 370] },
  { url: "http://example.com/plain", rect: [72, 280, 272, 310] },
];

const notices = () => [...document.querySelectorAll("#veliraNotices .veliraNotice")].map((n) => n.textContent);
// An empty list is truthy, so waiting for a notice asks for its text.
const firstNotices = () => {
  const shown = [...document.querySelectorAll("#veliraNotices .veliraNotice")].map((n) => n.textContent);
  return shown.length > 0 && shown;
};

describe("links in a document", () => {
  let app;
  let dir;
  let recorder;
  before(async () => {
    dir = tempDir();
    const file = path.join(dir, "links.pdf");
    makeDocument(file, { pages: 1, links: LINKS });
    const profile = makeProfile();
    recorder = installUrlRecorder(profile);
    app = await App.start({ profile });
    await openFile(app, file);
    await app.waitFor(() => document.querySelectorAll(".linkAnnotation > a").length === 3);
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const clickLink = async (url) => {
    const link = await app.driver.findElement({ css: `.linkAnnotation > a[href="${url}"]` });
    await link.click();
  };

  test("a mailto link opens in the system's mail handler, an http link in the browser", async () => {
    await clickLink("mailto:someone@example.com");
    await waitUntil(() => recorder.opened().includes("mailto:someone@example.com"), { what: "the mail handler" });
    await clickLink("http://example.com/plain");
    await waitUntil(() => recorder.opened().includes("http://example.com/plain"), { what: "the browser" });
    assert.deepEqual(await app.run(notices), []);
  });

  test("a tel link is refused with a notice; the notice goes when closed", async () => {
    await clickLink("tel:+15550100");
    const shown = await app.waitFor(firstNotices);
    assert.equal(shown.length, 1);
    assert.match(shown[0], /This link was not opened\./);
    assert.match(shown[0], /tel:\+15550100: only web \(http, https\) and e-mail \(mailto\) addresses open outside/);
    // Non-modal: the page keeps the focus and goes on working.
    assert.equal(await app.run(() => document.activeElement?.closest("#veliraNotices")), null);
    assert.equal(await app.run(() => location.href), "velira://localhost/web/viewer.html");
    await pause(300);
    assert.ok(!recorder.opened().some((url) => url.startsWith("tel:")));
    await app.driver.findElement({ css: "#veliraNotices .veliraNoticeClose" }).click();
    await app.waitFor(() => document.querySelectorAll("#veliraNotices .veliraNotice").length === 0);
  });
});
