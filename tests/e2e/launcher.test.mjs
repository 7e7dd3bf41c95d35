// The program's entry: a launcher linking GIO alone hands a later launch to
// the running instance; any other launch becomes the host program beside it.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, makeProfile, PROGRAM, programEnv, runProgram, startBus, tempDir } from "../lib/app.mjs";
import { waitUntil } from "../lib/desktop.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";

const HOST = path.join(path.dirname(fs.realpathSync(PROGRAM)), "velira-pdf-host");

// The libraries a run loaded, as LD_DEBUG=files reports them on standard error.
function loadedLibraries(stderr) {
  return [...stderr.matchAll(/file=(\S+) \[0\];\s+needed by/g)].map((match) => match[1]);
}

describe("with the program running", () => {
  let app;
  before(async () => {
    app = await App.start();
    await app.run(() => {
      window.__opened = [];
      return hostBridge.listen("open-file", (event) => window.__opened.push(event.payload));
    });
  });
  after(() => app?.quit());

  test("the first launch became the host program, in the launcher's own process", () => {
    assert.equal(fs.readlinkSync(`/proc/${app.programPid()}/exe`), HOST);
  });

  test("a later launch hands its file over with GIO alone, without a display, and exits 0", async () => {
    const env = { ...app.env, LD_DEBUG: "files" };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const dir = tempDir();
    const launch = await runProgram(["later.pdf"], { env, cwd: dir });
    assert.equal(launch.code, 0, launch.stderr);
    const loaded = loadedLibraries(launch.stderr);
    assert.ok(loaded.some((name) => name.startsWith("libgio-2.0")), loaded.join(" "));
    assert.deepEqual(loaded.filter((name) => /gtk|gdk|webkit|javascriptcore/i.test(name)), []);
    assert.deepEqual(await app.waitFor(() => window.__opened.length > 0 && window.__opened), [[path.join(dir, "later.pdf")]]);
    await app.run(() => hostBridge.invoke("pending_files"));
  });
});

test("two first launches at once end as one instance, which takes later launches", async () => {
  const dir = tempDir("velira-race-");
  for (const name of ["a.pdf", "b.pdf", "c.pdf"]) makeDocument(path.join(dir, name), { pages: 1 });
  const bus = await startBus();
  const env = programEnv(makeProfile(), bus.address);
  const launches = ["a.pdf", "b.pdf"].map((name) => {
    const child = spawn(PROGRAM, [name], { env, cwd: dir, stdio: "ignore" });
    child.exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
    return child;
  });
  try {
    const [index, code] = await Promise.race(launches.map((child, i) => child.exited.then((status) => [i, status])));
    assert.equal(code, 0, "the launch that found the other hands over and exits 0");
    const running = launches[1 - index];
    assert.equal(running.exitCode, null, "the other runs on");
    // X11 ids of the running program's visible windows whose title matches.
    const windows = (title) => {
      try {
        const out = execFileSync("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(running.pid), "--name", `^${title}$`],
          { encoding: "utf8" });
        return out.trim().split("\n").filter(Boolean);
      } catch {
        return []; // xdotool exits 1 when nothing matches
      }
    };
    await waitUntil(() => windows(".* — Velira PDF").length === 1, { timeoutMs: 30000, what: "one main window" });
    const later = await runProgram([path.join(dir, "c.pdf")], { env, cwd: dir });
    assert.equal(later.code, 0, later.stderr);
    await waitUntil(() => windows("c\\.pdf — Velira PDF").length === 1, { timeoutMs: 30000, what: "c.pdf shown" });
    assert.equal(running.exitCode, null);
  } finally {
    for (const child of launches) if (child.exitCode === null) child.kill("SIGKILL");
    bus.process.kill();
  }
});
