import assert from "node:assert/strict";
import { test } from "node:test";
import { baseName, beside, isPdfPath, normPath } from "../../src/web/tab_paths.mjs";

test("paths name the same tab by the file system's rules", () => {
  const same = [
    ["C:\\Docs\\Report.pdf", "c:/docs/report.PDF"],
    ["\\\\Server\\Share\\A.pdf", "\\\\server\\share\\a.pdf"],
    ["d:/x/Y.pdf", "D:\\X\\y.pdf"],
  ];
  for (const [a, b] of same) assert.equal(normPath(a), normPath(b), `${a} = ${b}`);
  const different = [
    ["/home/u/A.pdf", "/home/u/a.pdf"],
    ["/home/u/a.pdf", "/home/u//a.pdf"],
    ["/home/u/a.pdf", "/home/u/./a.pdf"],
    ["C:Report.pdf", "c:report.pdf"], // drive-relative: not a drive-letter path
    ["//server/share/a.pdf", "//SERVER/share/a.pdf"], // forward-slash UNC stays exact
  ];
  for (const [a, b] of different) assert.notEqual(normPath(a), normPath(b), `${a} != ${b}`);
  assert.equal(normPath("/Home/A.pdf"), "/Home/A.pdf");
});

test("a tab's name is the path's last part", () => {
  const cases = [
    ["/home/u/Report.pdf", "Report.pdf"],
    ["C:\\Docs\\Report.pdf", "Report.pdf"],
    ["C:\\Docs/mixed\\last.pdf", "last.pdf"],
    ["plain.pdf", "plain.pdf"],
    ["/dir/", ""],
  ];
  for (const [path, name] of cases) assert.equal(baseName(path), name, path);
});

test("only strings ending in .pdf, in any case, are PDFs", () => {
  for (const path of ["a.pdf", "a.PDF", "/x/b.Pdf", ".pdf"]) assert.ok(isPdfPath(path), path);
  for (const path of ["a.txt", "a.pdf.txt", "a.pdfx", "", null, 7, ["a.pdf"], { path: "a.pdf" }]) {
    assert.ok(!isPdfPath(path), String(path));
  }
});

test("a name beside a file keeps the file's folder and separator", () => {
  const cases = [
    ["/home/u/Report.pdf", "data.csv", "/home/u/data.csv"],
    ["C:\\Docs\\Report.pdf", "data.csv", "C:\\Docs\\data.csv"],
    ["plain.pdf", "data.csv", "data.csv"],
  ];
  for (const [path, name, expected] of cases) assert.equal(beside(path, name), expected, path);
});
