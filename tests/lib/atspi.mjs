// The program as assistive technology meets it: its accessible tree read
// through AT-SPI (pyatspi, tests/helpers/atspi_tree.py), on a desktop of its
// own with real X keys (xdotool).
//
//   const a11y = await startAccessible();             // window "Velira PDF"
//   await a11y.app.launchAgain([file]);               // (or `args` and `title`)
//   await a11y.keys("Tab", "Tab");                    // real key presses
//   const { root, focused } = await a11y.tree();      // one walk of the tree
//   findAll(root, (node) => node.role === "page tab");
//   focused?.name;                                    // what has the focus
//   await a11y.waitForFocus((node) => node.name === "Tools");  // quick walks
//   await a11y.stop();
//
// A node is { role, name, description, states, attributes, actions,
// children }; roles and states are AT-SPI's names ("push button",
// "focusable"), attributes the object's own (level, posinset, xml-roles…).
// Each launch gets its own accessibility bus: at-spi-bus-launcher on the
// launch's private session bus (which activates nothing by itself), whose
// address the program and the helper are also given directly.

import { execFile, spawn } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import { ROOT } from "./app.mjs";
import { startOnDesktop, waitUntil } from "./desktop.mjs";

const run = promisify(execFile);
const HELPER = path.join(ROOT, "tests/helpers/atspi_tree.py");
const LAUNCHER = "/usr/libexec/at-spi-bus-launcher";
// The name the program's application object has on the bus.
export const APP_NAME = "com.velirastudio.velirapdf";

async function accessibilityBusAddress(env) {
  try {
    const { stdout } = await run(
      "gdbus",
      ["call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
      { env, timeout: 5000 },
    );
    return /'([^']+)'/.exec(stdout)?.[1] ?? "";
  } catch {
    return "";
  }
}

// Starts the accessibility bus for the session bus in `env` and puts its
// address into `env`; gives the launcher's process (its own group).
async function startAccessibilityBus(env) {
  const launcher = spawn(LAUNCHER, ["--launch-immediately"], { env, stdio: "ignore", detached: true });
  launcher.unref();
  env.AT_SPI_BUS_ADDRESS = await waitUntil(() => accessibilityBusAddress(env), { what: "the accessibility bus", timeoutMs: 15000 });
  // What a running screen reader says: toolkits that look build their trees.
  for (const property of ["IsEnabled", "ScreenReaderEnabled"]) {
    await run(
      "gdbus",
      ["call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
        "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", property, "<true>"],
      { env, timeout: 5000 },
    );
  }
  return launcher;
}

function endGroup(child) {
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    // Already gone with the session bus.
  }
}

// Calls `visit(node, parents)` for every node under `root`, depth first.
export function walk(root, visit, parents = []) {
  if (!root) return;
  visit(root, parents);
  for (const child of root.children) walk(child, visit, [...parents, root]);
}

export function findAll(root, test) {
  const found = [];
  walk(root, (node, parents) => test(node, parents) && found.push(node));
  return found;
}

export const find = (root, test) => findAll(root, test)[0] ?? null;

// The program on a desktop of its own, read through AT-SPI: what
// startOnDesktop gives, and tree(), keys(...keys) and stop().
export async function startAccessible({ args = [], env = {}, title } = {}) {
  let launcher = null;
  const started = await startOnDesktop({
    args,
    title,
    env: { ...env, GTK_A11Y: "atspi", NO_AT_BRIDGE: "0" },
    beforeLaunch: async (programEnv) => {
      launcher = await startAccessibilityBus(programEnv);
    },
  });
  const { app, desktop, mainWindow } = started;
  return {
    ...started,
    // { root, focused, apps }: the program's tree and its focused node;
    // with `focusOnly`, a quicker walk that reads only the focused node (root
    // is that node).
    async tree({ focusOnly = false } = {}) {
      const options = focusOnly ? ["--focus-only"] : [];
      const { stdout } = await run("/usr/bin/python3", [HELPER, APP_NAME, ...options], { env: app.env, maxBuffer: 64 << 20, timeout: 60000 });
      const { tree, focused, apps } = JSON.parse(stdout);
      let node = focused ? tree : null;
      for (const index of focused ?? []) node = node.children[index];
      return { root: tree, focused: node, apps };
    },
    // Waits until the focused node passes `test`; gives it.
    async waitForFocus(test, what = String(test)) {
      let last = null;
      try {
        return await waitUntil(
          async () => {
            last = (await this.tree({ focusOnly: true })).focused;
            return last && test(last) ? last : null;
          },
          { what, timeoutMs: 15000 },
        );
      } catch (error) {
        error.message += ` (focused: ${last ? `${last.role} "${last.name}"` : "nothing"})`;
        throw error;
      }
    },
    async keys(...keys) {
      for (const key of keys) await desktop.keys(mainWindow, key);
    },
    async stop() {
      await started.stop();
      if (launcher) endGroup(launcher);
    },
  };
}
