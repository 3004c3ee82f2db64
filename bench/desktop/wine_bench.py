#!/usr/bin/env python3
"""The Windows program's cost under wine: halvane.exe builds, one after the other on one private
Xvfb screen with openbox, each in turn for a fixed time after a warm-up, the measurements repeated
and their medians printed. For each it prints the CPU share of one core of every process of the
wine prefix (the program, wineserver and wine's own services) and of the X server. It is a
benchmark: it asserts nothing.

usage: wine_bench.py --exe NAME=PATH [--exe NAME=PATH ...] [--warmup S] [--seconds S] [--runs N]
                     [--prefix DIR]
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import halvane_desktop as hd  # noqa: E402

TPP = 15


def cpu_ns(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1_000_000_000 // os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError):
        return 0


def prefix_pids(prefix):
    """Every process whose environment names the prefix (the program, wineserver, services)."""
    want = f"WINEPREFIX={prefix}".encode()
    out = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as f:
                if want in f.read().split(b"\0"):
                    out.append(int(name))
        except OSError:
            pass
    return out


def total_cpu(pids):
    return sum(cpu_ns(p) for p in pids)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--exe", action="append", required=True, help="NAME=PATH of a halvane.exe to measure")
    p.add_argument("--wine-run", default=os.path.join(os.path.dirname(__file__), "..", "..", "tools", "wine-run.sh"))
    p.add_argument("--warmup", type=float, default=8)
    p.add_argument("--seconds", type=float, default=60)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--prefix", default="", help="a wine prefix to use (default: a new one, made once)")
    args = p.parse_args()
    exes = [e.split("=", 1) for e in args.exe]

    work = tempfile.mkdtemp(prefix="halvane-wine-bench-")
    prefix = args.prefix or os.path.join(work, "prefix")
    screen = hd.XServer(1024, 768, dpi=96)
    xvfb = screen.proc
    env = screen.env(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    results = {name: [] for name, _ in exes}
    try:
        subprocess.run([args.wine_run, "cmd", "/c", "exit"], env=env, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        reg = os.path.join(work, "managed.reg")
        with open(reg, "w") as f:
            f.write('REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Managed"="Y"\n')
        subprocess.run([args.wine_run, "regedit", "/S", "Z:" + reg.replace("/", "\\")], env=env, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, timeout=60)
        for run in range(args.runs):
            for name, exe in exes:
                folder = tempfile.mkdtemp(prefix=f"prog-{name}-", dir=work)
                shutil.copy2(exe, folder)
                # A clock that ran before: (100, 100), the first fly-back dial, animation and music off.
                with open(os.path.join(folder, "halvane.ini"), "wb") as f:
                    f.write(struct.pack("<hhhh", 1, 0, 100 * TPP, 100 * TPP) + bytes([0, 0, 0, 1, 0, 0, 0, 0]))
                proc = subprocess.Popen([args.wine_run, os.path.join(folder, os.path.basename(exe))], env=env,
                                        cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(args.warmup)
                pids = prefix_pids(prefix)
                a, ax, ta = total_cpu(pids), cpu_ns(xvfb.pid), time.monotonic()
                time.sleep(args.seconds)
                pids_b = prefix_pids(prefix)
                b, bx, tb = total_cpu([q for q in pids_b if q in pids]), cpu_ns(xvfb.pid), time.monotonic()
                span = tb - ta
                results[name].append(((b - a) / span / 1e7, (bx - ax) / span / 1e7))
                print(f"  run {run + 1} {name}: wine {results[name][-1][0]:.3f} %, X {results[name][-1][1]:.3f} %",
                      file=sys.stderr, flush=True)
                subprocess.run(["wineserver", "-k"], env=env, timeout=60)
                proc.wait(30)
                time.sleep(1)
    finally:
        for q in (wm, xvfb):
            q.terminate()
            q.wait()
        shutil.rmtree(work, ignore_errors=True)

    print(f"{'halvane.exe':20} {'wine CPU %':>11} {'X CPU %':>9}   (medians of {args.runs} runs, "
          f"{args.warmup:g} s warm-up, {args.seconds:g} s measured)")
    for name, _ in exes:
        rows = results[name]
        print(f"{name:20} {statistics.median(r[0] for r in rows):>11.3f} {statistics.median(r[1] for r in rows):>9.3f}")


if __name__ == "__main__":
    main()
