#!/usr/bin/env python3
"""The clock under real window managers: one row of the matrix per run, each on its own Xvfb
screen with the manager as its users run it (its packaged settings, a fresh HOME), optionally
under picom. Every row plays the same story a user would:

- the dial shows at its saved place with its shadow 3 px right and below, and no screenshot of
  its first moments shows a black square where the round clock's corners are;
- a click on the part of the clock an xterm leaves free brings it forward with its shadow just
  under it; a second start brings a covered clock forward;
- the panel opens over the clock, and after another window came over it a right click on the
  clock brings it forward again;
- In front off lets an activated xterm cover the clock, In front on keeps it over one;
- a drag and a move made with the manager (its modifier and a drag) are kept after a restart.

usage: x11_wm_matrix.py --exe HALVANE_X11 --desk X11_TEST_DESK --resources DIR --out DIR ROW
"""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import halvane_desktop as hd  # noqa: E402
from x11_driver import (RED, SKIPPED, TPP, Clock, Failure, Screen, Skip, check, clock_places, dial_at,  # noqa: E402
                        grey, ivory, make_folder, poll, start_desk, stop, write_ini)

# The saved place: the clock overlaps the panel's upper left corner (the panel opens centred on
# the screen), so the panel opening over it shows.
LEFT, TOP = 330, 230
# Where the clock is clicked: inside its circle, left of the panel.
CLICK = (LEFT + 10, TOP + 56)

I3_CONFIG = """# i3 config file (v4)
font pango:monospace 8
floating_modifier Mod1
focus_follows_mouse no
for_window [class="XTerm"] floating enable
"""


