#!/usr/bin/python3
"""Opens the shipped help file with wine's help viewer, winhlp32, on a private Xvfb in a wine
prefix of its own whose Windows version has the viewer (Windows 98), and checks what a user
sees: a window named with the file's caption (|SYSTEM), the contents topic's title drawn in its
title font's colour above the body text, and a jump of the contents list that leads to
another topic. Screenshots stay in the work folder.

Usage: winhlp32_test.py --help-file FILE.hlp --work DIR --prefix WINEPREFIX
Exit status 0 on success, 1 on a failed check, 77 when wine or a display tool is missing."""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hlpread  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import halvane_desktop as hd  # noqa: E402

SCREEN_W, SCREEN_H = 1024, 768
JUMP_GREEN = 0x008000  # the colour WinHelp viewers give a jump's text
TOOLS = ("wine", "wineboot", "wineserver", "Xvfb", "xdotool", "import", "convert")


Failure = hd.Failure


def check(cond, what):
    hd.check(cond, what, quiet=False)


def wait_for(pred, timeout, what, step=0.2):
    return hd.wait_for(pred, timeout, what, step)


def bounds(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


class Session:
    def __init__(self, args):
        self.args = args
        self.procs = []
        self.viewer = None
        self.xserver = hd.XServer(SCREEN_W, SCREEN_H)
        self.display = self.xserver.display
        self.env = dict(os.environ)
        self.env.update({"DISPLAY": self.display, "WINEPREFIX": args.prefix, "WINEDEBUG": "-all",
                         "WINEDLLOVERRIDES": "mscoree,mshtml="})
        self.env.pop("WAYLAND_DISPLAY", None)
        self.shots = 0

    def run(self, cmd, timeout, **kw):
        return subprocess.run(cmd, env=self.env, timeout=timeout, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)

    def prepare_prefix(self):
        if not os.path.exists(os.path.join(self.args.prefix, "system.reg")):
            os.makedirs(self.args.prefix, exist_ok=True)
            subprocess.run(["wineboot", "-i"], env=dict(self.env, WINEARCH="win32"), timeout=240,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.run(["wineserver", "-w"], 120)
        # A version of Windows that came with the help viewer.
        self.run(["wine", "reg", "add", "HKCU\\Software\\Wine", "/v", "Version", "/d", "win98", "/f"], 120, check=True)

    def shot(self, name):
        self.shots += 1
        return hd.screenshot(self.display, save=os.path.join(self.args.work, "%02d-%s.png" % (self.shots, name)))

    def close(self):
        if self.viewer and self.viewer.poll() is None:
            self.viewer.kill()
        try:
            self.run(["wineserver", "-k"], 30)
        except (subprocess.TimeoutExpired, OSError):
            pass
        if self.viewer:
            try:
                self.viewer.wait(10)
            except subprocess.TimeoutExpired:
                pass
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.xserver.close()


def window_geometry(s, window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=s.env, capture_output=True,
                         text=True, timeout=10).stdout
    g = dict(line.split("=", 1) for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def find_window(s, title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title)],
                         env=s.env, capture_output=True, text=True, timeout=10).stdout.split()
    return out[0] if out else None


def story(s, help_file):
    f = hlpread.HelpFile(open(help_file, "rb").read())
    title = f.caption()
    topics = f.topics()
    contents = next(t for t in topics if t["offset"] == f.contents_offset())
    fonts = f.fonts()
    first = contents["paragraphs"][0]
    check(hlpread.text_of(first) == contents["title"], "the contents topic opens with its title")
    title_colour = fonts[next(arg for _, code, arg in first["steps"] if code == 0x80)]["colour"]
    body_colour = fonts[next(arg for _, code, arg in contents["paragraphs"][1]["steps"] if code == 0x80)]["colour"]
    check(title_colour != body_colour, "the title has a colour of its own")

    shutil.copy(help_file, os.path.join(s.args.work, "halvane.hlp"))
    s.viewer = subprocess.Popen(["wine", "winhlp32", "halvane.hlp"], cwd=s.args.work, env=s.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait_for(lambda: find_window(s, title), 90, "a window named " + repr(title))
    check(True, "winhlp32 shows a window named %r" % title)
    box = window_geometry(s, window)

    def drawn():
        shot = s.shot("contents")
        t = shot.find(title_colour, box)
        b = shot.find(body_colour, box)
        return (shot, t, b) if len(t) > 20 and len(b) > 100 else None
    shot, title_pixels, body_pixels = wait_for(drawn, 20, "the contents topic to be drawn", step=0.5)
    tx0, ty0, tx1, ty1 = bounds(title_pixels)
    check(ty1 < bounds(body_pixels)[3], "the contents title %r is drawn above the body text" % contents["title"])
    green = shot.find(JUMP_GREEN, box)
    check(len(green) > 20, "the contents list shows jumps")

    # The first (topmost) jump: the green pixels of its line.
    top = min(y for _, y in green)
    line = [p for p in green if p[1] <= top + 8]
    lx0, ly0, lx1, ly1 = bounds(line)
    subprocess.run(["xdotool", "mousemove", str((lx0 + lx1) // 2), str((ly0 + ly1) // 2), "click", "1"],
                   env=s.env, check=True, timeout=10)

    def moved():
        # Another title in its place, and the jump's line no longer green.
        shot = s.shot("after-jump")
        t = shot.find(title_colour, box)
        if not t or bounds(t) == (tx0, ty0, tx1, ty1):
            return None
        return not shot.find(JUMP_GREEN, (lx0, ly0, lx1 - lx0 + 1, ly1 - ly0 + 1))
    wait_for(moved, 15, "the jump to show another topic", step=0.5)
    check(True, "the first jump of the contents leads to another topic")
    check(find_window(s, title) == window, "the same help window stays open")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--help-file", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--prefix", required=True)
    args = ap.parse_args()
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print("skipped: missing " + " ".join(missing) + " (tools/install-deps.sh test)")
        return 77
    if not os.path.isfile(args.help_file):
        print("skipped: no help file at " + args.help_file)
        return 77
    if os.path.isdir(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    s = None
    try:
        s = Session(args)
        s.prepare_prefix()
        story(s, args.help_file)
    except (Failure, hlpread.BadHelpFile, subprocess.SubprocessError, struct.error) as e:
        print("FAIL:", e, flush=True)
        return 1
    finally:
        if s:
            s.close()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
