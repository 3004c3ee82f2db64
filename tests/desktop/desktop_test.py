#!/usr/bin/python3
"""End-to-end stories of the real Windows program, halvane.exe, under wine on a private Xvfb
with openbox, driven by xdotool and read back from root-window screenshots, X window geometry
and the settings file.

Usage: desktop_test.py STORY --win32-dir DIR --sim PATH --source DIR --work DIR
STORY is one of: first_run, second_start, drag.
Exit status 0 on success, 1 on a failed check, 77 when the program or a tool is missing."""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SCREEN_W, SCREEN_H = 1024, 768
TPP = 15  # twips per pixel at the 96 dpi of the wine prefix
PANEL_W, PANEL_H = 274, 267  # 4110 x 4005 twips
PANEL_X, PANEL_Y = 375, 250  # centred: (1024 - 274) / 2, (768 - 267) / 2 rounded to even
HAND = 0x404040
HOUR_STRIPE = 0x808080
GREY = 0x808080


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)
    print("ok:", what, flush=True)


def wait_for(pred, timeout, what, step=0.1):
    end = time.monotonic() + timeout
    while True:
        v = pred()
        if v:
            return v
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


# --- screenshots -------------------------------------------------------------------------------

class Shot:
    """A root-window screenshot as 0xRRGGBB pixels, saved as PNG for a person to look at."""

    def __init__(self, env, path):
        subprocess.run(["import", "-window", "root", path], env=env, check=True)
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], env=env, check=True, capture_output=True).stdout
        # P6\nW H\n255\n then RGB bytes.
        parts = ppm.split(b"\n", 3)
        w, h = (int(v) for v in parts[1].split())
        self.w, self.h, self.data, self.path = w, h, parts[3], path

    def at(self, x, y):
        if not (0 <= x < self.w and 0 <= y < self.h):
            return None
        i = (y * self.w + x) * 3
        r, g, b = self.data[i], self.data[i + 1], self.data[i + 2]
        return (r << 16) | (g << 8) | b


class Background:
    """The desktop picture: red grows to the right and green downwards, so that no two places
    of a clock-sized area look alike."""

    def __init__(self, work, env):
        self.path = os.path.join(work, "desktop.png")
        subprocess.run(["convert", "-size", f"{SCREEN_W}x{SCREEN_H}", "xc:#4080c0",
                        "-channel", "R", "-fx", "i/w", "-channel", "G", "-fx", "j/h", "+channel", "-depth", "8",
                        self.path], env=env, check=True)
        ppm = subprocess.run(["convert", self.path, "-depth", "8", "ppm:-"], env=env, check=True, capture_output=True).stdout
        self.data = ppm.split(b"\n", 3)[3]

    def at(self, x, y):
        i = (y * SCREEN_W + x) * 3
        return (self.data[i] << 16) | (self.data[i + 1] << 8) | self.data[i + 2]


def in_dial(x, y):
    """Pixels of a 112 x 112 window inside its round region (0, 0, 111, 111), with a margin."""
    dx, dy = x - 55.5, y - 55.5
    return dx * dx + dy * dy < 52 * 52


# --- the desktop session ----------------------------------------------------------------------

