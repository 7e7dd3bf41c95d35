#!/usr/bin/env python3
"""Interleaved rounds of the shared first_paint harness.

Runs each viewer once per round (the order rotated every round) on the same
X server and session bus, for each test PDF, so that load on the machine
falls on all of them alike. Prints per viewer its median time to page 1 with
min-max, the process tree's PSS and private memory (USS), and the paired
ratios of the pairs asked for (each round's own ratio; median and min-max).

The harness is a shell script around one Python program; this loads that
program as a module and drives its Session and run_once, adding only the USS
reading to its memory sampling.

usage: first_paint_rounds.py HARNESS RUNS PDFS PAIRS NAME=COMMAND...
  PDFS   comma-separated: small,large
  PAIRS  comma-separated A/B names, e.g. velira/floor,velira/evince
  COMMAND a shell-quoted command line; {pdf} becomes the test PDF
"""
import os
import shlex
import statistics
import sys
import types


def load_harness(path):
    text = open(path, encoding="utf-8").read()
    start = text.index("<<'PYTHON'\n") + len("<<'PYTHON'\n")
    end = text.rindex("\nPYTHON")
    module = types.ModuleType("first_paint")
    module.__file__ = path
    exec(compile(text[start:end], path, "exec"), module.__dict__)
    return module


def private_kib(pid):
    """USS: the pages only this process maps."""
    try:
        with open("/proc/%d/smaps_rollup" % pid, "rb") as f:
            data = f.read()
    except OSError:
        return 0
    return sum(int(line.split()[1]) for line in data.splitlines()
               if line.startswith((b"Private_Clean:", b"Private_Dirty:", b"Private_Hugetlb:")))


def spread(values, digits=0, unit=""):
    f = "%%.%df" % digits
    return (f + "%s (" + f + "-" + f + ")") % (statistics.median(values), unit, min(values), max(values))


def main(argv):
    harness, runs, pdfs, pairs = argv[1], int(argv[2]), argv[3].split(","), [p for p in argv[4].split(",") if p]
    viewers = []
    for entry in argv[5:]:
        name, _, command = entry.partition("=")
        viewers.append((name, shlex.split(command)))
    fp = load_harness(harness)

    # The harness samples PSS every 100 ms while page 1 is shown; the same
    # samples now also read USS, the peak kept per run.
    uss_peak = [0.0]
    plain_pss = fp.Viewer.pss_mib

    def pss_mib(self):
        own, services = plain_pss(self)
        uss = sum(private_kib(pid) for pid in self.pids()) / 1024
        uss_peak[0] = max(uss_peak[0], uss)
        return own, services
    fp.Viewer.pss_mib = pss_mib

    args, _ = fp.parse_args(["-n", str(runs), "--", "true"])
    fp.set_child_subreaper()
    import tempfile
    import shutil
    workdir = tempfile.mkdtemp(prefix="first_paint_rounds.")
    env = fp.private_home(workdir)
    for var in ("WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "DISPLAY"):
        env.pop(var, None)
    env.update(XDG_SESSION_TYPE="x11")
    session = fp.Session(args, workdir, env)
    files = {kind: fp.ensure_pdf(kind, fp.default_pdf_dir()) for kind in pdfs}
    results = {}  # (viewer, pdf) -> list of runs (None when failed), by round

    def command(cmd, pdf):
        return [a.replace("{pdf}", pdf) for a in cmd]

    failed = False
    try:
        session.start()
        print("load average before: %s" % fp.loadavg(), flush=True)
        for round_no in range(-1, runs):  # round -1: the warm-up, not counted
            shift = max(round_no, 0) % len(viewers)
            order = viewers[shift:] + viewers[:shift]
            for kind in pdfs:
                for name, cmd in order:
                    args.label = name
                    uss_peak[0] = 0.0
                    tag = "warmup" if round_no < 0 else "run %d/%d" % (round_no + 1, runs)
                    r = fp.run_once(args, session, command(cmd, files[kind]), "%s %s %s" % (name, kind, tag),
                                    workdir, warm=round_no < 0)
                    if r["ok"]:
                        r["uss"] = uss_peak[0]
                        print("%-8s %-6s %-10s page 1 %7.1f ms  PSS %6.1f MiB  USS %6.1f MiB  CPU %5.0f ms"
                              % (name, kind, tag, r["ms"], r["pss"], r["uss"], r["cpu"]), flush=True)
                    else:
                        failed = True
                        print("%-8s %-6s %-10s FAILED: %s (log: %s)" % (name, kind, tag, r["status"], r["log"]),
                              flush=True)
                    if round_no >= 0:
                        results.setdefault((name, kind), []).append(r if r["ok"] else None)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        failed = True
    finally:
        session.stop()
        print("load average after: %s" % fp.loadavg(), flush=True)
        if failed:
            print("logs kept in %s" % workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)

    print()
    print("%-8s %-6s %5s  %-22s %-22s %-22s %s" % ("viewer", "pdf", "runs", "page 1 ms median (min-max)",
                                                   "PSS MiB", "USS MiB", "CPU ms"))
    for kind in pdfs:
        for name, _ in viewers:
            ok = [r for r in results.get((name, kind), []) if r]
            if not ok:
                print("%-8s %-6s %5d  no run succeeded" % (name, kind, 0))
                continue
            print("%-8s %-6s %5d  %-22s %-22s %-22s %s" % (
                name, kind, len(ok), spread([r["ms"] for r in ok]), spread([r["pss"] for r in ok], 1),
                spread([r["uss"] for r in ok], 1), spread([r["cpu"] for r in ok])))
    print()
    print("paired ratios, each round's own (median (min-max) over the rounds where both succeeded):")
    for kind in pdfs:
        for pair in pairs:
            a, _, b = pair.partition("/")
            ra, rb = results.get((a, kind), []), results.get((b, kind), [])
            both = [(x, y) for x, y in zip(ra, rb) if x and y]
            if not both:
                continue
            ratio = lambda key: spread([x[key] / y[key] for x, y in both], 2, "x")
            print("%-6s %-14s page 1 %-20s PSS %-20s USS %-20s (%d rounds)" % (
                kind, pair, ratio("ms"), ratio("pss"), ratio("uss"), len(both)))
            print("RESULT pdf=%s pair=%s time_ratio=%.2f pss_ratio=%.2f uss_ratio=%.2f rounds=%d" % (
                kind, pair, statistics.median(x["ms"] / y["ms"] for x, y in both),
                statistics.median(x["pss"] / y["pss"] for x, y in both),
                statistics.median(x["uss"] / y["uss"] for x, y in both), len(both)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
