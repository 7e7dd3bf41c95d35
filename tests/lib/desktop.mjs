// A desktop of a test's own: an X display with a window manager, driven
// with xdotool, and a profile's default handler for https addresses. Tests
// that move the focus or click through native dialogs use one, so that no
// other test's windows get in the way.

import { execFile, execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { App } from "./app.mjs";

const run = promisify(execFile);

// Openbox's own configuration without its Shift+Alt+arrow keys (sending
// the window to another desktop), which the program's outline panel uses.
function openboxConfig(folder) {
  const system = "/etc/xdg/openbox/rc.xml";
  if (!fs.existsSync(system)) return [];
  const file = path.join(folder, "rc.xml");
  const text = fs.readFileSync(system, "utf8").replace(/<keybind key="S-A-(Left|Right|Up|Down)">[^]*?<\/keybind>/g, "");
  fs.writeFileSync(file, text);
  return ["--config-file", file];
}

export async function waitUntil(fn, { timeoutMs = 10000, what = String(fn) } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value && (!Array.isArray(value) || value.length)) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export const pause = (ms) => new Promise((r) => setTimeout(r, ms));

export class Desktop {
  // A display that cannot be used (two servers raced for its number, and the
  // window manager cannot open it) is given up for a fresh one.
  static async start({ attempts = 3 } = {}) {
    for (let attempt = 1; ; attempt++) {
      try {
        return await Desktop.#startOnce();
      } catch (error) {
        if (attempt >= attempts) throw error;
      }
    }
  }

  static async #startOnce() {
    const desktop = new Desktop();
    desktop.xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1400x1000x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    // Whatever happens to the test, its desktop never outlives it nor keeps
    // it from ending.
    process.once("exit", () => desktop.kill());
    const number = await new Promise((resolve, reject) => {
      let text = "";
      desktop.xvfb.stdio[3].on("data", (chunk) => {
        text += chunk;
        if (text.includes("\n")) resolve(text.trim());
      });
      desktop.xvfb.on("exit", (code) => reject(new Error(`Xvfb exited with ${code}`)));
    });
    desktop.xvfb.stdio[3].destroy();
    desktop.xvfb.unref();
    desktop.display = `:${number}`;
    const wmFolder = fs.mkdtempSync(path.join(os.tmpdir(), "velira-wm-"));
    const wmLog = path.join(wmFolder, "openbox.log");
    const log = fs.openSync(wmLog, "w");
    desktop.wm = spawn("openbox", ["--sm-disable", ...openboxConfig(wmFolder)], { env: desktop.env(), stdio: ["ignore", log, log] });
    fs.closeSync(log);
    desktop.wm.unref();
    const wmExited = new Promise((_, reject) => {
      desktop.wm.once("exit", (code) => reject(new Error(`the window manager exited with ${code}`)));
    });
    wmExited.catch(() => {});
    try {
      // Slow on a machine busy with other tests.
      await Promise.race([
        waitUntil(() => desktop.xprop(["-root", "_NET_SUPPORTING_WM_CHECK"]).includes("window id"), {
          what: "the window manager",
          timeoutMs: 30000,
        }),
        wmExited,
      ]);
    } catch (error) {
      await desktop.stop();
      throw new Error(`${error.message} on ${desktop.display}: ${fs.readFileSync(wmLog, "utf8")}`);
    }
    return desktop;
  }

  env(extra = {}) {
    return { ...process.env, DISPLAY: this.display, ...extra };
  }

  xprop(args) {
    try {
      return execFileSync("xprop", args, { env: this.env(), encoding: "utf8" });
    } catch {
      return "";
    }
  }

  async xdotool(...args) {
    const { stdout } = await run("xdotool", args, { env: this.env() });
    return stdout.trim();
  }

  // Visible top-level windows of process `pid` whose title is exactly `title`.
  async windows(pid, title) {
    try {
      const out = await this.xdotool("search", "--all", "--onlyvisible", "--pid", String(pid), "--name", `^${escape(title)}$`);
      return out.split("\n").filter(Boolean);
    } catch {
      return []; // xdotool exits 1 when nothing matches
    }
  }

  // A window that has just appeared still sets itself up (focus, first
  // layout); keys sent at once can get lost.
  async waitForWindow(pid, title) {
    const [id] = await waitUntil(() => this.windows(pid, title), { what: `a window titled ${title}` });
    await pause(300);
    return id;
  }

  screenshot(file) {
    execFileSync("import", ["-window", "root", file], { env: this.env() });
  }

  // "" while the window manager has no active window (between two).
  async activeWindow() {
    try {
      return await this.xdotool("getactivewindow");
    } catch {
      return "";
    }
  }

  async activate(id) {
    await this.xdotool("windowactivate", "--sync", id);
    await waitUntil(async () => (await this.activeWindow()) === id, { what: `window ${id} to be active` });
  }

  // Keys to window `id`, once it is the active window.
  async keys(id, ...keys) {
    await this.activate(id);
    await this.xdotool("key", "--clearmodifiers", ...keys);
  }

  // Return in a file chooser whose name entry may show its completion
  // list: that list can take the first Return, so press it until the
  // dialog has gone.
  async accept(pid, id) {
    for (let attempt = 0; attempt < 4; attempt++) {
      if (attempt) await pause(500);
      if (!(await this.isShown(pid, id))) return;
      await this.keys(id, "Return");
      await pause(300);
    }
    if (await this.isShown(pid, id)) throw new Error(`window ${id} did not take Return`);
  }

  async isShown(pid, id) {
    try {
      return (await this.xdotool("search", "--all", "--onlyvisible", "--pid", String(pid), "--name", ".*")).split("\n").includes(id);
    } catch {
      return false;
    }
  }

  async type(id, text) {
    await this.activate(id);
    await this.xdotool("type", "--delay", "5", text);
  }

  // The centre of window `id` on the screen.
  async centre(id) {
    const out = await this.xdotool("getwindowgeometry", "--shell", id);
    const g = Object.fromEntries(out.split("\n").map((line) => line.split("=")));
    return [Number(g.X) + Math.floor(Number(g.WIDTH) / 2), Number(g.Y) + Math.floor(Number(g.HEIGHT) / 2)];
  }

  // Presses the mouse at `from`, moves in steps through `points`, then
  // releases, as a hand dragging something would.
  async drag(from, points) {
    let [x, y] = from;
    await this.xdotool("mousemove", "--sync", String(x), String(y));
    await this.xdotool("mousedown", "1");
    for (const [tx, ty] of points) {
      for (let step = 1; step <= 10; step++) {
        await this.xdotool("mousemove", String(Math.round(x + ((tx - x) * step) / 10)), String(Math.round(y + ((ty - y) * step) / 10)));
        await pause(20);
      }
      [x, y] = [tx, ty];
    }
    await pause(200);
    await this.xdotool("mouseup", "1");
  }

  // What the user's close button does: the window manager asks the window
  // to close (WM_DELETE_WINDOW).
  async requestClose(id) {
    await this.keys(id, "alt+F4");
  }

  async stop() {
    for (const child of [this.wm, this.xvfb]) {
      if (!child || child.exitCode !== null || child.signalCode !== null) continue;
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.ref(); // held until it has gone
      child.kill();
      await exited;
    }
  }

  kill() {
    for (const child of [this.wm, this.xvfb]) {
      if (child && child.exitCode === null && child.signalCode === null) child.kill();
    }
  }
}

