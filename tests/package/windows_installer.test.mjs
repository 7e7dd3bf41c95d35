// The Windows packages as users get them, built by scripts/package.sh: the
// portable zip's contents, and the installer run silently under wine in a
// fresh prefix, checked on disk and in the registry, then taken back by its
// own quiet uninstall command.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { ROOT, VERSION } from "../lib/app.mjs";
import { makePackages } from "../lib/packages.mjs";

const PRODUCT_NAME = "Velira PDF";
const IDENTIFIER = "com.velirastudio.velirapdf";
const PROGID = `${IDENTIFIER}.pdf`;
const CLASSES = "HKCU\\Software\\Classes";
const UNINSTALL_KEY = `HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${IDENTIFIER}`;
// What the program leaves in the registry, by key.
const PROGRAM_KEYS = [`${CLASSES}\\${PROGID}`, `${CLASSES}\\Applications\\velira-pdf.exe`, UNINSTALL_KEY];
const PACKAGE_FILES = [
  "velira-pdf.exe", "WebView2Loader.dll",
  "LICENSE.txt", "LICENSE.pdfjs.txt", "LICENSE.WebView2.txt", "NOTICE.WebView2.txt",
];

const prefix = path.join(ROOT, "build-windows-release/wine-installer");
const wineEnv = {
  ...process.env,
  WINEPREFIX: prefix,
  WINEDEBUG: "-all",
  // No Mono or Gecko, and no menu entries or file types on this machine's
  // own desktop for what is installed inside the prefix.
  WINEDLLOVERRIDES: "mscoree,mshtml=;winemenubuilder.exe=d",
};
// Nothing here may need a window.
delete wineEnv.DISPLAY;
delete wineEnv.WAYLAND_DISPLAY;

const run = (command, args, timeout = 120000) =>
  spawnSync(command, args, { env: wineEnv, encoding: "utf8", timeout, maxBuffer: 1 << 28 });
function succeeds(command, args, timeout) {
  const done = run(command, args, timeout);
  assert.equal(done.status, 0, `${command} ${args.join(" ")}: ${done.error ?? ""}${done.stdout}${done.stderr}`);
  return done.stdout;
}
// What a command prints, asked up to three times: in a prefix just made,
// wine's first command now and then ends at once with status 1 and says
// nothing.
function answer(command, args) {
  for (let attempt = 1; attempt < 3; attempt++) {
    const done = run(command, args);
    if (done.status === 0 && done.stdout.trim()) return done.stdout;
    settle();
  }
  return succeeds(command, args);
}
// NSIS uninstallers copy themselves to the temporary folder and go on from
// there: only the prefix's server ending tells that all of it is done.
const settle = () => succeeds("wineserver", ["--wait"]);

// A C: path of the prefix as a path of this machine.
function hostPath(windowsPath) {
  assert.match(windowsPath, /^C:\\/i);
  return path.join(prefix, "drive_c", ...windowsPath.slice(3).split("\\"));
}

// The values under a key and its subkeys, as `reg query /s` lists them:
// { subkey path below the key ("" for itself): { value name ("" for the
// unnamed one): data } }, keys without values left out; null when the key
// does not exist.
function registry(key) {
  const query = run("wine", ["reg", "query", key, "/s"]);
  if (query.status !== 0) {
    assert.match(query.stdout + query.stderr, /Unable to find the specified registry key/, query.stdout + query.stderr);
    return null;
  }
  const tree = {};
  let values;
  for (const line of query.stdout.split(/\r?\n/)) {
    if (line.startsWith("HKEY_")) {
      // The root's name is spelled out here, abbreviated in the query.
      const subkey = line.slice(line.indexOf("\\")).slice(key.length - key.indexOf("\\")).replace(/^\\/, "");
      values = tree[subkey] = {};
      continue;
    }
    const value = /^ {4}(.*?) {4}REG_\w+(?: {4}(.*))?$/.exec(line);
    if (value) values[value[1] === "(Default)" ? "" : value[1]] = value[2] ?? "";
  }
  return Object.fromEntries(Object.entries(tree).filter(([, v]) => Object.keys(v).length));
}

let installer;
let portable;
before(() => {
  ({ installer, portable } = makePackages());
});

describe("the portable zip", () => {
  test("holds the program, the WebView2 loader and the licences, side by side", () => {
    assert.equal(succeeds("unzip", ["-tq", portable]).trim(), `No errors detected in compressed data of ${portable}.`);
    assert.deepEqual(succeeds("unzip", ["-Z1", portable]).trim().split("\n").sort(), [...PACKAGE_FILES].sort());
  });

  test("its program and loader are 64-bit Windows files, the program a windowed one", () => {
    const type = (name) => execFileSync("sh", ["-c", 'unzip -p "$0" "$1" | file -b -', portable, name], { encoding: "utf8" });
    assert.match(type("velira-pdf.exe"), /^PE32\+ executable \(GUI\) x86-64/);
    assert.match(type("WebView2Loader.dll"), /^PE32\+ executable \(DLL\) .*x86-64/);
  });
});

