import assert from "node:assert/strict";
import { test } from "node:test";
import { baseName, beside, isPdfPath, nameEnds, normPath, sameTabFile } from "../../src/web/tab_paths.mjs";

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

test("two tabs hold one file when their paths compare equal or the host gave them one file key", () => {
  const cases = [
    // a, b, one file
    [{ path: "/d/a.pdf", key: "1:7" }, { path: "/d/sub/../a.pdf", key: "1:7" }, true],
    [{ path: "/d/a.pdf", key: "1:7" }, { path: "/d/link.pdf", key: "1:7" }, true],
    [{ path: "/d/a.pdf", key: "1:7" }, { path: "/d/b.pdf", key: "1:8" }, false],
    // A path that names nothing compares as text.
    [{ path: "/d/gone.pdf", key: null }, { path: "/d/./gone.pdf", key: null }, false],
    [{ path: "/d/gone.pdf", key: null }, { path: "/d/gone.pdf", key: null }, true],
    [{ path: "/d/a.pdf", key: null }, { path: "/d/./a.pdf", key: "1:7" }, false],
    // The same text is one tab even when the file was replaced meanwhile.
    [{ path: "/d/a.pdf", key: "1:7" }, { path: "/d/a.pdf", key: "1:9" }, true],
    [{ path: "C:\\Docs\\A.pdf" }, { path: "c:/docs/a.pdf" }, true],
  ];
  for (const [a, b, same] of cases) {
    assert.equal(sameTabFile(a, b), same, `${a.path} ${b.path}`);
    assert.equal(sameTabFile(b, a), same, `${b.path} ${a.path}`);
  }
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

test("a tab's name splits into a start that may give way and an end always shown", () => {
  const cases = [
    ["a.pdf", "", "a.pdf"],
    ["exactly12.pdf", "e", "xactly12.pdf"],
    ["long file about the quarterly results — draft 1.pdf", "long file about the quarterly results —", " draft 1.pdf"],
    ["rapport 😀😀😀😀😀😀😀😀.pdf", "rapport ", "😀😀😀😀😀😀😀😀.pdf"],
    ["", "", ""],
  ];
  for (const [name, start, end] of cases) assert.deepEqual(nameEnds(name), [start, end], name);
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
