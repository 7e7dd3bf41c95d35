// Unsaved form changes in the real program: a tab switch, a tab close and
// the window's close ask Save, Don't Save or Cancel in a native box before
// anything moves; a save that fails, or would overwrite a file another
// program changed, keeps every change. Each outcome is checked on the files
// with qpdf.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { tempDir } from "../lib/app.mjs";
import { pause, startOnDesktop, waitUntil } from "../lib/desktop.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { activeName, dialogsSeen, recordDialogs, waitShown } from "../lib/tabs.mjs";

describe("unsaved form changes", () => {
  let desktop;
  let app;
  let pid;
  let mainWindow;
  let session;
  let dir;
  const file = (name) => path.join(dir, name);
  before(async () => {
    dir = tempDir("velira-unsaved-");
    makeDocument(file("form.pdf"), { pages: 2, form: true });
    makeDocument(file("other.pdf"), { pages: 3 });
    session = await startOnDesktop({ args: [file("other.pdf"), file("form.pdf")], title: "form.pdf — Velira PDF" });
    ({ desktop, app, pid, mainWindow } = session);
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const fieldValue = (name) => {
    const qdf = execFileSync("qpdf", ["--qdf", "--object-streams=disable", file(name), "-"]).toString("latin1");
    return /\/T \(name\)[^]*?\/V \(([^)]*)\)|\/V \(([^)]*)\)[^]*?\/T \(name\)/.exec(qdf)?.slice(1).find(Boolean) ?? null;
  };
  const fillField = async (text, name = "form.pdf") => {
    await waitShown(app, file(name));
    await app.waitFor(() => document.querySelector(".annotationLayer input"));
    const input = await app.driver.findElement({ css: ".annotationLayer input" });
    await input.click();
    await input.clear();
    await input.sendKeys(text, Key.TAB);
    await app.waitFor(() => PDFViewerApplication.annotationsModified === true);
  };
  const clickTab = (name) =>
    app.run((name) => {
      const tab = [...document.querySelectorAll("#veliraTabBar .vl-tab")].find((t) => t.querySelector(".vl-tab-name").textContent === name);
      tab.click();
    }, name);
  // The question box: titled like the program, modal over the main window.
  const question = async () => {
    const [box] = await waitUntil(() => desktop.windows(pid, "Velira PDF"), { what: "the question" });
    await pause(300);
    return box;
  };
  const answer = async (box, key) => {
    await desktop.keys(box, key);
    await waitUntil(async () => !(await desktop.isShown(pid, box)), { what: "the question to close" });
  };
  const fieldShown = () => app.run(() => document.querySelector(".annotationLayer input")?.value);
  // Ctrl+S with the Save dialog answering `target`.
  const saveTo = async (target) => {
    await app.grant([target], { write: true });
    await app.run((target) => {
      window.__realSave ??= hostBridge.dialog.save;
      hostBridge.dialog.save = async () => target;
    }, target);
    await app.run(() => document.getElementById("viewerContainer").focus());
    await desktop.keys(mainWindow, "ctrl+s");
  };
  const restoreSaveDialog = () =>
    app.run(() => {
      hostBridge.dialog.save = window.__realSave;
    });
  // Saved to `name` in the folder, said so, and the file holds `value`.
  const savedWithField = async (name, value) => {
    await saveTo(file(name));
    await app.waitFor((name) => document.getElementById("veliraToast")?.textContent === `Saved ${name}`, { args: [name] });
    execFileSync("qpdf", ["--check", file(name)]);
    assert.equal(fieldValue(name), value);
  };
  const messages = async () => (await dialogsSeen(app)).map((d) => d.text);
  const stillPending = () => app.run(() => PDFViewerApplication.annotationsModified && PDFViewerApplication.pdfDocument.annotationStorage.size > 0);

  test("a tab switch asks first: Cancel stays, Don't Save drops the changes, Save writes them", async () => {
    await fillField("Kept");
    await clickTab("other.pdf");
    await answer(await question(), "Escape");
    await pause(300);
    assert.equal(await activeName(app), "form.pdf", "Cancel: nothing moved");
    assert.equal(await stillPending(), true);

    // Save, then cancelling the Save dialog, cancels the switch too.
    await clickTab("other.pdf");
    await answer(await question(), "Return");
    const saveAs = await desktop.waitForWindow(pid, "Save As");
    await desktop.keys(saveAs, "Escape");
    await waitUntil(async () => !(await desktop.isShown(pid, saveAs)), { what: "the Save dialog to close" });
    await pause(300);
    assert.equal(await activeName(app), "form.pdf");
    assert.equal(await stillPending(), true, "still unsaved after a cancelled Save dialog");

    // Don't Save: the switch goes ahead and the file is as it was.
    await clickTab("other.pdf");
    await answer(await question(), "alt+n");
    await waitShown(app, file("other.pdf"));
    assert.equal(fieldValue("form.pdf"), null);
    assert.equal(fs.readdirSync(dir).sort().join(), "form.pdf,other.pdf");

    // Save into another file: written with the value, then the switch.
    await clickTab("form.pdf");
    await fillField("Saved");
    await clickTab("other.pdf");
    await answer(await question(), "Return");
    const target = await desktop.waitForWindow(pid, "Save As");
    await desktop.keys(target, "ctrl+a");
    await desktop.type(target, file("filled.pdf"));
    await desktop.accept(pid, target);
    await waitShown(app, file("other.pdf"));
    execFileSync("qpdf", ["--check", file("filled.pdf")]);
    assert.equal(fieldValue("filled.pdf"), "Saved");
    assert.equal(fieldValue("form.pdf"), null);
  });

  test("a save over the tab's own file that fails keeps the filled field; once the cause is gone it writes it", async () => {
    makeDocument(file("locked.pdf"), { pages: 1, form: true });
    fs.chmodSync(file("locked.pdf"), 0o444);
    const before = fs.readFileSync(file("locked.pdf"));
    assert.equal((await app.launchAgain([file("locked.pdf")])).code, 0);
    await fillField("Kept", "locked.pdf");
    await recordDialogs(app);
    const keptAfter = async (what) => {
      await pause(500);
      assert.equal(await fieldShown(), "Kept", `${what}: the field still shows the value`);
      assert.equal(await stillPending(), true, `${what}: still unsaved`);
      assert.equal(await desktop.xdotool("getwindowname", mainWindow), "* locked.pdf — Velira PDF");
      assert.ok(fs.readFileSync(file("locked.pdf")).equals(before), `${what}: the file is as it was`);
    };
    try {
      // The engine failing to make the bytes writes nothing in their place.
      await app.run(() => {
        const { pdfDocument } = PDFViewerApplication;
        pdfDocument.saveDocument = () => Promise.reject(new Error("the engine failed"));
      });
      await saveTo(file("locked.pdf"));
      await app.waitFor(() => window.__dialogs.length === 1);
      assert.deepEqual(await messages(), ["Couldn't save the PDF.\n\nthe engine failed\n\nYour changes are kept."]);
      await keptAfter("the engine's failure");
      await app.run(() => {
        const { pdfDocument } = PDFViewerApplication;
        delete pdfDocument.saveDocument;
        window.__dialogs.length = 0;
      });

      await saveTo(file("locked.pdf"));
      await app.waitFor(() => window.__dialogs.length === 1);
      assert.deepEqual(await messages(), ["Couldn't save the PDF.\n\nPermission denied (os error 13)"]);
      await keptAfter("the write's failure");

      fs.chmodSync(file("locked.pdf"), 0o644);
      await savedWithField("locked.pdf", "Kept");
    } finally {
      await restoreSaveDialog();
    }
  });

  test("a change made while the tab's own file is being written is not dropped by the reload", async () => {
    makeDocument(file("slow.pdf"), { pages: 1, form: true });
    assert.equal((await app.launchAgain([file("slow.pdf")])).code, 0);
    await fillField("First", "slow.pdf");
    // The host's write waits until the field has changed again.
    await app.run(() => {
      const invoke = (window.__invoke = hostBridge.invoke);
      window.__releaseWrite = Promise.withResolvers();
      hostBridge.invoke = async (command, ...rest) => {
        if (command === "save_pdf") await window.__releaseWrite.promise;
        return invoke.call(hostBridge, command, ...rest);
      };
    });
    try {
      await saveTo(file("slow.pdf"));
      await fillField("Second", "slow.pdf");
      await app.run(() => window.__releaseWrite.resolve());
      // The reload asks before it would drop "Second"; Cancel keeps it shown.
      await answer(await question(), "Escape");
      assert.equal(fieldValue("slow.pdf"), "First");
      assert.equal(await fieldShown(), "Second");
      assert.equal(await stillPending(), true);
    } finally {
      await restoreSaveDialog();
      await app.run(() => {
        hostBridge.invoke = window.__invoke;
        PDFViewerApplication.discardAnnotationChanges();
      });
    }
  });

  test("a small file another program replaced is not overwritten; the changes go to another file", async () => {
    makeDocument(file("small.pdf"), { pages: 1, form: true });
    assert.equal((await app.launchAgain([file("small.pdf")])).code, 0);
    await fillField("Mine", "small.pdf");
    // The other program writes a new file and renames it into place.
    makeDocument(file("small.new"), { pages: 2, id: "the other program's" });
    fs.renameSync(file("small.new"), file("small.pdf"));
    const theirs = fs.readFileSync(file("small.pdf"));
    await recordDialogs(app);
    try {
      await saveTo(file("small.pdf"));
      await app.waitFor(() => window.__dialogs.length === 1);
      assert.deepEqual(await messages(), [
        `Couldn't save the PDF.\n\nthe file changed on disk since it was opened: ${file("small.pdf")}\n\nYour changes are kept: save them to another file.`,
      ]);
      assert.ok(fs.readFileSync(file("small.pdf")).equals(theirs), "the other program's file stays");
      assert.equal(await stillPending(), true);

      await savedWithField("mine.pdf", "Mine");
    } finally {
      await restoreSaveDialog();
    }
  });

  test("closing the window with a filled field asks the same question; Cancel keeps the window", async () => {
    await clickTab("form.pdf");
    await fillField("Window");
    await desktop.requestClose(mainWindow);
    await answer(await question(), "Escape");
    await pause(300);
    assert.ok(await desktop.isShown(pid, mainWindow));
    assert.equal(await stillPending(), true);

    await desktop.requestClose(mainWindow);
    await answer(await question(), "alt+n");
    await waitUntil(async () => !(await desktop.isShown(pid, mainWindow)), { what: "the window to close" });
    assert.equal(fieldValue("form.pdf"), null);
  });
});
