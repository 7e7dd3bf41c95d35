// Drives the real program through WebKitWebDriver. Every launch gets its own
// session bus and its own XDG folders, so tests never meet another instance
// (or a viewer the user is running); a restart can reuse a profile.

import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Builder, Capabilities } from "selenium-webdriver";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const PROGRAM = process.env.VELIRA_PROGRAM ?? path.join(ROOT, "build/velira-pdf");
// The program's version, as CMakeLists.txt gives it to every part.
export const VERSION = /project\(velira_pdf VERSION ([0-9.]+)/.exec(fs.readFileSync(path.join(ROOT, "CMakeLists.txt"), "utf8"))[1];

const LAUNCH_TIMEOUT_MS = 60000;

function withTimeout(promise, ms, message) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${message} within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// The ids of a process's children; none once it has gone.
export function children(pid) {
  try {
    return execFileSync("pgrep", ["-P", String(pid)], { encoding: "utf8" }).trim().split("\n").filter(Boolean).map(Number);
  } catch {
    return []; // pgrep exits 1 when nothing matches
  }
}

// The ids of a process's descendants, children first; none once it has gone.
export function descendants(pid) {
  const found = [];
  for (let queue = [pid]; queue.length; ) {
    const next = children(queue.shift());
    found.push(...next);
    queue.push(...next);
  }
  return found;
}

// The program's web processes. The sandbox runs them inside bubblewrap, so
// they are the program's grandchildren, not its children; bubblewrap's own
// command line names the web process too, its process name does not.
export function webProcesses(programPid) {
  return descendants(programPid).filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false; // gone meanwhile
    }
  });
}

export function tempDir(prefix = "velira-test-") {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// XDG folders of one test profile.
export function makeProfile() {
  const root = tempDir("velira-profile-");
  const dirs = { root };
  for (const name of ["data", "cache", "config", "runtime"]) {
    dirs[name] = path.join(root, name);
    fs.mkdirSync(dirs[name], { mode: 0o700 });
  }
  return dirs;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A private session bus: the single-instance rule works per bus.
export async function startBus() {
  const config = path.join(ROOT, "tests/lib/session-bus.conf");
  const bus = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((resolve, reject) => {
    let text = "";
    bus.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.split("\n")[0].trim());
    });
    bus.on("exit", (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
  return { process: bus, address };
}

async function waitForPort(port, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1", () => {
        socket.end();
        resolve(true);
      });
      socket.on("error", () => resolve(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

export function programEnv(profile, busAddress, extra = {}) {
  return {
    ...process.env,
    DBUS_SESSION_BUS_ADDRESS: busAddress,
    XDG_DATA_HOME: profile.data,
    XDG_CACHE_HOME: profile.cache,
    XDG_CONFIG_HOME: profile.config,
    XDG_RUNTIME_DIR: profile.runtime,
    NO_AT_BRIDGE: "1",
    GTK_A11Y: "none",
    ...extra,
  };
}

export class App {
  // `beforeLaunch(env)` runs once the session bus is up, before the program
  // starts: to put services the program looks for on its bus. `program`
  // runs another build of the program (an installed one).
  static async start({ args = [], profile = makeProfile(), env = {}, cwd = ROOT, beforeLaunch, program = PROGRAM } = {}) {
    const app = new App();
    app.profile = profile;
    app.bus = await startBus();
    app.env = programEnv(profile, app.bus.address, env);
    await beforeLaunch?.(app.env).catch((error) => {
      app.bus.process.kill();
      throw error;
    });
    const port = await freePort();
    app.driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
      env: app.env,
      cwd,
      stdio: ["ignore", "ignore", process.env.VELIRA_TEST_VERBOSE ? "inherit" : "ignore"],
    });
    await waitForPort(port);
    const capabilities = new Capabilities();
    capabilities.set("browserName", "Velira PDF");
    capabilities.set("webkitgtk:browserOptions", { binary: program, args: ["--automation", ...args] });
    const session = new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
    // A launch that fails ends what it started: a driver or program left
    // running would keep the test file from ever ending.
    try {
      app.driver = await withTimeout(session, LAUNCH_TIMEOUT_MS, "the program did not start under WebKitWebDriver");
      await app.waitFor(() => document.readyState === "complete", { timeoutMs: LAUNCH_TIMEOUT_MS });
    } catch (error) {
      await app.quit();
      throw error;
    }
    return app;
  }

  // Runs `fn` in the page and returns its (awaited) result.
  async run(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.from(arguments).slice(0, -1)))
        .then((value) => done({ value }), (error) => done({ error: String(error && error.message || error) }));`;
    const result = await this.driver.executeAsyncScript(script, ...args);
    if (result && "error" in result) throw new Error(`in page: ${result.error}`);
    return result?.value;
  }

  // Points the driver at the web view whose page is at `href` (each window
  // has its own); returns its handle.
  async switchToPage(href) {
    for (const handle of await this.driver.getAllWindowHandles()) {
      await this.driver.switchTo().window(handle);
      if ((await this.run(() => location.href)) === href) return handle;
    }
    throw new Error(`no web view shows ${href}`);
  }

  // Lets the page read `paths` (a path or a list, exactly as the page will
  // name them), and with `write` also save to them: the host grants files
  // only to what the user handed over, which fixtures never were. Offered
  // under --automation only.
  async grant(paths, { write = false } = {}) {
    const list = Array.isArray(paths) ? paths : [paths];
    await this.run((p, w) => hostBridge.test.grantPaths(p, { write: w }), list, write);
  }

  // Like run(), but a rejection comes back as { rejected: text }.
  async settle(fn, ...args) {
    return this.run(
      `(...a) => Promise.resolve((${fn})(...a)).then((value) => ({ value }), (error) => ({ rejected: error && error.message || error }))`,
      ...args,
    );
  }

  async waitFor(fn, { timeoutMs = 15000, args = [] } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last;
    while (Date.now() < deadline) {
      try {
        last = await this.driver.executeScript(`return (${fn}).apply(null, arguments)`, ...args);
        if (last) return last;
      } catch (error) {
        last = error;
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`timed out waiting for ${fn} (last: ${last})`);
  }

  // Runs the program once more in this app's session, as a second launch.
  launchAgain(args, { cwd = ROOT } = {}) {
    return runProgram(args, { env: this.env, cwd });
  }

  // The program's process id (WebKitWebDriver's child).
  programPid() {
    const [pid] = children(this.driverProcess.pid);
    if (pid === undefined) throw new Error("the program is not running");
    return pid;
  }

  // X11 ids of the program's top-level windows titled `title`.
  windowIds(title) {
    try {
      const out = execFileSync("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(this.programPid()), "--name", `^${title}$`], {
        encoding: "utf8",
      });
      return out.trim().split("\n").filter(Boolean);
    } catch {
      return []; // xdotool exits 1 when nothing matches
    }
  }

  async quit() {
    const programs = this.driverProcess ? children(this.driverProcess.pid) : [];
    try {
      await this.driver?.quit();
    } catch {
      // The session ends with the window; nothing left to close.
    }
    this.driverProcess?.kill();
    // A program that did not end with its session (a hung launch) goes too.
    for (const pid of programs) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // Already gone.
      }
    }
    this.bus?.process.kill();
  }
}

// Runs the program without automation; resolves with its exit status and output.
export function runProgram(args, { env = process.env, cwd = ROOT, timeoutMs = 20000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(PROGRAM, args, { env, cwd, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`${PROGRAM} ${args.join(" ")} did not exit within ${timeoutMs} ms`));
    }, timeoutMs);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}
