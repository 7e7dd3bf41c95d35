// The Debian package as users get it: built by scripts/package.sh, checked
// by lintian, unpacked into a scratch root, and the unpacked program started
// through its desktop entry and handed a file by the desktop (gio).
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { makeProfile, ROOT, tempDir } from "../lib/app.mjs";
import { startOnDesktop, waitUntil } from "../lib/desktop.mjs";
import { makePackages } from "../lib/packages.mjs";
import { makeDocument } from "../lib/pdf_fixtures.mjs";
import { tabState, waitShown } from "../lib/tabs.mjs";

const APP_ID = "com.velirastudio.velirapdf";
const run = (command, args, options = {}) => spawnSync(command, args, { encoding: "utf8", ...options });
const changelogVersion = fs.readFileSync(path.join(ROOT, "packaging/debian/changelog"), "utf8").match(/^velira-pdf \(([^)]+)\)/)[1];
const upstreamVersion = changelogVersion.replace(/-[^-]+$/, "");

let deb;
let root;
before(() => {
  ({ deb } = makePackages());
  root = tempDir("velira-deb-root-");
  execFileSync("dpkg", ["-x", deb, root]);
});
after(() => root && fs.rmSync(root, { recursive: true, force: true }));

const installed = (file) => path.join(root, file);
const desktopFile = () => installed(`usr/share/applications/${APP_ID}.desktop`);

// The keys of the [Desktop Entry] group.
function desktopEntry() {
  const entry = {};
  for (const line of fs.readFileSync(desktopFile(), "utf8").split("\n")) {
    const at = line.indexOf("=");
    if (at > 0 && !line.startsWith("#")) entry[line.slice(0, at)] = line.slice(at + 1);
  }
  return entry;
}

