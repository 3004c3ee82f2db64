#!/usr/bin/python3
"""End-to-end stories of the real Windows program, halvane.exe, under wine on a private Xvfb,
with openbox as the window manager or (--no-wm) with none and a wine prefix that does not wait
for one, driven by xdotool and read back from root-window screenshots, X window geometry and
the settings file. Exit (click to process gone) must take under a second.

Usage: desktop_test.py STORY --win32-dir DIR --sim PATH --source DIR --work DIR --prefix DIR [--no-wm]
STORY is one of: first_run, second_start, drag, in_front, panel_over_clock, help, help_missing.
Exit status 0 on success, 1 on a failed check, 77 when the program or a tool is missing."""

import argparse
import ctypes
import ctypes.util
import json
import os
import pwd
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "help"))
import hlpread  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import halvane_desktop as hd  # noqa: E402

SCREEN_W, SCREEN_H = 1024, 768
TPP = 15  # twips per pixel at the 96 dpi of the wine prefix
PANEL_W, PANEL_H = 274, 267  # 4110 x 4005 twips
PANEL_X, PANEL_Y = 375, 250  # centred: (1024 - 274) / 2, (768 - 267) / 2 rounded to even
HAND = 0x404040
HOUR_STRIPE = 0x808080
GREY = 0x808080
MAGENTA = 0xFF00FF  # the face of the xclock that covers the program's windows
# The window managers the stories run with, as started on the story's display. xfwm4 reads its
# settings over D-Bus, so it gets a session bus of its own.
MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"],
    "icewm": ["icewm"],
}
HOLD = 0.1  # seconds a click holds its button down
EXIT_LIMIT = 1.0  # seconds from the click on Exit to the process gone
DISSOLVE_LIMIT = 0.3  # seconds from the click on Close to the first dissolve step on the screen

# Where to click on the panel (pixels of its picture), from the program's own table.
ROW_HOURS12 = hd.panel_point("Dial", hd.HOURS12)
ROW_HOURS24 = hd.panel_point("Dial", hd.HOURS24)
ROW_IN_FRONT = hd.panel_point("InFront")
BUTTON_HELP = hd.panel_point("Help")
BUTTON_CLOSE = hd.panel_point("Close")
BUTTON_EXIT = hd.panel_point("Exit")

Failure, wait_for, ScreenReader = hd.Failure, hd.wait_for, hd.ScreenReader


def check(cond, what):
    hd.check(cond, what, quiet=False)