class Desktop:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.procs = []
        self.display = self._start_xvfb()
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": self.display,
            "WINEPREFIX": args.prefix,
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        self.wine_run = os.path.join(args.source, "tools", "wine-run.sh")
        self.shots = 0
        self.clock_proc = None
        try:
            self._setup(args)
        except BaseException:
            self.close()
            raise

    def _setup(self, args):
        self.progdir = tempfile.mkdtemp(prefix="prog-", dir=self.work)
        for name in os.listdir(args.win32_dir):
            if name == "halvane.exe" or name.endswith(".wav") or name.startswith("halvane.htm"):
                shutil.copy(os.path.join(args.win32_dir, name), self.progdir)
        self.exe = os.path.join(self.progdir, "halvane.exe")
        self.ini = os.path.join(self.progdir, "halvane.ini")
        self._start_wine()

    def _start_xvfb(self):
        for n in range(91, 140):
            if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            p = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp",
                                  "-dpi", "96"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{n}") or p.poll() is not None, 10, "Xvfb")
            except Failure:
                p.kill()
                continue
            if p.poll() is None:
                self.procs.append(p)
                return f":{n}"
        raise Failure("no free X display number for Xvfb")

    def _start_wine(self):
        # The window manager first: wine waits for one when it hides a managed window.
        self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # A wine server that outlives each program, with its desktop process started now:
        # starting that clears the root window, so the desktop picture is set afterwards.
        subprocess.run([self.wine_run, "cmd", "/c", "exit"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
        subprocess.run(["wineserver", "-w"], env=self.env, check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Started with its output elsewhere: it outlives this script.
        subprocess.run(["wineserver", "-p"], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([self.wine_run, "cmd", "/c", "exit"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        self.background = Background(self.work, self.env)
        # `display` sets the root window's background and exits.
        subprocess.run(["display", "-window", "root", self.background.path], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shot = self.shot("desktop")
        check(shot.at(500, 400) == self.background.at(500, 400), "the desktop shows its picture")

    def close(self):
        for p in [self.clock_proc] if self.clock_proc else []:
            if p.poll() is None:
                p.kill()
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()

    # --- program --------------------------------------------------------------------------

    def start(self):
        p = subprocess.Popen([self.wine_run, self.exe], env=self.env, cwd=self.progdir,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return p

    def start_clock(self):
        self.clock_proc = self.start()
        return wait_for(lambda: self.clock_windows(), 30, "the clock windows")

    def wait_ended(self, timeout=20):
        wait_for(lambda: self.clock_proc.poll() is not None, timeout, "the program to end")
        return self.clock_proc.returncode

    # --- X state --------------------------------------------------------------------------

    def _tree(self):
        """(id, name, class, width, height, absolute x, absolute y) of every window."""
        out = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True, text=True).stdout
        rows = []
        for line in out.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) "([^"]*)": \("([^"]*)".*?(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)',
                         line)
            if m:
                rows.append((int(m[1], 16), m[2], m[3], int(m[4]), int(m[5]), int(m[6]), int(m[7])))
        return rows

    def _mapped(self, wid):
        info = subprocess.run(["xwininfo", "-id", hex(wid)], env=self.env, capture_output=True, text=True).stdout
        return "IsViewable" in info

    def xwindows(self):
        """Top-level windows of halvane.exe: id, name, x, y, w, h, mapped."""
        return [{"id": wid, "name": name, "x": x, "y": y, "w": w, "h": h, "mapped": self._mapped(wid)}
                for wid, name, cls, w, h, x, y in self._tree() if cls == "halvane.exe"]

    def clock_windows(self):
        """(clock, shadow) as dicts, or None while they do not exist. The program creates the
        shadow before the clock, and wine numbers the X windows in creation order."""
        dials = sorted((w for w in self.xwindows() if w["name"] == "Halvane" and w["w"] == 112 and w["h"] == 112),
                       key=lambda w: w["id"])
        if len(dials) != 2:
            return None
        return dials[1], dials[0]

    def panel(self):
        for w in self.xwindows():
            if w["name"] == "halvane" and w["w"] == PANEL_W and w["h"] == PANEL_H:
                return w
        return None

    def tray(self):
        """Wine's own notification area window (there is no XEmbed tray on this desktop)."""
        for wid, name, cls, w, h, x, y in self._tree():
            if name == "Wine System Tray":
                return {"id": wid, "x": x, "y": y, "mapped": self._mapped(wid)}
        return None

    # --- input and output -----------------------------------------------------------------

    def xdo(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, check=True)

    def click(self, x, y, button=1):
        self.xdo("mousemove", x, y)
        time.sleep(0.1)
        self.xdo("click", button)

    def shot(self, label):
        self.shots += 1
        return Shot(self.env, os.path.join(self.work, f"{self.shots:02d}-{label}.png"))

    def read_ini(self):
        with open(self.ini, "rb") as f:
            return f.read()

    def hands(self, face, when):
        text = f"hands {face} {time.strftime('%Y-%m-%d %H:%M:%S', when)}\n"
        out = subprocess.run([self.args.sim], input=text, capture_output=True, text=True, check=True).stdout
        return json.loads(out)["HandSet"]


def near(shot, x, y, colours):
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            if shot.at(x + dx, y + dy) in colours:
                return True
    return False


def hand_matches(shot, left, top, tip, colours, r0, r1):
    """Share of points along a hand (radius r0..r1 of its tip vector) in the hand's colours.
    The dial surface sits one pixel up and left in the round window (the NT family)."""
    length = (tip["x"] ** 2 + tip["y"] ** 2) ** 0.5
    if length == 0:
        return 0.0
    hits = total = 0
    for r in range(r0, r1 + 1, 2):
        f = r / length
        x = round(left - 1 + 56 + tip["x"] * f)
        y = round(top - 1 + 56 + tip["y"] * f)
        total += 1
        hits += near(shot, x, y, colours)
    return hits / total


def check_hands_read(d, shot, when, clock, face):
    """The hour and minute hands stand where the simulator's geometry puts them at that time."""
    best = 0.0
    for delta in (-1, 0, 1):  # the screenshot lies within a second of the sample
        h = d.hands(face, time.localtime(time.mktime(when) + delta))
        hour = hand_matches(shot, clock["x"], clock["y"], h["hourTip"], (HAND, HOUR_STRIPE), 10, 26)
        minute = hand_matches(shot, clock["x"], clock["y"], h["minuteTip"], (HAND,), 12, 36)
        best = max(best, min(hour, minute))
    check(best >= 0.8, f"the hour and minute hands of dial {face} read {time.strftime('%H:%M:%S', when)} "
                       f"({shot.path}, {best:.0%} of the hand points)")


def region_share(d, shot, left, top, pred):
    pts = [(x, y) for y in range(0, 112, 3) for x in range(0, 112, 3) if in_dial(x, y)]
    return sum(1 for x, y in pts if pred(shot.at(left + x, top + y), left + x, top + y)) / len(pts)


def shadow_crescent_grey(shot, clock):
    """Share of #808080 in the crescent of the shadow that the clock, 3 pixels up and left of
    it, leaves uncovered (with a margin to both round edges)."""
    pts = []
    for y in range(112 + 3):
        for x in range(112 + 3):
            ds = ((x - 58) ** 2 + (y - 58) ** 2) ** 0.5
            dc = ((x - 55) ** 2 + (y - 55) ** 2) ** 0.5
            if ds <= 54 and dc >= 56.5:
                pts.append((clock["x"] + x, clock["y"] + y))
    return sum(1 for x, y in pts if shot.at(x, y) == GREY) / len(pts)


def ini_record(data):
    check(len(data) == 16, f"the settings file holds one 16-byte record ({len(data)} bytes)")
    init, textlen, left, top = struct.unpack_from("<hHhh", data, 0)
    fields = dict(zip(["face", "reserved", "chime", "notTopmost", "music", "effects", "animation", "autoHide"],
                      data[8:16]))
    fields.update(initialised=init, textLength=textlen, left=left, top=top)
    return fields


def write_ini(path, left_px, top_px, face):
    rec = struct.pack("<hHhh", 1, 0, left_px * TPP, top_px * TPP) + bytes([face, 0, 0, 1, 0, 0, 1, 0])
    with open(path, "wb") as f:
        f.write(rec)
    return rec


# --- stories ------------------------------------------------------------------------------------

def story_first_run(d):
    """First run: top right, invisible at first, dissolves into the dial, lifts off its shadow;
    the right button opens the panel; a dial row and Close dissolve to that dial; an option
    row changes its stamp; Exit writes the settings with the clock's place."""
    check(not os.path.exists(d.ini), "no settings file before the first run")
    d.clock_proc = d.start()
    wins = wait_for(d.clock_windows, 30, "the clock windows", step=0.05)
    clock, shadow = wins
    check((clock["x"], clock["y"]) == (SCREEN_W - 112 + 3, 3),
          f"the clock starts 3 pixels right of and below the top right corner ({clock['x']}, {clock['y']})")

    # The opening: at first the desktop shows through, then a dissolve, then the dial.
    bg = d.background
    seen_mix = False
    early_share = None
    t0 = time.monotonic()
    while time.monotonic() - t0 < 2.5:
        s = d.shot("opening")
        c, _ = d.clock_windows()
        if not c["mapped"]:
            continue
        same = region_share(d, s, c["x"], c["y"], lambda p, x, y: p == bg.at(x, y))
        if early_share is None:
            early_share = same
        if 0.2 < same < 0.85:
            seen_mix = True
        if same < 0.05:
            break
    check(early_share > 0.5, f"the new clock first shows the desktop under it ({early_share:.0%} of its pixels)")
    check(seen_mix, "the desktop dissolves into the dial pixel by pixel")

    clock, shadow = wait_for(lambda: (lambda w: w if w and w[0]["x"] == SCREEN_W - 112 else None)(d.clock_windows()),
                             10, "the lift off the shadow")
    check((clock["x"], clock["y"]) == (SCREEN_W - 112, 0), "the clock lifts to the top right corner")
    check((shadow["x"], shadow["y"]) == (SCREEN_W - 109, 3) and shadow["mapped"],
          "its shadow lies 3 pixels right of and below it")
    time.sleep(0.5)
    when = time.localtime()
    s = d.shot("dial")
    check(region_share(d, s, clock["x"], clock["y"], lambda p, x, y: p == bg.at(x, y)) < 0.02,
          "the dial covers the round window")
    corner = [(clock["x"] + 2, clock["y"] + 2), (clock["x"] + 109, clock["y"] + 2)]
    check(all(s.at(x, y) == bg.at(x, y) for x, y in corner), "the window is round: its corners show the desktop")
    check(shadow_crescent_grey(s, clock) > 0.9, "the grey shadow shows below and right of the dial")
    check_hands_read(d, s, when, clock, 0)

    tray = d.tray()
    check(tray is not None and tray["mapped"], "the notification icon is in the system tray")

    # Right button on the dial: the panel, at the centre of the screen, cut to its polygon.
    d.click(clock["x"] + 30, clock["y"] + 80, 3)
    panel = wait_for(lambda: (lambda p: p if p and p["mapped"] else None)(d.panel()), 10, "the panel")
    check((panel["x"], panel["y"]) == (PANEL_X, PANEL_Y), f"the panel opens at the centre ({panel['x']}, {panel['y']})")
    time.sleep(0.5)
    s = d.shot("panel")
    check(s.at(PANEL_X + 271, PANEL_Y + 100) == bg.at(PANEL_X + 271, PANEL_Y + 100)
          and s.at(PANEL_X + 2, PANEL_Y + 250) == bg.at(PANEL_X + 2, PANEL_Y + 250),
          "the panel is cut to its polygon (right edge and lower left corner show the desktop)")
    check(s.at(PANEL_X + 130, PANEL_Y + 150) != bg.at(PANEL_X + 130, PANEL_Y + 150), "the panel shows its picture")

    # An option row changes its stamp: animation, stamp at (225, 38).
    def stamp(shot):
        return [shot.at(PANEL_X + 225 + x, PANEL_Y + 38 + y) for y in range(17) for x in range(17)]
    before = stamp(s)
    d.click(PANEL_X + 190, PANEL_Y + 47)
    time.sleep(0.6)
    s = d.shot("animation-off")
    check(stamp(s) != before, "the animation row changes its stamp")
    d.click(PANEL_X + 190, PANEL_Y + 47)
    time.sleep(0.6)
    check(stamp(d.shot("animation-on")) == before, "a second click brings the stamp back")
    d.click(PANEL_X + 190, PANEL_Y + 47)
    time.sleep(0.4)

    # A dial row, then Close: the clock dissolves to the 12-hour dial.
    d.click(PANEL_X + 60, PANEL_Y + 103)
    time.sleep(0.4)
    d.click(PANEL_X + 215, PANEL_Y + 220)
    wait_for(lambda: not d.panel()["mapped"], 10, "the panel to close")
    s_mid = None
    t0 = time.monotonic()
    while time.monotonic() - t0 < 1.4:
        s_mid = d.shot("dial-change")
        time.sleep(0.2)
    time.sleep(2.0)
    when = time.localtime()
    s = d.shot("hours12")
    check_hands_read(d, s, when, clock, 2)
    before_dial = d.shot("before-exit")

    # Exit from the panel writes the settings and ends the program.
    d.click(clock["x"] + 30, clock["y"] + 80, 3)
    wait_for(lambda: d.panel()["mapped"], 10, "the panel")
    time.sleep(0.5)
    d.click(PANEL_X + 215, PANEL_Y + 238)
    code = d.wait_ended()
    check(code == 0, "the program ends with status 0")
    rec = ini_record(d.read_ini())
    check(rec["initialised"] == 1 and rec["textLength"] == 0, "initialised, no reserved text")
    check((rec["left"], rec["top"]) == ((SCREEN_W - 112) * TPP, 0),
          f"the clock's place is saved in twips ({rec['left']}, {rec['top']})")
    check((rec["face"], rec["chime"], rec["notTopmost"], rec["music"], rec["effects"], rec["animation"],
           rec["autoHide"]) == (2, 1, 1, 1, 1, 0, 0),
          f"the 12-hour dial, the hourly chime, music and effects on, animation switched off ({rec})")
    wait_for(lambda: not d.clock_windows(), 10, "the clock windows to go")
    tray = d.tray()
    check(tray is None or not tray["mapped"], "the notification icon is gone")
    del s_mid, before_dial


def story_second_start(d):
    """A second start while one runs ends at once and leaves the file alone; the tray icon's
    right button opens the panel."""
    rec = write_ini(d.ini, 300, 200, 3)
    clock, shadow = d.start_clock()
    wait_for(lambda: (lambda w: w if w and w[0]["x"] == 300 else None)(d.clock_windows()), 15, "the lift")
    windows_before = len(d.xwindows())
    second = d.start()
    try:
        second.wait(20)
    except subprocess.TimeoutExpired:
        second.kill()
        raise Failure("the second start did not end")
    check(second.returncode == 0, "the second start ends with status 0")
    check(len(d.xwindows()) == windows_before, "the second start created no window")
    check(d.read_ini() == rec, "the settings file keeps its bytes")
    check(d.clock_proc.poll() is None, "the first clock still runs")

    tray = d.tray()
    check(tray is not None and tray["mapped"], "the notification icon is in the system tray")
    d.click(tray["x"] + 10, tray["y"] + 10, 3)
    panel = wait_for(lambda: (lambda p: p if p and p["mapped"] else None)(d.panel()), 10, "the panel")
    check((panel["x"], panel["y"]) == (PANEL_X, PANEL_Y), "the icon's right button opens the panel")
    time.sleep(0.4)
    d.shot("tray-panel")
    # A second start now brings the panel forward and still ends at once.
    second = d.start()
    second.wait(20)
    check(d.panel()["mapped"] and len(d.xwindows()) == windows_before, "a start with the panel open ends at once")
    # The running program brings its panel forward through the window manager; let that
    # settle before the next click.
    time.sleep(2.0)
    d.shot("panel-forward")
    d.click(PANEL_X + 215, PANEL_Y + 238)
    check(d.wait_ended() == 0, "Exit ends the program")
    saved = ini_record(d.read_ini())
    check((saved["left"], saved["top"], saved["face"]) == (300 * TPP, 200 * TPP, 3),
          f"the saved place and dial ({saved})")


def story_drag(d):
    """A dragged clock sinks onto its shadow, follows the pointer and lifts again, also when the
    button comes up off the dial."""
    write_ini(d.ini, 400, 300, 2)
    d.start_clock()
    clock, shadow = wait_for(lambda: (lambda w: w if w and w[0]["x"] == 400 else None)(d.clock_windows()),
                             15, "the lift")
    time.sleep(0.3)
    cx, cy = clock["x"] + 56, clock["y"] + 80
    d.xdo("mousemove", cx, cy)
    time.sleep(0.2)
    d.xdo("mousedown", 1)
    sunk = wait_for(lambda: (lambda w: w if w and w[0]["x"] == 403 else None)(d.clock_windows()), 5, "the sink")
    check((sunk[0]["x"], sunk[0]["y"]) == (403, 303), "pressed, the clock sinks 3 pixels onto its shadow")
    check(not sunk[1]["mapped"], "the shadow is hidden while the clock is held")
    d.shot("held")
    for i in range(1, 13):
        d.xdo("mousemove", cx + 10 * i, cy + 5 * i)
        time.sleep(0.05)
    time.sleep(1.0)
    held, _ = d.clock_windows()
    check(held["x"] > 403 + 5 and held["y"] > 303 + 2,
          f"the held clock follows the pointer to the right and down ({held['x']}, {held['y']})")
    d.xdo("mouseup", 1)
    time.sleep(0.5)
    clock, shadow = d.clock_windows()
    check((clock["x"], clock["y"]) == (held["x"] - 3, held["y"] - 3), "released, it lifts 3 pixels up and left")
    check(shadow["mapped"] and (shadow["x"], shadow["y"]) == (clock["x"] + 3, clock["y"] + 3),
          "the shadow is back, 3 pixels right of and below it")
    s = d.shot("lifted")
    check(shadow_crescent_grey(s, clock) > 0.9, "the grey shadow shows under the lifted clock")
    time.sleep(1.2)
    when = time.localtime()
    check_hands_read(d, d.shot("running"), when, clock, 2)

    # Released off the dial (the pointer jumps away just before the button comes up): the drag
    # still ends and the clock lifts where it was dragged to.
    d.xdo("mousemove", clock["x"] + 56, clock["y"] + 80)
    time.sleep(0.2)
    d.xdo("mousedown", 1)
    wait_for(lambda: (lambda w: w if w and not w[1]["mapped"] else None)(d.clock_windows()), 5, "the second sink")
    d.xdo("mousemove", clock["x"] + 56 + 160, clock["y"] + 80, "mouseup", 1)

    def lifted():
        w = d.clock_windows()
        return w if w and w[1]["mapped"] and (w[1]["x"], w[1]["y"]) == (w[0]["x"] + 3, w[0]["y"] + 3) else None
    clock, shadow = wait_for(lifted, 5, "the lift after a release off the dial")
    time.sleep(0.5)
    again, _ = d.clock_windows()
    check((again["x"], again["y"]) == (clock["x"], clock["y"]), "the clock stays where it lifted")
    # A press and release without a move leave it there, over its shadow.
    d.xdo("mousemove", clock["x"] + 56, clock["y"] + 80)
    time.sleep(0.2)
    d.xdo("mousedown", 1)
    wait_for(lambda: (lambda w: w if w and (w[0]["x"], w[0]["y"]) == (clock["x"] + 3, clock["y"] + 3) else None)(
        d.clock_windows()), 5, "the third sink")
    d.xdo("mouseup", 1)
    time.sleep(0.5)
    after, shadow = d.clock_windows()
    check((after["x"], after["y"]) == (clock["x"], clock["y"]), "a press and release without a move leave the clock")
    check(shadow["mapped"] and (shadow["x"], shadow["y"]) == (clock["x"] + 3, clock["y"] + 3),
          "the shadow lies 3 pixels right of and below it")
    d.click(clock["x"] + 30, clock["y"] + 80, 3)
    wait_for(lambda: (d.panel() or {}).get("mapped"), 10, "the panel")
    time.sleep(0.4)
    d.click(PANEL_X + 215, PANEL_Y + 238)
    check(d.wait_ended() == 0, "Exit ends the program")
    saved = ini_record(d.read_ini())
    check((saved["left"], saved["top"]) == (clock["x"] * TPP, clock["y"] * TPP), "the dragged place is saved")


STORIES = {"first_run": story_first_run, "second_start": story_second_start, "drag": story_drag}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("story", choices=sorted(STORIES))
    ap.add_argument("--win32-dir", required=True, help="folder of halvane.exe in the win32 build")
    ap.add_argument("--sim", required=True, help="the native halvane-sim")
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True, help="folder for screenshots and the program copy")
    ap.add_argument("--prefix", required=True, help="WINEPREFIX for the desktop tests")
    args = ap.parse_args()

    if not os.path.isfile(os.path.join(args.win32_dir, "halvane.exe")):
        print(f"skipped: {args.win32_dir}/halvane.exe is not built (build the win32 preset first)")
        return 77
    for tool in ("Xvfb", "wine", "wineserver", "xdotool", "xwininfo", "import", "convert", "display", "openbox"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed (tools/install-deps.sh test)")
            return 77
    if not os.access(args.sim, os.X_OK):
        print(f"error: {args.sim} is not an executable", file=sys.stderr)
        return 2

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    d = None
    try:
        d = Desktop(args)
        STORIES[args.story](d)
    except Failure as e:
        print("FAILED:", e, f"(screenshots in {args.work})", flush=True)
        if d:
            try:
                d.shot("failure")
            except (subprocess.CalledProcessError, OSError):
                pass
        return 1
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError) as e:
        print("FAILED: a tool did not run:", e, flush=True)
        return 1
    finally:
        if d:
            d.close()
    print(f"{args.story}: passed (screenshots in {args.work})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
