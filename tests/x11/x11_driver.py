#!/usr/bin/env python3
"""Desktop tests of halvane-x11: each case starts its own Xvfb screen with a wallpaper (and, as
the case needs, a stand-in or a real tray, a private session bus with a stand-in status watcher,
a window manager, a compositor or a screen locker), runs the program from a fresh program folder,
drives it with xdotool and checks what a user would see in screenshots, the windows' places and
stacking, and the settings file.

usage: x11_driver.py --exe HALVANE_X11 --desk X11_TEST_DESK [--watcher X11_TEST_WATCHER] --resources DIR
                    --out DIR [--sim HALVANE_SIM] [--tests HALVANE_X11_SCREEN_TESTS] CASE
CASE: one of CASES at the end
"""
import argparse
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import halvane_desktop as hd  # noqa: E402

SCREEN_W, SCREEN_H = 1024, 768
TPP = 15  # twips per pixel at 96 dpi
CLOCK_LEFT = SCREEN_W - 112  # the first run's place, pixels
PANEL_LEFT, PANEL_TOP = 375, 250  # 4110 x 4005 twips centred: (15360-4110)/2, (11520-4005)/2 rounded
EXIT_BUTTON = (PANEL_LEFT + hd.panel_point("Exit")[0], PANEL_TOP + hd.panel_point("Exit")[1])
NO_BUS = "unix:path=/nonexistent/halvane-test-bus"
SKIPPED = hd.SKIPPED
Failure, Skip, check, poll_checked = hd.Failure, hd.Skip, hd.check, hd.wait_checked


def poll(what, fn, timeout=10.0, interval=0.1):
    """Calls fn until it returns a true value; fails naming `what` after `timeout` seconds."""
    return hd.wait_for(fn, timeout, what, interval)


class Screen:
    """A private Xvfb screen (halvane_desktop.XServer: the server picks a free display)."""

    def __init__(self, size=(SCREEN_W, SCREEN_H)):
        try:
            hd.need_tools("Xvfb", "xdotool", "import", "xwininfo", why="the X11 tests")
        except hd.Skip as e:
            raise Failure(str(e))
        self.server = hd.XServer(size[0], size[1], extra=["-br", "-noreset"])
        self.proc, self.display = self.server.proc, self.server.display
        # No case talks to the session bus of whoever runs the tests: the tray cases that want
        # one start their own.
        self.env = dict(os.environ, DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=NO_BUS, NO_AT_BRIDGE="1")
        poll("the X server to answer", lambda: subprocess.run(["xwininfo", "-root"], env=self.env,
                                                               capture_output=True).returncode == 0)

    def close(self):
        self.server.close()

    def run(self, *args, check_rc=True):
        r = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=30)
        if check_rc and r.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {r.stderr.strip()}")
        return r.stdout

    def shot(self, save=None):
        data = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "ppm:-"],
                              capture_output=True, timeout=30).stdout
        img = Image(data)
        if save:
            img.save_png(save)
        return img

    def windows(self, with_ids=False):
        """(name, x, y, w, h) of the program's viewable windows at their places on the screen, top
        first, as xwininfo lists them (top-level, or inside a window manager's frames). A window
        cut to an empty shape shows nothing and is left out."""
        out = self.run("xwininfo", "-root", "-tree")
        found = []
        for line in out.splitlines():
            m = re.match(r'\s+(0x[0-9a-f]+) "([^"]*)": \(.*\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)',
                         line)
            if not m or m.group(2).lower() != "halvane":
                continue
            state = subprocess.run(["xwininfo", "-shape", "-id", m.group(1)], env=self.env, capture_output=True,
                                   text=True)
            if "Map State: IsViewable" in state.stdout and "Window shape extents:  0x0+" not in state.stdout:
                w = (m.group(2), int(m.group(5)), int(m.group(6)), int(m.group(3)), int(m.group(4)))
                found.append(w + (m.group(1),) if with_ids else w)
        return found

    def top_levels(self):
        """The root's viewable children, top first."""
        out = self.run("xwininfo", "-root", "-children")
        ids = re.findall(r"^\s+(0x[0-9a-f]+)", out.split("children:", 1)[-1], re.M)
        return [i for i in ids if "Map State: IsViewable" in self.run("xwininfo", "-id", i)]

    def top_level_of(self, xid):
        """The root's child that holds window xid (itself, or a window manager's frame)."""
        while True:
            out = self.run("xwininfo", "-children", "-id", xid)
            m = re.search(r"Parent window id: (0x[0-9a-f]+)( \(the root window\))?", out)
            if not m or m.group(2):
                return xid
            xid = m.group(1)

    def prop(self, xid, name):
        return self.run("xprop", "-id", xid, name)

    def viewable(self, name):
        r = subprocess.run(["xwininfo", "-name", name], env=self.env, capture_output=True, text=True)
        if r.returncode != 0:
            return None
        info = dict(re.findall(r"^\s+([A-Za-z -]+):\s+(.*)$", r.stdout, re.M))
        if info.get("Map State") != "IsViewable":
            return None
        return int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])

    def click(self, x, y, button):
        self.run("xdotool", "mousemove", str(x), str(y), "click", str(button))


class Image(hd.Image):
    """A screenshot whose pixels read as (r, g, b); a pixel off the screen fails the check."""

    def at(self, x, y):
        v = super().at(x, y)
        check(v is not None, f"({x}, {y}) is off the screen")
        return (v >> 16, (v >> 8) & 0xFF, v & 0xFF)


def wallpaper(x, y):
    """The stand-in desktop's colour at a screen pixel (as x11_test_desk paints it)."""
    r = 40 + 48 * y // SCREEN_H + 8 * x // SCREEN_W
    g = 84 + 56 * y // SCREEN_H + 20 * x // SCREEN_W
    b = 120 + 72 * y // SCREEN_H - 12 * x // SCREEN_W
    weave = 10 if (x + y) % 8 == 0 else 0
    return (r + weave, g + weave, b + weave)


def ivory(c):
    r, g, b = c
    return r >= 0xE0 and g >= 0xD8 and 0xB0 <= b <= 0xF4 and r > b


def gold(c):
    r, g, b = c
    return r > g > b and r - b >= 50 and r >= 0x80


# Points of the dial surface (112 x 112) that lie on the face and on the gold rim, away from
# the hands' reach at most times: a few of each, of which most must match.
FACE_POINTS = [(30, 30), (80, 80), (56, 100), (24, 56), (88, 56), (80, 30), (30, 80)]
RIM_POINTS = [(56, 4), (56, 107), (4, 56), (107, 56)]


def dial_at(img, wx, wy):
    """Whether the clock window at (wx, wy) shows the dial (its surface sits at (-1, -1))."""
    face = sum(ivory(img.at(wx - 1 + x, wy - 1 + y)) for x, y in FACE_POINTS)
    rim = sum(gold(img.at(wx - 1 + x, wy - 1 + y)) for x, y in RIM_POINTS)
    return face >= len(FACE_POINTS) - 2 and rim >= len(RIM_POINTS) - 1


def desktop_at(img, wx, wy):
    pts = FACE_POINTS + RIM_POINTS
    return all(img.at(wx - 1 + x, wy - 1 + y) == wallpaper(wx - 1 + x, wy - 1 + y) for x, y in pts)


def grey(c):
    r, g, b = c
    return abs(r - g) <= 12 and abs(g - b) <= 12 and 0x40 <= r <= 0xA0


