#!/usr/bin/env python3
"""The desktop benchmark: halvane-x11 in its usual configurations and the peer clocks xclock and
oclock, one after the other on one private Xvfb screen with openbox, each alone for a fixed time
after a warm-up. For each it prints the CPU share of one core, the X server's CPU share over the
same time, the resident memory, and the wake-ups per second, and each halvane figure as a ratio
to xclock's. It is a benchmark: it asserts nothing.

usage: desktop_bench.py --exe HALVANE_X11 --resources DIR [--warmup S] [--seconds S] [--only NAMES]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import halvane_desktop as hd  # noqa: E402

SCREEN = "1024x768x24"
TPP = 15  # twips per pixel at 96 dpi


class Skip(Exception):
    pass


# --- /proc ---------------------------------------------------------------------------------------

def tasks(pid):
    try:
        return [int(t) for t in os.listdir(f"/proc/{pid}/task")]
    except OSError:
        return []


def cpu_ns(pid):
    """Time on a CPU of every thread of the process, in nanoseconds."""
    total = 0
    for tid in tasks(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            # Without schedstat, the coarse user + system ticks of the whole process.
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) * 1_000_000_000 // os.sysconf("SC_CLK_TCK")
    return total


def status(pid, tid=None):
    path = f"/proc/{pid}/status" if tid is None else f"/proc/{pid}/task/{tid}/status"
    out = {}
    try:
        with open(path) as f:
            for line in f:
                key, _, value = line.partition(":")
                out[key] = value.strip()
    except OSError:
        pass
    return out


def switches(pid):
    """Context switches of every thread: each time a thread gave up or lost its CPU."""
    n = 0
    for tid in tasks(pid):
        s = status(pid, tid)
        n += int(s.get("voluntary_ctxt_switches", 0)) + int(s.get("nonvoluntary_ctxt_switches", 0))
    return n


def kib(pid, key):
    v = status(pid).get(key, "0 kB").split()[0]
    return int(v)


class Sample:
    def __init__(self, pid, xpid):
        self.t = time.monotonic()
        self.cpu = cpu_ns(pid) if pid else 0
        self.xcpu = cpu_ns(xpid)
        self.switches = switches(pid) if pid else 0


# --- the screen ----------------------------------------------------------------------------------

def need(tool, package):
    if not shutil.which(tool):
        raise SystemExit(f"{tool} is not installed ({package}); tools/install-deps.sh bench installs it")


def start_screen():
    """A private Xvfb screen (halvane_desktop.XServer) and the environment of its programs."""
    w, h, _ = (int(v) for v in SCREEN.split("x"))
    screen = hd.XServer(w, h, extra=["-noreset"])
    env = screen.env()
    hd.wait_for(lambda: subprocess.run(["xwininfo", "-root"], env=env, capture_output=True).returncode == 0, 10,
                "the X server to answer")
    return screen.proc, env


def clock_mapped(env):
    """Whether a window titled Halvane is mapped (the clock or its shadow), also inside a window
    manager's frame."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) > 1 and parts[1] == '"Halvane":':
            info = subprocess.run(["xwininfo", "-id", parts[0]], env=env, capture_output=True, text=True).stdout
            if "IsViewable" in info:
                return True
    return False


# --- the programs --------------------------------------------------------------------------------

def settings(music, animation, auto_hide, face=0):
    """halvane.ini of a clock that ran before: (100, 100), the dial `face` (0 the first fly-back
    dial, 1 the second, 2 the 12-hour, 3 the 24-hour dial), no chime, an ordinary window,
    effects off."""
    return hd.settings_record(100 * TPP, 100 * TPP, face=face, chime=hd.CHIME_OFF, music=bool(music), effects=False,
                              animation=bool(animation), auto_hide=bool(auto_hide))