// The program started on a desktop of its own, with its main window (titled
// `title`) shown: { desktop, app, pid, mainWindow, stop }. `env` adds to the
// program's environment; `program`, `profile` and `beforeLaunch` go to
// App.start.
export async function startOnDesktop({ args = [], title = "Velira PDF", env = {}, program, profile, beforeLaunch } = {}) {
  const desktop = await Desktop.start();
  let app;
  try {
    app = await App.start({ env: { ...env, DISPLAY: desktop.display }, args, program, profile, beforeLaunch });
    const pid = app.programPid();
    const mainWindow = await desktop.waitForWindow(pid, title);
    const stop = async () => {
      await app.quit();
      await desktop.stop();
    };
    return { desktop, app, pid, mainWindow, stop };
  } catch (error) {
    await app?.quit();
    await desktop.stop();
    throw error;
  }
}

function escape(title) {
  return title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// Makes a stand-in browser the profile's default handler for https (and
// http, mailto and tel, so that anything wrongly let through shows up). It
// appends every address it is given to the returned file.
export function installUrlRecorder(profile) {
  const log = path.join(profile.root, "opened-urls.txt");
  const script = path.join(profile.root, "record-url.sh");
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  const applications = path.join(profile.data, "applications");
  fs.mkdirSync(applications, { recursive: true });
  const schemes = ["https", "http", "mailto", "tel"].map((s) => `x-scheme-handler/${s}`);
  fs.writeFileSync(
    path.join(applications, "velira-test-browser.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Velira test browser",
      `Exec=${script} %u`,
      "NoDisplay=true",
      `MimeType=${schemes.join(";")};`,
      "",
    ].join("\n"),
  );
  fs.writeFileSync(
    path.join(profile.config, "mimeapps.list"),
    ["[Default Applications]", ...schemes.map((s) => `${s}=velira-test-browser.desktop`), ""].join("\n"),
  );
  return {
    opened: () => (fs.existsSync(log) ? fs.readFileSync(log, "utf8").split("\n").filter(Boolean) : []),
  };
}