describe("the package", () => {
  test("lintian reports no errors and no warnings beyond the explained overrides", () => {
    const lint = run("lintian", ["--fail-on", "error,warning", "--no-tag-display-limit", deb]);
    assert.equal(lint.status, 0, `${lint.stdout}${lint.stderr}`);
    assert.doesNotMatch(lint.stdout, /^[EW]: /m, lint.stdout);
  });

  test("its control data names the program, its version, the libraries it links and the sandbox it runs pages in", () => {
    const field = (name) => execFileSync("dpkg-deb", ["--field", deb, name], { encoding: "utf8" }).trim();
    assert.equal(field("Package"), "velira-pdf");
    assert.equal(field("Version"), changelogVersion);
    assert.equal(field("Architecture"), execFileSync("dpkg", ["--print-architecture"], { encoding: "utf8" }).trim());
    const depends = field("Depends").split(/,\s*/).map((d) => d.split(" ")[0]);
    for (const library of ["libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libbrotli1", "libglib2.0-0", "bubblewrap", "xdg-dbus-proxy"]) {
      assert.ok(depends.includes(library), `Depends lacks ${library}: ${depends}`);
    }
    assert.match(execFileSync("dpkg-deb", ["--info", deb], { encoding: "utf8" }), /^ Description: \S.*\n  \S/m);
  });

  test("it holds the program (the command a link to its launcher beside the host), desktop entry, metainfo, icons, manual page and documents, owned by root", () => {
    const listing = execFileSync("dpkg-deb", ["--contents", deb], { encoding: "utf8" }).trim().split("\n");
    const files = new Map();
    for (const line of listing) {
      const [mode, owner, , , , ...rest] = line.split(/\s+/);
      assert.equal(owner, "root/root", line);
      if (!mode.startsWith("d")) files.set(rest.join(" ").replace(/^\.\//, ""), mode);
    }
    const icons = [16, 24, 32, 48, 64, 128, 256, 512].map((s) => `usr/share/icons/hicolor/${s}x${s}/apps/velira-pdf.png`);
    const doc = "usr/share/doc/velira-pdf";
    const programs = ["usr/lib/velira-pdf/velira-pdf", "usr/lib/velira-pdf/velira-pdf-host"];
    const command = "usr/bin/velira-pdf -> ../lib/velira-pdf/velira-pdf";
    const expected = [
      command,
      ...programs,
      `usr/share/applications/${APP_ID}.desktop`,
      `usr/share/metainfo/${APP_ID}.metainfo.xml`,
      ...icons,
      "usr/share/icons/hicolor/scalable/apps/velira-pdf.svg",
      "usr/share/man/man1/velira-pdf.1.gz",
      `${doc}/copyright`, `${doc}/changelog.Debian.gz`, `${doc}/LICENSE`, `${doc}/LICENSE.pdfjs.txt`,
      "usr/share/lintian/overrides/velira-pdf",
    ];
    assert.deepEqual([...files.keys()].sort(), expected.sort());
    for (const [file, mode] of files) {
      const expectedMode = file === command ? "lrwxrwxrwx" : programs.includes(file) ? "-rwxr-xr-x" : "-rw-r--r--";
      assert.equal(mode, expectedMode, file);
    }
    for (const [i, size] of [16, 24, 32, 48, 64, 128, 256, 512].entries()) {
      assert.equal(execFileSync("identify", ["-format", "%wx%h", installed(icons[i])], { encoding: "utf8" }), `${size}x${size}`);
    }
  });

  test("the desktop entry and the metainfo validate, and the manual page renders without warnings", () => {
    const desktop = run("desktop-file-validate", [desktopFile()]);
    assert.equal(desktop.status, 0, desktop.stdout + desktop.stderr);
    // Not even a hint.
    assert.equal(desktop.stdout + desktop.stderr, "");
    const metainfo = run("appstreamcli", ["validate", "--no-net", "--pedantic", installed(`usr/share/metainfo/${APP_ID}.metainfo.xml`)]);
    assert.equal(metainfo.status, 0, metainfo.stdout + metainfo.stderr);
    const man = run("man", ["--warnings", "-l", installed("usr/share/man/man1/velira-pdf.1.gz")], {
      env: { ...process.env, MANWIDTH: "80", MAN_KEEP_FORMATTING: "0" },
    });
    assert.equal(man.status, 0, man.stderr);
    assert.equal(man.stderr, "");
    assert.match(man.stdout, /velira-pdf/);
  });

  test("the desktop entry hands files over as a list and names the window's class", () => {
    const entry = desktopEntry();
    assert.equal(entry.Exec, "velira-pdf %F");
    assert.equal(entry.MimeType, "application/pdf;");
    assert.equal(entry.StartupNotify, "true");
    assert.equal(entry.StartupWMClass, APP_ID);
    assert.equal(entry.Categories, "Office;Viewer;");
    assert.ok(entry.Keywords?.includes("PDF;"));
  });
});

describe("the installed program", () => {
  // No display: these must not need one.
  const bare = () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    return env;
  };

  test("--version and --help answer on standard output and exit 0 without a display", () => {
    const version = run(installed("usr/bin/velira-pdf"), ["--version"], { env: bare(), timeout: 10000 });
    assert.deepEqual([version.status, version.stdout, version.stderr], [0, `Velira PDF ${upstreamVersion}\n`, ""]);
    const help = run(installed("usr/bin/velira-pdf"), ["a.pdf", "--help"], { env: bare(), timeout: 10000 });
    assert.equal(help.status, 0, help.stderr);
    assert.match(help.stdout, /^Usage: velira-pdf \[OPTION\.\.\.\] \[FILE\.\.\.\]\n/);
    assert.equal(help.stderr, "");
  });

  describe("started through its desktop entry", () => {
    const dir = tempDir("velira-deb-files-");
    const files = ["first.pdf", "second.pdf", "third.pdf"].map((name) => path.join(dir, name));
    for (const file of files) makeDocument(file, { pages: 2 });
    let session;
    let profile;
    before(async () => {
      // The Exec line as a launcher runs it: the program found on PATH (the
      // scratch root's), %F replaced by the files.
      const [command, ...args] = desktopEntry().Exec.split(" ");
      profile = makeProfile();
      session = await startOnDesktop({
        program: installed(`usr/bin/${command}`),
        args: args.flatMap((arg) => (arg === "%F" ? files.slice(0, 2) : [arg])),
        title: "second.pdf — Velira PDF",
        profile,
      });
    });
    after(async () => {
      await session?.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    });

    test("both files open as tabs", async () => {
      await waitShown(session.app, files[1]);
      const state = await tabState(session.app);
      assert.deepEqual(state.tabs.map((tab) => [tab.name, tab.active]), [["first.pdf", false], ["second.pdf", true]]);
    });

    test("the window's class and application id are the desktop entry's", () => {
      const properties = session.desktop.xprop(["-id", session.mainWindow, "WM_CLASS", "_GTK_APPLICATION_ID"]);
      assert.match(properties, new RegExp(`WM_CLASS\\(STRING\\) = "${APP_ID}", "${APP_ID}"`));
      assert.match(properties, new RegExp(`_GTK_APPLICATION_ID\\(UTF8_STRING\\) = "${APP_ID}"`));
    });

    test("as the default PDF handler, gio open hands a file to the running window", async () => {
      // What the desktop-file-utils trigger does when the package is installed.
      execFileSync("update-desktop-database", [installed("usr/share/applications")]);
      const env = {
        ...session.app.env,
        XDG_DATA_DIRS: `${installed("usr/share")}:/usr/share`,
        PATH: `${installed("usr/bin")}:${process.env.PATH}`,
      };
      const handlers = execFileSync("gio", ["mime", "application/pdf"], { env, encoding: "utf8" });
      assert.match(handlers, new RegExp(`Registered applications:[^]*${APP_ID}\\.desktop`));
      execFileSync("gio", ["mime", "application/pdf", `${APP_ID}.desktop`], { env });
      assert.match(execFileSync("gio", ["mime", "application/pdf"], { env, encoding: "utf8" }),
        new RegExp(`Default application for “application/pdf”: ${APP_ID}\\.desktop`));
      execFileSync("gio", ["open", files[2]], { env, cwd: dir });
      await waitShown(session.app, files[2]);
      await waitUntil(async () => (await tabState(session.app)).tabs.length === 3, { what: "a third tab" });
      // Handed over: still one main window.
      assert.equal((await session.desktop.windows(session.pid, "third.pdf — Velira PDF")).length, 1);
    });
  });
});
