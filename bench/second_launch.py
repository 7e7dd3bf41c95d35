#!/usr/bin/env python3
"""Second launch: with Velira running, exec of `velira-pdf FILE` until that
file's page 1 is on screen, beside evince cold-starting the same file.

One private Xvfb (its framebuffer read from its -fbdir file), one session
bus and one private HOME for the whole run. Velira is started once, without
a file; every round then times, in an order rotated from round to round:

  velira       the launcher (build/velira-pdf FILE): hands over with GIO alone
  velira-host  the host program as a later launch (build/velira-pdf-host
               FILE): loads GTK and WebKit before it hands over, as every
               later launch did before the launcher
  evince       evince FILE, cold, closed again after the page shows

for the small and the large (~200 MB) test PDF of the shared first_paint
harness (page 1 a full magenta page). "Shown" is the first screen read with
at least 50,000 magenta pixels. Before each Velira run the window shows a
grey page (a file handed over untimed), and every timed run names a file of
its own (a hard link), so each is a real open in a new tab; after it the
grey page is handed over again. Hand-over is
exec until the launching process exits.

Prints medians with their range and, per pair of runs of the same round,
the ratios' median and range.

Every program runs in the benchmark's own session (in process groups of
their own), so one autogroup holds them all: on these kernels `nice` does
not reach a session's processes, but as root
`echo -10 > /proc/self/autogroup` before the run gives all of it priority
on a shared machine.

run: bench/second_launch.py [ROUNDS]   (needs build/, evince, Xvfb, dbus-daemon)
"""
import mmap
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HARNESS = os.environ.get("FIRST_PAINT", os.path.join(ROOT, "..", "shared", "bench", "first_paint.sh"))
LAUNCHER = os.path.join(ROOT, "build", "velira-pdf")
HOST = os.path.join(ROOT, "build", "velira-pdf-host")
SCREEN = (1280, 1024)
SHOWN = 50_000  # magenta pixels that count as page 1 on screen
STEP = 8        # every STEP-th pixel of every STEP-th row is read
TIMEOUT = 60.0
AT_LEAST_224 = bytes(int(v >= 224) for v in range(256))
AT_MOST_31 = bytes(int(v <= 31) for v in range(256))


