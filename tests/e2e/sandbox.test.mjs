// The web process runs inside WebKit's bubblewrap sandbox: its own mount
// namespace, in which the user's files (the open PDF among them) are not
// there at all; the page still reads the PDF, through the host's scheme.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { App, tempDir, webProcesses } from "../lib/app.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { waitShown } from "../lib/tabs.mjs";

let app;
let dir;
before(async () => {
  dir = tempDir("velira-sandbox-");
  makeDocument(path.join(dir, "private.pdf"), { pages: 2 });
  app = await App.start({ args: [path.join(dir, "private.pdf")] });
  await waitShown(app, path.join(dir, "private.pdf"));
});
after(async () => {
  await app?.quit();
  fs.rmSync(dir, { recursive: true, force: true });
});

const parentOf = (pid) => Number(/^PPid:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
const nameOf = (pid) => fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();

test("the web process runs under bubblewrap, in a mount namespace of its own", () => {
  const program = app.programPid();
  const [page] = webProcesses(program);
  assert.ok(page, "a web process runs");
  assert.equal(nameOf(parentOf(page)), "bwrap");
  assert.notEqual(fs.readlinkSync(`/proc/${page}/ns/mnt`), fs.readlinkSync(`/proc/${program}/ns/mnt`));
});

test("the user's files are not there for the web process; the system's libraries are", () => {
  const [page] = webProcesses(app.programPid());
  const inside = (file) => fs.existsSync(`/proc/${page}/root${file}`);
  assert.ok(fs.existsSync(path.join(dir, "private.pdf")));
  assert.equal(inside(path.join(dir, "private.pdf")), false, "the open PDF");
  assert.equal(inside(dir), false, "its folder");
  assert.equal(inside(os.homedir()), false, "the home folder");
  assert.ok(inside("/usr/lib"), "the system's libraries");
});