def halvane(music, animation, auto_hide=0, face=0, every_tick=False):
    def start(args, env, folder):
        shutil.copy2(args.exe, folder)
        for name in os.listdir(args.resources):
            if name.endswith(".wav"):
                shutil.copy2(os.path.join(args.resources, name), folder)
        # The X11 program keeps its settings under XDG_CONFIG_HOME.
        config = os.path.join(folder, "config")
        os.makedirs(os.path.join(config, "halvane"))
        with open(os.path.join(config, "halvane", "halvane.ini"), "wb") as f:
            f.write(settings(music, animation, auto_hide, face))
        run_env = dict(env, XDG_CONFIG_HOME=config)
        if every_tick or args.every_tick:
            run_env["HALVANE_EVERY_TICK"] = "1"  # every timer fires on its interval (for comparing)
        return subprocess.Popen([os.path.join(folder, "halvane-x11")], env=run_env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return start


def peer(*command):
    def start(args, env, folder):
        need(command[0], "x11-apps")
        return subprocess.Popen(list(command), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return start


RUNS = [
    ("idle", "the X server and openbox alone", None, False),
    ("off-off", "halvane-x11, animation off, music off", halvane(0, 0), False),
    ("on-off", "halvane-x11, animation on, music off", halvane(0, 1), False),
    ("off-on", "halvane-x11, animation off, music on", halvane(1, 0), False),
    ("on-on", "halvane-x11, animation on, music on", halvane(1, 1), False),
    ("hidden", "halvane-x11, hidden by auto-hide", halvane(1, 1, 1), True),
    ("b-off-off", "halvane-x11 fly-back B, anim./music off", halvane(0, 0, face=1), False),
    ("h12-off-off", "halvane-x11 12-hour, anim./music off", halvane(0, 0, face=2), False),
    ("h24-off-off", "halvane-x11 24-hour, anim./music off", halvane(0, 0, face=3), False),
    ("xclock", "xclock -update 1", peer("xclock", "-update", "1"), False),
    ("oclock", "oclock", peer("oclock"), False),
]


def measure(args, env, xserver, name, start, hidden):
    folder = tempfile.mkdtemp(prefix=f"halvane-bench-{name}-")
    proc = start(args, env, folder) if start else None
    try:
        if hidden:
            # Auto-hide takes the clock away after thirty seconds of it being up.
            end = time.monotonic() + 90
            while not clock_mapped(env):
                if time.monotonic() > end or proc.poll() is not None:
                    raise Skip("the clock did not come up")
                time.sleep(0.5)
            while clock_mapped(env):
                if time.monotonic() > end or proc.poll() is not None:
                    raise Skip("the clock did not hide itself")
                time.sleep(0.5)
        time.sleep(args.warmup)
        pid = proc.pid if proc else None
        if proc and proc.poll() is not None:
            raise Skip(f"it ended with {proc.returncode} during the warm-up")
        a = Sample(pid, xserver.pid)
        time.sleep(args.seconds)
        b = Sample(pid, xserver.pid)
        if proc and proc.poll() is not None:
            raise Skip(f"it ended with {proc.returncode} while measured")
        span = b.t - a.t
        result = {
            "cpu": (b.cpu - a.cpu) / span / 1e7,  # % of one core
            "xcpu": (b.xcpu - a.xcpu) / span / 1e7,
            "rss": kib(pid, "VmRSS") / 1024 if pid else None,
            "peak": kib(pid, "VmHWM") / 1024 if pid else None,
            "wakeups": (b.switches - a.switches) / span if pid else None,
        }
        if hidden and clock_mapped(env):
            result["note"] = "it came back during the run"
        return result
    finally:
        if proc and proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        shutil.rmtree(folder, ignore_errors=True)
        time.sleep(1)  # the server settles before the next one


def fmt(v, digits=3):
    return "-" if v is None else f"{v:.{digits}f}"


def ratio(v, base):
    if v is None or base is None:
        return "-"
    if base <= 0:
        return "inf" if v > 0 else "-"
    return f"{v / base:.2f}x"


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--exe", required=True, help="halvane-x11")
    p.add_argument("--resources", required=True, help="the folder of the shipped sounds")
    p.add_argument("--warmup", type=float, default=10, help="seconds each program runs before it is measured")
    p.add_argument("--seconds", type=float, default=120, help="seconds each program is measured")
    p.add_argument("--every-tick", action="store_true",
                   help="halvane-x11 fires every timer on its interval (HALVANE_EVERY_TICK=1), as before it slept")
    p.add_argument("--only", default="", help="comma-separated names of the runs to do: " +
                   ", ".join(n for n, *_ in RUNS))
    args = p.parse_args()
    if args.warmup < 0 or args.seconds <= 0:
        p.error("--warmup must be 0 or more and --seconds more than 0")
    wanted = [n for n in args.only.split(",") if n] or [n for n, *_ in RUNS]
    unknown = set(wanted) - {n for n, *_ in RUNS}
    if unknown:
        p.error(f"no such run: {', '.join(sorted(unknown))}")
    if not os.path.isfile(args.exe):
        p.error(f"{args.exe} does not exist")
    for tool, package in (("Xvfb", "xvfb"), ("xwininfo", "x11-utils")):
        need(tool, package)

    xserver, env = start_screen()
    wm = None
    if shutil.which("openbox"):
        wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
    else:
        print("openbox is not installed: the peers run without a window manager", file=sys.stderr)
    sound = "a sound card" if os.path.exists("/proc/asound/cards") and open("/proc/asound/cards").read().strip() \
        not in ("", "--- no soundcards ---") else "no sound card (the music plays silently)"
    print(f"desktop benchmark: Xvfb {env['DISPLAY']} {SCREEN}, {'openbox' if wm else 'no window manager'}, "
          f"{sound}; each program alone, {args.warmup:g} s warm-up, {args.seconds:g} s measured", flush=True)
    results = {}
    try:
        for name, title, start, hidden in RUNS:
            if name not in wanted:
                continue
            print(f"  {title} ...", end="", flush=True, file=sys.stderr)
            try:
                results[name] = measure(args, env, xserver, name, start, hidden)
                print(" done", file=sys.stderr)
            except Skip as e:
                print(f" skipped: {e}", file=sys.stderr)
    finally:
        for proc in (wm, xserver):
            if proc and proc.poll() is None:
                proc.terminate()
                proc.wait()

    base = results.get("xclock", {})
    head = f"{'program':40} {'CPU %':>7} {'X CPU %':>8} {'RSS MB':>7} {'peak MB':>8} {'wake/s':>7}" \
           f" {'CPU/xc':>7} {'X/xc':>7} {'RSS/xc':>7} {'wake/xc':>8}"
    print(head)
    print("-" * len(head))
    for name, title, _, _ in RUNS:
        r = results.get(name)
        if not r:
            continue
        line = f"{title:40} {fmt(r['cpu']):>7} {fmt(r['xcpu']):>8} {fmt(r['rss'], 1):>7} {fmt(r['peak'], 1):>8}" \
               f" {fmt(r['wakeups'], 1):>7}"
        if name.startswith(("off", "on", "hidden", "b-", "h12", "h24")) and base:
            line += f" {ratio(r['cpu'], base['cpu']):>7} {ratio(r['xcpu'], base['xcpu']):>7}" \
                    f" {ratio(r['rss'], base['rss']):>7} {ratio(r['wakeups'], base['wakeups']):>8}"
        if r.get("note"):
            line += f"  ({r['note']})"
        print(line)
    for anim in ("off", "on"):
        quiet, music = results.get(f"{anim}-off"), results.get(f"{anim}-on")
        if quiet and music:
            print(f"music on, animation {anim}: adds {music['cpu'] - quiet['cpu']:+.3f} % of a core, "
                  f"{music['rss'] - quiet['rss']:+.1f} MB resident ({music['peak'] - quiet['peak']:+.1f} MB at peak)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
