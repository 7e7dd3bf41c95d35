// The real velira-pdf.exe under wine. Wine has no WebView2 runtime, so
// what can be checked here is everything before the first web view: the
// informational options, the report of the missing runtime, and a later
// launch handing its files to the first instance.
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
const VERSION = fs.readFileSync(path.join(ROOT, "CMakeLists.txt"), "utf8").match(/project\(velira_pdf VERSION ([0-9.]+)/)[1];
const MISSING_RUNTIME = "Velira PDF needs the Microsoft Edge WebView2 Runtime";

const wine = (args, options = {}) => spawnSync("wine", [EXE, ...args], { encoding: "utf8", timeout: 60_000, ...options });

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
function startFirstInstance(args, cwd) {
  const child = spawn("wine", [EXE, ...args], { cwd, stdio: ["ignore", "ignore", "pipe"] });
  const run = { child, stderr: "", exit: null };
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => (run.stderr += chunk));
  run.exited = new Promise((resolve) => child.on("exit", (code) => resolve((run.exit = code))));
  return run;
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
});