describe("the installer", () => {
  let localAppData;
  let appData;
  let installDir;
  let shortcut;
  const exe = () => `${installDir}\\velira-pdf.exe`;
  const install = () => {
    succeeds("wine", [installer, "/S"], 300000);
    settle();
  };
  // As Add/Remove Programs runs it for scripts.
  const uninstallQuietly = () => {
    const [, program, args] = /^"([^"]+)" (.*)$/.exec(registry(UNINSTALL_KEY)[""].QuietUninstallString);
    succeeds("wine", [program, ...args.split(" ")], 300000);
    settle();
  };

  before(() => {
    fs.rmSync(prefix, { recursive: true, force: true });
    succeeds("wineboot", ["--init"], 300000);
    settle();
    [localAppData, appData] = answer("wine", ["cmd", "/c", "echo %LOCALAPPDATA%;%APPDATA%"]).trim().split(";");
    installDir = `${localAppData}\\Programs\\${PRODUCT_NAME}`;
    shortcut = `${appData}\\Microsoft\\Windows\\Start Menu\\Programs\\${PRODUCT_NAME}.lnk`;
  });
  after(() => run("wineserver", ["--kill"]));

  test("is a 64-bit Windows program", () => {
    assert.match(execFileSync("file", ["-b", installer], { encoding: "utf8" }), /^PE32\+ executable \(GUI\) x86-64/);
  });

  describe("run silently for a user with no .pdf class of their own", () => {
    before(install);

    test("puts the zip's files and its uninstaller into the user's programs folder", () => {
      const dir = hostPath(installDir);
      assert.deepEqual(fs.readdirSync(dir).sort(), [...PACKAGE_FILES, "uninstall.exe"].sort());
      for (const name of PACKAGE_FILES) {
        const packed = execFileSync("unzip", ["-p", portable, name], { maxBuffer: 1 << 28 });
        assert.ok(fs.readFileSync(path.join(dir, name)).equals(packed), name);
      }
    });

    test("adds a Start-menu shortcut to the program", () => {
      const link = fs.readFileSync(hostPath(shortcut));
      // A shell link (its header size and class), whose link information
      // names the installed program.
      assert.equal(link.readUInt32LE(0), 0x4c);
      assert.equal(link.subarray(4, 20).toString("hex"), "0114020000000000c000000000000046");
      assert.ok(link.includes(Buffer.from(exe(), "latin1")), `the shortcut does not name ${exe()}`);
    });

    test("offers the program under Open with for .pdf through its ProgID, not as the default", () => {
      const open = `"${exe()}" "%1"`;
      assert.deepEqual(registry(`${CLASSES}\\${PROGID}`), {
        "": { "": "PDF Document" },
        DefaultIcon: { "": `${exe()},0` },
        "shell\\open\\command": { "": open },
      });
      assert.deepEqual(registry(`${CLASSES}\\.pdf`), { OpenWithProgids: { [PROGID]: "" } });
      assert.deepEqual(registry(`${CLASSES}\\Applications\\velira-pdf.exe`), {
        "": { FriendlyAppName: PRODUCT_NAME },
        DefaultIcon: { "": `${exe()},0` },
        SupportedTypes: { ".pdf": "" },
        "shell\\open\\command": { "": open },
      });
    });

    test("lists itself in Add/Remove Programs with its size and a quiet uninstall", () => {
      const { "": entry, ...subkeys } = registry(UNINSTALL_KEY);
      assert.deepEqual(subkeys, {});
      const { EstimatedSize: estimatedSize, ...rest } = entry;
      const uninstaller = `${installDir}\\uninstall.exe`;
      assert.deepEqual(rest, {
        DisplayName: PRODUCT_NAME,
        DisplayVersion: VERSION,
        Publisher: "Velira Studio",
        DisplayIcon: `${exe()},0`,
        InstallLocation: installDir,
        UninstallString: `"${uninstaller}"`,
        QuietUninstallString: `"${uninstaller}" /S`,
        NoModify: "0x1",
        NoRepair: "0x1",
      });
      // In KiB, as Windows reads it: the installed files' size.
      const bytes = fs.readdirSync(hostPath(installDir)).reduce((sum, name) => sum + fs.statSync(path.join(hostPath(installDir), name)).size, 0);
      assert.ok(Math.abs(Number(estimatedSize) - bytes / 1024) <= fs.readdirSync(hostPath(installDir)).length,
        `EstimatedSize ${estimatedSize} for ${bytes} bytes`);
    });

    test("its quiet uninstall command takes back the files, the folder, the shortcut and every registry entry", () => {
      uninstallQuietly();
      assert.equal(fs.existsSync(hostPath(installDir)), false, "the program's folder is left");
      assert.ok(fs.existsSync(path.dirname(hostPath(installDir))), "the user's programs folder went too");
      assert.equal(fs.existsSync(hostPath(shortcut)), false, "the shortcut is left");
      for (const key of [...PROGRAM_KEYS, `${CLASSES}\\.pdf`]) assert.equal(registry(key), null, key);
    });
  });

  test("beside another program's .pdf handler, leaves that handler and the user's choice alone", () => {
    // The other program's class as the default, and nothing below it: the
    // key must outlive the OpenWithProgids the installer adds to it.
    const other = { "": { "": "Other.Document" } };
    succeeds("wine", ["reg", "add", `${CLASSES}\\.pdf`, "/ve", "/d", "Other.Document", "/f"]);
    install();
    assert.deepEqual(registry(`${CLASSES}\\.pdf`), { ...other, OpenWithProgids: { [PROGID]: "" } });
    uninstallQuietly();
    assert.deepEqual(registry(`${CLASSES}\\.pdf`), other);
    for (const key of PROGRAM_KEYS) assert.equal(registry(key), null, key);
  });
});