class Clock:
    """halvane-x11 running from a program folder of its own, its settings in a configuration
    folder of its own (XDG_CONFIG_HOME) inside that."""

    def __init__(self, screen, args, folder, env=None, options=()):
        self.screen, self.folder = screen, folder
        self.exe = os.path.join(folder, "halvane-x11")
        self.env = dict(screen.env, XDG_CONFIG_HOME=os.path.join(folder, "config"), **(env or {}))
        self.proc = subprocess.Popen([self.exe, *options], env=self.env, cwd="/", stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the clock did not end")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def ini(self):
        path = os.path.join(self.env["XDG_CONFIG_HOME"], "halvane", "halvane.ini")
        with open(path, "rb") as f:
            return f.read()


def make_folder(args, parent):
    folder = tempfile.mkdtemp(prefix="program-", dir=parent)
    # The test build (which can run on a test's clock) under the program's own name.
    shutil.copy2(args.exe, os.path.join(folder, "halvane-x11"))
    for name in os.listdir(args.resources):
        if name.endswith(".wav"):
            shutil.copy2(os.path.join(args.resources, name), folder)
    return folder


def expected_ini(left_px, top_px):
    return hd.first_run_record(left_px * TPP, top_px * TPP)


def clock_places(screen):
    return sorted((x, y) for name, x, y, w, h in screen.windows() if name == "Halvane" and (w, h) == (112, 112))


def wait_lifted(screen, out, left, top):
    """Waits for the opening dissolve and the lift: the dial at (left, top), its shadow 3 px off."""
    poll("the clock to lift off its shadow", lambda: clock_places(screen) == [(left, top), (left + 3, top + 3)],
         timeout=15)
    img = poll("the dial to show", lambda: (lambda i: i if dial_at(i, left, top) else None)(screen.shot()),
               timeout=10)
    img.save_png(os.path.join(out, "lifted.png"))
    return img


def start_desk(screen, args, tray=False, dpi=None, ordinary=False, compositor=False):
    cmd = ([args.desk] + (["--tray"] if tray else []) + (["--dpi", str(dpi)] if dpi else []) +
           (["--ordinary"] if ordinary else []) + (["--compositor"] if compositor else []))
    return start_stand_in(screen, cmd, "the stand-in desktop")


def start_stand_in(screen, cmd, what):
    proc = subprocess.Popen(cmd, env=screen.env, stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline().strip()
    check(line == "ready", f"{what} did not start ({line!r})")
    return proc


def start_cover(screen, args, x, y, w, h, colour):
    """An ordinary window of one colour (RRGGBB) at that place, as another program's would be."""
    return start_stand_in(screen, [args.desk, "--cover", str(x), str(y), str(w), str(h), colour], "the cover")


def start_wm(screen, out):
    """openbox with its packaged settings (a fresh HOME), once it has announced itself."""
    if not shutil.which("openbox"):
        raise Failure("openbox is not installed: the X11 tests need it (tools/install-deps.sh test)")
    home = tempfile.mkdtemp(prefix="home-", dir=out)
    wm = subprocess.Popen(["openbox"], env=dict(screen.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config")),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    poll("openbox to run", lambda: "window id" in screen.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                              check_rc=False))
    return wm


def stop(*procs):
    for p in procs:
        if p and p.poll() is None:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def cpu_seconds(pid):
    """User and system time a process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def write_ini(folder, left_px, top_px, face=0, in_front=False, animation=True):
    """The settings of the clock started from `folder` (its XDG_CONFIG_HOME is folder/config)."""
    settings = os.path.join(folder, "config", "halvane")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "halvane.ini"), "wb") as f:
        f.write(hd.settings_record(left_px * TPP, top_px * TPP, face=face, in_front=in_front, animation=animation))


def clock_ids(screen):
    """The window ids of the clock and of its shadow, by their roles."""
    ids = {}
    for name, x, y, w, h, xid in screen.windows(with_ids=True):
        if name == "Halvane":
            role = screen.prop(xid, "WM_WINDOW_ROLE")
            ids["shadow" if '"shadow"' in role else "clock"] = xid
    return ids


def drag_clock(screen, left, top, dx, dy):
    """Drags the lifted clock at (left, top) by about (dx, dy) and lets go; returns its new place."""
    x, y = left + 56, top + 56
    screen.run("xdotool", "mousemove", str(x), str(y), "mousedown", "1")
    poll("the clock to sink", lambda: clock_places(screen) == [(left + 3, top + 3)] or None)
    for step in range(1, 31):
        screen.run("xdotool", "mousemove", str(x + dx * step // 30), str(y + dy * step // 30))
        time.sleep(0.02)
    tx, ty = x + dx, y + dy

    def settled():
        p = clock_places(screen)
        if len(p) != 1:
            return None
        cx, cy = p[0][0] + 56, p[0][1] + 56
        return p[0] if abs(cx - 3 - tx) < 12 and abs(cy - 3 - ty) < 12 else None
    poll("the dragged clock to follow the pointer", settled, timeout=10)
    screen.run("xdotool", "mouseup", "1")

    def lifted_pair():
        p = clock_places(screen)
        return p if len(p) == 2 and p[1] == (p[0][0] + 3, p[0][1] + 3) else None
    return poll("the clock to lift", lifted_pair, timeout=10)[0]


# --- cases ----------------------------------------------------------------------------------------

def case_first_run(screen, args, out):
    desk = start_desk(screen, args)
    before = screen.shot(os.path.join(out, "desktop.png"))
    check(desktop_at(before, CLOCK_LEFT, 0), "the stand-in desktop is not where the clock will be")
    clock = Clock(screen, args, make_folder(args, out))
    try:
        # At first the clock stands 3 px right of and below its place, showing the desktop.
        poll("the clock window", lambda: clock_places(screen) == [(CLOCK_LEFT + 3, 3), (CLOCK_LEFT + 3, 3)])
        img = wait_lifted(screen, out, CLOCK_LEFT, 0)
        # The shadow's crescent at the lower right is grey, where the wallpaper was.
        crescent = [(CLOCK_LEFT + 3 - 1 + x, 3 - 1 + y) for x, y in [(94, 94), (56, 110), (46, 110)]]
        check(all(grey(img.at(x, y)) for x, y in crescent),
              f"no grey shadow below right of the clock: {[img.at(x, y) for x, y in crescent]}")
        check(not dial_at(before, CLOCK_LEFT, 0), "the desktop already looked like the dial")

        # The right button opens the panel at the screen's centre.
        screen.click(CLOCK_LEFT + 56, 56, 3)
        place = poll("the panel", lambda: screen.viewable("halvane"))
        check(place == (PANEL_LEFT, PANEL_TOP), f"the panel is at {place}, not centred")
        panel = screen.shot(os.path.join(out, "panel.png"))
        check(ivory(panel.at(PANEL_LEFT + 140, PANEL_TOP + 150)), "the panel picture does not show")

        # Exit saves the settings and ends the program.
        screen.click(*EXIT_BUTTON, 1)
        rc = clock.wait_exit()
        check(rc == 0, f"the clock ended with {rc}")
        data = clock.ini()
        check(data == expected_ini(CLOCK_LEFT, 0), f"halvane.ini is {data.hex(' ')}")
        after = screen.shot(os.path.join(out, "after-exit.png"))
        check(desktop_at(after, CLOCK_LEFT, 0), "the clock is still on the screen after Exit")
    finally:
        clock.kill()
        desk.kill()


def case_geometry(screen, args, out):
    # -geometry places the clock for the run as X programs do (negative offsets from the right
    # and bottom edges); the place is saved like a drag's and the next start comes back there.
    desk = start_desk(screen, args)
    folder = make_folder(args, out)
    write_ini(folder, 100, 100)
    clock = Clock(screen, args, folder, options=["-geometry", "-0-20"])
    try:
        left, top = SCREEN_W - 112, SCREEN_H - 112 - 20
        wait_lifted(screen, out, left, top)
        clock.proc.send_signal(signal.SIGTERM)
        check(clock.wait_exit() == 0, "the clock did not end")
        check(clock.ini()[4:8] == struct.pack("<hh", left * TPP, top * TPP), f"halvane.ini is {clock.ini().hex(' ')}")
        clock = Clock(screen, args, folder, options=["--geometry=+40+30"])
        wait_lifted(screen, out, 40, 30)
        clock.proc.send_signal(signal.SIGTERM)
        check(clock.wait_exit() == 0, "the clock did not end")
        clock = Clock(screen, args, folder)
        wait_lifted(screen, out, 40, 30)
        clock.proc.send_signal(signal.SIGTERM)
        check(clock.wait_exit() == 0, "the clock did not end")
    finally:
        clock.kill()
        desk.kill()


def case_second_instance(screen, args, out):
    desk = start_desk(screen, args)
    folder = make_folder(args, out)
    first = Clock(screen, args, folder)
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        before = first.ini()  # created empty at start-up, written only at the end
        t0 = time.monotonic()
        second = subprocess.run([os.path.join(folder, "halvane-x11")], env=first.env, capture_output=True,
                                timeout=20)
        check(second.returncode == 0, f"the second start ended with {second.returncode}: {second.stdout!r}")
        check(time.monotonic() - t0 < 10, "the second start did not end at once")
        check(first.ini() == before, "the second start touched halvane.ini")
        check(clock_places(screen) == [(CLOCK_LEFT, 0), (CLOCK_LEFT + 3, 3)], "the second start made windows")
        check(first.proc.poll() is None, "the first clock ended")
        # Being told to stop closes the clock the ordinary way: the settings are saved.
        first.proc.send_signal(signal.SIGTERM)
        check(first.wait_exit() == 0, "the clock did not end cleanly on SIGTERM")
        check(first.ini() == expected_ini(CLOCK_LEFT, 0), f"halvane.ini is {first.ini().hex(' ')}")
    finally:
        first.kill()
        desk.kill()


def case_drag(screen, args, out):
    desk = start_desk(screen, args)
    clock = Clock(screen, args, make_folder(args, out))
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        x, y = CLOCK_LEFT + 56, 56
        screen.run("xdotool", "mousemove", str(x), str(y), "mousedown", "1")
        # Pressed, the clock sinks onto its shadow and the shadow goes.
        poll("the clock to sink", lambda: clock_places(screen) == [(CLOCK_LEFT + 3, 3)] or None)
        for step in range(1, 31):
            screen.run("xdotool", "mousemove", str(x - 10 * step), str(y + 8 * step))
            time.sleep(0.02)
        tx, ty = x - 300, y + 240
        # The clock creeps after the pointer until it lies under it (a few pixels off).
        def settled():
            p = clock_places(screen)
            if len(p) != 1:
                return None
            cx, cy = p[0][0] + 56, p[0][1] + 56
            return p[0] if abs(cx - 3 - tx) < 12 and abs(cy - 3 - ty) < 12 else None
        poll("the dragged clock to follow the pointer", settled, timeout=10)
        # Released off the dial: the pointer leaves it just before the button comes up. The
        # drag still ends, and the clock lifts wherever it was dragged to.
        screen.run("xdotool", "mousemove", str(tx + 150), str(ty), "mouseup", "1")

        def lifted_pair():
            p = clock_places(screen)
            return p if len(p) == 2 and p[1] == (p[0][0] + 3, p[0][1] + 3) else None
        pair = poll("the clock to lift after a release off the dial", lifted_pair, timeout=10)
        time.sleep(0.3)
        check(clock_places(screen) == pair, f"the clock moved after its lift: {pair} then {clock_places(screen)}")
        left, top = pair[0]
        # A press and release without a move leave it where it is, over its shadow.
        screen.run("xdotool", "mousemove", str(left + 56), str(top + 56), "mousedown", "1")
        poll("the clock to sink again", lambda: clock_places(screen) == [(left + 3, top + 3)] or None)
        screen.run("xdotool", "mouseup", "1")
        img = wait_lifted(screen, out, left, top)
        check(desktop_at(img, CLOCK_LEFT, 0), "the old place does not show the desktop again")
        clock.proc.send_signal(signal.SIGTERM)
        check(clock.wait_exit() == 0, "the clock did not end cleanly")
        check(clock.ini() == expected_ini(left, top), f"halvane.ini is {clock.ini().hex(' ')}")
    finally:
        clock.kill()
        desk.kill()


def case_tray(screen, args, out):
    desk = start_desk(screen, args, tray=True)
    clock = Clock(screen, args, make_folder(args, out),
                  env={"LC_TIME": "C.UTF-8", "HALVANE_TEST_CLOCK": "2026-12-18 10:00:00 3600"})
    try:
        check(desk.stdout.readline().strip() == "docked", "the icon did not dock with the tray")
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        icon_x, icon_y = 4, SCREEN_H - 32 + 4  # where the stand-in tray embeds the first icon
        img = screen.shot(os.path.join(out, "tray.png"))
        painted = [img.at(icon_x + i, icon_y + j) for i in range(4, 20) for j in range(4, 20)]
        check(sum(c != (0x20, 0x20, 0x20) for c in painted) > len(painted) // 3,
              "the tray icon is not painted:\n" + screen.run("xwininfo", "-root", "-tree"))
        # Resting on the icon shows its tip with the weekday and date, above the pointer at the
        # screen's foot; leaving it takes the tip away.
        screen.run("xdotool", "mousemove", str(icon_x + 12), str(icon_y + 12))
        tip = poll("the icon's tip", lambda: screen.run("xdotool", "search", "--onlyvisible", "--classname",
                                                        "^halvane-tip$", check_rc=False).split())[0]
        name = screen.prop(tip, "_NET_WM_NAME")
        check('"Halvane\\nFriday, 12/18/26"' in name, f"the tip reads {name}")
        tx, ty, tw, th = window_geometry(screen, tip)
        check(ty + th <= icon_y and tx >= 0 and tx + tw <= SCREEN_W, f"the tip is at {tx},{ty} {tw}x{th}")
        img = screen.shot(os.path.join(out, "tip.png"))
        inside = [img.at(tx + i, ty + j) for i in range(2, tw - 2) for j in range(2, th - 2)]
        check(inside.count((0xFF, 0xFF, 0xE1)) > len(inside) // 2 and inside.count((0, 0, 0)) > 20,
              "the tip is not dark text on pale yellow")
        screen.run("xdotool", "mousemove", "500", "300")
        poll("the tip to go", lambda: not screen.run("xdotool", "search", "--onlyvisible", "--classname",
                                                     "^halvane-tip$", check_rc=False).split())
        # Its right button opens the panel.
        screen.click(icon_x + 12, icon_y + 12, 3)
        place = poll("the panel from the tray icon", lambda: screen.viewable("halvane"))
        check(place == (PANEL_LEFT, PANEL_TOP), f"the panel is at {place}")
        screen.click(*EXIT_BUTTON, 1)
        check(clock.wait_exit() == 0, "the clock did not end")
        check(desk.stdout.readline().strip() == "undocked", "the icon was not removed at the end")
    finally:
        clock.kill()
        desk.kill()


def window_geometry(screen, xid):
    info = dict(re.findall(r"^\s+([A-Za-z -]+):\s+(.*)$", screen.run("xwininfo", "-id", xid), re.M))
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]), int(info["Width"]),
            int(info["Height"]))


def case_topmost(screen, args, out):
    # Without a window manager: an ordinary clock goes under another program's ordinary window
    # that comes up over it; "In front" keeps it on top of such windows.
    desk = start_desk(screen, args)
    clock = Clock(screen, args, make_folder(args, out))
    covers = []
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        covers.append(start_desk(screen, args, ordinary=True))
        poll("the new window to cover the clock", lambda: desktop_at(screen.shot(), CLOCK_LEFT, 0))
        # The clock's right button lies under the cover now: take the cover away, switch
        # "In front" on and close the panel.
        covers.pop().kill()
        poll("the clock to show again", lambda: dial_at(screen.shot(), CLOCK_LEFT, 0))
        screen.click(CLOCK_LEFT + 56, 56, 3)
        poll("the panel", lambda: screen.viewable("halvane"))
        screen.click(PANEL_LEFT + 190, PANEL_TOP + 28, 1)  # In front
        screen.click(PANEL_LEFT + 215, PANEL_TOP + 220, 1)  # Close
        poll("the panel to close", lambda: not screen.viewable("halvane"))
        covers.append(start_desk(screen, args, ordinary=True))
        img = poll("the topmost clock over the new window",
                   lambda: (lambda i: i if dial_at(i, CLOCK_LEFT, 0) else None)(screen.shot()))
        img.save_png(os.path.join(out, "in-front.png"))
        check(img.at(300, 600) == wallpaper(300, 600), "the new window is not up")
        screen.click(CLOCK_LEFT + 56, 56, 3)
        screen.click(*EXIT_BUTTON, 1)
        check(clock.wait_exit() == 0, "the clock did not end")
        check(clock.ini()[11] == 0, f"not-topmost is not 0 in {clock.ini().hex(' ')}")
    finally:
        clock.kill()
        for c in covers:
            c.kill()
        desk.kill()


def case_dpi120(screen, args, out):
    # At 120 dpi a pixel is 12 twips: the clock keeps its 112 pixels, the panel its 274 x 267
    # pixels round its picture, centred by that size, and the file holds twips of 12.
    desk = start_desk(screen, args, dpi=120)
    clock = Clock(screen, args, make_folder(args, out))
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        screen.click(CLOCK_LEFT + 56, 56, 3)
        left, top = 375, 250  # (1024 - 274) / 2 and (768 - 267) / 2, rounded to even
        place = poll("the panel", lambda: screen.viewable("halvane"))
        check(place == (left, top), f"the panel is at {place}")
        size = [(w, h) for name, x, y, w, h in screen.windows() if name == "halvane"]
        check(size == [(274, 267)], f"the panel's size is {size}")
        screen.shot(os.path.join(out, "panel.png"))
        screen.click(left + hd.panel_point("Exit")[0], top + hd.panel_point("Exit")[1], 1)
        check(clock.wait_exit() == 0, "the clock did not end")
        data = clock.ini()
        check(data[:8] == struct.pack("<hhhh", 1, 0, CLOCK_LEFT * 12, 0), f"halvane.ini is {data.hex(' ')}")
    finally:
        clock.kill()
        desk.kill()



def case_hidpi(screen, args, out):
    # At Xft.dpi 192 the clock draws at twice the pixels: its window 224 x 224 with the shadow
    # 6 px off, the panel 548 x 534, and every rule in logical pixels: a click on "24 hours" at
    # twice the panel's pixels chooses the 24-hour dial, and the place is saved in twips of the
    # logical pixel (15), the same spot it means at 1x on a screen of half the pixels.
    desk = start_desk(screen, args, dpi=192)
    clock = Clock(screen, args, make_folder(args, out))
    left = 2 * (SCREEN_W // 2 - 112)  # the first run's place: the logical screen's right edge
    try:
        def places():
            return sorted((x, y) for name, x, y, w, h in screen.windows() if name == "Halvane" and (w, h) == (224, 224))
        poll("the clock to lift off its shadow", lambda: places() == [(left, 0), (left + 6, 6)], timeout=15)

        def crisp_dial(img):
            # The dial's face and rim at twice the pixels (the surface sits at (-2, -2)): each
            # point's 2 x 2 block, read at its lower right pixel.
            face = sum(ivory(img.at(left - 1 + 2 * x, -1 + 2 * y)) for x, y in FACE_POINTS)
            rim = sum(gold(img.at(left - 1 + 2 * x, -1 + 2 * y)) for x, y in RIM_POINTS)
            return img if face >= len(FACE_POINTS) - 2 and rim >= len(RIM_POINTS) - 1 else None
        img = poll("the dial at twice the pixels", lambda: crisp_dial(screen.shot()), timeout=10)
        img.save_png(os.path.join(out, "clock.png"))
        # The shadow's grey crescent lies 6 px beyond the dial's lower right edge.
        check(grey(img.at(left + 112 + 81, 112 + 81)), "no grey shadow at the dial's lower right")

        screen.click(left + 112, 112, 3)
        panel = poll("the panel", lambda: screen.viewable("halvane"))
        px, py = (SCREEN_W - 548) // 2, (SCREEN_H - 534) // 2
        check(panel == (px, py), f"the panel is at {panel}")
        size = [(w, h) for name, x, y, w, h in screen.windows() if name == "halvane"]
        check(size == [(548, 534)], f"the panel's size is {size}")
        screen.shot(os.path.join(out, "panel.png"))
        screen.click(px + 2 * ROW_24_HOURS[0], py + 2 * ROW_24_HOURS[1], 1)
        screen.click(px + 2 * 215, py + 2 * 220, 1)  # Close: the chosen dial comes in
        poll("the panel to close", lambda: not screen.viewable("halvane"))
        time.sleep(2.5)  # the dissolve to the 24-hour dial
        screen.shot(os.path.join(out, "hours24.png"))
        screen.click(left + 112, 112, 3)
        poll("the panel again", lambda: screen.viewable("halvane"))
        screen.click(px + 2 * 214, py + 2 * 238, 1)  # Exit
        check(clock.wait_exit() == 0, "the clock did not end")
        data = clock.ini()
        check(data[:8] == struct.pack("<hhhh", 1, 0, (SCREEN_W // 2 - 112) * TPP, 0), f"halvane.ini is {data.hex(' ')}")
        check(data[8] == 3, f"the saved dial is {data[8]}, not 3 (24 hours)")
    finally:
        clock.kill()
        desk.kill()


def case_dpi_change(screen, args, out):
    # The desktop's Xft.dpi goes to 192 while the clock runs (a settings daemon, xrdb): the
    # clock draws itself again at twice the pixels where it stands (moved in as far as it must
    # to stay on the screen, with its shadow), and back at 96 where it is then.
    desk = start_desk(screen, args)
    clock = Clock(screen, args, make_folder(args, out))
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)

        def pair(left, size, off):
            return lambda: sorted((x, y) for name, x, y, w, h in screen.windows()
                                  if name == "Halvane" and (w, h) == (size, size)) == [(left, 0), (left + off, off)]
        subprocess.run(["xrdb", "-merge"], input="Xft.dpi: 192\n", text=True, env=screen.env, check=True)
        left = SCREEN_W - 224
        poll("the clock at twice the pixels", pair(left, 224, 6), timeout=10)
        img = poll("the dial at twice the pixels",
                   lambda: (lambda i: i if ivory(i.at(left - 1 + 2 * 30, -1 + 2 * 30)) else None)(screen.shot()))
        img.save_png(os.path.join(out, "scaled.png"))
        subprocess.run(["xrdb", "-merge"], input="Xft.dpi: 96\n", text=True, env=screen.env, check=True)
        poll("the clock back at its pixels", pair(left, 112, 3), timeout=10)
        img = poll("the dial again", lambda: (lambda i: i if dial_at(i, left, 0) else None)(screen.shot()),
                   timeout=10)
        img.save_png(os.path.join(out, "back.png"))
    finally:
        clock.kill()
        desk.kill()


ROW_24_HOURS = (50, 122)  # a point of the "24 hours" row, panel pixels
RED = (0xC0, 0x30, 0x30)
LOCKER = (0x10, 0x20, 0x30)  # the stand-in locker's colour (x11_test_desk)
IN_FRONT = (PANEL_LEFT + 190, PANEL_TOP + 28)
CLOSE_BUTTON = (PANEL_LEFT + 215, PANEL_TOP + 220)


def toggle_in_front(screen, left, top):
    screen.click(left + 56, top + 56, 3)
    poll("the panel", lambda: screen.viewable("halvane"))
    screen.click(*IN_FRONT, 1)
    screen.click(*CLOSE_BUTTON, 1)
    poll("the panel to close", lambda: not screen.viewable("halvane"))


def case_managed(screen, args, out):
    # Under openbox: managed, undecorated windows in no taskbar or pager; In front off lets
    # another window over the clock, In front on keeps it above; the shadow stays just under
    # the clock after a drag; a move made with the manager is the clock's new place.
    wm = start_wm(screen, out)
    desk = start_desk(screen, args, ordinary=True)
    clock = Clock(screen, args, make_folder(args, out))
    covers = []
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        ids = clock_ids(screen)
        check(set(ids) == {"clock", "shadow"}, f"the clock's windows: {ids}")
        for role, xid in ids.items():
            frame = screen.top_level_of(xid)
            check(frame != xid, f"the {role} window is not managed (no frame)")
            info = screen.run("xwininfo", "-id", frame)
            check("Width: 112" in info and "Height: 112" in info, f"the {role}'s frame is decorated:\n{info}")
            state = screen.prop(xid, "_NET_WM_STATE")
            check("SKIP_TASKBAR" in state and "SKIP_PAGER" in state and "ABOVE" not in state,
                  f"the {role}'s state: {state}")

        # In front off: a window that comes up over it covers it.
        covers.append(start_cover(screen, args, CLOCK_LEFT - 100, 0, 300, 200, "c03030"))
        img = poll("the window to cover the clock",
                   lambda: (lambda i: i if i.at(CLOCK_LEFT + 56, 56) == RED else None)(screen.shot()))
        img.save_png(os.path.join(out, "covered.png"))
        stop(covers.pop())
        poll("the clock to show again", lambda: dial_at(screen.shot(), CLOCK_LEFT, 0))

        # In front on: the manager keeps it above a new window and one raised over it.
        toggle_in_front(screen, CLOCK_LEFT, 0)
        poll("the above state", lambda: all("ABOVE" in screen.prop(x, "_NET_WM_STATE") for x in ids.values()))
        covers.append(start_cover(screen, args, CLOCK_LEFT - 100, 0, 300, 200, "c03030"))
        cover_id = poll("the cover", lambda: re.search(r"(\d+)", screen.run(
            "xdotool", "search", "--name", "^cover$", check_rc=False)))
        screen.run("xdotool", "windowraise", cover_id.group(1))
        time.sleep(0.5)
        img = screen.shot(os.path.join(out, "in-front.png"))
        check(dial_at(img, CLOCK_LEFT, 0), "the cover came over the clock that is in front")
        check(img.at(CLOCK_LEFT - 50, 100) == RED, "the cover is not up")

        # A drag: the clock follows and lifts, its shadow just under it.
        left, top = drag_clock(screen, CLOCK_LEFT, 0, -300, 240)
        img = wait_lifted(screen, out, left, top)
        order = screen.top_levels()
        at = {role: order.index(screen.top_level_of(xid)) for role, xid in ids.items()}
        check(at["shadow"] == at["clock"] + 1, f"the shadow is not just under the clock: {order} {at}")

        # Moved by the manager (Alt and a drag): the program takes up the new place, and the
        # shadow follows.
        screen.run("xdotool", "mousemove", str(left + 56), str(top + 56), "keydown", "alt", "mousedown", "1")
        for step in range(1, 11):
            screen.run("xdotool", "mousemove", str(left + 56 + 10 * step), str(top + 56 - 10 * step))
            time.sleep(0.03)
        screen.run("xdotool", "mouseup", "1", "keyup", "alt")
        left, top = left + 100, top - 100
        poll("the shadow to follow the manager's move", lambda: clock_places(screen) == [(left, top), (left + 3, top + 3)])
        screen.click(left + 56, top + 56, 3)
        poll("the panel", lambda: screen.viewable("halvane"))
        screen.click(*EXIT_BUTTON, 1)
        check(clock.wait_exit() == 0, "the clock did not end")
        data = clock.ini()
        check(data[4:8] == struct.pack("<hh", left * TPP, top * TPP) and data[11] == 0,
              f"halvane.ini is {data.hex(' ')}")
    finally:
        clock.kill()
        stop(*covers, desk, wm)


def settings_folder(args, out, left_px, top_px, in_front):
    """A program folder whose settings put the clock at (left_px, top_px), In front on or off."""
    folder = make_folder(args, out)
    os.makedirs(os.path.join(folder, "config", "halvane"))
    ini = bytearray(expected_ini(left_px, top_px))
    ini[11] = 0 if in_front else 1
    with open(os.path.join(folder, "config", "halvane", "halvane.ini"), "wb") as f:
        f.write(bytes(ini))
    return folder


def panel_id(screen):
    m = re.search(r"Window id: (0x[0-9a-f]+)", screen.run("xwininfo", "-name", "halvane", check_rc=False))
    check(m is not None, "the panel window is not there")
    return m.group(1)


def use_keyboard(screen, left, top):
    """With the panel open: Escape closes it; a click on the clock at (left, top) gives the clock
    the keyboard, and Menu, then Shift+F10, open the panel again."""
    clock = clock_ids(screen)["clock"]
    for keys in ("Menu", "shift+F10"):
        screen.run("xdotool", "key", "Escape")
        poll("Escape to close the panel", lambda: not screen.viewable("halvane"))
        # A manager gives the keyboard to some window of its choice once the panel is gone; the
        # click comes after that, as a user's would.
        time.sleep(0.5)
        screen.click(left + 56, top + 56, 1)
        poll("the click to give the clock the keyboard",
             lambda: screen.run("xdotool", "getwindowfocus", check_rc=False).strip() == str(int(clock, 16)))
        screen.run("xdotool", "key", keys)
        poll(f"{keys} to open the panel", lambda: screen.viewable("halvane"))
    screen.run("xdotool", "key", "Escape")
    poll("Escape to close the panel", lambda: not screen.viewable("halvane"))


def case_keyboard(screen, args, out):
    # Without a window manager: a click on the clock gives it the keyboard, Menu and Shift+F10
    # open the panel, Escape closes it; other keys do nothing.
    desk = start_desk(screen, args)
    clock = Clock(screen, args, make_folder(args, out))
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        screen.click(CLOCK_LEFT + 56, 56, 1)
        time.sleep(0.3)
        screen.run("xdotool", "key", "a", "Return", "F10")
        time.sleep(0.5)
        check(screen.viewable("halvane") is None, "a key other than the menu key opened the panel")
        screen.run("xdotool", "key", "Menu")
        poll("Menu to open the panel", lambda: screen.viewable("halvane"))
        use_keyboard(screen, CLOCK_LEFT, 0)
        screen.click(CLOCK_LEFT + 56, 56, 3)
        poll("the panel", lambda: screen.viewable("halvane"))
        screen.click(*EXIT_BUTTON, 1)
        check(clock.wait_exit() == 0, "the clock did not end")
    finally:
        clock.kill()
        stop(desk)


def case_workspaces(screen, args, out):
    # Under openbox with its four workspaces: the clock and its shadow stand on all of them, so
    # on another workspace the clock is there and its panel opens there. With In front on and
    # the clock at the screen's centre, the panel opens over the clock.
    wm = start_wm(screen, out)
    desk = start_desk(screen, args, ordinary=True)
    left, top = 456, 328  # under the panel's middle
    clock = Clock(screen, args, settings_folder(args, out, left, top, in_front=True))
    try:
        wait_lifted(screen, out, left, top)
        ids = clock_ids(screen)
        check(set(ids) == {"clock", "shadow"}, f"the clock's windows: {ids}")
        for role, xid in ids.items():
            desktop = screen.prop(xid, "_NET_WM_DESKTOP")
            check(desktop.strip().endswith("= 4294967295"), f"the {role} is not on every workspace: {desktop}")
            # (openbox keeps "all desktops" in _NET_WM_DESKTOP alone: no STICKY state to look for)
            check("ABOVE" in screen.prop(xid, "_NET_WM_STATE"), f"the {role} is not in front")

        screen.run("xdotool", "set_desktop", "1")
        poll("the second workspace", lambda: screen.run("xdotool", "get_desktop").strip() == "1")
        img = poll("the clock on the second workspace",
                   lambda: (lambda i: i if dial_at(i, left, top) else None)(screen.shot()))
        img.save_png(os.path.join(out, "second-workspace.png"))

        screen.click(left + 56, top + 56, 3)
        poll("the panel", lambda: screen.viewable("halvane"))
        panel = panel_id(screen)
        desktop = screen.prop(panel, "_NET_WM_DESKTOP")
        check(re.search(r"= (1|4294967295)$", desktop.strip()), f"the panel is not on the workspace in view: {desktop}")
        order = screen.top_levels()
        frames = {"panel": screen.top_level_of(panel), "clock": screen.top_level_of(ids["clock"])}
        check(order.index(frames["panel"]) < order.index(frames["clock"]),
              f"the panel opened under the clock that is in front: {order} {frames}")
        img = screen.shot(os.path.join(out, "panel-over-clock.png"))
        check(not dial_at(img, left, top), "the dial shows through the panel")
        use_keyboard(screen, left, top)

        screen.click(left + 56, top + 56, 3)
        poll("the panel", lambda: screen.viewable("halvane"))
        screen.click(*EXIT_BUTTON, 1)
        check(clock.wait_exit() == 0, "the clock did not end")
        check(clock.ini()[4:8] == struct.pack("<hh", left * TPP, top * TPP), f"halvane.ini is {clock.ini().hex(' ')}")
    finally:
        clock.kill()
        stop(desk, wm)


def place_extension(left_px, top_px):
    """The settings file's place extension for a clock at (left_px, top_px), as the program writes it."""
    left, top = left_px * TPP, top_px * TPP
    sat = lambda v: max(-32768, min(32767, v))
    body = b"HVPX" + struct.pack("<Hiihh", 12, left, top, sat(left), sat(top))
    return body + struct.pack("<I", zlib.crc32(body))


def wide_ini(left_px, top_px):
    sat = lambda v: max(-32768, min(32767, v))
    record = struct.pack("<hhhh", 1, 0, sat(left_px * TPP), sat(top_px * TPP)) + bytes([0, 0, 1, 1, 1, 1, 1, 0])
    return record + place_extension(left_px, top_px)


def exit_by_panel(screen, clock, left, top):
    screen.click(left + 56, top + 56, 3)
    place = poll("the panel", lambda: screen.viewable("halvane"))
    screen.click(place[0] + 214, place[1] + 238, 1)  # Exit
    check(clock.wait_exit() == 0, "the clock did not end")


def case_large_desktop(_, args, out):
    # A 3840 x 1080 screen, wider than the settings record's 16-bit place holds: the first run
    # starts at the top-right corner and comes back there; a clock left at x = 3574 comes back
    # there. With a panel along the top (_NET_WORKAREA) the first run starts below it, its
    # shadow whole on the screen.
    screen = Screen((3840, 1080))
    desk = start_desk(screen, args)
    clock = None
    try:
        folder = make_folder(args, out)
        for run in ("first", "again"):
            clock = Clock(screen, args, folder)
            wait_lifted(screen, out, 3840 - 112, 0)
            exit_by_panel(screen, clock, 3840 - 112, 0)
            check(clock.ini() == wide_ini(3840 - 112, 0), f"the {run} run saved {clock.ini().hex(' ')}")

        with open(os.path.join(folder, "config", "halvane", "halvane.ini"), "wb") as f:
            f.write(wide_ini(3574, 20))
        clock = Clock(screen, args, folder)
        wait_lifted(screen, out, 3574, 20)
        exit_by_panel(screen, clock, 3574, 20)
        check(clock.ini() == wide_ini(3574, 20), f"the clock at x = 3574 saved {clock.ini().hex(' ')}")

        # An older program saved a place since (its record alone): that place wins.
        with open(os.path.join(folder, "config", "halvane", "halvane.ini"), "r+b") as f:
            f.write(expected_ini(1000, 40))
        clock = Clock(screen, args, folder)
        wait_lifted(screen, out, 1000, 40)
        exit_by_panel(screen, clock, 1000, 40)

        screen.run("xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 30, 3840, 1050")
        clock = Clock(screen, args, make_folder(args, out))
        wait_lifted(screen, out, 3840 - 115, 30)
        exit_by_panel(screen, clock, 3840 - 115, 30)
        check(clock.ini() == wide_ini(3840 - 115, 30), f"the first run under a panel saved {clock.ini().hex(' ')}")
    finally:
        if clock:
            clock.kill()
        stop(desk)
        screen.close()


def case_locker(screen, args, out):
    # No window manager; a locker that keeps itself on top comes up over a clock that is in
    # front. The clock never raises itself over it, so neither keeps the other busy.
    desk = start_desk(screen, args)
    folder = make_folder(args, out)
    write_ini(folder, CLOCK_LEFT, 0, in_front=True)
    clock = Clock(screen, args, folder)
    locker = cover = None
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        span = 10
        idle = cpu_seconds(clock.proc.pid)
        time.sleep(span)
        idle = cpu_seconds(clock.proc.pid) - idle
        locker = start_stand_in(screen, [args.desk, "--locker"], "the stand-in locker")
        time.sleep(0.5)
        used = {"clock": cpu_seconds(clock.proc.pid), "locker": cpu_seconds(locker.pid)}
        end = time.monotonic() + span
        shots = 0
        while time.monotonic() < end:
            img = screen.shot(os.path.join(out, "locked.png") if shots == 0 else None)
            check(img.at(CLOCK_LEFT + 56, 56) == LOCKER and img.at(CLOCK_LEFT + 90, 90) == LOCKER,
                  "the clock came over the locker")
            if shots == 1:
                # Another program's window coming up meanwhile changes nothing.
                cover = start_cover(screen, args, CLOCK_LEFT - 100, 0, 300, 200, "c03030")
            shots += 1
            time.sleep(1)
        used = {k: cpu_seconds(p) - used[k] for k, p in (("clock", clock.proc.pid), ("locker", locker.pid))}
        locker.send_signal(signal.SIGTERM)
        raised = locker.stdout.readline().strip()
        locker.wait(5)
        print(f"over {span} s: the clock used {used['clock']:.2f} s of a core with the locker up ({idle:.2f} s "
              f"without), the locker {used['locker']:.2f} s; {raised}")
        check(used["locker"] < 0.01 * span, f"the locker used {used['locker']:.2f} s of {span} s")
        check(used["clock"] < idle + 0.01 * span, f"the clock used {used['clock']:.2f} s of {span} s "
              f"with the locker up, {idle:.2f} s without it")
        m = re.match(r"raised (\d+)$", raised)
        check(m is not None and int(m.group(1)) <= 4, f"the locker had to raise itself: {raised!r}")
        # The lock gone, the clock shows over the cover again.
        img = poll("the clock over the cover after the lock", lambda: (lambda i: i if dial_at(i, CLOCK_LEFT, 0)
                                                                          else None)(screen.shot()))
        img.save_png(os.path.join(out, "unlocked.png"))
    finally:
        clock.kill()
        stop(locker, cover, desk)


def xrandr(screen, *args):
    if not shutil.which("xrandr"):
        raise Failure("xrandr is not installed: the X11 tests need it (tools/install-deps.sh test)")
    screen.run("xrandr", *args)


def case_screen_change(screen, args, out):
    # The screen shrinks under the clock (xrandr: Xvfb's one output gets a smaller mode and the
    # screen that size): the clock comes back onto it, the program sees the new size (the panel
    # opens centred on it), and the new place is saved.
    desk = start_desk(screen, args)
    clock = Clock(screen, args, make_folder(args, out))
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        xrandr(screen, "--newmode", "800x600", "40", "800", "840", "968", "1056", "600", "601", "605", "628")
        xrandr(screen, "--addmode", "screen", "800x600")
        xrandr(screen, "--output", "screen", "--mode", "800x600", "--fb", "800x600")
        poll("the clock back on the smaller screen", lambda: clock_places(screen) == [(688, 0), (691, 3)])
        screen.shot(os.path.join(out, "smaller.png"))
        screen.click(688 + 56, 56, 3)
        place = poll("the panel", lambda: screen.viewable("halvane"))
        check(place == (263, 166), f"the panel is at {place}, not centred on 800 x 600")
        screen.click(263 + hd.panel_point("Exit")[0], 166 + hd.panel_point("Exit")[1], 1)
        check(clock.wait_exit() == 0, "the clock did not end")
        check(clock.ini() == expected_ini(688, 0), f"halvane.ini is {clock.ini().hex(' ')}")
    finally:
        clock.kill()
        stop(desk)


def case_monitors(screen, args, out):
    # Two monitors side by side: the panel opens centred on the one the clock is on, and a
    # monitor that goes takes the clock onto the one that is left.
    # The left one is Xvfb's output, the right one a monitor without one, as RandR lets a
    # client divide a screen.
    xrandr(screen, "--setmonitor", "left", "512/0x768/0+0+0", "screen")
    xrandr(screen, "--setmonitor", "right", "512/0x768/0+512+0", "none")
    desk = start_desk(screen, args)
    clock = Clock(screen, args, make_folder(args, out))
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        for left, panel_left in ((CLOCK_LEFT, 631), (None, 119)):  # 512 + (512 - 274) / 2, (512 - 274) / 2
            if left is None:
                left, _ = drag_clock(screen, CLOCK_LEFT, 0, -600, 0)
                wait_lifted(screen, out, left, 0)
            screen.click(left + 56, 56, 3)
            place = poll("the panel", lambda: screen.viewable("halvane"))
            check(place == (panel_left, PANEL_TOP), f"the panel is at {place}, not centred on the clock's monitor")
            screen.shot(os.path.join(out, f"panel-{panel_left}.png"))
            screen.click(panel_left + 215, PANEL_TOP + 220, 1)  # Close
            poll("the panel to close", lambda: not screen.viewable("halvane"))
        # Back on the right monitor, which then goes: the clock comes onto the left one.
        left, _ = drag_clock(screen, left, 0, 500, 0)
        wait_lifted(screen, out, left, 0)
        check(left > 512, f"the clock was not dragged back onto the right monitor: {left}")
        xrandr(screen, "--delmonitor", "right")
        poll("the clock on the monitor that is left", lambda: clock_places(screen) == [(400, 0), (403, 3)])
        screen.shot(os.path.join(out, "one-monitor.png"))
    finally:
        clock.kill()
        stop(desk)


def case_server_killed(screen, args, out):
    # The X server goes away under a clock that was dragged: the new place is saved.
    desk = start_desk(screen, args)
    clock = Clock(screen, args, make_folder(args, out))
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        left, top = drag_clock(screen, CLOCK_LEFT, 0, -400, 300)
        wait_lifted(screen, out, left, top)
        screen.proc.kill()
        screen.proc.wait()
        rc = clock.wait_exit()
        said = clock.proc.stdout.read().decode(errors="replace")
        check(rc == 1, f"the clock ended with {rc}: {said!r}")
        check("connection to the X server was lost" in said, f"the clock said {said!r}")
        check(clock.ini() == expected_ini(left, top), f"halvane.ini is {clock.ini().hex(' ')}, not the place "
              f"({left}, {top})")
    finally:
        clock.kill()
        stop(desk)


def case_time_zone(screen, args, out):
    # The clock reads its zone from a file named by TZ; the file is replaced by another zone's
    # while it runs. Within a second it shows what a clock started in the new zone shows (one on
    # a second screen), and before that it did not.
    zones = "/usr/share/zoneinfo/Etc"
    check(os.path.exists(f"{zones}/GMT+3"), "tzdata's zone files are missing")
    zone = os.path.join(out, "zone")
    shutil.copyfile(f"{zones}/GMT+3", zone)  # 3 hours behind UTC
    other = Screen()
    desks, clocks = [], []
    try:
        for scr, tz in ((screen, zone), (other, f"{zones}/GMT-4")):  # 4 hours ahead
            desks.append(start_desk(scr, args))
            folder = make_folder(args, out)
            write_ini(folder, CLOCK_LEFT, 0, face=2, animation=False)  # a 12-hour dial without fly-back
            clocks.append(Clock(scr, args, folder, env={"TZ": tz}))
        for scr in (screen, other):
            wait_lifted(scr, out, CLOCK_LEFT, 0)

        def dial(scr):
            img = scr.shot()
            return [img.at(CLOCK_LEFT + x, y) for y in range(112) for x in range(112)]

        def same():
            a, b = dial(screen), dial(other)
            return sum(p != q for p, q in zip(a, b)) < 20

        check(not any(same() for _ in range(3)), "the dials agreed before the zone changed")
        swapped = os.path.join(out, "zone.new")
        shutil.copyfile(f"{zones}/GMT-4", swapped)
        os.replace(swapped, zone)
        # The clock looks at its zone every half second; the wait allows for a loaded machine
        # (the screenshots themselves take a good part of it), not for a clock that never follows.
        poll("the clock to follow the new zone", same, timeout=5, interval=0.05)
        screen.shot(os.path.join(out, "new-zone.png"))
        other.shot(os.path.join(out, "reference.png"))
    finally:
        for c in clocks:
            c.kill()
        stop(*desks)
        other.close()


def case_simultaneous(screen, args, out):
    # Two starts at the same moment give one clock; the other ends at once, as a second start.
    desk = start_desk(screen, args)
    folder = make_folder(args, out)
    try:
        for attempt in range(4):
            exe = os.path.join(folder, "halvane-x11")
            pair = [subprocess.Popen([exe], env=screen.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    for _ in range(2)]
            try:
                ended = poll("one of the two starts to end", lambda: [p for p in pair if p.poll() is not None])
                time.sleep(1)
                running = [p for p in pair if p.poll() is None]
                check(len(ended) == 1 and len(running) == 1 and ended[0].returncode == 0,
                      f"attempt {attempt}: {[p.returncode for p in pair]}")
                poll("one clock", lambda: len(clock_places(screen)) == 2, timeout=15)
                check(len(screen.windows()) == 2, f"attempt {attempt}: windows {screen.windows()}")
                running[0].send_signal(signal.SIGTERM)
                check(running[0].wait(10) == 0, "the clock did not end")
            finally:
                for p in pair:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
    finally:
        stop(desk)


def send_pointer_events(screen, xid, x, y):
    """Another client's ButtonPress, MotionNotify and ButtonRelease sent to window xid (XSendEvent,
    so each arrives with send_event set), a drag from (x, y) far up and left."""
    import ctypes
    import ctypes.util

    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class Pointer(ctypes.Structure):  # XButtonEvent and XMotionEvent share this layout
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                    ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int),
                    ("y", ctypes.c_int), ("x_root", ctypes.c_int), ("y_root", ctypes.c_int),
                    ("state", ctypes.c_uint), ("button", ctypes.c_uint), ("same_screen", ctypes.c_int)]

    class Event(ctypes.Union):
        _fields_ = [("pointer", Pointer), ("pad", ctypes.c_long * 24)]

    d = xlib.XOpenDisplay(screen.display.encode())
    check(d, "cannot open the display for the sender")
    try:
        steps = [(4, x, y, 0, 1), (6, x - 400, y - 300, 0x100, 0), (6, x - 800, y - 600, 0x100, 0),
                 (5, x - 800, y - 600, 0x100, 1)]  # ButtonPress, MotionNotify x2, ButtonRelease
        for kind, ex, ey, state, button in steps:
            ev = Event()
            ev.pointer.type, ev.pointer.window, ev.pointer.x, ev.pointer.y = kind, int(xid, 16), ex, ey
            ev.pointer.state, ev.pointer.button, ev.pointer.same_screen = state, button, 1
            xlib.XSendEvent(d, int(xid, 16), 0, 0, ctypes.byref(ev))
            xlib.XFlush(d)
            time.sleep(0.1)
    finally:
        xlib.XCloseDisplay(d)


def case_hostile(screen, args, out):
    """What other clients can do to the clock: resources past 4 KB before Xft.dpi, pointer events
    sent to the dial, a close asked of the shadow, and a running clock that stops answering."""
    desk = start_desk(screen, args)
    folder = make_folder(args, out)
    # Many programs' resources before the desktop's dpi: the clock still finds it.
    filler = "".join(f"Program{i}.background:\t#{i:06x}\n" for i in range(300))
    check(len(filler) > 6000, "the filler is not past 4 KB")
    resources = os.path.join(out, "resources")
    with open(resources, "w") as f:
        f.write(filler + "Xft.dpi:\t120\n")
    screen.run("xrdb", "-nocpp", "-load", resources)
    first = Clock(screen, args, folder)
    second = None
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        ids = {(x, y): xid for name, x, y, w, h, xid in screen.windows(with_ids=True) if (w, h) == (112, 112)}
        clock_id, shadow_id = ids[(CLOCK_LEFT, 0)], ids[(CLOCK_LEFT + 3, 3)]
        check("WM_DELETE_WINDOW" in screen.prop(clock_id, "WM_PROTOCOLS"), "the clock cannot be closed by a manager")
        check("WM_DELETE_WINDOW" not in screen.prop(shadow_id, "WM_PROTOCOLS"),
              "the shadow offers a close it would ignore")

        # Sent pointer events drag nothing and open nothing.
        send_pointer_events(screen, clock_id, 56, 56)
        time.sleep(0.5)
        check(clock_places(screen) == [(CLOCK_LEFT, 0), (CLOCK_LEFT + 3, 3)],
              f"sent events moved the clock: {clock_places(screen)}")
        check(not screen.viewable("halvane"), "sent events opened the panel")

        # A clock that does not answer (stopped) is taken over by a second start within a few
        # seconds; when it comes back it finds itself replaced and closes.
        first.proc.send_signal(signal.SIGSTOP)
        second = Clock(screen, args, folder)
        poll("the second start to become the clock", lambda: len(clock_places(screen)) == 4, timeout=15)
        check(second.proc.poll() is None, "the second start ended")
        first.proc.send_signal(signal.SIGCONT)
        check(first.wait_exit() == 0, "the replaced clock did not close cleanly")
        poll("one clock again", lambda: clock_places(screen) == [(CLOCK_LEFT, 0), (CLOCK_LEFT + 3, 3)], timeout=15)
        check(second.proc.poll() is None, "the second clock ended with the first")
        second.proc.send_signal(signal.SIGTERM)
        check(second.wait_exit() == 0, "the second clock did not end cleanly")
        # At 120 dpi a pixel is 12 twips: the dpi after the 4 KB was read.
        data = second.ini()
        check(data[:8] == struct.pack("<hhhh", 1, 0, CLOCK_LEFT * 12, 0), f"halvane.ini is {data.hex(' ')}")
    finally:
        for c in (first, second):
            if c:
                if c.proc.poll() is None:
                    c.proc.send_signal(signal.SIGCONT)
                c.kill()
        desk.kill()


def case_compositor(screen, args, out):
    # Under a compositor the clock and shadow have an alpha channel: transparent outside their
    # round shape, opaque inside.
    desk = start_desk(screen, args, compositor=True)
    clock = Clock(screen, args, make_folder(args, out))
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        for role, xid in clock_ids(screen).items():
            # Corners outside the circle, then points well inside it.
            got = screen.run(args.desk, "--peek", xid, "1", "1", "110", "2", "2", "109", "56", "56", "30", "80")
            lines = got.split()
            check(lines[:2] == ["depth", "32"], f"the {role} has no alpha channel: {got!r}")
            corners, inside = lines[2:5], lines[5:]
            check(all(c == "00000000" for c in corners), f"the {role}'s corners are not transparent: {corners}")
            check(all(c.startswith("ff") for c in inside), f"the {role} is not opaque inside: {inside}")
        # The stand-in compositor repaints the screen after the clock's own drawing: on a busy
        # machine the composited picture may lag the window a moment, so look until it settles.
        def composited():
            img = screen.shot()
            return img if dial_at(img, CLOCK_LEFT, 0) else None
        img = poll("the dial to show through the compositor", composited, timeout=10)
        img.save_png(os.path.join(out, "composited.png"))
        check(img.at(CLOCK_LEFT + 1, 1) == wallpaper(CLOCK_LEFT + 1, 1), "a corner of the clock hides the desktop")
    finally:
        clock.kill()
        stop(desk)


def in_dial(x, y):
    """Whether window pixel (x, y) of the clock lies in its round shape (the ellipse in
    (0, 0, 111, 111), right and bottom exclusive, holding the pixels whose centres lie inside)."""
    r = 111 / 2
    dx, dy = (x + 0.5 - r) / r, (y + 0.5 - r) / r
    return dx * dx + dy * dy <= 1.0


def read_png(path):
    return Image(subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True,
                                timeout=30).stdout)


def case_pixels(screen, args, out):
    # A minute and more of the clock on a test clock: across noon on the second fly-back dial
    # (the hour, minute and second hands sweep back and the dial reloads at 12:00:00), a change
    # to the first fly-back dial with its dissolve, that dial's second sweep at 12:00:30, the
    # date marks; the clock then stands at 12:00:35 with the sprite turning. What the window
    # shows must be, pixel for pixel, a frame the simulator presents at that moment.
    check(args.sim, "the pixels case needs --sim")
    left = top = 100
    record = hd.settings_record(left * TPP, top * TPP, face=hd.FLYBACK_B, chime=hd.CHIME_OFF, music=False,
                                effects=False)
    start, run_s = "2026-03-05 11:59:25", 70
    folder = make_folder(args, out)
    os.makedirs(os.path.join(folder, "config", "halvane"))
    with open(os.path.join(folder, "config", "halvane", "halvane.ini"), "wb") as f:
        f.write(record)
    desk = start_desk(screen, args)
    t0 = time.monotonic()
    clock = Clock(screen, args, folder, {"HALVANE_TEST_CLOCK": f"{start} {run_s}"})
    try:
        poll("the clock to lift off its shadow",
             lambda: clock_places(screen) == [(left, top), (left + 3, top + 3)], timeout=15)
        # At about 12:00:10 the dial changes through the panel.
        time.sleep(max(0.0, t0 + 45 - time.monotonic()))
        screen.click(left + 56, top + 56, 3)
        poll("the panel", lambda: screen.viewable("halvane"))
        screen.click(PANEL_LEFT + 50, PANEL_TOP + 67, 1)  # the first fly-back dial
        screen.click(PANEL_LEFT + 215, PANEL_TOP + 220, 1)  # Close: the dissolve
        poll("the panel to close", lambda: not screen.viewable("halvane"))
        time.sleep(max(0.0, t0 + run_s + 2.5 - time.monotonic()))
        shot = screen.shot(os.path.join(out, "window.png"))
        check(clock.proc.poll() is None, "the clock ended")
    finally:
        clock.kill()
        desk.kill()

    # The simulator runs the same program from the same settings and moment.
    sim_dir = tempfile.mkdtemp(prefix="sim-", dir=out)
    with open(os.path.join(sim_dir, "halvane.ini"), "wb") as f:
        f.write(record)
    frames = [os.path.join(out, f"sim-{k}.png") for k in range(8)]
    script = [f"dir {sim_dir}", f"time {start}", "start", "run 45s", "click right 56 56 clock", "run 400ms",
              "click left 50 67 panel", "run 300ms", "click left 215 220 panel", f"run {run_s * 1000 + 200 - 45700}ms"]
    for k, path in enumerate(frames):
        script += ([] if k == 0 else ["run 60ms"]) + [f"frame clock {path}"]
    script.append("expect SettingsRecord.face 0")
    r = subprocess.run([args.sim], input="\n".join(script) + "\n", capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"halvane-sim failed: {r.stdout}{r.stderr}")

    inside = [(x, y) for y in range(112) for x in range(112) if in_dial(x, y)]
    best = None
    for path in frames:
        sim = read_png(path)
        check((sim.w, sim.h) == (112, 112), f"the simulator's frame is {sim.w} x {sim.h}")
        # Window pixel (x, y) shows surface pixel (x + 1, y + 1): the surface sits at (-1, -1).
        wrong = [(x, y) for x, y in inside if shot.at(left + x, top + y) != sim.at(x + 1, y + 1)]
        if best is None or len(wrong) < len(best[1]):
            best = (path, wrong)
    path, wrong = best
    check(not wrong, f"{len(wrong)} of {len(inside)} pixels differ from the nearest simulator frame "
                     f"({os.path.basename(path)}), e.g. window pixels {wrong[:5]}: "
                     f"{[shot.at(left + x, top + y) for x, y in wrong[:5]]}")


def case_pixels_quiet(screen, args, out):
    # The loop sleeps between changes: across the hour on the second fly-back dial with the
    # animation off (the hour, minute and second hands sweep back at 12:00:00 and the dial
    # reloads), the window is looked at in the middle of several seconds, before, in and after
    # the sweeps' second, and must show, pixel for pixel, the simulator's frame of that moment.
    check(args.sim, "the pixels_quiet case needs --sim")
    left = top = 100
    record = hd.settings_record(left * TPP, top * TPP, face=hd.FLYBACK_B, chime=hd.CHIME_OFF, music=False,
                                effects=False, animation=False)
    start, run_s = "2026-03-05 11:59:48", 20
    samples = [6.4, 10.4, 11.4, 13.4, 14.4, 17.4]  # seconds after the program started
    folder = make_folder(args, out)
    os.makedirs(os.path.join(folder, "config", "halvane"))
    with open(os.path.join(folder, "config", "halvane", "halvane.ini"), "wb") as f:
        f.write(record)
    desk = start_desk(screen, args)
    clock = Clock(screen, args, folder, {"HALVANE_TEST_CLOCK": f"{start} {run_s}"})
    # The test clock starts with the program: the moments are counted from the process's start
    # (to the kernel's tick), not from when this script got round to it on a busy machine.
    with open(f"/proc/{clock.proc.pid}/stat") as f:
        started = int(f.read().rsplit(")", 1)[1].split()[19]) / os.sysconf("SC_CLK_TCK")
    t0 = time.monotonic() - (time.clock_gettime(time.CLOCK_BOOTTIME) - started)
    shots = []
    try:
        poll("the clock to lift off its shadow",
             lambda: clock_places(screen) == [(left, top), (left + 3, top + 3)], timeout=15)
        for k, at in enumerate(samples):
            wait = t0 + at - time.monotonic()
            check(wait > 0, f"the test fell behind before sample {k}")
            time.sleep(wait)
            shots.append(screen.shot(os.path.join(out, f"window-{k}.png")))
            # Still inside the second it was meant for.
            check(time.monotonic() - t0 < at + 0.5, f"sample {k} took too long to take")
        check(clock.proc.poll() is None, "the clock ended")
    finally:
        clock.kill()
        desk.kill()

    sim_dir = tempfile.mkdtemp(prefix="sim-", dir=out)
    with open(os.path.join(sim_dir, "halvane.ini"), "wb") as f:
        f.write(record)
    frames = [os.path.join(out, f"sim-{k}.png") for k in range(len(samples))]
    script = [f"dir {sim_dir}", "skip on", f"time {start}", "start"]
    done_ms = 0
    for k, at in enumerate(samples):
        # The middle of the second the shot was taken in.
        mid_ms = int(at) * 1000 + 500
        script += [f"run {mid_ms - done_ms}ms", f"frame clock {frames[k]}"]
        done_ms = mid_ms
    r = subprocess.run([args.sim], input="\n".join(script) + "\n", capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"halvane-sim failed: {r.stdout}{r.stderr}")

    inside = [(x, y) for y in range(112) for x in range(112) if in_dial(x, y)]
    for k, (shot, path) in enumerate(zip(shots, frames)):
        sim = read_png(path)
        check((sim.w, sim.h) == (112, 112), f"the simulator's frame is {sim.w} x {sim.h}")
        # Window pixel (x, y) shows surface pixel (x + 1, y + 1): the surface sits at (-1, -1).
        wrong = [(x, y) for x, y in inside if shot.at(left + x, top + y) != sim.at(x + 1, y + 1)]
        check(not wrong, f"sample {k} ({samples[k]} s after {start}): {len(wrong)} of {len(inside)} pixels differ "
                         f"from the simulator's frame, e.g. window pixels {wrong[:5]}")


def case_present(screen, args, out):
    # The backend's own tests that need a display: presents read back from the server.
    check(args.tests, "the present case needs --tests")
    env = dict(screen.env, HALVANE_X11_TEST_DISPLAY=screen.display)
    r = subprocess.run([args.tests], env=env, capture_output=True, text=True, timeout=60)
    with open(os.path.join(out, "present.log"), "w") as f:
        f.write(r.stdout + r.stderr)
    check(r.returncode == 0, f"the present tests failed:\n{r.stdout[-3000:]}{r.stderr[-1000:]}")
    ran = re.search(r"\[  PASSED  \] (\d+) test", r.stdout)
    check("SKIPPED" not in r.stdout and ran and int(ran.group(1)) > 0,
          f"the present tests did not run:\n{r.stdout[-2000:]}")


# --- the tray on real desktops --------------------------------------------------------------------

class Lines:
    """The lines a helper prints, read as they come, so a case can wait for one with a timeout."""

    def __init__(self, stream):
        self.lines, self.cond = [], threading.Condition()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()
        with self.cond:
            self.lines.append(None)  # the end
            self.cond.notify_all()

    def next(self, what, timeout=10.0):
        """The next line; fails naming `what` when none comes in time or the helper ended."""
        end = time.monotonic() + timeout
        with self.cond:
            while not self.lines:
                left = end - time.monotonic()
                if left <= 0:
                    raise Failure(f"timed out waiting for {what}")
                self.cond.wait(left)
            line = self.lines.pop(0)
        check(line is not None, f"the helper ended before {what}")
        return line

    def quiet(self, seconds):
        """The lines that came within `seconds` (an empty list when the helper kept quiet)."""
        time.sleep(seconds)
        with self.cond:
            got = [line for line in self.lines if line is not None]
            self.lines = [line for line in self.lines if line is None]
        return got


class Bus:
    """A private D-Bus session bus: its own daemon, its own socket, no services to start."""

    CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

    def __init__(self, out):
        if not shutil.which("dbus-daemon"):
            raise Failure("dbus-daemon is not installed: the status item case needs it (tools/install-deps.sh test)")
        # A socket path must stay short: the folder is made under /tmp.
        self.dir = tempfile.mkdtemp(prefix="halvane-bus-")
        config = os.path.join(out, "bus.conf")
        with open(config, "w") as f:
            f.write(self.CONFIG.format(dir=self.dir))
        self.proc = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.proc.stdout.readline().strip()
        check(self.address.startswith("unix:"), f"the private bus did not start ({self.address!r})")

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        shutil.rmtree(self.dir, ignore_errors=True)


class Watcher:
    """The stand-in StatusNotifierWatcher (x11_test_watcher) on a private bus."""

    def __init__(self, args, env, *options):
        check(args.watcher, "the status item case needs --watcher")
        self.proc = subprocess.Popen([args.watcher, *options], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.out = Lines(self.proc.stdout)
        check(self.out.next("the watcher to start") == "ready", "the stand-in watcher did not start")

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def call(self, method):
        self.send(f"call {method} 10 {SCREEN_H - 10}")
        line = self.out.next(f"the answer to {method}")
        check(line == f"called {method}", f"{method} failed: {line}")

    def menu(self):
        """The item's menu: {id: {key: value}} in the order shown (a '_' in a value stands for a space)."""
        self.send("menu")
        entries = {}
        while (line := self.out.next("the item's menu")) != "end":
            check(line.startswith("item "), f"reading the menu: {line}")
            _, ident, *pairs = line.split(" ")
            entries[int(ident)] = dict(p.split("=", 1) for p in pairs)
        return entries

    def click(self, ident):
        self.send(f"click {ident}")
        line = self.out.next(f"the answer to a click on menu entry {ident}")
        check(line == f"clicked {ident}", f"the click on menu entry {ident} failed: {line}")

    def properties(self):
        self.send("props")
        props = {}
        while (line := self.out.next("the item's properties")) != "end":
            check(line.startswith("prop "), f"reading the properties: {line}")
            _, name, *value = line.split(" ", 2)
            props[name] = value[0] if value else ""
        return props

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def autohide_folder(args, out):
    """A program folder whose settings hide the clock half a minute after the start."""
    folder = make_folder(args, out)
    os.makedirs(os.path.join(folder, "config", "halvane"))
    with open(os.path.join(folder, "config", "halvane", "halvane.ini"), "wb") as f:
        f.write(expected_ini(CLOCK_LEFT, 0)[:15] + b"\x01")
    return folder


def tray_icon(screen):
    """(x, y, w, h, depth) on the screen of the program's viewable icon window inside a tray, or None."""
    out = screen.run("xwininfo", "-root", "-tree")
    for line in out.splitlines():
        # Top-level windows are indented by five spaces; the icon lies deeper, in the tray.
        m = re.match(r'( +)(0x[0-9a-f]+) "Halvane": \("halvane" "halvane"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+'
                     r'\+(-?\d+)\+(-?\d+)', line)
        if not m or len(m.group(1)) <= 5:
            continue
        state = subprocess.run(["xwininfo", "-id", m.group(2)], env=screen.env, capture_output=True, text=True)
        depth = re.search(r"Depth: (\d+)", state.stdout)
        if "Map State: IsViewable" in state.stdout and depth:
            return int(m.group(5)), int(m.group(6)), int(m.group(3)), int(m.group(4)), int(depth.group(1))
    return None


def check_icon_painted(img, icon, background, out_name):
    """The icon's square shows the dial's ivory face, with the tray's own background at its corners."""
    x, y, w, h, _ = icon
    side = min(w, h)
    left, top = x + (w - side) // 2, y + (h - side) // 2
    face = sum(ivory(img.at(left + i, top + j)) for i in range(side) for j in range(side))
    check(face >= side * side // 5, f"the {w} x {h} icon is not painted ({face} ivory pixels); see {out_name}")
    corners = [img.at(left, top), img.at(left + side - 1, top), img.at(left, top + side - 1),
               img.at(left + side - 1, top + side - 1)]
    check(all(c == background for c in corners),
          f"the icon's corners {corners} do not show the tray's background {background}; see {out_name}")


def hide_and_bring_back(screen, out, click_left):
    """Waits for the auto-hide to take the clock away, then brings it back with the tray's left button."""
    poll("the clock to hide itself", lambda: not dial_at(screen.shot(), CLOCK_LEFT, 0), timeout=60, interval=0.5)
    screen.shot(os.path.join(out, "hidden.png"))
    click_left()
    img = poll("the left button to bring the clock back",
               lambda: (lambda i: i if dial_at(i, CLOCK_LEFT, 0) else None)(screen.shot()), timeout=10)
    img.save_png(os.path.join(out, "back.png"))


def open_panel_with(screen, click_right):
    click_right()
    return poll("the panel from the tray", lambda: screen.viewable("halvane"))


def close_panel(screen, place):
    screen.click(place[0] + 215, place[1] + 220, 1)  # Close
    poll("the panel to close", lambda: not screen.viewable("halvane"))


def start_window_manager(screen):
    proc = subprocess.Popen(["openbox", "--sm-disable"], env=screen.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    poll("openbox to manage the screen",
         lambda: "window id" in screen.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check_rc=False))
    return proc


TINT2RC = """# A bottom-left panel of 200 x 32 px holding only a system tray, on a flat background{glass}.
rounded = 0
border_width = 0
background_color = #303030 {opacity}
panel_items = S
panel_size = 200 32
panel_margin = 0 0
panel_padding = 2 0 2
panel_background_id = 1
panel_position = bottom left horizontal
panel_layer = top
strut_policy = none
disable_transparency = {opaque}
systray_padding = 0 4 2
systray_background_id = 0
systray_icon_size = 0
"""

# The XEmbed trays of Linux desktops, each started as a desktop would: where it lies (a bottom-left
# panel, 200 x 32 px), a point of it that shows its plain background, whether it needs a window
# manager first (tint2 waits for one) or a compositor, the icon window's depth it implies, and how
# to start it. A composited tint2 asks for icons in its 32-bit visual and blends them itself.
REAL_TRAYS = {
    "trayer": {"wm": False, "background_at": (190, SCREEN_H - 16),
               "cmd": ["trayer", "--edge", "bottom", "--align", "left", "--widthtype", "pixel", "--width", "200",
                       "--heighttype", "pixel", "--height", "32", "--transparent", "false"]},
    "tint2": {"wm": True, "background_at": (190, SCREEN_H - 16), "depth": 24,
              "config": TINT2RC.format(glass="", opacity=100, opaque=1), "cmd": ["tint2", "-c", "{config}"]},
    "tint2_composited": {"wm": True, "compositor": True, "background_at": (190, SCREEN_H - 16), "depth": 32,
                         "config": TINT2RC.format(glass=", translucent over a compositor", opacity=60, opaque=0),
                         "cmd": ["tint2", "-c", "{config}"]},
    # stalonetray is not packaged in this Debian (bookworm), so this entry has not run here: it is
    # written from stalonetray's manual (four 24 px slots at the bottom right, the first icon at the
    # left end) and the case is skipped where stalonetray is missing.
    "stalonetray": {"wm": False, "background_at": (SCREEN_W - 4, SCREEN_H - 12),
                    "cmd": ["stalonetray", "--geometry", "4x1-0-0", "--icon-size", "24", "--icon-gravity", "NW",
                            "--background", "#303030", "--window-type", "dock"]},
}


def run_real_tray(name, screen, args, out):
    tray = REAL_TRAYS[name]
    if not shutil.which(tray["cmd"][0]):
        raise Skip(f"{tray['cmd'][0]} is not installed")
    helpers = []
    clock = None
    try:
        if tray["wm"]:
            helpers.append(start_window_manager(screen))
        if tray.get("compositor"):
            check(shutil.which("xcompmgr"), "xcompmgr is not installed (tools/install-deps.sh test)")
            helpers.append(subprocess.Popen(["xcompmgr"], env=screen.env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL))
        cmd = list(tray["cmd"])
        if "config" in tray:
            config = os.path.join(out, f"{name}.conf")
            with open(config, "w") as f:
                f.write(tray["config"])
            cmd = [c.format(config=config) for c in cmd]
        helpers.append(subprocess.Popen(cmd, env=screen.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        clock = Clock(screen, args, autohide_folder(args, out))
        poll(f"the icon in {name}", lambda: tray_icon(screen), timeout=15)
        shot = os.path.join(out, "tray.png")

        def settled():
            # A tray that sizes the icon from its hints settles on a square after a resize or
            # two, and the icon is painted just after each: the checks hold once it has settled.
            icon = tray_icon(screen)
            img = screen.shot()
            check(icon is not None and tray_icon(screen) == icon, f"the icon in {name} is still changing")
            x, y, w, h, depth = icon
            check(w >= 16 and h >= 16, f"{name} gave the icon {w} x {h} px")
            if "depth" in tray:
                check(depth == tray["depth"], f"the icon window is {depth} bits deep in {name}, not {tray['depth']}")
            check(dial_at(img, CLOCK_LEFT, 0), "the dial does not show")
            img.save_png(shot)
            check_icon_painted(img, icon, img.at(*tray["background_at"]), shot)
            return icon
        x, y, w, h, _ = poll_checked(settled, timeout=15)
        centre = (x + w // 2, y + h // 2)
        place = open_panel_with(screen, lambda: screen.click(*centre, 3))
        close_panel(screen, place)
        hide_and_bring_back(screen, out, lambda: screen.click(*centre, 1))
        place = open_panel_with(screen, lambda: screen.click(*centre, 3))
        screen.click(place[0] + hd.panel_point("Exit")[0], place[1] + hd.panel_point("Exit")[1], 1)
        check(clock.wait_exit() == 0, "the clock did not end")
        poll(f"the icon to leave {name}", lambda: tray_icon(screen) is None)
    finally:
        if clock:
            clock.kill()
        for h in reversed(helpers):
            h.kill()
            h.wait()


def case_tray_trayer(screen, args, out):
    run_real_tray("trayer", screen, args, out)


def case_tray_tint2(screen, args, out):
    run_real_tray("tint2", screen, args, out)


def case_tray_tint2_composited(screen, args, out):
    run_real_tray("tint2_composited", screen, args, out)


def case_tray_stalonetray(screen, args, out):
    run_real_tray("stalonetray", screen, args, out)


def case_tray_status_item(screen, args, out):
    # Both a watcher on the session bus and an XEmbed tray: the status item is preferred, and the
    # XEmbed icon stands in whenever no watcher holds the item.
    bus = Bus(out)
    env = dict(screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address)
    desk = start_desk(screen, args, tray=True)
    docks = Lines(desk.stdout)
    watchers = [Watcher(args, env)]
    clock = None
    try:
        clock = Clock(screen, args, autohide_folder(args, out), env=env)
        line = watchers[-1].out.next("the item to register")
        service = f"org.kde.StatusNotifierItem-{clock.proc.pid}-1"
        check(line.startswith(f"registered {service} :"), f"the watcher saw {line!r}, not {service}")
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        check(docks.quiet(1.0) == [], "the XEmbed icon docked although a watcher holds the item")

        props = watchers[-1].properties()
        for name, value in {"Category": "ApplicationStatus", "Id": "halvane", "Title": "Halvane", "Status": "Active",
                            "ItemIsMenu": "false", "Menu": "/MenuBar"}.items():
            check(props.get(name) == value, f"{name} is {props.get(name)!r}, not {value!r}")
        # The tip: the program's name, then the weekday and date (see tray_menu).
        check(re.fullmatch(r"title=Halvane text=\w+, .+", props.get("ToolTip", "")), f"the tip is {props.get('ToolTip')!r}")
        # Each picture: WxH:bytes:opaque:clear:stray. ARGB32 in network order puts the alpha
        # first, so the icon's own 16 and 32 px images have only fully opaque or clear pixels,
        # and a clear pixel carries no colour.
        pictures = {p.split(":")[0]: [int(v) for v in p.split(":")[1:]] for p in props["IconPixmap"].split()}
        check({"16x16", "22x22", "24x24", "32x32"} <= set(pictures), f"IconPixmap has {sorted(pictures)}")
        for size, (length, opaque, clear, stray) in pictures.items():
            w, h = map(int, size.split("x"))
            check(length == w * h * 4 and stray == 0, f"the {size} picture is {length} bytes with {stray} stray")
            check(0.6 < opaque / (w * h) < 0.9, f"the {size} picture has {opaque} opaque pixels")
            if size in ("16x16", "32x32"):
                check(opaque + clear == w * h, f"the {size} picture's alpha is not the first byte")

        # ContextMenu is the right button, Activate the left.
        place = open_panel_with(screen, lambda: watchers[-1].call("ContextMenu"))
        close_panel(screen, place)
        hide_and_bring_back(screen, out, lambda: watchers[-1].call("Activate"))
        check(screen.viewable("halvane") is None, "Activate opened the panel")

        # The watcher goes: the icon docks in the XEmbed tray.
        watchers.pop().close()
        check(docks.next("the XEmbed icon to stand in", timeout=5) == "docked", "the icon did not dock")
        # A watcher that refuses the item leaves the XEmbed icon where it is.
        watchers.append(Watcher(args, env, "--refuse"))
        check(watchers[-1].out.next("the item to ask the refusing watcher").startswith(f"refused {service}"),
              "the item did not ask the new watcher")
        check(docks.quiet(1.0) == [], "the XEmbed icon left for a watcher that refused the item")
        watchers.pop().close()
        # A watcher that takes it while no host shows it: the XEmbed icon stays until one does.
        watchers.append(Watcher(args, env, "--no-host"))
        check(watchers[-1].out.next("the item to register again").startswith(f"registered {service} "),
              "the item did not register with the new watcher")
        check(docks.quiet(1.0) == [], "the XEmbed icon left although no host shows the item")
        watchers[-1].send("host")
        check(watchers[-1].out.next("the host to come") == "hosted", "the watcher took no host")
        check(docks.next("the XEmbed icon to leave", timeout=5) == "undocked", "the XEmbed icon stayed")

        # Exit from the panel: the item's name goes with the program.
        place = open_panel_with(screen, lambda: watchers[-1].call("ContextMenu"))
        screen.click(place[0] + hd.panel_point("Exit")[0], place[1] + hd.panel_point("Exit")[1], 1)
        check(clock.wait_exit() == 0, "the clock did not end")
        check(watchers[-1].out.next("the item to go") == f"unregistered {service}", "the item stayed registered")
    finally:
        if clock:
            clock.kill()
        for w in watchers:
            w.close()
        desk.kill()
        bus.close()


def case_tray_menu(screen, args, out):
    # The status item's menu, as a panel that shows it on its own right click offers it: Settings...
    # opens the panel, Start at login writes and removes the autostart entry, Show clock brings the
    # hidden clock back, Exit closes the clock. The tip carries the weekday and date.
    bus = Bus(out)
    env = dict(screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address, LC_TIME="C.UTF-8",
               HALVANE_TEST_CLOCK="2026-12-18 10:00:00 3600")
    desk = start_desk(screen, args)
    watcher = Watcher(args, env)
    folder = autohide_folder(args, out)
    clock = None
    try:
        clock = Clock(screen, args, folder, env=env)
        service = f"org.kde.StatusNotifierItem-{clock.proc.pid}-1"
        check(watcher.out.next("the item to register").startswith(f"registered {service} "), "the item did not register")
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        props = watcher.properties()
        check(props.get("Menu") == "/MenuBar", f"Menu is {props.get('Menu')!r}")
        check(props.get("ToolTip") == "title=Halvane text=Friday, 12/18/26", f"the tip is {props.get('ToolTip')!r}")

        autostart = os.path.join(clock.env["XDG_CONFIG_HOME"], "autostart", "org.halvane.Halvane.desktop")
        want = {0: {"children-display": "submenu"}, 1: {"label": "Settings\u2026"}, 2: {"label": "Show_clock"},
                3: {"label": "Start_at_login", "toggle-type": "checkmark", "toggle-state": "0"},
                4: {"type": "separator"}, 5: {"label": "Exit"}}
        menu = watcher.menu()
        check(menu == want, f"the menu is {menu}")
        check(list(menu) == [0, 1, 2, 3, 4, 5], f"the menu's order is {list(menu)}")

        place = open_panel_with(screen, lambda: watcher.click(1))
        close_panel(screen, place)

        # Start at login: a valid entry that starts this program, ticked in the menu; again, gone.
        watcher.click(3)
        check(os.path.isfile(autostart), "Start at login wrote no autostart entry")
        with open(autostart) as f:
            entry = f.read()
        check(f"\nExec={clock.exe}\n" in entry, f"the entry does not start {clock.exe}:\n{entry}")
        if shutil.which("desktop-file-validate"):
            r = subprocess.run(["desktop-file-validate", autostart], capture_output=True, text=True)
            check(r.returncode == 0 and r.stdout.strip() == "", f"desktop-file-validate: {r.stdout}{r.stderr}")
        check(watcher.menu()[3].get("toggle-state") == "1", "Start at login is not ticked")
        watcher.click(3)
        check(not os.path.exists(autostart), "Start at login left its entry")
        check(watcher.menu()[3].get("toggle-state") == "0", "Start at login is still ticked")
        check(os.listdir(os.path.dirname(autostart)) == [], "a temporary file was left in the autostart folder")

        hide_and_bring_back(screen, out, lambda: watcher.click(2))
        check(screen.viewable("halvane") is None, "Show clock opened the panel")

        watcher.click(5)
        check(clock.wait_exit() == 0, "Exit did not end the clock")
        check(watcher.out.next("the item to go") == f"unregistered {service}", "the item stayed registered")
        check(clock.ini()[:15] == expected_ini(CLOCK_LEFT, 0)[:15], "Exit did not save the settings")
    finally:
        if clock:
            clock.kill()
        watcher.close()
        desk.kill()
        bus.close()


CASES = {"first_run": case_first_run, "geometry": case_geometry, "second_instance": case_second_instance, "hostile": case_hostile, "drag": case_drag, "tray": case_tray,
         "dpi120": case_dpi120, "topmost": case_topmost, "managed": case_managed, "locker": case_locker,
         "screen_change": case_screen_change, "monitors": case_monitors, "server_killed": case_server_killed,
         "time_zone": case_time_zone, "simultaneous": case_simultaneous, "compositor": case_compositor,
         "pixels": case_pixels, "pixels_quiet": case_pixels_quiet, "present": case_present, "tray_trayer": case_tray_trayer,
         "tray_tint2": case_tray_tint2, "tray_tint2_composited": case_tray_tint2_composited,
         "tray_stalonetray": case_tray_stalonetray, "tray_status_item": case_tray_status_item,
         "tray_menu": case_tray_menu, "workspaces": case_workspaces,
         "keyboard": case_keyboard, "large_desktop": case_large_desktop, "hidpi": case_hidpi,
         "dpi_change": case_dpi_change}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True)
    p.add_argument("--desk", required=True)
    p.add_argument("--watcher")
    p.add_argument("--resources", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--sim", help="halvane-sim, for the cases that compare with the simulator")
    p.add_argument("--tests", help="halvane_x11_screen_tests, for the present case")
    p.add_argument("case", choices=sorted(CASES))
    args = p.parse_args()
    out = os.path.join(args.out, args.case)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    screen = None
    try:
        screen = Screen()
        CASES[args.case](screen, args, out)
    except Skip as e:
        print(f"skipped {args.case}: {e}")
        return SKIPPED
    except (Failure, subprocess.TimeoutExpired) as e:
        print(f"FAIL {args.case}: {e} (screenshots in {out})", file=sys.stderr)
        return 1
    finally:
        if screen:
            screen.close()
    print(f"ok {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