# --- screenshots -------------------------------------------------------------------------------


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
    def __init__(self, args, version=None, screen=(SCREEN_W, SCREEN_H), dpi=96, read_only=False, taskbar=False):
        self.args = args
        self.read_only = read_only
        self.wants_taskbar = taskbar
        self.taskbar = None
        self.work = args.work
        self.manager = None if args.no_wm else args.wm
        self.wm = self.manager is not None
        self.version = version
        self.dpi = dpi
        self.procs = []
        self.manager_proc = None
        self.reader = None
        self.screen = screen
        self.xserver = hd.XServer(screen[0], screen[1], dpi=96)
        self.display = self.xserver.display
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": self.display,
            "WINEPREFIX": args.prefix,
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        self.wine_run = os.path.join(args.source, "tools", "wine-run.sh")
        # A story with a read-only program folder runs wine without the superuser's right to
        # write where the folder's permissions say no (CI runs the tests as root).
        self.wrap = []
        if read_only and os.geteuid() == 0:
            self.wrap = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"]
        user = pwd.getpwuid(os.getuid()).pw_name
        self.appdata_ini = os.path.join(args.prefix, "drive_c", "users", user, "AppData", "Roaming", "Halvane",
                                        "halvane.ini")
        self.shots = 0
        self.clock_proc = None
        self.exit_times = []
        try:
            self._setup(args)
        except BaseException:
            self.close()
            raise

    def _setup(self, args):
        self.progdir = tempfile.mkdtemp(prefix="prog-", dir=self.work)
        for name in os.listdir(args.win32_dir):
            if name == "halvane.exe" or name.endswith(".wav") or name.startswith("halvane.htm") or name == "halvane.hlp":
                shutil.copy(os.path.join(args.win32_dir, name), self.progdir)
        self.shipped = os.listdir(self.progdir)
        self.exe = os.path.join(self.progdir, "halvane.exe")
        self.ini = os.path.join(self.progdir, "halvane.ini")
        self.reader = ScreenReader(self.display)
        self._start_wine()

    def _prefix_settings(self):
        """The story's settings of the shared prefix: with a window manager wine hands it the
        windows it should manage; without one it manages none, since it would wait for the
        missing manager on every hide of such a window. halvane.exe passes for the Windows
        version the story asks for, or for the prefix's own."""
        path = os.path.join(self.work, "prefix.reg")
        version = f'"Version"="{self.version}"' if self.version else '"Version"=-'
        with open(path, "w") as f:
            f.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"
                    f'"Managed"="{"Y" if self.wm else "N"}"\n\n'
                    "[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\halvane.exe]\n"
                    f"{version}\n\n"
                    # The display's dpi as Windows' own setting gives it (96 unless the story asks).
                    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                    f'"LogPixels"=dword:{self.dpi:08x}\n')
        return "Z:" + path.replace("/", "\\")

    def _manager_running(self):
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
                             text=True).stdout
        return "window id" in out

    def _start_wine(self):
        if self.wm:
            # The window manager first: wine hands it the windows it manages.
            # In a process group of its own, which goes as a whole (with xfwm4's bus).
            env = self.env
            if self.manager == "icewm":
                # icewm as it comes, but without its own tray, so that wine keeps the icon in its
                # own notification area window, which the stories click.
                config = os.path.join(self.work, "icewm")
                os.makedirs(config, exist_ok=True)
                with open(os.path.join(config, "preferences"), "w") as f:
                    f.write("TaskBarEnableSystemTray=0\n")
                env = dict(self.env, ICEWM_PRIVCFG=config)
            self.manager_proc = subprocess.Popen(MANAGERS[self.manager], env=env, start_new_session=True,
                                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: self._manager_running(), 15, f"the window manager {self.manager}")
        if self.wants_taskbar:
            # Before wine's desktop process starts: it reads the work area for every program.
            self.taskbar = Taskbar(self.display, self.manager)
            wait_for(lambda: work_area(self) == (0, TASKBAR_H, SCREEN_W, SCREEN_H - TASKBAR_H), 10,
                     "the work area below the taskbar")
        # The prefix (made on first use) gets the story's settings; every wine process started
        # after the server has gone reads them.
        subprocess.run([*self.wrap, self.wine_run, "regedit", "/S", self._prefix_settings()], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
        subprocess.run([*self.wrap, "wineserver", "-w"], env=self.env, check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A wine server that outlives each program, with its desktop process started now:
        # starting that clears the root window, so the desktop picture is set afterwards.
        # Started with its output elsewhere: it outlives this script.
        subprocess.run([*self.wrap, "wineserver", "-p"], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([*self.wrap, self.wine_run, "cmd", "/c", "exit"], env=self.env, check=True,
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
        if self.read_only and hasattr(self, "progdir"):
            os.chmod(self.progdir, 0o755)
        if self.taskbar:
            self.taskbar.close()
        if self.reader:
            self.reader.close()
        if self.manager_proc and self.manager_proc.poll() is None:
            os.killpg(self.manager_proc.pid, signal.SIGTERM)
            try:
                self.manager_proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.manager_proc.pid, signal.SIGKILL)
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        self.xserver.close()

    # --- program --------------------------------------------------------------------------

    def start(self):
        p = subprocess.Popen([*self.wrap, self.wine_run, self.exe], env=self.env, cwd=self.progdir,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return p

    def make_read_only(self):
        """The program folder as under Program Files for an ordinary user: nothing may be
        created or changed in it."""
        os.chmod(self.progdir, 0o555)
        probe = os.path.join(self.progdir, "probe")
        made = subprocess.run([*self.wrap, "sh", "-c", f": > '{probe}'"], stderr=subprocess.DEVNULL).returncode == 0
        if made:
            os.remove(probe)
        check(not made, "the program folder is read-only for the program")

    def start_clock(self):
        self.clock_proc = self.start()
        return wait_for(lambda: self.clock_windows(), 30, "the clock windows")

    def wait_ended(self, timeout=20):
        wait_for(lambda: self.clock_proc.poll() is not None, timeout, "the program to end")
        return self.clock_proc.returncode

    def start_xclock(self, x, y, w=200, h=200):
        """A window of another program, magenta all over, at (x, y) or, with a window manager,
        with its frame there."""
        colour = "#ff00ff"
        self.procs.append(subprocess.Popen(
            ["xclock", "-bg", colour, "-fg", colour, "-hd", colour, "-hl", colour, "-geometry", f"{w}x{h}+{x}+{y}"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        return wait_for(lambda: (lambda c: c if c and c["mapped"] else None)(self.xclock()), 10, "xclock")

    def xclock(self):
        for wid, name, cls, w, h, x, y in self._tree():
            if cls == "xclock" and w > 50:
                return {"id": wid, "x": x, "y": y, "w": w, "h": h, "mapped": self._mapped(wid)}
        return None

    def panel_origin(self):
        """Where the panel lies: centred on the work area (the screen, unless a taskbar takes a
        strip of it)."""
        p = self.panel()
        return (p["x"], p["y"]) if p else (PANEL_X, PANEL_Y)

    def panel_click(self, spot, button=1):
        x, y = self.panel_origin()
        self.click(x + spot[0], y + spot[1], button)

    def open_panel(self, clock, dx=30, dy=80):
        """The right button on the dial at (dx, dy) opens the panel. The clock ignores it while a
        dissolve runs, and wine on a loaded machine may lose a click: like a user, the story
        clicks again when no panel came."""
        for attempt in range(3):
            self.click(clock["x"] + dx, clock["y"] + dy, 3)
            try:
                wait_for(lambda: (self.panel() or {}).get("mapped"), 4, "the panel")
                break
            except Failure:
                if attempt == 2:
                    raise
        time.sleep(0.4)

    def timed_click(self, x, y):
        """Clicks at (x, y) as a hand does and returns the moment of the press."""
        self.xdo("mousemove", x, y)
        time.sleep(0.1)
        t0 = time.monotonic()
        self.press_release(1)
        return t0

    def exit_from_panel(self):
        """Exit on the open panel ends the program within EXIT_LIMIT of the click."""
        x, y = self.panel_origin()
        t0 = self.timed_click(x + BUTTON_EXIT[0], y + BUTTON_EXIT[1])
        wait_for(lambda: self.clock_proc.poll() is not None, 20, "the program to end", step=0.005)
        took = time.monotonic() - t0
        self.exit_times.append(took)
        check(took < EXIT_LIMIT, f"Exit: the program is gone {took * 1000:.0f} ms after the click")
        check(self.clock_proc.returncode == 0, "the program ends with status 0")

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
                return {"id": wid, "x": x, "y": y, "w": w, "h": h, "mapped": self._mapped(wid)}
        return None

    def click_tray_icon(self, button):
        """The first icon lies at the left of the tray's client area, which ends at the bottom
        of the X window (without a manager wine draws the caption above it inside)."""
        tray = self.tray()
        check(tray is not None and tray["mapped"], "the notification icon is in the system tray")
        self.click(tray["x"] + 10, tray["y"] + tray["h"] - 10, button)

    def stacking(self):
        """The window manager's stacking order, bottom to top, by name ("" without a manager)."""
        out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=self.env, capture_output=True,
                             text=True).stdout
        ids = [int(v, 16) for v in re.findall(r"0x[0-9a-f]+", out)]
        names = {wid: f"{name or cls}({w}x{h}+{x}+{y})" for wid, name, cls, w, h, x, y in self._tree()}
        return " < ".join(names.get(i, hex(i)) for i in ids)

    # --- input and output -----------------------------------------------------------------

    def xdo(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, check=True)

    def click(self, x, y, button=1):
        self.xdo("mousemove", x, y)
        time.sleep(0.1)
        self.press_release(button)

    def press_release(self, button):
        """A click as a hand gives it: the button held about HOLD seconds. A program that acts
        on the press (the panel's Close and Exit) sees the release come after it has acted."""
        self.xdo("mousedown", button, "sleep", HOLD, "mouseup", button)

    def shot(self, label):
        self.shots += 1
        return hd.screenshot(self.display, save=os.path.join(self.work, f"{self.shots:02d}-{label}.png"))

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


def box_share(shot, box, pred):
    """Share of the pixels of box (x, y, w, h) of a screenshot that satisfy pred(p, x, y)."""
    x0, y0, w, h = box
    pts = [(x, y) for y in range(y0, y0 + h, 2) for x in range(x0, x0 + w, 2)]
    return sum(1 for x, y in pts if pred(shot.at(x, y), x, y)) / len(pts)


def check_dissolve_starts(d, clock):
    """Close after a dial change: the clock, frozen since the dial row was chosen, shows the
    first step of its dissolve within DISSOLVE_LIMIT of the click (the hidden panel must not
    hold it up)."""
    box = (clock["x"], clock["y"], 112, 112)
    d.xdo("mousemove", PANEL_X + BUTTON_CLOSE[0], PANEL_Y + BUTTON_CLOSE[1])
    time.sleep(0.2)
    before = d.reader.grab(*box)
    t0 = d.timed_click(PANEL_X + BUTTON_CLOSE[0], PANEL_Y + BUTTON_CLOSE[1])

    def changed():
        return sum(a != b for a, b in zip(before, d.reader.grab(*box))) > 50
    wait_for(changed, 5, "the dissolve to start", step=0.005)
    took = time.monotonic() - t0
    check(took < DISSOLVE_LIMIT, f"the dissolve starts {took * 1000:.0f} ms after Close")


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


def shadow_left_showing(shot, shadow, clock):
    """Share of #808080 in the shadow's disc where the clock (elsewhere) does not cover it."""
    pts = []
    for y in range(4, 108):
        for x in range(4, 108):
            inside = ((x - 56) ** 2 + (y - 56) ** 2) ** 0.5 <= 52
            sx, sy = shadow["x"] + x, shadow["y"] + y
            covered = ((sx - clock["x"] - 56) ** 2 + (sy - clock["y"] - 56) ** 2) ** 0.5 <= 60
            if inside and not covered:
                pts.append((sx, sy))
    return sum(1 for x, y in pts if shot.at(x, y) == GREY) / max(1, len(pts))


def ini_record(data):
    check(len(data) == 16, f"the settings file holds one 16-byte record ({len(data)} bytes)")
    fields = hd.read_settings(data)
    fields.update(notTopmost=fields["not_topmost"], autoHide=fields["auto_hide"],
                  textLength=len(fields["reserved_text"]))
    return fields


def write_ini(path, left_px, top_px, face, in_front=False):
    rec = hd.settings_record(left_px * TPP, top_px * TPP, face=face, chime=hd.CHIME_OFF, in_front=in_front,
                             music=False, effects=False)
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
    # The windows exist at (0, 0) before the program places and shows them; a window manager
    # may move a new window that juts out of the screen inside it for a moment, until the
    # program puts it back.
    start = (SCREEN_W - 112 + 3, 3)
    clock, shadow = wait_for(
        lambda: (lambda w: w if w and w[0]["mapped"] and (w[0]["x"], w[0]["y"]) == start else None)(d.clock_windows()),
        30, f"the clock shown at {start}", step=0.02)
    check(True, f"the clock starts 3 pixels right of and below the top right corner {start}")

    # The opening: at first the desktop shows through, then a dissolve, then the dial.
    bg = d.background
    seen_mix = False
    early_share = 0.0
    t0 = time.monotonic()
    while time.monotonic() - t0 < 2.5:
        s = d.shot("opening")
        c, _ = d.clock_windows()
        if not c["mapped"] or (c["x"], c["y"]) != start:
            continue
        same = region_share(d, s, c["x"], c["y"], lambda p, x, y: p == bg.at(x, y))
        # The best of the early pictures: while openbox pushes a new window that juts out of
        # the screen inside and the program puts it back, the screen shows it shifted for a
        # few hundredths of a second.
        if not seen_mix:
            early_share = max(early_share, same)
        if 0.2 < same < 0.85:
            seen_mix = True
        if seen_mix and same < 0.05:
            break
    check(early_share > 0.5, f"the new clock first shows the desktop under it ({early_share:.0%} of its pixels)")
    check(seen_mix, "the desktop dissolves into the dial pixel by pixel")

    clock, shadow = wait_for(lambda: (lambda w: w if w and w[0]["x"] == SCREEN_W - 112 else None)(d.clock_windows()),
                             10, "the lift off the shadow")
    check((clock["x"], clock["y"]) == (SCREEN_W - 112, 0), "the clock lifts to the top right corner")
    check((shadow["x"], shadow["y"]) == (SCREEN_W - 109, 3) and shadow["mapped"],
          "its shadow lies 3 pixels right of and below it")
    # The hands come with the first new second the tick sees: a tick that starts in second 0
    # sees none until second 1 (the clock's rule), so wait past one.
    time.sleep(1.2)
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

    # A dial row, then Close: the clock dissolves to the 12-hour dial, starting at once.
    d.panel_click(ROW_HOURS12)
    time.sleep(0.4)
    check_dissolve_starts(d, clock)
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
    check(shadow_crescent_grey(s, clock) > 0.9, "after the dial change the clock still lies over its shadow")
    before_dial = d.shot("before-exit")

    # Exit from the panel writes the settings and ends the program.
    d.open_panel(clock)
    d.exit_from_panel()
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


def check_no_attention(d, when):
    """No window of the program is marked as demanding attention (which a manager such as
    icewm does to a window that is raised while another has the focus)."""
    flagged = []
    for w in d.xwindows():
        out = subprocess.run(["xprop", "-id", hex(w["id"]), "_NET_WM_STATE"], env=d.env, capture_output=True,
                             text=True).stdout
        if "_NET_WM_STATE_DEMANDS_ATTENTION" in out:
            flagged.append(f"{w['name']}({w['w']}x{w['h']})")
    check(not flagged, f"no window of the program demands attention {when} ({', '.join(flagged) or 'none'})")


def story_second_start(d):
    """A second start while one runs ends at once, leaves the file alone and brings the clock
    forward over its shadow; the tray icon's right button opens the panel, and with the panel
    covered by another window a second start brings the panel forward."""
    rec = write_ini(d.ini, 300, 200, 3)
    d.start_clock()
    clock, shadow = wait_lifted(d, 300)
    windows_before = len(d.xwindows())
    # A window of another program covers the clock, clicked as the user works in it.
    cover = d.start_xclock(clock["x"] + 30, clock["y"] + 30, 150, 150)
    d.click(cover["x"] + cover["w"] - 20, cover["y"] + cover["h"] - 20)
    time.sleep(0.5)
    cover = d.xclock()
    share = overlap_share(d.shot("clock-covered"), clock, cover, MAGENTA)
    check(share > 0.9, f"the other window covers the clock ({share:.0%} of the overlap)")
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
    time.sleep(0.5)
    s = d.shot("after-second-start")
    share = overlap_share(s, clock, cover, MAGENTA)
    check(share < 0.02, f"the second start brings the clock forward over the other window ({share:.0%} of the "
                        "overlap shows it)")
    check(shadow_crescent_grey(s, clock) > 0.9, "the clock the second start brought forward lies over its shadow")
    check_no_attention(d, "after the second start")
    subprocess.run(["xdotool", "windowkill", str(cover["id"])], env=d.env, stderr=subprocess.DEVNULL)
    wait_for(lambda: d.xclock() is None, 5, "the other window to go")

    d.click_tray_icon(3)
    panel = wait_for(lambda: (lambda p: p if p and p["mapped"] else None)(d.panel()), 10, "the panel")
    # Centred on the work area: the screen, less a manager's taskbar (icewm's).
    area = work_area(d) or (0, 0, SCREEN_W, SCREEN_H)
    centre = (area[0] + (area[2] - PANEL_W) / 2, area[1] + (area[3] - PANEL_H) / 2)
    check(abs(panel["x"] - centre[0]) <= 1 and abs(panel["y"] - centre[1]) <= 1,
          f"the icon's right button opens the panel at the centre of the work area ({panel['x']}, {panel['y']})")
    px, py = panel["x"], panel["y"]
    time.sleep(0.4)
    d.shot("tray-panel")
    # A window of another program covers the panel; a second start brings the panel forward
    # and still ends at once.
    xc = d.start_xclock(px + 120, py + 60)
    # Clicked, as the user works in it: a manager raises it. The pointer leaves the tray icon,
    # whose tooltip, a topmost window, would otherwise keep wine without a manager from ever
    # restacking the program's windows (it restacks only the top one).
    d.click(xc["x"] + xc["w"] - 20, xc["y"] + xc["h"] - 20)
    time.sleep(0.5)
    xc = d.xclock()
    probe = (max(xc["x"], px) + 10, max(xc["y"], py) + 10, 60, 60)
    s = d.shot("panel-covered")
    check(box_share(s, probe, lambda p, x, y: p == MAGENTA) > 0.9, "the other window covers the panel")
    second = d.start()
    second.wait(20)
    check(d.panel()["mapped"] and len(d.xwindows()) == windows_before, "a start with the panel open ends at once")
    s = wait_for(lambda: (lambda s: s if box_share(s, probe, lambda p, x, y: p == MAGENTA) < 0.02 else None)(
        d.shot("panel-forward")), 5, "the panel to come forward", step=0.3)
    check(True, "the second start brings the panel forward over the other window")
    d.exit_from_panel()
    saved = ini_record(d.read_ini())
    check((saved["left"], saved["top"], saved["face"]) == (300 * TPP, 200 * TPP, 3),
          f"the saved place and dial ({saved})")


def story_settings_file(d):
    """The save replaces the file whole and keeps what lay after the record: bytes after the
    16-byte record come back after it, and no new file is left beside it."""
    rec = write_ini(d.ini, 300, 200, 3)
    tail = b"kept after the record\x00\xff"
    with open(d.ini, "ab") as f:
        f.write(tail)
    d.start_clock()
    clock, shadow = wait_lifted(d, 300)
    d.open_panel(clock)
    d.exit_from_panel()
    with open(d.ini, "rb") as f:
        data = f.read()
    check(data == rec + tail, f"the settings file is {data.hex(' ')}")
    left = [n for n in os.listdir(d.progdir) if n.startswith("halvane.ini") and n != "halvane.ini"]
    check(not left, f"files left beside the settings: {left}")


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
    d.shot("held")
    for i in range(1, 13):
        d.xdo("mousemove", cx + 10 * i, cy + 5 * i)
        time.sleep(0.05)
    time.sleep(1.0)
    held, _ = d.clock_windows()
    check(held["x"] > 403 + 5 and held["y"] > 303 + 2,
          f"the held clock follows the pointer to the right and down ({held['x']}, {held['y']})")
    # The shadow stays where it lay; what the held clock no longer covers of it shows nothing of it
    # (the program may unmap it or leave it mapped with nothing to show).
    grey = shadow_left_showing(d.shot("held-moved"), shadow, held)
    check(grey < 0.05, f"the shadow is hidden while the clock is held ({grey:.0%} of its uncovered disc is grey)")
    d.xdo("mouseup", 1)
    time.sleep(0.5)
    clock, shadow = d.clock_windows()
    check((clock["x"], clock["y"]) == (held["x"] - 3, held["y"] - 3), "released, it lifts 3 pixels up and left")
    check(shadow["mapped"] and (shadow["x"], shadow["y"]) == (clock["x"] + 3, clock["y"] + 3),
          "the shadow is back, 3 pixels right of and below it")
    s = d.shot("lifted")
    check(shadow_crescent_grey(s, clock) > 0.9, "the grey shadow shows under the lifted clock")
    check_no_attention(d, "after the drag")
    time.sleep(1.2)
    when = time.localtime()
    check_hands_read(d, d.shot("running"), when, clock, 2)

    # Released off the dial (the pointer jumps away just before the button comes up): the drag
    # still ends and the clock lifts where it was dragged to.
    d.xdo("mousemove", clock["x"] + 56, clock["y"] + 80)
    time.sleep(0.2)
    d.xdo("mousedown", 1)
    wait_for(lambda: (lambda w: w if w and (w[0]["x"], w[0]["y"]) == (clock["x"] + 3, clock["y"] + 3) else None)(
        d.clock_windows()), 5, "the second sink")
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
    d.open_panel(clock)
    d.exit_from_panel()
    saved = ini_record(d.read_ini())
    check((saved["left"], saved["top"]) == (clock["x"] * TPP, clock["y"] * TPP), "the dragged place is saved")


def wait_lifted(d, x):
    """The clock windows once the opening has lifted the clock to its saved left edge x."""
    return wait_for(lambda: (lambda w: w if w and w[0]["x"] == x else None)(d.clock_windows()), 15, "the lift")


def overlap_share(shot, clock, other, colour):
    """Share of the dial's pixels inside the other window's rectangle that show colour."""
    pts = [(clock["x"] + x, clock["y"] + y) for y in range(0, 112, 2) for x in range(0, 112, 2) if in_dial(x, y)]
    pts = [(x, y) for x, y in pts
           if other["x"] + 2 <= x < other["x"] + other["w"] - 2 and other["y"] + 2 <= y < other["y"] + other["h"] - 2]
    check(len(pts) > 200, f"the other window overlaps the dial ({len(pts)} points)")
    return sum(1 for x, y in pts if shot.at(x, y) == colour) / len(pts)


def story_in_front(d):
    """In front off: a window of another program raised over the clock covers it. In front on:
    the clock, over its shadow, stays above that window however often it is raised. Off again:
    the window covers the clock once more."""
    write_ini(d.ini, 300, 200, 2)
    d.start_clock()
    clock, _ = wait_lifted(d, 300)
    xc = d.start_xclock(340, 240)
    raise_at = (xc["x"] + xc["w"] - 20, xc["y"] + xc["h"] - 20)  # off the clock and its shadow

    def covered(label):
        d.click(*raise_at)
        time.sleep(0.6)
        return overlap_share(d.shot(label), clock, d.xclock(), MAGENTA)

    share = covered("off-raised")
    check(share > 0.9, f"In front off: the raised window covers the clock ({share:.0%} of the overlap)")

    def toggle_in_front(label):
        d.open_panel(clock, 20, 30)  # a part of the dial the other window leaves free
        d.panel_click(ROW_IN_FRONT)
        time.sleep(0.4)
        d.shot(label)
        d.panel_click(BUTTON_CLOSE)
        wait_for(lambda: not d.panel()["mapped"], 10, "the panel to close")

    toggle_in_front("in-front-on")
    for i in range(2):
        share = covered(f"on-raised-{i}")
        check(share < 0.02, f"In front on: the clock stays above the raised window ({share:.0%} of the overlap shows it)")
    s = d.shot("on-shadow")
    check(shadow_crescent_grey(s, clock) > 0.9, "the clock stays over its shadow, and the shadow over the window")

    toggle_in_front("in-front-off")
    share = covered("off-again-raised")
    check(share > 0.9, f"In front off again: the raised window covers the clock ({share:.0%})")
    d.open_panel(clock, 20, 30)
    d.exit_from_panel()
    check(ini_record(d.read_ini())["notTopmost"] == 1, "the saved setting is In front off")


def panel_picture(source):
    """The panel's picture (resource 8) as rows of 0xRRGGBB."""
    ppm = subprocess.run(["convert", os.path.join(source, "resources", "pic08.bmp"), "-depth", "8", "ppm:-"],
                         check=True, capture_output=True).stdout
    parts = ppm.split(b"\n", 3)
    w, _ = (int(v) for v in parts[1].split())
    data = parts[3]
    return lambda x, y: data[(y * w + x) * 3] << 16 | data[(y * w + x) * 3 + 1] << 8 | data[(y * w + x) * 3 + 2]


def story_panel_over_clock(d, in_front=False):
    """The panel opens over a clock that lies under it, and a click on its dial list there
    chooses the dial instead of landing on the clock; with In front on as well, as the panel
    belongs to the clock."""
    write_ini(d.ini, 400, 300, 0, in_front)
    d.start_clock()
    clock, _ = wait_lifted(d, 400)
    time.sleep(0.3)
    d.open_panel(clock, 56, 80)
    picture = panel_picture(d.args.source)
    # The dial list's labels, right of the selection marks, where the clock lies.
    box = (PANEL_X + 40, clock["y"] + 9, 90, 70)
    s = d.shot("panel-over-clock")
    share = box_share(s, box, lambda p, x, y: p == picture(x - PANEL_X, y - PANEL_Y))
    check(share > 0.97, f"the panel's dial list lies over the clock ({share:.0%} of its pixels show)")
    d.panel_click(ROW_HOURS24)
    time.sleep(0.4)
    d.shot("hours24-chosen")
    d.panel_click(BUTTON_CLOSE)
    wait_for(lambda: not d.panel()["mapped"], 10, "the panel to close")
    time.sleep(2.5)
    when = time.localtime()
    check_hands_read(d, d.shot("hours24"), when, clock, 3)
    d.open_panel(clock)
    d.exit_from_panel()
    check(ini_record(d.read_ini())["face"] == 3, "the dial chosen on the panel over the clock is saved")


def story_keyboard(d):
    """A click on the clock makes it the active window; then the menu key, and Shift+F10, open
    the panel, and Escape on the panel closes it as Close does."""
    write_ini(d.ini, 120, 200, 0)
    d.start_clock()
    clock, _ = wait_lifted(d, 120)
    time.sleep(0.3)
    for keys in ("Menu", "shift+F10"):
        d.click(clock["x"] + 56, clock["y"] + 30, 1)
        time.sleep(0.3)
        d.xdo("key", keys)
        wait_for(lambda: (d.panel() or {}).get("mapped"), 6, f"{keys} to open the panel")
        time.sleep(0.4)
        d.xdo("key", "Escape")
        wait_for(lambda: not (d.panel() or {}).get("mapped"), 6, "Escape to close the panel")
    d.open_panel(clock)
    d.exit_from_panel()


def wide_settings(left_px, top_px):
    """The settings file of a clock at (left_px, top_px) beyond the record's 16-bit place: the
    record with its place saturated, then the place extension."""
    sat = lambda v: max(-32768, min(32767, v))
    left, top = left_px * TPP, top_px * TPP
    record = struct.pack("<hHhh", 1, 0, sat(left), sat(top)) + bytes([0, 0, 1, 1, 1, 1, 1, 0])
    body = b"HVPX" + struct.pack("<Hiihh", 12, left, top, sat(left), sat(top))
    return record + body + struct.pack("<I", zlib.crc32(body))


def story_large_desktop(d):
    """On a 3840 x 1080 screen, wider than the settings record's 16-bit place holds, the Windows
    program too keeps its place in the extension after the record: a clock left at x = 3574
    comes back there, and a first run at the top-right corner comes back there."""
    def exit_here(clock):
        d.open_panel(clock)
        panel = d.panel()
        t0 = d.timed_click(panel["x"] + BUTTON_EXIT[0], panel["y"] + BUTTON_EXIT[1])
        wait_for(lambda: d.clock_proc.poll() is not None, 20, "the program to end", step=0.05)
        check(d.clock_proc.returncode == 0 and time.monotonic() - t0 < 20, "Exit ends the program")

    with open(d.ini, "wb") as f:
        f.write(wide_settings(3574, 20))
    d.start_clock()
    clock, _ = wait_lifted(d, 3574)
    check(clock["y"] == 20, f"the clock at x = 3574 came back at y = {clock['y']}")
    time.sleep(0.3)
    exit_here(clock)
    check(d.read_ini() == wide_settings(3574, 20), f"the clock at x = 3574 saved {d.read_ini().hex(' ')}")

    os.remove(d.ini)
    corner = d.screen[0] - 112
    for run in ("first", "again"):
        d.start_clock()
        clock, _ = wait_lifted(d, corner)
        check(clock["y"] == 0, f"the {run} run is at y = {clock['y']}")
        time.sleep(0.3)
        exit_here(clock)
        check(d.read_ini() == wide_settings(corner, 0), f"the {run} run saved {d.read_ini().hex(' ')}")


def find_window(d, title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$"],
                         env=d.env, capture_output=True, text=True, timeout=10).stdout.split()
    return out[0] if out else None


def window_box(d, window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=d.env, capture_output=True,
                         text=True, timeout=10).stdout
    g = dict(line.split("=", 1) for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def story_help(d):
    """Under wine, whichever Windows release it passes for (here its default, a release whose
    Windows has no help viewer), Help on the panel opens halvane.hlp in wine's winhlp32 at its
    contents topic; Exit closes the viewer too."""
    f = hlpread.HelpFile(open(os.path.join(d.progdir, "halvane.hlp"), "rb").read())
    caption = f.caption()
    contents = next(t for t in f.topics() if t["offset"] == f.contents_offset())
    first = contents["paragraphs"][0]
    check(hlpread.text_of(first) == contents["title"], "the contents topic opens with its title")
    title_colour = f.fonts()[next(arg for _, code, arg in first["steps"] if code == 0x80)]["colour"]

    write_ini(d.ini, 60, 560, 2)
    d.start_clock()
    clock, _ = wait_lifted(d, 60)
    d.open_panel(clock)
    d.panel_click(BUTTON_HELP)
    window = wait_for(lambda: find_window(d, caption), 60, f"a window named {caption!r}", step=0.3)
    check(True, f"Help opens winhlp32's window {caption!r}")
    box = window_box(d, window)

    def title_drawn():
        shot = d.shot("help")
        return len(shot.find(title_colour, box)) > 20
    wait_for(title_drawn, 20, "the contents topic's title", step=0.5)
    check(True, f"the viewer shows the contents topic's title {contents['title']!r} in its colour")
    d.open_panel(clock)  # over the viewer
    d.exit_from_panel()
    wait_for(lambda: not find_window(d, caption), 10, "the help window to close with the program")
    check(True, "the help window closes with the program")


def message_box(d):
    for w in d.xwindows():
        if w["name"] == "Halvane" and w["mapped"] and (w["w"], w["h"]) != (112, 112):
            return w
    return None


def story_help_missing(d):
    """Neither the help file nor its web page can be shown: Help says so in a message box, the
    clock runs on meanwhile, and Enter dismisses the box."""
    for name in ("halvane.hlp", "halvane.html"):
        os.remove(os.path.join(d.progdir, name))
    write_ini(d.ini, 100, 100, 2)
    d.start_clock()
    clock, _ = wait_lifted(d, 100)
    d.open_panel(clock)
    d.panel_click(BUTTON_HELP)
    wait_for(lambda: message_box(d), 15, "a message box")
    time.sleep(0.5)
    d.shot("message")
    check(True, "Help without a help file or page says so in a message box")
    dial = (clock["x"], clock["y"], 112, 112)
    before = d.reader.grab(*dial)
    wait_for(lambda: before != d.reader.grab(*dial), 3, "the clock to run on", step=0.1)
    check(True, "the clock runs on while the message is shown")
    d.xdo("key", "Return")
    wait_for(lambda: not message_box(d), 5, "the message box to go")
    check(True, "Enter dismisses the message box")
    d.open_panel(clock)
    d.exit_from_panel()


def first_right_click_opens(d, clock, what, dx=30, dy=80):
    """The first right click on the dial opens the panel: no second try, as in open_panel."""
    d.click(clock["x"] + dx, clock["y"] + dy, 3)
    wait_for(lambda: (d.panel() or {}).get("mapped"), 4, "the panel after " + what)
    check(True, "the first right click on the clock opens the panel " + what)
    time.sleep(0.4)


def sweep_pointer(d, clock):
    """The pointer wanders over and away from the dial with no button held, as a hand moves it
    on to something else; a clock that took a button for held would creep after it."""
    for x, y in ((56, 56), (90, 30), (200, 150), (-80, 60), (56, 56)):
        d.xdo("mousemove", clock["x"] + x, clock["y"] + y)
        time.sleep(0.1)


def story_clicks(d):
    """Clicks as a hand gives them, the button held about a tenth of a second. Three rounds of
    right click, panel, Close: the next right click opens the panel each time and the clock stays
    where it is. Then Exit and an immediate start: the new clock's first right click opens the
    panel, Exit ends it, and the place saved is the one it started at."""
    write_ini(d.ini, 300, 200, 2)
    d.start_clock()
    clock, _ = wait_lifted(d, 300)
    time.sleep(0.3)
    for n in range(1, 4):
        first_right_click_opens(d, clock, f"(round {n})")
        d.panel_click(BUTTON_CLOSE)
        wait_for(lambda: not d.panel()["mapped"], 10, "the panel to close")
        sweep_pointer(d, clock)
    here, shadow = d.clock_windows()
    check((here["x"], here["y"]) == (300, 200) and shadow["mapped"],
          f"after three rounds the clock lies where it was, over its shadow ({here['x']}, {here['y']})")
    first_right_click_opens(d, clock, "(after the rounds)")

    # Exit, and the next start right after the click: it waits for the first to be gone.
    first = d.clock_proc
    t0 = d.timed_click(PANEL_X + BUTTON_EXIT[0], PANEL_Y + BUTTON_EXIT[1])
    d.clock_proc = d.start()
    wait_for(lambda: first.poll() is not None, 20, "the first program to end", step=0.005)
    took = time.monotonic() - t0
    d.exit_times.append(took)
    check(took < EXIT_LIMIT, f"Exit: the program is gone {took * 1000:.0f} ms after the click")
    clock, _ = wait_lifted(d, 300)
    check(d.clock_proc.poll() is None, "the start right after Exit brings up a clock of its own")
    time.sleep(0.3)
    sweep_pointer(d, clock)
    first_right_click_opens(d, clock, "of the clock started right after Exit")
    d.exit_from_panel()
    saved = ini_record(d.read_ini())
    check((saved["left"], saved["top"]) == (300 * TPP, 200 * TPP),
          f"the saved place is the one the clock started at ({saved['left']}, {saved['top']})")


def halvane_processes(d):
    """The halvane.exe processes of this story's program folder that still run."""
    out = subprocess.run(["ps", "-eo", "pid=,args="], capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if "halvane.exe" in line and "wine-run" not in line]


def story_starts(d):
    """Two starts 0, 0.5, 1.0 and 1.5 s apart: one clock and one notification icon; the other
    start ends."""
    write_ini(d.ini, 300, 200, 2)
    one_icon = None
    for gap in (0.0, 0.5, 1.0, 1.5):
        a = d.start()
        time.sleep(gap)
        b = d.start()
        wait_for(lambda: a.poll() is not None or b.poll() is not None, 20, f"one of two starts {gap} s apart to end")
        running = [p for p in (a, b) if p.poll() is None]
        check(len(running) == 1, f"starts {gap} s apart: one program runs on")
        d.clock_proc = running[0]
        clock, _ = wait_lifted(d, 300)
        time.sleep(0.5)
        dials = [w for w in d.xwindows() if w["name"] == "Halvane" and (w["w"], w["h"]) == (112, 112)]
        check(len(dials) == 2 and d.clock_proc.poll() is None, f"starts {gap} s apart: one clock and its shadow")
        tray = d.tray()
        check(tray is not None and tray["mapped"], "the notification icon is in the system tray")
        # Wine's tray grows by one place per icon; the first trial has shown one clock.
        if one_icon is None:
            one_icon = tray["w"]
        check(tray["w"] == one_icon, f"starts {gap} s apart: one notification icon (tray {tray['w']} wide)")
        d.open_panel(clock)
        d.exit_from_panel()
        wait_for(lambda: not d.clock_windows(), 10, "the clock windows to go")


# The story that needs a top taskbar puts this stand-in on the screen: a dock window along the
# top edge that reserves its strip (_NET_WM_STRUT_PARTIAL), as a desktop panel does.
TASKBAR_H = 30
# Below such a taskbar a first run starts at the work area's top right, with room for its shadow.
FIRST_LEFT_UNDER_TASKBAR = SCREEN_W - 112 - 3


class Taskbar:
    """A stand-in taskbar: a dock window across the top of the screen that reserves its strip.
    A window manager takes the strip out of the work area it publishes (_NET_WORKAREA); without
    one the story publishes the work area itself, as a desktop whose panel and manager agree."""

    def __init__(self, display, manager):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure("cannot open the display " + display)
        root = x.XDefaultRootWindow(self.dpy)
        atom = lambda name: x.XInternAtom(self.dpy, name.encode(), 0)  # noqa: E731
        win = x.XCreateSimpleWindow(self.dpy, root, 0, 0, SCREEN_W, TASKBAR_H, 0, 0, 0x303030)

        def put(window, prop, kind, values):
            data = (ctypes.c_long * len(values))(*values)
            x.XChangeProperty(self.dpy, window, atom(prop), atom(kind), 32, 0, data, len(values))  # PropModeReplace
        # Placed by the user at the top left, so a manager leaves it there (USPosition, USSize).
        put(win, "WM_NORMAL_HINTS", "WM_SIZE_HINTS", [1 | 2 | 4 | 8, 0, 0, SCREEN_W, TASKBAR_H] + [0] * 13)
        put(win, "_NET_WM_WINDOW_TYPE", "ATOM", [atom("_NET_WM_WINDOW_TYPE_DOCK")])
        put(win, "_NET_WM_STRUT", "CARDINAL", [0, 0, TASKBAR_H, 0])
        put(win, "_NET_WM_STRUT_PARTIAL", "CARDINAL", [0, 0, TASKBAR_H, 0, 0, 0, 0, 0, 0, SCREEN_W - 1, 0, 0])
        if manager is None:
            put(root, "_NET_WORKAREA", "CARDINAL", [0, TASKBAR_H, SCREEN_W, SCREEN_H - TASKBAR_H])
        x.XMapWindow(self.dpy, win)
        x.XSync(self.dpy, 0)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None


def work_area(d):
    out = subprocess.run(["xprop", "-root", "_NET_WORKAREA"], env=d.env, capture_output=True, text=True).stdout
    return tuple(int(v) for v in re.findall(r"\d+", out.split("=", 1)[-1])[:4]) if "=" in out else None


def read_appdata(d):
    with open(d.appdata_ini, "rb") as f:
        return f.read()


def story_read_only_folder(d):
    """A program folder the user may not write to, with a taskbar along the top. A first run
    starts at the top right of the work area, below the taskbar with room for its shadow, and keeps its settings in
    %APPDATA%\\Halvane. Settings left in the program folder are where the user's start from;
    the user's file then takes the changes, and a restart reads it; the program folder is
    never written."""
    if os.path.exists(d.appdata_ini):
        os.remove(d.appdata_ini)
    check(work_area(d) == (0, TASKBAR_H, SCREEN_W, SCREEN_H - TASKBAR_H), "the taskbar takes the top of the screen")
    d.make_read_only()
    d.start_clock()
    clock, shadow = wait_for(
        lambda: (lambda w: w if w and (w[0]["x"], w[0]["y"]) == (FIRST_LEFT_UNDER_TASKBAR, TASKBAR_H) else None)(
            d.clock_windows()), 15, "the lift to the top right of the work area")
    check(True, f"the first-run clock lifts to the top right of the work area, below the taskbar "
                f"({clock['x']}, {clock['y']})")
    time.sleep(0.3)
    d.open_panel(clock)
    x, y = d.panel_origin()
    check((x, y) == (PANEL_X, TASKBAR_H + (SCREEN_H - TASKBAR_H - PANEL_H + 1) // 2),
          f"the panel opens at the centre of the work area ({x}, {y})")
    d.exit_from_panel()
    first = ini_record(read_appdata(d))
    check((first["left"], first["top"], first["face"]) == (FIRST_LEFT_UNDER_TASKBAR * TPP, TASKBAR_H * TPP, 0),
          f"the first run's settings are kept in %APPDATA%\\Halvane\\halvane.ini ({first})")
    check(sorted(os.listdir(d.progdir)) == sorted(d.shipped),
          "the program folder is left as it was")

    # Settings in the program folder, none of the user's own: the start reads those.
    os.remove(d.appdata_ini)
    os.chmod(d.progdir, 0o755)
    beside = write_ini(d.ini, 300, 200, 2)
    d.make_read_only()
    d.start_clock()
    clock, _ = wait_lifted(d, 300)
    time.sleep(0.3)
    d.open_panel(clock)
    d.panel_click(ROW_HOURS24)
    time.sleep(0.4)
    d.shot("hours24-chosen")
    d.panel_click(BUTTON_CLOSE)
    wait_for(lambda: not d.panel()["mapped"], 10, "the panel to close")
    time.sleep(2.5)
    d.open_panel(clock)
    d.exit_from_panel()
    check(d.read_ini() == beside, "the settings in the program folder keep their bytes")
    saved = ini_record(read_appdata(d))
    check((saved["left"], saved["top"], saved["face"]) == (300 * TPP, 200 * TPP, 3),
          f"the changes are kept in %APPDATA%\\Halvane\\halvane.ini ({saved})")

    # The restart reads the user's file: the 24-hour dial comes back.
    d.start_clock()
    clock, _ = wait_lifted(d, 300)
    time.sleep(1.2)
    when = time.localtime()
    check_hands_read(d, d.shot("restarted"), when, clock, 3)
    d.open_panel(clock)
    d.exit_from_panel()
    check(ini_record(read_appdata(d)) == saved, "the restart keeps the settings it read from %APPDATA%")
    check(d.read_ini() == beside, "the program folder is still left alone")


# Each story with what it needs: a window manager, and the Windows version halvane.exe
# passes for (None: the prefix's own).
def story_hidpi(d):
    """At 192 dpi with its per-monitor manifest the program draws at twice the pixels: the clock
    224 x 224 at the top right with its shadow 6 pixels off, the panel 548 x 534 at the centre;
    a click on "24 hours" at twice the panel's pixels and Close bring in the 24-hour dial, and
    Exit saves dial 3 and the place in twips of the logical pixel (15)."""
    def windows():
        dials = sorted((w for w in d.xwindows() if w["name"] == "Halvane" and w["w"] == 224 and w["h"] == 224),
                       key=lambda w: w["id"])
        return (dials[1], dials[0]) if len(dials) == 2 else None
    d.clock_proc = d.start()
    left = SCREEN_W - 224
    clock, shadow = wait_for(lambda: (lambda w: w if w and w[0]["mapped"] and (w[0]["x"], w[0]["y"]) == (left, 0)
                                      else None)(windows()), 30, "the clock at twice the pixels, lifted")
    check((shadow["x"], shadow["y"]) == (left + 6, 6), f"its shadow lies 6 pixels off ({shadow['x']}, {shadow['y']})")
    time.sleep(1.2)
    s = d.shot("dial-2x")
    bg = d.background
    inside = [(x, y) for y in range(4, 220, 6) for x in range(4, 220, 6) if (x - 111.5) ** 2 + (y - 111.5) ** 2 < 104 ** 2]
    covered = sum(s.at(left + x, y) != bg.at(left + x, y) for x, y in inside) / len(inside)
    check(covered > 0.98, f"the dial covers the round window at twice the pixels ({covered:.0%})")
    check(s.at(left + 3, 3) == bg.at(left + 3, 3), "the window is round: its corner shows the desktop")

    px, py = (SCREEN_W - 548) // 2, (SCREEN_H - 534) // 2
    panel = None
    for attempt in range(3):
        d.click(left + 60, 160, 3)
        try:
            panel = wait_for(lambda: next((w for w in d.xwindows() if w["name"] == "halvane" and w["mapped"]), None),
                             4, "the panel")
            break
        except Failure:
            if attempt == 2:
                raise
    check((panel["w"], panel["h"]) == (548, 534), f"the panel is 548 x 534 ({panel['w']} x {panel['h']})")
    check((panel["x"], panel["y"]) == (px, py), f"the panel opens at the centre ({panel['x']}, {panel['y']})")
    time.sleep(0.5)
    d.shot("panel-2x")
    d.click(px + 2 * ROW_HOURS24[0], py + 2 * ROW_HOURS24[1])
    time.sleep(0.4)
    d.click(px + 2 * BUTTON_CLOSE[0], py + 2 * BUTTON_CLOSE[1])
    wait_for(lambda: not any(w["name"] == "halvane" and w["mapped"] for w in d.xwindows()), 10, "the panel to close")
    time.sleep(2.5)
    d.shot("hours24-2x")
    for attempt in range(3):
        d.click(left + 60, 160, 3)
        try:
            wait_for(lambda: any(w["name"] == "halvane" and w["mapped"] for w in d.xwindows()), 4, "the panel again")
            break
        except Failure:
            if attempt == 2:
                raise
    time.sleep(0.4)
    d.click(px + 2 * BUTTON_EXIT[0], py + 2 * BUTTON_EXIT[1])
    d.wait_ended()
    rec = ini_record(d.read_ini())
    check((rec["left"], rec["top"]) == ((SCREEN_W // 2 - 112) * TPP, 0),
          f"the place is saved in twips of the logical pixel ({rec['left']}, {rec['top']})")
    check(rec["face"] == 3, f"the saved dial is 3, 24 hours ({rec['face']})")


STORIES = {
    "first_run": (story_first_run, {}),
    "second_start": (story_second_start, {}),
    "drag": (story_drag, {}),
    "settings_file": (story_settings_file, {}),
    "in_front": (story_in_front, {"wm": True}),
    "panel_over_clock": (story_panel_over_clock, {}),
    "panel_over_front_clock": (lambda d: story_panel_over_clock(d, in_front=True), {}),
    "keyboard": (story_keyboard, {}),
    "large_desktop": (story_large_desktop, {"screen": (3840, 1080)}),
    "help": (story_help, {}),
    "help_missing": (story_help_missing, {}),
    "hidpi": (story_hidpi, {"dpi": 192}),
    "clicks": (story_clicks, {}),
    "starts": (story_starts, {}),
    "read_only_folder": (story_read_only_folder, {"read_only": True, "taskbar": True}),
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("story", choices=sorted(STORIES))
    ap.add_argument("--win32-dir", required=True, help="folder of halvane.exe in the win32 build")
    ap.add_argument("--sim", required=True, help="the native halvane-sim")
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True, help="folder for screenshots and the program copy")
    ap.add_argument("--prefix", required=True, help="WINEPREFIX for the desktop tests")
    ap.add_argument("--no-wm", action="store_true", help="no window manager; wine manages no window")
    ap.add_argument("--wm", choices=sorted(MANAGERS), default="openbox", help="the window manager (default openbox)")
    args = ap.parse_args()
    # Wine wants an absolute prefix, and the program runs in a folder of its own.
    for name in ("win32_dir", "sim", "source", "work", "prefix"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    story, needs = STORIES[args.story]
    if needs.get("wm") and args.no_wm:
        print(f"error: the story {args.story} needs a window manager", file=sys.stderr)
        return 2

    if not os.path.isfile(os.path.join(args.win32_dir, "halvane.exe")):
        print(f"skipped: {args.win32_dir}/halvane.exe is not built (build the win32 preset first)")
        return 77
    for tool in ("Xvfb", "wine", "wineserver", "xdotool", "xwininfo", "import", "convert", "display", "xclock",
                 *([] if args.no_wm else [c for c in MANAGERS[args.wm] if not c.startswith("-")])):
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
        d = Desktop(args, needs.get("version"), needs.get("screen", (SCREEN_W, SCREEN_H)), needs.get("dpi", 96),
                    needs.get("read_only", False), needs.get("taskbar", False))
        story(d)
    except Failure as e:
        print("FAILED:", e, f"(screenshots in {args.work})", flush=True)
        if d:
            try:
                if d.wm:
                    print("stacking, bottom to top:", d.stacking(), flush=True)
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
    times = ", ".join(f"{t * 1000:.0f} ms" for t in d.exit_times)
    print(f"{args.story}{' without a window manager' if args.no_wm else ' with ' + args.wm}: passed; Exit took {times} "
          f"(screenshots in {args.work})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
