#!/usr/bin/env python3
"""Desktop tests of halvane-x11: each case starts its own Xvfb screen with a wallpaper (and, for
the tray case, a tray), runs the program from a fresh program folder, drives it with xdotool and
checks what a user would see in screenshots, the windows' places and the settings file.

usage: x11_driver.py --exe HALVANE_X11 --desk X11_TEST_DESK --resources DIR --out DIR [--sim HALVANE_SIM]
                    [--tests HALVANE_X11_SCREEN_TESTS] CASE
CASE: first_run | second_instance | drag | tray | dpi120 | topmost | pixels | present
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
import time

SCREEN_W, SCREEN_H = 1024, 768
TPP = 15  # twips per pixel at 96 dpi
CLOCK_LEFT = SCREEN_W - 112  # the first run's place, pixels
PANEL_LEFT, PANEL_TOP = 375, 250  # 4110 x 4005 twips centred: (15360-4110)/2, (11520-4005)/2 rounded
EXIT_BUTTON = (PANEL_LEFT + 214, PANEL_TOP + 238)


class Failure(Exception):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


def poll(what, fn, timeout=10.0, interval=0.1):
    """Calls fn until it returns a true value; fails naming `what` after `timeout` seconds."""
    end = time.monotonic() + timeout
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(interval)


class Screen:
    """A private Xvfb screen on the first free display number from :120 up."""

    def __init__(self):
        if not shutil.which("Xvfb"):
            raise Failure("Xvfb is not installed: the X11 tests need it (tools/install-deps.sh test)")
        for tool in ("xdotool", "import", "xwininfo"):
            if not shutil.which(tool):
                raise Failure(f"{tool} is not installed: the X11 tests need it (tools/install-deps.sh test)")
        self.proc = None
        for n in range(120, 400):
            if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp",
                                     "-br", "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # The server is ours once the display's lock file names it (another test may have
            # taken the number a moment earlier: then this server ends and the next is tried).
            end = time.monotonic() + 10
            while time.monotonic() < end and proc.poll() is None and not self._owns(n, proc.pid):
                time.sleep(0.05)
            if proc.poll() is None and self._owns(n, proc.pid):
                self.proc, self.display = proc, f":{n}"
                break
            if proc.poll() is None:
                proc.kill()
            proc.wait()
        check(self.proc is not None, "no free display number for Xvfb")
        self.env = dict(os.environ, DISPLAY=self.display)
        poll("the X server to answer", lambda: subprocess.run(["xwininfo", "-root"], env=self.env,
                                                               capture_output=True).returncode == 0)

    @staticmethod
    def _owns(n, pid):
        try:
            with open(f"/tmp/.X{n}-lock") as f:
                return int(f.read().strip() or 0) == pid and os.path.exists(f"/tmp/.X11-unix/X{n}")
        except (OSError, ValueError):
            return False

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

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

    def windows(self):
        """(name, x, y, w, h) of the viewable top-level windows, as xwininfo lists them."""
        out = self.run("xwininfo", "-root", "-children")
        found = []
        for line in out.splitlines():
            m = re.match(r'\s+(0x[0-9a-f]+) "([^"]*)": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
            if not m or m.group(2).lower() != "halvane":
                continue
            state = subprocess.run(["xwininfo", "-id", m.group(1)], env=self.env, capture_output=True, text=True)
            if "Map State: IsViewable" in state.stdout:
                found.append((m.group(2), int(m.group(5)), int(m.group(6)), int(m.group(3)), int(m.group(4))))
        return found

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


class Image:
    def __init__(self, data):
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        check(m is not None, "the screenshot is not a PPM image")
        self.w, self.h, self.pixels = int(m.group(1)), int(m.group(2)), data[m.end():]
        check(int(m.group(3)) == 255 and len(self.pixels) >= self.w * self.h * 3, "unexpected screenshot format")

    def at(self, x, y):
        check(0 <= x < self.w and 0 <= y < self.h, f"({x}, {y}) is off the screen")
        i = (y * self.w + x) * 3
        return tuple(self.pixels[i:i + 3])

    def save_png(self, path):
        ppm = b"P6\n%d %d\n255\n" % (self.w, self.h) + self.pixels[:self.w * self.h * 3]
        subprocess.run(["convert", "ppm:-", path], input=ppm, check=False)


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
    """halvane-x11 running from a program folder of its own."""

    def __init__(self, screen, args, folder, env=None):
        self.screen, self.folder = screen, folder
        self.exe = os.path.join(folder, "halvane-x11")
        self.proc = subprocess.Popen([self.exe], env=dict(screen.env, **(env or {})), cwd="/",
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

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
        path = os.path.join(self.folder, "halvane.ini")
        with open(path, "rb") as f:
            return f.read()


def make_folder(args, parent):
    folder = tempfile.mkdtemp(prefix="program-", dir=parent)
    shutil.copy2(args.exe, folder)
    for name in os.listdir(args.resources):
        if name.endswith(".wav"):
            shutil.copy2(os.path.join(args.resources, name), folder)
    return folder


def expected_ini(left_px, top_px):
    return (struct.pack("<hhhh", 1, 0, left_px * TPP, top_px * TPP) +
            bytes([0, 0, 1, 1, 1, 1, 1, 0]))  # FlybackA, reserved, hourly, not topmost, music, effects, animation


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


def start_desk(screen, args, tray=False, dpi=None):
    cmd = [args.desk] + (["--tray"] if tray else []) + (["--dpi", str(dpi)] if dpi else [])
    desk = subprocess.Popen(cmd, env=screen.env, stdout=subprocess.PIPE, text=True)
    line = desk.stdout.readline().strip()
    check(line == "ready", f"the stand-in desktop did not start ({line!r})")
    return desk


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


def case_second_instance(screen, args, out):
    desk = start_desk(screen, args)
    folder = make_folder(args, out)
    first = Clock(screen, args, folder)
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        before = first.ini()  # created empty at start-up, written only at the end
        t0 = time.monotonic()
        second = subprocess.run([os.path.join(folder, "halvane-x11")], env=screen.env, capture_output=True,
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
        sunk = poll("the dragged clock to follow the pointer", settled, timeout=10)
        screen.run("xdotool", "mouseup", "1")
        left, top = sunk[0] - 3, sunk[1] - 3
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
    clock = Clock(screen, args, make_folder(args, out))
    try:
        check(desk.stdout.readline().strip() == "docked", "the icon did not dock with the tray")
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        icon_x, icon_y = 4, SCREEN_H - 32 + 4  # where the stand-in tray embeds the first icon
        img = screen.shot(os.path.join(out, "tray.png"))
        painted = [img.at(icon_x + i, icon_y + j) for i in range(4, 20) for j in range(4, 20)]
        check(sum(c != (0x20, 0x20, 0x20) for c in painted) > len(painted) // 3,
              "the tray icon is not painted:\n" + screen.run("xwininfo", "-root", "-tree"))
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


def case_topmost(screen, args, out):
    # An ordinary clock goes under a window that comes up over it; "In front" keeps it on top.
    desk = start_desk(screen, args)
    clock = Clock(screen, args, make_folder(args, out))
    covers = []
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        covers.append(start_desk(screen, args))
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
        covers.append(start_desk(screen, args))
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
    # At 120 dpi a pixel is 12 twips: the clock keeps its 112 pixels, the panel (designed in
    # twips) grows to 342 x 334 pixels round its picture, and the file holds twips of 12.
    desk = start_desk(screen, args, dpi=120)
    clock = Clock(screen, args, make_folder(args, out))
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        screen.click(CLOCK_LEFT + 56, 56, 3)
        left, top = 341, 217  # (12288 - 4110) / 2 / 12 and (9216 - 4005) / 2 / 12, rounded
        place = poll("the panel", lambda: screen.viewable("halvane"))
        check(place == (left, top), f"the panel is at {place}")
        size = [(w, h) for name, x, y, w, h in screen.windows() if name == "halvane"]
        check(size == [(342, 334)], f"the panel's size is {size}")
        screen.shot(os.path.join(out, "panel.png"))
        screen.click(left + 214, top + 238, 1)
        check(clock.wait_exit() == 0, "the clock did not end")
        data = clock.ini()
        check(data[:8] == struct.pack("<hhhh", 1, 0, CLOCK_LEFT * 12, 0), f"halvane.ini is {data.hex(' ')}")
    finally:
        clock.kill()
        desk.kill()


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
    record = struct.pack("<hhhh", 1, 0, left * TPP, top * TPP) + bytes([1, 0, 0, 1, 0, 0, 1, 0])
    start, run_s = "2026-03-05 11:59:25", 70
    folder = make_folder(args, out)
    with open(os.path.join(folder, "halvane.ini"), "wb") as f:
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


CASES = {"first_run": case_first_run, "second_instance": case_second_instance, "drag": case_drag, "tray": case_tray,
         "dpi120": case_dpi120, "topmost": case_topmost, "pixels": case_pixels,
         "present": case_present}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True)
    p.add_argument("--desk", required=True)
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
