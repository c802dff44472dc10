#!/usr/bin/env python3
"""Runs `--process` of one project with two builds in turn (old, new, old, new, ... in pairs whose
order alternates) and prints each run and the medians of the paired new/old ratios: wall time,
processor time of all processes (the program and the renderer it waits for), and the most memory
the processes held at once (their resident sizes summed, and their proportional set sizes, which
share the pages of common libraries between them; sampled every few milliseconds).

Each build publishes its own copy of the project folder with its own HOME, so that the published
files can be compared afterwards (`diff -r`), which the script does. Pin both with --cpus (for
example 0-3) and start CPU-bound loops beside it to see the figures under load.

    bench/compare-process.py --old /work/old/build/bin/ostrel --new build/bin/ostrel \\
        --project /tmp/p1000 --pairs 7 --cpus 0-3 [--floor 'build/bench/publish_floor 1000 /tmp/f.json']

With --floor the plain floor runs in every pair as well (its output is its command's second
argument after the body count, a file or, for chipmunk-json, a folder), and the medians of the
paired new/floor and old/floor processor-time ratios are printed, with a check that the floor
wrote the published bytes.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def tree(pid):
    """The process and every process below it, as far as /proc shows them."""
    found = [pid]
    i = 0
    while i < len(found):
        p = found[i]
        i += 1
        try:
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/children") as f:
                    found.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    return found


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def proportional_kib(pid):
    """The proportional set size shares the pages of the libraries both processes map between
    them, where the resident sizes count them in each. Reading it holds the process's memory map
    for a moment, so it is read less often."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(command, home, cpus, interval):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), QT_QPA_PLATFORM="offscreen")
    env.pop("TOV_LOG_FILE", None)
    if cpus:
        command = ["taskset", "-c", cpus] + command
    start = time.monotonic()
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak = peak_pss = 0
    status = None
    samples = 0
    while status is None:
        processes = tree(child.pid)
        peak = max(peak, sum(resident_kib(p) for p in processes))
        if samples % 8 == 0:
            peak_pss = max(peak_pss, sum(proportional_kib(p) for p in processes))
        samples += 1
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid == 0:
            status = None
            time.sleep(interval)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    error = child.stderr.read().decode(errors="replace")
    if child.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({child.returncode}): {error[-2000:]}")
    return wall, usage.ru_utime + usage.ru_stime, peak / 1024.0, peak_pss / 1024.0


def describe(values):
    return f"{statistics.median(values):.3f} [{min(values):.3f}-{max(values):.3f}]"


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--old", required=True, help="the old build's program")
    parser.add_argument("--new", required=True, help="the new build's program")
    parser.add_argument("--project", required=True, help="a folder holding project.okr and what it names")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--cpus", default="", help="taskset list for every run, e.g. 0-3")
    parser.add_argument("--interval", type=float, default=0.003, help="seconds between memory samples")
    parser.add_argument("--floor", default="", help="a command of the plain floor; its output file is its last word")
    parser.add_argument("--keep", action="store_true", help="keep the copies of the project")
    parser.add_argument("--old-exporters", default="",
                        help="a folder of exporters the old side's settings name as its custom exporter folder")
    parser.add_argument("--exporters", default="",
                        help="a folder of exporters both sides' settings name as their custom exporter folder"
                             " (a user's copies of the built-in ones, say)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="compare-process-")
    copies = {}
    for name in ("old", "new"):
        copies[name] = os.path.join(work, name)
        shutil.copytree(args.project, copies[name], symlinks=True)
        os.makedirs(os.path.join(copies[name], "home", ".config"), exist_ok=True)
    for name, exporters in (("old", args.old_exporters or args.exporters), ("new", args.exporters)):
        if not exporters:
            continue
        settings = os.path.join(copies[name], "home", ".config", "Ostrel")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "Ostrel.conf"), "w") as f:
            f.write(f"[General]\ncustomExporterPath={os.path.abspath(exporters)}\n")
    programs = {"old": os.path.abspath(args.old), "new": os.path.abspath(args.new)}
    figures = {"old": [], "new": []}
    print(f"project {args.project}, {args.pairs} pairs, cpus {args.cpus or 'all'}, load at start {load()}")
    floor = args.floor.split() if args.floor else []
    floors = []
    for i in range(args.pairs):
        order = ("old", "new") if i % 2 == 0 else ("new", "old")
        if floor:
            order = order + ("floor",) if i % 2 == 0 else ("floor",) + order
        for name in order:
            if name == "floor":
                figures_floor = run(floor, os.path.join(copies["new"], "home"), args.cpus, args.interval)
                floors.append(figures_floor)
                print(f"  pair {i + 1} floor: wall {figures_floor[0]:.3f} s, cpu {figures_floor[1]:.3f} s,"
                      f" memory {figures_floor[2]:.0f} MB, load {load()}", flush=True)
                continue
            project = os.path.join(copies[name], "project.okr")
            wall, cpu, memory, proportional = run([programs[name], "--process", project],
                                                  os.path.join(copies[name], "home"), args.cpus, args.interval)
            figures[name].append((wall, cpu, memory, proportional))
            print(f"  pair {i + 1} {name}: wall {wall:.3f} s, cpu {cpu:.3f} s, memory at once {memory:.0f} MB"
                  f" (Pss {proportional:.0f} MB), load {load()}", flush=True)
    print(f"load at end {load()}")
    for what, index in (("wall s", 0), ("cpu s", 1), ("memory MB", 2), ("Pss MB", 3)):
        old = [f[index] for f in figures["old"]]
        new = [f[index] for f in figures["new"]]
        ratios = [n / o for o, n in zip(old, new) if o > 0]
        differences = [n - o for o, n in zip(old, new)]
        print(f"{what:10} old {describe(old)}  new {describe(new)}  new/old {describe(ratios)}"
              f"  new-old {describe(differences)}")
    if floor:
        for what, index in (("wall", 0), ("cpu", 1)):
            fl = [f[index] for f in floors]
            new = [n[index] / f for n, f in zip(figures["new"], fl) if f > 0]
            old = [o[index] / f for o, f in zip(figures["old"], fl) if f > 0]
            print(f"floor {what}: {describe(fl)} s; new/floor {describe(new)}, old/floor {describe(old)}")
        output = floor[2]
        published = [os.path.join(copies["new"], n) for n in os.listdir(copies["new"]) if n.startswith("bodies")]
        if len(published) == 1:
            command = ["diff", "-r", "-q", output, published[0]] if os.path.isdir(output) else ["cmp", "-s", output, published[0]]
            same = subprocess.run(command, stdout=subprocess.DEVNULL).returncode == 0
            print(f"floor output {'is' if same else 'is NOT'} the published bytes")
    differ = subprocess.run(["diff", "-r", "-q", "-x", "home", "-x", "*.okr", copies["old"], copies["new"]],
                            stdout=subprocess.PIPE, text=True)
    print("published files: " + ("identical (diff -r)" if differ.returncode == 0 else "DIFFER\n" + differ.stdout[:2000]))
    if args.keep:
        print(f"copies kept in {work}")
    else:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
