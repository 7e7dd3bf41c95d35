// The real velira-pdf.exe under wine. Wine has no WebView2 runtime, so
// what can be checked here is everything before the first web view: the
// informational options, the report of the missing runtime or loader, and
// a later launch handing its files to the first instance (or giving up on
// one that never answers).
// Run by scripts/test-windows.sh (WINEPREFIX, a display from xvfb-run).
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, test } from "node:test";

const ROOT = path.resolve(import.meta.dirname, "../..");
const BUILD = process.env.VELIRA_WINDOWS_BUILD ?? path.join(ROOT, "build-windows");
const EXE = path.join(BUILD, "velira-pdf.exe");
const SILENT_INSTANCE = path.join(BUILD, "velira_silent_instance.exe");
const VERSION = fs.readFileSync(path.join(ROOT, "CMakeLists.txt"), "utf8").match(/project\(velira_pdf VERSION ([0-9.]+)/)[1];
const MISSING_RUNTIME = "Velira PDF needs the Microsoft Edge WebView2 Runtime";

const wine = (args, options = {}) => spawnSync("wine", [EXE, ...args], { encoding: "utf8", timeout: 60_000, ...options });
const wineAsync = (exe, args, options = {}) => {
  const child = spawn("wine", [exe, ...args], { stdio: ["ignore", "ignore", "pipe"], ...options });
  const run = { child, stderr: "", exit: null };
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => (run.stderr += chunk));
  run.exited = new Promise((resolve) => child.on("exit", (code) => resolve((run.exit = code))));
  return run;
};

// A unix path as wine's Z: drive shows it.
const windowsPath = (unixPath) => `Z:${unixPath.replaceAll("/", "\\")}`;

function waitUntil(condition, what, timeout = 30_000) {
  const deadline = Date.now() + timeout;
  return new Promise((resolve, reject) => {
    const poll = () => {
      const value = condition();
      if (value) return resolve(value);
      if (Date.now() > deadline) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(poll, 100);
    };
    poll();
  });
}

// The message box wine shows on the test's X display.
const messageBoxes = () =>
  spawnSync("xdotool", ["search", "--name", "^Velira PDF$"], { encoding: "utf8" }).stdout.split("\n").filter(Boolean);

function dismissMessageBox(window) {
  spawnSync("xdotool", ["windowactivate", "--sync", window]);
  spawnSync("xdotool", ["key", "--window", window, "Return"]);
}

// A first instance, running until its message box about the runtime is
// dismissed; its standard error is collected.
const startFirstInstance = (args, cwd) => wineAsync(EXE, args, { cwd });

// A first instance that hangs (tests/windows/silent_instance.cpp): it holds
// the mutex and, with "accept", takes connections but never answers. Ready
// once it printed so; gone once its standard input closes.
async function startSilentInstance(mode) {
  const child = spawn("wine", [SILENT_INSTANCE, mode], { stdio: ["pipe", "pipe", "inherit"] });
  let stdout = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => (stdout += chunk));
  const exited = new Promise((resolve) => child.on("exit", resolve));
  await waitUntil(() => stdout.includes("ready") || child.exitCode !== null, "the silent instance");
  assert.ok(stdout.includes("ready"), `the silent instance did not start (exit ${child.exitCode})`);
  return {
    stop: async () => {
      child.stdin.end();
      await exited;
    },
  };
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "velira-wine-"));
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

describe("velira-pdf.exe under wine", () => {
  test("--version and --help answer on standard output and exit 0", () => {
    const version = wine(["--version"]);
    assert.equal(version.status, 0, version.stderr);
    assert.equal(version.stdout.replaceAll("\r", ""), `Velira PDF ${VERSION}\n`);
    const help = wine(["--help"]);
    assert.equal(help.status, 0, help.stderr);
    assert.match(help.stdout, /velira-pdf/);
    assert.match(help.stdout, /--version/);
  });

  test("without the WebView2 runtime it says so, names where to get it, and exits non-zero", async () => {
    const first = startFirstInstance([], scratch);
    const box = await waitUntil(() => messageBoxes()[0], "the missing-runtime message box");
    assert.match(first.stderr, new RegExp(MISSING_RUNTIME));
    assert.match(first.stderr, /https:\/\/developer\.microsoft\.com\/microsoft-edge\/webview2\//);
    dismissMessageBox(box);
    assert.notEqual(await first.exited, 0);
  });

  test("a later launch hands its files and working folder to the first instance and exits 0", async () => {
    const folder = path.join(scratch, "later launch");
    fs.mkdirSync(folder);
    const first = startFirstInstance(["--automation"], scratch);
    const box = await waitUntil(() => messageBoxes()[0], "the first instance's message box");
    try {
      const later = wine(["--automation", "report.pdf", "--", "-dash.pdf"], { cwd: folder });
      assert.equal(later.status, 0, later.stderr);
      const expected = [windowsPath(path.join(folder, "report.pdf")), windowsPath(path.join(folder, "-dash.pdf"))];
      await waitUntil(() => first.stderr.includes("handed over"), "the first instance's report of the later launch");
      const line = first.stderr.split("\n").find((text) => text.includes("handed over"));
      assert.deepEqual(JSON.parse(line.slice(line.indexOf("handed over ") + "handed over ".length)), expected);
      assert.ok(line.includes(windowsPath(folder)), line);
    } finally {
      dismissMessageBox(box);
      await first.exited;
    }
    // With the first instance gone, the next launch is a first instance again.
    const alone = startFirstInstance([], scratch);
    dismissMessageBox(await waitUntil(() => messageBoxes()[0], "a new first instance"));
    assert.notEqual(await alone.exited, 0);
  });

  test("without WebView2Loader.dll beside it, it says so and exits non-zero", async () => {
    const alone = path.join(scratch, "program alone");
    fs.mkdirSync(alone);
    fs.copyFileSync(EXE, path.join(alone, "velira-pdf.exe"));
    const run = wineAsync(path.join(alone, "velira-pdf.exe"), [], { cwd: scratch });
    const box = await waitUntil(() => messageBoxes()[0], "the missing-loader message box");
    dismissMessageBox(box);
    assert.notEqual(await run.exited, 0);
    assert.match(run.stderr, /WebView2Loader\.dll is missing beside velira-pdf\.exe; install Velira PDF again/);
  });

  for (const [mode, what] of [
    ["mutex", "holds the mutex but never opens its pipe"],
    ["accept", "takes the connection but never answers"],
  ]) {
    test(`a later launch gives up, with a clear error and a non-zero exit, when the first instance ${what}`, async () => {
      const silent = await startSilentInstance(mode);
      try {
        const started = Date.now();
        const later = wine(["report.pdf"], { cwd: scratch, timeout: 40_000 });
        const seconds = (Date.now() - started) / 1000;
        assert.equal(later.error, undefined, "the later launch hung");
        assert.notEqual(later.status, 0);
        assert.match(later.stderr, /velira-pdf: the running Velira PDF does not answer/);
        assert.ok(seconds < 20, `it took ${seconds} s`);
      } finally {
        await silent.stop();
      }
    });
  }
});