def wm_command(name, home):
    """The manager's command line and the modifier its users move windows with."""
    dbus = ["dbus-run-session", "--"]
    if name == "openbox":
        return ["openbox"], "alt"
    if name == "xfwm4":
        return dbus + ["xfwm4", "--compositor=off"], "alt"
    if name == "fluxbox":
        # Its styles set a wallpaper through fbsetbg, which finds no setter here and says so
        # in a message window over the screen; the desktop has its own wallpaper anyway.
        os.makedirs(os.path.join(home, ".fluxbox"), exist_ok=True)
        with open(os.path.join(home, ".fluxbox", "overlay"), "w") as f:
            f.write("background: none\n")
        # and the setter it may still call finds one that does nothing
        bin_dir = os.path.join(home, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        with open(os.path.join(bin_dir, "fbsetbg"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(bin_dir, "fbsetbg"), 0o755)
        return ["env", f"PATH={bin_dir}:{os.environ.get('PATH', '/usr/bin:/bin')}", "fluxbox"], "alt"
    if name == "icewm":
        return ["icewm"], "alt"
    if name == "i3":
        config = os.path.join(home, "i3.config")
        with open(config, "w") as f:
            f.write(I3_CONFIG)
        return ["i3", "-c", config], "alt"
    if name == "metacity":
        return dbus + ["metacity", "--replace"], "super"
    if name == "mutter":
        return dbus + ["mutter", "--x11", "--replace", "--sm-disable"], "super"
    if name == "kwin":
        return dbus + ["kwin_x11", "--replace"], "alt"
    raise Failure(f"no such manager: {name}")


PROGRAM = {"kwin": "kwin_x11"}


def start_manager(screen, name, out):
    program = PROGRAM.get(name, name)
    if not shutil.which(program):
        raise Failure(f"{program} is not installed (tools/install-deps.sh test installs it)")
    home = tempfile.mkdtemp(prefix="home-", dir=out)
    cmd, modifier = wm_command(name, home)
    env = dict(screen.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="xcb")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    log = open(os.path.join(out, f"{name}.log"), "wb")
    wm = subprocess.Popen(cmd, env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    poll(f"{name} to run", lambda: wm.poll() is None and "window id" in screen.run(
        "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check_rc=False), timeout=20)
    return wm, modifier


def start_picom(screen, out):
    if not shutil.which("picom"):
        raise Failure("picom is not installed (tools/install-deps.sh test installs it)")
    log = open(os.path.join(out, "picom.log"), "wb")
    proc = subprocess.Popen(["picom", "--backend", "xrender", "--config", "/dev/null"], env=screen.env,
                            stdout=log, stderr=subprocess.STDOUT)
    poll("picom to take the compositor selection",
         lambda: proc.poll() is None and selection_owner(screen.display, "_NET_WM_CM_S0"), timeout=15)
    return proc


def selection_owner(display, selection):
    """The owner of an X selection (0 for none), asked through Xlib."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x11.XOpenDisplay(display.encode())
    if not d:
        return 0
    try:
        return x11.XGetSelectionOwner(d, x11.XInternAtom(d, selection.encode(), 0))
    finally:
        x11.XCloseDisplay(d)


def stop_group(*procs):
    """Ends managers started in their own session (dbus-run-session and what it started)."""
    for p in procs:
        if p and p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except OSError:
                pass
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


class Xterm:
    """An xterm of one colour at a place, as another program's window would be."""

    def __init__(self, screen, out, x, y, cols, rows, name):
        self.screen, self.name = screen, name
        self.proc = subprocess.Popen(
            ["xterm", "-name", name, "-title", name, "-bg", "#c03030", "-fg", "#c03030", "-fn", "fixed",
             "-geometry", f"{cols}x{rows}+{x}+{y}", "-e", "sleep", "600"],
            env=screen.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.xid = poll(f"the xterm {name}", lambda: self._find(), timeout=15)

    def _find(self):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{self.name}$"], env=self.screen.env,
                           capture_output=True, text=True)
        ids = r.stdout.split()
        return ids[0] if ids else None

    def activate(self):
        # As a task bar or a click would: the manager raises and focuses it.
        self.screen.run("xdotool", "windowactivate", self.xid, check_rc=False)

    def close(self):
        stop(self.proc)


def shot(screen, out, name):
    return screen.shot(os.path.join(out, name + ".png"))


def watch_area(left, top):
    """The part of the screen first frames are read from: the clock's and the shadow's squares
    at (left, top), and the desktop left of them."""
    return (left - 40, top - 8, 160, 128)


def corners_black(pixels, left, top):
    """Whether the corners of the clock's or the shadow's 112 px square, outside its circle, are
    black in a read of watch_area(left, top): a square the compositor showed of a window not
    ready."""
    grab = Grab(pixels, left, top)

    def dark(c):
        return c[0] < 24 and c[1] < 24 and c[2] < 24
    # Only where the compositor already shows the desktop beside the clock (a compositor
    # starting up shows the whole screen black for a moment).
    if dark(grab.at(left - 30, top + 56)):
        return False
    black = 0
    for bx, by in ((left, top), (left + 3, top + 3)):
        for dx, dy in ((4, 4), (107, 4), (4, 107), (107, 107)):
            black += dark(grab.at(bx - 1 + dx, by - 1 + dy))
    return black >= 2


class Grab:
    """A read of watch_area(left, top) that answers at(x, y) in screen pixels, as a screenshot
    does."""

    def __init__(self, pixels, left, top):
        self.pixels, self.area = pixels, watch_area(left, top)

    def at(self, x, y):
        wx, wy, ww, wh = self.area
        c = self.pixels[(y - wy) * ww + (x - wx)]
        return (c >> 16, c >> 8 & 0xFF, c & 0xFF)


def watch_first_frames(screen, out, since, left=LEFT, top=TOP, what="the start"):
    """Reads of the clock's part of the screen straight from the server, a few milliseconds
    apart, from now until 300 ms after the dial showed: none may show a black square."""
    reader = hd.ScreenReader(screen.display)
    reads, dial_seen = 0, None
    wx, wy, ww, wh = watch_area(left, top)
    try:
        end = time.monotonic() + 15
        while time.monotonic() < end:
            pixels = reader.grab(wx, wy, ww, wh)
            reads += 1
            now = time.monotonic()
            if corners_black(pixels, left, top):
                shot(screen, out, "black-square")
                raise Failure(f"a black square showed {now - since:.2f} s after {what}")
            grab = Grab(pixels, left, top)
            if dial_seen is None and (dial_at(grab, left, top) or dial_at(grab, left + 3, top + 3)):
                dial_seen = now
            if dial_seen is not None and now - dial_seen > 0.3:
                return reads
    finally:
        reader.close()
    raise Failure(f"the dial did not show at ({left}, {top}) after {what}")


def order_of(screen, ids):
    order = screen.top_levels()
    return {role: order.index(screen.top_level_of(xid)) if screen.top_level_of(xid) in order else -1
            for role, xid in ids.items()}


def clock_ids(screen):
    ids = {}
    for name, x, y, w, h, xid in screen.windows(with_ids=True):
        role = screen.prop(xid, "WM_WINDOW_ROLE")
        for r in ("clock", "shadow", "panel"):
            if f'"{r}"' in role:
                ids[r] = xid
    return ids


def stacking(screen):
    """The root's viewable children, top first, the program's frames named by their roles."""
    try:
        roles = {screen.top_level_of(xid): role for role, xid in clock_ids(screen).items()}
        return [roles.get(f, f) for f in screen.top_levels()]
    except Failure as e:
        return str(e)


def lifted(screen, left, top):
    return clock_places(screen) == [(left, top), (left + 3, top + 3)]


def shadow_just_under(screen, what):
    def ok():
        ids = clock_ids(screen)
        if "clock" not in ids or "shadow" not in ids:
            return None
        at = order_of(screen, {k: ids[k] for k in ("clock", "shadow")})
        return at if at["shadow"] == at["clock"] + 1 else None
    try:
        poll(what, ok, timeout=5)
    except Failure:
        ids = clock_ids(screen)
        frames = {role: screen.top_level_of(xid) for role, xid in ids.items()}
        raise Failure(f"{what}: the stacking (top first) is {screen.top_levels()} for {frames}")


def panel_place(screen):
    return poll("the panel", lambda: screen.viewable("halvane"), timeout=10)


def panel_shows(screen, place):
    img = screen.shot()
    return ivory(img.at(place[0] + 140, place[1] + 150))


def panel_over_clock(screen, out, place, name):
    """The panel lies over the clock where they overlap: in the stacking, and on the screen the
    overlap shows what the panel window holds, not the dial."""
    def ok():
        ids = clock_ids(screen)
        if "panel" not in ids or "clock" not in ids:
            return None
        at = order_of(screen, {k: ids[k] for k in ("panel", "clock")})
        if at["panel"] >= at["clock"]:
            return None
        img = screen.shot()
        # The overlap's points inside the clock's circle: the dial's ivory face shows through
        # nowhere there (the panel picture is its own frame there).
        x, y = place[0] + 30, place[1] + 40
        mine = subprocess.run(["import", "-display", screen.display, "-window", ids["panel"], "-depth", "8", "ppm:-"],
                              capture_output=True, timeout=30).stdout
        from x11_driver import Image
        own = Image(mine).at(30, 40)
        return img if img.at(x, y) == own else None
    img = poll(f"the panel over the clock ({name})", ok, timeout=5)
    img.save_png(os.path.join(out, f"panel-over-clock-{name}.png"))


def right_click(screen, x, y):
    screen.run("xdotool", "mousemove", str(x), str(y), "click", "3")


def close_panel(screen, place):
    screen.click(place[0] + 215, place[1] + 220, 1)
    poll("the panel to close", lambda: not screen.viewable("halvane"))


def drag(screen, left, top, dx, dy, modifier=None):
    """A drag of the clock by (dx, dy): the program's own (left button), or the manager's (its
    modifier held). Returns where the clock comes to rest with its shadow."""
    x, y = left + 56, top + 56
    keys = ["keydown", modifier] if modifier else []
    screen.run("xdotool", "mousemove", str(x), str(y), *keys, "mousedown", "1")
    if not modifier:
        poll("the clock to sink", lambda: clock_places(screen) == [(left + 3, top + 3)] or None)
    steps = 20
    for step in range(1, steps + 1):
        screen.run("xdotool", "mousemove", str(x + dx * step // steps), str(y + dy * step // steps))
        time.sleep(0.02)
    if not modifier:
        tx, ty = x + dx, y + dy

        def settled():
            p = clock_places(screen)
            return p and len(p) == 1 and abs(p[0][0] + 53 - tx) < 12 and abs(p[0][1] + 53 - ty) < 12
        poll("the dragged clock to follow the pointer", settled, timeout=10)
    screen.run("xdotool", "mouseup", "1", *(["keyup", modifier] if modifier else []))

    def pair():
        p = clock_places(screen)
        return p if len(p) == 2 and p[1] == (p[0][0] + 3, p[0][1] + 3) else None
    return poll("the clock to lift with its shadow", pair, timeout=10)[0]


def row(screen, args, out, name, picom, composited):
    wm, modifier = start_manager(screen, name, out)
    comp = start_picom(screen, out) if picom else None
    desk = start_desk(screen, args, ordinary=True)
    folder = make_folder(args, out)
    write_ini(folder, LEFT, TOP)
    clock, terms = None, []
    timings = {}
    try:
        t0 = time.monotonic()
        clock = Clock(screen, args, folder)
        shots = watch_first_frames(screen, out, t0)
        poll("the clock to lift off its shadow at its saved place", lambda: lifted(screen, LEFT, TOP), timeout=15)
        img = shot(screen, out, "lifted")
        check(dial_at(img, LEFT, TOP), "the dial does not show at its saved place")
        crescent = [(LEFT + 3 - 1 + x, TOP + 3 - 1 + y) for x, y in [(94, 94), (56, 110), (46, 110)]]
        check(all(grey(img.at(x, y)) for x, y in crescent),
              f"no grey shadow below right of the clock: {[img.at(x, y) for x, y in crescent]}")
        ids = clock_ids(screen)
        for role in ("clock", "shadow"):
            state = screen.prop(ids[role], "_NET_WM_STATE")
            check("HIDDEN" not in state, f"the manager hides the {role}: {state}")
            check("SKIP_TASKBAR" in state, f"the {role} is not kept out of the task bar: {state}")
        # Task switchers and docks that show it have its picture: the icon file's sizes.
        icon = screen.prop(ids["clock"], "_NET_WM_ICON")
        check("Icon (16 x 16)" in icon and "Icon (32 x 32)" in icon,
              f"the clock's _NET_WM_ICON: {[line for line in icon.splitlines() if 'Icon (' in line]}")
        timings["shown"] = time.monotonic() - t0

        # In front off: an xterm over the clock's left part covers it; a click on the part it
        # leaves free brings the clock forward, its shadow just under it.
        terms.append(Xterm(screen, out, LEFT - 100, TOP - 40, 30, 14, "cover"))
        terms[-1].activate()
        poll("the xterm to cover the clock", lambda: shot(screen, out, "covered").at(LEFT + 40, TOP + 56) == RED)
        # (fluxbox now and then swallows the first click after it focused another window: a
        # user clicks again.)
        for attempt in range(2):
            screen.click(LEFT + 100, TOP + 56, 1)
            try:
                poll("the clicked clock to come forward", lambda: dial_at(screen.shot(), LEFT, TOP), timeout=3)
                break
            except Failure:
                if attempt:
                    raise
        shadow_just_under(screen, "the shadow just under the clicked clock")
        shot(screen, out, "clicked-forward")

        # A second start brings a covered clock forward.
        terms[-1].activate()
        poll("the xterm to cover the clock again", lambda: screen.shot().at(LEFT + 40, TOP + 56) == RED)
        second = subprocess.run([clock.exe], env=clock.env, capture_output=True, timeout=20)
        check(second.returncode == 0, f"the second start ended with {second.returncode}: {second.stdout!r}")
        poll("the second start to bring the clock forward", lambda: dial_at(screen.shot(), LEFT, TOP), timeout=5)
        shot(screen, out, "second-start")

        # The panel opens over the clock; covered by another window, it comes forward again at
        # the next right click on the clock.
        right_click(screen, *CLICK)
        place = panel_place(screen)
        panel_over_clock(screen, out, place, "in-front-off")
        terms.append(Xterm(screen, out, place[0] + 100, place[1] + 100, 30, 12, "over-panel"))
        terms[-1].activate()
        poll("the xterm to cover the panel", lambda: screen.shot().at(place[0] + 140, place[1] + 150) == RED)
        right_click(screen, *CLICK)
        poll("the panel to come forward again", lambda: panel_shows(screen, place), timeout=5)
        shot(screen, out, "panel-forward")

        # In front on: an xterm activated over the clock stays under it.
        screen.click(place[0] + 190, place[1] + 28, 1)
        close_panel(screen, place)
        terms[0].activate()
        # (Where the manager keeps no "above" layer the clock goes back over it by itself, a
        # moment later.)
        try:
            poll("the clock to stay in front", lambda: dial_at(screen.shot(), LEFT, TOP), timeout=3)
        except Failure:
            pass
        time.sleep(0.3)
        img = shot(screen, out, "in-front")
        check(dial_at(img, LEFT, TOP), "an xterm came over the clock that is in front")
        check(img.at(LEFT - 60, TOP) == RED, "the xterm is not up")
        right_click(screen, *CLICK)
        place = panel_place(screen)
        panel_over_clock(screen, out, place, "in-front-on")
        # In front off again: the activated xterm covers it.
        screen.click(place[0] + 190, place[1] + 28, 1)
        close_panel(screen, place)
        terms[0].activate()
        poll("the xterm to cover the clock with In front off", lambda: screen.shot().at(LEFT + 40, TOP + 56) == RED)
        for t in terms:
            t.close()
        terms = []
        poll("the clock to show", lambda: dial_at(screen.shot(), LEFT, TOP))

        # A drag, then a move made with the manager: the shadow follows, and both are kept.
        left, top = drag(screen, LEFT, TOP, 220, 160)
        shadow_just_under(screen, "the shadow just under the dragged clock")
        mleft, mtop = drag(screen, left, top, 100, -80, modifier)
        # (KWin lets the pointer go a few pixels before the window follows it.)
        check(abs(mleft - (left + 100)) <= 16 and abs(mtop - (top - 80)) <= 16,
              f"the manager's move took the clock from {(left, top)} to {(mleft, mtop)}")
        shot(screen, out, "moved")
        right_click(screen, mleft + 56, mtop + 56)
        place = panel_place(screen)
        screen.click(place[0] + 214, place[1] + 238, 1)  # Exit
        check(clock.wait_exit() == 0, "the clock did not end")
        data = clock.ini()
        check(data[4:8] == struct.pack("<hh", mleft * TPP, mtop * TPP) and data[11] == 1,
              f"halvane.ini is {data.hex(' ')}")

        # After a restart the clock lifts where it was left.
        t1 = time.monotonic()
        clock = Clock(screen, args, folder)
        poll("the restarted clock at its new place", lambda: lifted(screen, mleft, mtop), timeout=15)
        poll("the restarted dial to show", lambda: dial_at(screen.shot(), mleft, mtop))
        timings["restart"] = time.monotonic() - t1
        shot(screen, out, "restarted")
        clock.proc.send_signal(signal.SIGTERM)
        check(clock.wait_exit() == 0, "the restarted clock did not end")

        if composited:
            # Auto-hide: half a minute after the start the clock goes; the pointer on the
            # screen's left edge brings it back, mapped again, and no frame of its coming back
            # shows a black square either.
            with open(os.path.join(folder, "config", "halvane", "halvane.ini"), "wb") as f:
                f.write(hd.settings_record(mleft * TPP, mtop * TPP, auto_hide=True))
            screen.run("xdotool", "mousemove", "500", "700")
            clock = Clock(screen, args, folder)
            poll("the auto-hiding clock to lift", lambda: lifted(screen, mleft, mtop), timeout=15)
            poll("the clock to hide itself", lambda: clock_places(screen) == [], timeout=45, interval=0.5)
            shot(screen, out, "auto-hidden")
            t2 = time.monotonic()
            screen.run("xdotool", "mousemove", "0", "400")
            watch_first_frames(screen, out, t2, mleft, mtop, "the pointer touched the edge")
            poll("the clock back with its shadow", lambda: lifted(screen, mleft, mtop), timeout=5)
            shot(screen, out, "back-from-auto-hide")
            clock.proc.send_signal(signal.SIGTERM)
            check(clock.wait_exit() == 0, "the auto-hiding clock did not end")
        print(f"{shots} reads of the first moments; shown after {timings['shown']:.1f} s, "
              f"restarted in {timings['restart']:.1f} s")
    except Failure as e:
        shot(screen, out, "failed")
        if clock:  # what the clock said, for the report
            clock.kill()
            print(clock.proc.stdout.read().decode(errors="replace")[-3000:], file=sys.stderr)
        raise Failure(f"{e}; the stacking (top first) then: {stacking(screen)}")
    finally:
        if clock:
            clock.kill()
        for t in terms:
            t.close()
        stop(desk, comp)
        stop_group(wm)


# Each row: the manager, whether picom composites, and whether the screen is composited (then
# the clock's coming back from auto-hide is watched for black squares too).
ROWS = {"openbox": ("openbox", False, False), "openbox_picom": ("openbox", True, True),
        "xfwm4": ("xfwm4", False, False), "xfwm4_picom": ("xfwm4", True, True), "fluxbox": ("fluxbox", False, False),
        "icewm": ("icewm", False, False), "i3": ("i3", False, False), "metacity": ("metacity", False, False),
        "mutter": ("mutter", False, True), "kwin": ("kwin", False, True)}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True)
    p.add_argument("--desk", required=True)
    p.add_argument("--resources", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("row", choices=sorted(ROWS))
    args = p.parse_args()
    out = os.path.join(args.out, "wm_" + args.row)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    screen = None
    t0 = time.monotonic()
    try:
        screen = Screen()
        row(screen, args, out, *ROWS[args.row])
    except Skip as e:
        print(f"skipped {args.row}: {e}")
        return SKIPPED
    except (Failure, subprocess.TimeoutExpired) as e:
        print(f"FAIL {args.row}: {e} (screenshots in {out})", file=sys.stderr)
        return 1
    finally:
        if screen:
            screen.close()
    print(f"ok {args.row} in {time.monotonic() - t0:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
