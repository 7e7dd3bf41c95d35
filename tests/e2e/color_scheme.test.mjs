// Light or dark follows the desktop, live, in both windows' pages: the
// settings portal decides (a stand-in on the program's own bus), GNOME's
// setting when no portal answers.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { after, test } from "node:test";
import { App, makeProfile, PROGRAM } from "../lib/app.mjs";

const PORTAL = path.join(path.dirname(PROGRAM), "velira_test_settings_portal");
const MAIN_PAGE = "velira://localhost/web/viewer.html";
const ABOUT_PAGE = "velira://localhost/about.html";
const [NO_PREFERENCE, DARK, LIGHT] = [0, 1, 2];

// The stand-in portal on the bus of `env`, answering `value`; set() changes
// the value and emits SettingChanged.
async function startPortal(env, value, flags = []) {
  const child = spawn(PORTAL, [...flags, String(value)], { env, stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const expect = async (line) => {
    const { value: said } = await lines.next();
    if (said !== line) throw new Error(`the stand-in portal said ${said} instead of ${line}`);
  };
  await expect("ready");
  return {
    async set(next) {
      child.stdin.write(`${next}\n`);
      await expect(`changed ${next}`);
    },
    stop: () => child.kill(),
  };
}

// What the page shows: the media query, and the colour light-dark() picks.
function scheme() {
  const probe = document.createElement("div");
  probe.style.colorScheme = "light dark";
  probe.style.color = "light-dark(rgb(0, 0, 1), rgb(0, 0, 2))";
  document.body.append(probe);
  const colour = getComputedStyle(probe).color;
  probe.remove();
  return { dark: matchMedia("(prefers-color-scheme: dark)").matches, colour };
}
const SHOWN = {
  dark: { dark: true, colour: "rgb(0, 0, 2)" },
  light: { dark: false, colour: "rgb(0, 0, 1)" },
};

async function waitForScheme(app, want) {
  await app.waitFor(`() => (${scheme})().dark === ${want.dark}`);
  assert.deepEqual(await app.run(scheme), want);
}

// Switches the driver to the web view showing `href`, once there is one.
// The handles are counted first, without switching: a script sent to a web
// view that is still being made can end the driver's session.
async function switchToPage(app, href, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while ((await app.driver.getAllWindowHandles()).length < 2) {
    if (Date.now() > deadline) throw new Error(`no second web view for ${href}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  for (;;) {
    try {
      return await app.switchToPage(href);
    } catch (error) {
      if (Date.now() > deadline || !/no web view shows/.test(error.message)) throw error;
      await new Promise((r) => setTimeout(r, 250));
    }
  }
}

// GNOME's setting, through GSettings' key-file back end in the profile.
function writeGnomeSetting(profile, value) {
  const folder = path.join(profile.config, "glib-2.0/settings");
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, "keyfile"), `[org/gnome/desktop/interface]\ncolor-scheme='${value}'\n`);
}
const GNOME_ENV = { GSETTINGS_BACKEND: "keyfile" };

// The program with GNOME's setting `gnome` and, when `portal` is given as
// [value, flags], the stand-in portal on its bus.
const running = [];
async function launch({ gnome, portal } = {}) {
  const profile = makeProfile();
  if (gnome) writeGnomeSetting(profile, gnome);
  const launched = { profile };
  launched.app = await App.start({
    profile,
    env: GNOME_ENV,
    beforeLaunch: async (env) => {
      if (portal) launched.portal = await startPortal(env, ...portal);
    },
  });
  running.push(launched);
  return launched;
}
after(async () => {
  for (const { app, portal } of running) {
    await app.quit();
    portal?.stop();
  }
});

test("both pages follow the settings portal's answer and its changes, without reloading", async () => {
  // The portal wins over GNOME's setting.
  const { app, portal } = await launch({ gnome: "prefer-light", portal: [DARK] });
  await waitForScheme(app, SHOWN.dark);
  await app.run(() => {
    // Held: WebKit may collect a query list nothing refers to, listener and all.
    window.schemeQuery = matchMedia("(prefers-color-scheme: dark)");
    window.heard = [];
    schemeQuery.addEventListener("change", (event) => heard.push(event.matches ? "dark" : "light"));
    return hostBridge.invoke("show_about");
  });
  await switchToPage(app, ABOUT_PAGE);
  await waitForScheme(app, SHOWN.dark);

  await portal.set(LIGHT);
  await waitForScheme(app, SHOWN.light);
  await switchToPage(app, MAIN_PAGE);
  // The viewer's own listener hears each change, in the same document.
  // (Waited for before probing styles: WebKit drops the event when a style
  // update sees the change before the page's next rendering does.)
  const hears = (...changes) => app.waitFor(`() => window.heard?.join() === "${changes.join()}"`);
  await hears("light");
  assert.deepEqual(await app.run(scheme), SHOWN.light);

  await portal.set(DARK);
  await hears("light", "dark");
  assert.deepEqual(await app.run(scheme), SHOWN.dark);
  // "No preference" leaves it to the GTK theme, a light one here.
  await portal.set(NO_PREFERENCE);
  await hears("light", "dark", "light");
  assert.deepEqual(await app.run(scheme), SHOWN.light);
});

test("a portal from before ReadOne is asked with Read", async () => {
  const { app } = await launch({ portal: [DARK, ["--read-only"]] });
  await waitForScheme(app, SHOWN.dark);
});

// No portal on the bus, and one that owns the name but never answers: the
// window opens at once, with GNOME's setting, which is followed live.
for (const [label, portal] of [["no settings portal", undefined], ["a settings portal that never answers", [LIGHT, ["--silent"]]]]) {
  test(`with ${label}, GNOME's setting decides from the first look at the page, and its changes are followed`, async () => {
    const { app, profile } = await launch({ gnome: "prefer-dark", portal });
    assert.equal(app.windowIds("Velira PDF").length, 1);
    assert.deepEqual(await app.run(scheme), SHOWN.dark);
    writeGnomeSetting(profile, "prefer-light");
    await waitForScheme(app, SHOWN.light);
  });
}