class Screen:
    """Xvfb's framebuffer file (XWD, 32 bits a pixel), read without X requests."""

    def __init__(self, fbdir):
        self.file = open(os.path.join(fbdir, "Xvfb_screen0"), "rb")
        self.map = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ)
        head = struct.unpack(">25I", self.map[:100])
        header_size, width, height = head[0], head[4], head[5]
        byte_order, stride, ncolors = head[7], head[12], head[19]
        masks = head[14:17]
        self.width, self.height, self.stride = width, height, stride
        self.start = header_size + 12 * ncolors
        shift = lambda mask: (mask & -mask).bit_length() - 1
        self.offsets = [shift(m) // 8 if byte_order == 0 else 3 - shift(m) // 8 for m in masks]

    def marker_pixels(self):
        red, green, blue = self.offsets
        rows = b"".join(self.map[self.start + y * self.stride:self.start + y * self.stride + self.width * 4]
                        for y in range(0, self.height, STEP))
        # One byte per sampled pixel, 1 where the channel qualifies; their
        # bitwise AND counts the pixels where all three do.
        r = int.from_bytes(rows[red::STEP * 4].translate(AT_LEAST_224), "little")
        g = int.from_bytes(rows[green::STEP * 4].translate(AT_MOST_31), "little")
        b = int.from_bytes(rows[blue::STEP * 4].translate(AT_LEAST_224), "little")
        return (r & g & b).bit_count() * STEP * STEP


class Session:
    """A display, a session bus and a HOME of the benchmark's own."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="velira-second-launch.")
        self.fbdir = tempfile.mkdtemp(prefix="velira-second-launch-fb.", dir="/dev/shm")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN, "-fbdir", self.fbdir,
             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            display = ":" + pipe.readline().strip()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus = bus
        address = bus.stdout.readline().strip()
        home = os.path.join(self.dir, "home")
        env = dict(os.environ, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=address, HOME=home,
                   NO_AT_BRIDGE="1", GTK_A11Y="none")
        for name, sub in (("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_RUNTIME_DIR", "runtime")):
            env[name] = os.path.join(home, sub)
            os.makedirs(env[name], mode=0o700)
        env.pop("WAYLAND_DISPLAY", None)
        self.env = env
        self.screen = Screen(self.fbdir)

    def close(self):
        for process in (self.bus, self.xvfb):
            process.terminate()
            process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)
        shutil.rmtree(self.fbdir, ignore_errors=True)


def wait_for(condition, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(0.005)


def grey_pdf(path):
    """A one-page PDF without the marker colour."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"]
    content = b"0.8 g 0 0 612 792 re f"
    objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    out, offsets = b"%PDF-1.4\n", []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def timed_open(session, command, cwd):
    """(ms to page 1 on screen, ms until the launching process exited or None) and the process."""
    start = time.monotonic()
    process = subprocess.Popen(command, env=session.env, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, process_group=0)
    exited = None
    deadline = start + TIMEOUT
    while session.screen.marker_pixels() < SHOWN:
        if exited is None and process.poll() is not None:
            exited = time.monotonic()
        if time.monotonic() > deadline:
            raise RuntimeError("%s: page 1 not shown within %.0f s" % (command[0], TIMEOUT))
        time.sleep(0.004)
    shown = time.monotonic()
    if exited is None:
        try:
            process.wait(timeout=0 if command[0] == "evince" else 10)
            exited = time.monotonic()
        except subprocess.TimeoutExpired:
            pass
    return (shown - start) * 1000, (exited - start) * 1000 if exited else None, process


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    for program in (LAUNCHER, HOST):
        if not os.access(program, os.X_OK):
            sys.exit("build the program first: %s is missing" % program)
    session = Session()
    files = os.path.join(session.dir, "files")
    os.makedirs(files)
    pdfs = {}
    for kind in ("small", "large"):
        pdfs[kind] = os.path.join(files, kind + ".pdf")
        subprocess.run(["bash", HARNESS, "--make-pdf", kind, pdfs[kind]], check=True, stdout=subprocess.DEVNULL)
    grey = os.path.join(files, "grey.pdf")
    grey_pdf(grey)
    velira = subprocess.Popen([LAUNCHER], env=session.env, cwd=files, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, process_group=0)
    results = {}
    serial = 0

    def show_grey():
        """Velira's window back on a grey page: nothing magenta on screen."""
        subprocess.run([LAUNCHER, grey], env=session.env, cwd=files, check=True, stderr=subprocess.DEVNULL)
        wait_for(lambda: session.screen.marker_pixels() < 1000, "the grey page")
        time.sleep(0.3)

    try:
        time.sleep(3)
        show_grey()
        time.sleep(5)  # the window settled
        contenders = [(kind, viewer) for kind in ("small", "large") for viewer in ("velira", "velira-host", "evince")]
        for round_number in range(-1, rounds):  # round 0 warms up, uncounted
            shift = max(round_number, 0) % len(contenders)
            for kind, viewer in contenders[shift:] + contenders[:shift]:
                serial += 1
                if viewer == "evince":
                    command = ["evince", pdfs[kind]]
                else:
                    # A file of its own for every run: a real open, in a new tab.
                    link = os.path.join(files, "%s-%d.pdf" % (kind, serial))
                    os.link(pdfs[kind], link)
                    command = [LAUNCHER if viewer == "velira" else HOST, link]
                shown, exited, process = timed_open(session, command, files)
                if viewer == "evince":
                    os.killpg(process.pid, signal.SIGTERM)
                    process.wait()
                    wait_for(lambda: session.screen.marker_pixels() < 1000, "evince's window to go")
                    time.sleep(0.3)
                else:
                    show_grey()
                if round_number >= 0:
                    results.setdefault((kind, viewer), []).append((shown, exited))
                print("round %d %-5s %-11s page 1 %7.1f ms%s" % (round_number + 1, kind, viewer, shown,
                      "" if viewer == "evince" or exited is None else "   hand-over %6.1f ms" % exited), flush=True)
    finally:
        os.killpg(velira.pid, signal.SIGTERM)
        velira.wait()
        session.close()

    def spread(values):
        return "%.0f (%.0f-%.0f)" % (statistics.median(values), min(values), max(values))

    def ratio_spread(values):
        return "%.2f× (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))

    print("\nmedians over %d rounds, ms (min-max)" % rounds)
    for kind in ("small", "large"):
        for viewer in ("velira", "velira-host", "evince"):
            runs = results[(kind, viewer)]
            line = "%-5s %-11s page 1 %s" % (kind, viewer, spread([shown for shown, _ in runs]))
            handovers = [exited for _, exited in runs if exited is not None]
            if viewer != "evince" and handovers:
                line += "   hand-over %s" % spread(handovers)
            print(line)
    print("\npaired ratios, same round: median (min-max)")
    for kind in ("small", "large"):
        evince = [shown for shown, _ in results[(kind, "evince")]]
        for viewer in ("velira", "velira-host"):
            shown = [s for s, _ in results[(kind, viewer)]]
            print("%-5s %s/evince page 1: %s" % (kind, viewer, ratio_spread([a / b for a, b in zip(shown, evince)])))
        launcher = [e for _, e in results[(kind, "velira")]]
        host = [e for _, e in results[(kind, "velira-host")]]
        if None not in launcher and None not in host:
            print("%-5s hand-over velira/velira-host: %s" % (kind, ratio_spread([a / b for a, b in zip(launcher, host)])))


if __name__ == "__main__":
    main()
