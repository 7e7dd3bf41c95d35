// Document Properties: the dialog shows a fixture's metadata.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { App, tempDir } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { openFile } from "../lib/viewer.mjs";

describe("document properties", () => {
  let app;
  let dir;
  let file;
  before(async () => {
    dir = tempDir();
    file = path.join(dir, "properties.pdf");
    makeDocument(file, {
      pages: 3,
      info: {
        Title: "A Velira fixture", Author: "Test Author", Subject: "Properties", Keywords: "pdf, viewer",
        Creator: "pdf_fixtures.mjs", Producer: "Velira tests", CreationDate: "D:20240102030405Z",
      },
    });
    app = await App.start();
    await openFile(app, file);
  });
  after(async () => {
    await app?.quit();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test("the menu entry opens the dialog with the document's metadata", async () => {
    await app.run(() => {
      document.getElementById("secondaryToolbarToggleButton").click();
      document.getElementById("documentProperties").click();
    });
    await app.waitFor(() => document.getElementById("pageSizeField").textContent !== "-");
    const fields = await app.run(() =>
      Object.fromEntries([...document.querySelectorAll("#documentPropertiesDialog dd")].map((dd) => [dd.id, dd.textContent])));
    const size = fs.statSync(file).size;
    assert.deepEqual(fields, {
      fileNameField: "properties.pdf",
      fileSizeField: `${(size / 1024).toPrecision(3)} KB (${size.toLocaleString("en-US")} bytes)`,
      titleField: "A Velira fixture",
      authorField: "Test Author",
      subjectField: "Properties",
      keywordsField: "pdf, viewer",
      creationDateField: new Date(Date.UTC(2024, 0, 2, 3, 4, 5)).toLocaleString("en-US", { dateStyle: "short", timeStyle: "medium" }),
      modificationDateField: "-",
      creatorField: "pdf_fixtures.mjs",
      producerField: "Velira tests",
      versionField: "1.7",
      pageCountField: "3",
      pageSizeField: "8.5 × 11 in (Letter, portrait)",
      linearizedField: "No",
    });
    assert.equal(await app.run(() => document.title), "A Velira fixture");
  });

  test("Escape closes it", async () => {
    const close = await app.driver.findElement({ css: "#documentPropertiesClose" });
    await close.sendKeys(Key.ESCAPE);
    await app.waitFor(() => !document.getElementById("documentPropertiesDialog").open);
  });
});
