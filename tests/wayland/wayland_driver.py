#!/usr/bin/env python3
"""Desktop tests of the Wayland program: each case starts its own headless sway (as an ordinary
user: run as root, the compositor and every client drop to `nobody` with setpriv), with its own
XDG_RUNTIME_DIR, no Xwayland and one 1024 x 768 output in a plain colour, runs `halvane` from a
fresh program folder, drives it with a virtual pointer (wl_test_pointer) and checks what a user
would see in grim's screenshots, and the settings file.

usage: wayland_driver.py --exe HALVANE --pointer WL_TEST_POINTER --resources DIR --out DIR
                         [--sim HALVANE_SIM] CASE
"""
import argparse
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import halvane_desktop as hd  # noqa: E402
from halvane_desktop import Failure, Skip, check  # noqa: E402

SCREEN_W, SCREEN_H = 1024, 768
BACKGROUND = 0x336699
TPP = 15
CLOCK_LEFT = SCREEN_W - 112
PANEL_LEFT, PANEL_TOP = 375, 250


# A clock that stands at one moment: no sweep or dial reload comes between two looks.
STANDING = {"HALVANE_TEST_CLOCK": "2026-03-05 10:08:20 1"}


def on_panel(choice, value=0):
    x, y = hd.panel_point(choice, value)
    return PANEL_LEFT + x, PANEL_TOP + y


EXIT_BUTTON = on_panel("Exit")
CLOSE_BUTTON = on_panel("Close")
IN_FRONT = on_panel("InFront")
HOURS_24 = on_panel("Dial", hd.HOURS24)


def poll(what, fn, timeout=10.0, interval=0.1):
    return hd.wait_for(fn, timeout, what, interval)


def rgb(c):
    return (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF


def ivory(c):
    r, g, b = rgb(c)
    return r >= 0xE0 and g >= 0xD8 and 0xB0 <= b <= 0xF4 and r > b


def gold(c):
    r, g, b = rgb(c)
    return r > g > b and r - b >= 50 and r >= 0x80


def grey(c):
    r, g, b = rgb(c)
    return abs(r - g) <= 12 and abs(g - b) <= 12 and 0x40 <= r <= 0xA0


FACE_POINTS = [(30, 30), (80, 80), (56, 100), (24, 56), (88, 56), (80, 30), (30, 80)]
RIM_POINTS = [(56, 4), (56, 107), (4, 56), (107, 56)]


def dial_at(img, wx, wy):
    """Whether the clock window at (wx, wy) shows the dial (its surface sits at (-1, -1))."""
    face = sum(ivory(img.at(wx - 1 + x, wy - 1 + y)) for x, y in FACE_POINTS)
    rim = sum(gold(img.at(wx - 1 + x, wy - 1 + y)) for x, y in RIM_POINTS)
    return face >= len(FACE_POINTS) - 2 and rim >= len(RIM_POINTS) - 1


def desktop_at(img, wx, wy, colour=BACKGROUND):
    return all(img.at(wx - 1 + x, wy - 1 + y) == colour for x, y in FACE_POINTS + RIM_POINTS)


def in_dial(x, y):
    r = 111 / 2
    dx, dy = (x + 0.5 - r) / r, (y + 0.5 - r) / r
    return dx * dx + dy * dy <= 1.0


class Session:
    """A headless sway of its own, run by an ordinary user."""

    def __init__(self, out, outputs=((SCREEN_W, SCREEN_H, 0, 0),)):
        for tool in ("sway", "swaymsg", "grim"):
            if not shutil.which(tool):
                raise Skip(f"{tool} is not installed (tools/install-deps.sh test)")
        self.root = os.getuid() == 0
        self.user = pwd.getpwnam("nobody") if self.root else pwd.getpwuid(os.getuid())
        if self.root and not shutil.which("setpriv"):
            raise Skip("setpriv is not installed")
        # Short enough for the sockets' paths, wherever the build lies.
        self.dir = tempfile.mkdtemp(prefix="halvane-wayland-")
        self.out = out
        self.pointer = self.sway = self.log = None
        try:
            self._start(out, outputs)
        except BaseException:
            self.close()  # nothing of a session that did not start stays behind
            raise

    def _start(self, out, outputs):
        os.chmod(self.dir, 0o755)
        self.run_dir = os.path.join(self.dir, "run")
        os.mkdir(self.run_dir, 0o700)
        self.give(self.run_dir)
        config = os.path.join(self.dir, "sway.config")
        with open(config, "w") as f:
            f.write("xwayland disable\ndefault_border none\nfocus_follows_mouse no\n")
            for n, (w, h, x, y) in enumerate(outputs, 1):
                f.write(f"output HEADLESS-{n} resolution {w}x{h} position {x} {y} bg #{BACKGROUND:06x} solid_color\n")
        self.env = {"HOME": self.dir, "XDG_RUNTIME_DIR": self.run_dir, "PATH": "/usr/bin:/bin",
                    "LANG": "C.UTF-8"}
        self.log = open(os.path.join(out, "sway.log"), "w")
        self.sway = self.spawn(["sway", "-c", config], dict(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                                                            WLR_RENDERER="pixman",
                                                            WLR_HEADLESS_OUTPUTS=str(len(outputs))), stdout=self.log,
                               stderr=subprocess.STDOUT)

        def socket():
            for name in os.listdir(self.run_dir):
                if name.startswith("wayland-") and not name.endswith(".lock"):
                    return name
            if self.sway.poll() is not None:
                raise Failure("sway ended at once (see sway.log)")
            return None
        self.env["WAYLAND_DISPLAY"] = poll("the compositor's socket", socket)

        def ipc():
            for name in os.listdir(self.run_dir):
                if name.startswith("sway-ipc.") and name.endswith(".sock"):
                    return os.path.join(self.run_dir, name)
            return None
        self.env["SWAYSOCK"] = poll("the compositor's command socket", ipc)
        poll("the compositor to answer", lambda: self.run(["swaymsg", "-t", "get_version"], check_rc=False).returncode == 0)

    def give(self, path):
        if self.root:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)

    def command(self, argv):
        if not self.root:
            return argv
        return ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--clear-groups"] + argv

    def spawn(self, argv, extra=None, **kw):
        env = dict(self.env, **(extra or {}))
        return subprocess.Popen(self.command(argv), env=env, cwd=self.dir, **kw)

    def run(self, argv, extra=None, check_rc=True):
        r = subprocess.run(self.command(argv), env=dict(self.env, **(extra or {})), cwd=self.dir,
                           capture_output=True, timeout=30)
        if check_rc:
            check(r.returncode == 0, f"{argv[0]} failed: {r.stderr.decode(errors='replace')}")
        return r

    def shot(self, save=None):
        img = hd.Image(self.run(["grim", "-t", "ppm", "-"]).stdout)
        if save:
            img.save_png(save)
        return img

    def swaymsg(self, *args):
        return self.run(["swaymsg"] + list(args))

    def start_pointer(self, args, size=(SCREEN_W, SCREEN_H)):
        self.pointer = self.spawn([args.pointer, str(size[0]), str(size[1])], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        check(self.pointer.stdout.readline().strip() == "ready", "the virtual pointer did not start")

    def point(self, line):
        self.pointer.stdin.write(line + "\n")
        self.pointer.stdin.flush()
        answer = self.pointer.stdout.readline().strip()
        check(answer == "ok", f"the virtual pointer answered {answer!r} to {line!r}")

    def click(self, x, y, button="left"):
        self.point(f"move {x} {y}")
        time.sleep(0.05)
        self.point(f"down {button}")
        time.sleep(0.05)
        self.point(f"up {button}")
        time.sleep(0.1)

    def close(self):
        for p in (self.pointer, self.sway):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if self.log:
            self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Clock:
    """halvane from a program folder of its own, its settings in folder/config."""

    def __init__(self, session, folder, env=None, argv=()):
        self.folder = folder
        self.config = os.path.join(folder, "config")
        self.log_path = tempfile.mktemp(prefix="clock-", suffix=".log", dir=folder)
        with open(self.log_path, "wb") as log:
            self.proc = session.spawn([os.path.join(folder, "halvane")] + list(argv),
                                      dict(XDG_CONFIG_HOME=self.config, **(env or {})),
                                      stdout=log, stderr=subprocess.STDOUT)

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the clock did not end")

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def ini(self):
        with open(os.path.join(self.config, "halvane", "halvane.ini"), "rb") as f:
            return f.read()


def make_folder(session, args, out, record=None):
    folder = tempfile.mkdtemp(prefix="program-", dir=out)
    os.chmod(folder, 0o755)
    shutil.copy2(args.exe, os.path.join(folder, "halvane"))
    for name in os.listdir(args.resources):
        if name.endswith(".wav"):
            shutil.copy2(os.path.join(args.resources, name), folder)
    config = os.path.join(folder, "config")
    os.makedirs(os.path.join(config, "halvane"))
    if record is not None:
        with open(os.path.join(config, "halvane", "halvane.ini"), "wb") as f:
            f.write(record)
    for path in (config, os.path.join(config, "halvane")):
        session.give(path)
    for name in os.listdir(os.path.join(config, "halvane")):
        session.give(os.path.join(config, "halvane", name))
    return folder


def settings(left_px, top_px, face=hd.FLYBACK_A, in_front=True, animation=True, auto_hide=False, music=False):
    """The settings of a clock at (left_px, top_px) pixels, in front and silent unless told."""
    return hd.settings_record(left_px * TPP, top_px * TPP, face=face, in_front=in_front, music=music,
                              animation=animation, auto_hide=auto_hide)


def place_of(record):
    fields = hd.read_settings(record)
    check(fields is not None, f"halvane.ini holds no record: {record.hex(' ')}")
    return fields["left"] // TPP, fields["top"] // TPP


def wait_dial(session, left, top, out=None, timeout=15):
    """Waits for the lifted dial at (left, top) with its grey shadow 3 px below right."""
    def lifted():
        img = session.shot()
        if not dial_at(img, left, top):
            return None
        crescent = [(left + 3 - 1 + x, top + 3 - 1 + y) for x, y in [(94, 94), (56, 110), (46, 110)]]
        if not all(0 <= x < img.w and 0 <= y < img.h and grey(img.at(x, y)) for x, y in crescent):
            return None
        return img
    try:
        img = poll(f"the dial and its shadow at ({left}, {top})", lifted, timeout=timeout, interval=0.2)
    except Failure:
        session.shot(os.path.join(session.out, "no-dial.png"))
        raise
    if out:
        img.save_png(os.path.join(out, "lifted.png"))
    return img


def panel_shown(session):
    img = session.shot()
    return img if ivory(img.at(PANEL_LEFT + 140, PANEL_TOP + 150)) else None


def open_panel(session, left, top):
    # While a dissolve runs the clock takes no right click: it is given again, as a user would.
    for attempt in range(6):
        session.click(left + 56, top + 56, "right")
        try:
            return poll("the panel", lambda: panel_shown(session), timeout=1.5)
        except Failure:
            pass
    session.shot(os.path.join(session.out, "no-panel.png"))
    raise Failure("no panel after six right clicks")


def exit_from_panel(session, clock, left, top):
    open_panel(session, left, top)
    session.click(*EXIT_BUTTON)
    started = time.monotonic()
    rc = clock.wait_exit()
    return rc, time.monotonic() - started


# --- cases ----------------------------------------------------------------------------------------

def case_first_run(session, args, out):
    # The first run, on a test clock that stands at 10:08:24: the dial lifts at the top right of
    # the output, its pixels those of the simulator's frame of that moment; the panel opens
    # centred and a click on "24 hours" chooses the dial, which Exit saves with the place.
    check(args.sim, "the first_run case needs --sim")
    session.start_pointer(args)
    before = session.shot(os.path.join(out, "desktop.png"))
    check(desktop_at(before, CLOCK_LEFT, 0), "the desktop is not plain where the clock will be")
    start, run_s = "2026-03-05 10:08:20", 4
    clock = Clock(session, make_folder(session, args, out), {"HALVANE_TEST_CLOCK": f"{start} {run_s}"})
    t0 = time.monotonic()
    try:
        wait_dial(session, CLOCK_LEFT, 0, out)
        time.sleep(max(0.0, t0 + run_s + 1.5 - time.monotonic()))
        shot = session.shot(os.path.join(out, "standing.png"))
        # Outside the round dial and its shadow the desktop shows through.
        check(shot.at(CLOCK_LEFT + 2, 2) == BACKGROUND, f"the clock's corner is {shot.at(CLOCK_LEFT + 2, 2)}")

        # The test clock stands at 10:08:24.000: the simulator's frames of that second.
        compare_with_sim(args, out, shot, None, start, run_s * 1000 + 100, CLOCK_LEFT, 0, 1)

        open_panel(session, CLOCK_LEFT, 0)
        session.click(*HOURS_24)
        session.click(*CLOSE_BUTTON)
        poll("the panel to close", lambda: not panel_shown(session))
        rc, took = exit_from_panel(session, clock, CLOCK_LEFT, 0)
        check(rc == 0, f"the clock ended with {rc}: {clock.output()}")
        check(took < 1.0, f"Exit took {took:.2f} s")
        data = clock.ini()
        check(data == settings(CLOCK_LEFT, 0, face=hd.HOURS24, in_front=False, music=True), f"halvane.ini is {data.hex(' ')}")
        after = session.shot(os.path.join(out, "after-exit.png"))
        check(desktop_at(after, CLOCK_LEFT, 0), "the clock is still on the screen after Exit")
    finally:
        clock.kill()


def case_drag(session, args, out):
    # A drag with the left button carries the clock (it sinks onto its shadow and lifts off it
    # at the new place); Exit keeps the place and the next start comes back there.
    session.start_pointer(args)
    left, top = 200, 150
    folder = make_folder(session, args, out, settings(left, top))
    clock = Clock(session, folder, STANDING)
    try:
        wait_dial(session, left, top)
        session.point(f"move {left + 56} {top + 56}")
        time.sleep(0.1)
        session.point("down left")
        dx, dy = 300, 200
        for _ in range(40):
            session.point(f"by {dx / 40} {dy / 40}")
            time.sleep(0.02)
        time.sleep(1.0)  # the clock creeps after the resting pointer
        session.point("up left")
        # It follows the hand to within the creep's last pixels, then lifts off its shadow.
        def landed():
            img = session.shot()
            for y in range(top + dy - 15, top + dy + 16):
                for x in range(left + dx - 15, left + dx + 16):
                    if dial_at(img, x, y):
                        return (x, y)
            return None
        near = poll("the dragged clock near the pointer", landed, timeout=10, interval=0.3)
        time.sleep(0.5)
        check(desktop_at(session.shot(os.path.join(out, "dropped.png")), left, top),
              "the clock also stayed at its old place")
        # The panel, held off its choices, follows the hand exactly: it is moved by its own size
        # of steps, not by coordinates that went stale as it moved.
        open_panel(session, *near)
        grab = (PANEL_LEFT + 140, PANEL_TOP + 150)
        session.point(f"move {grab[0]} {grab[1]}")
        session.point("down left")
        for _ in range(20):
            session.point("by 5 -4")
            time.sleep(0.02)
        session.point("up left")
        moved = poll("the panel 100 px right and 80 px up",
                     lambda: (lambda img: ivory(img.at(PANEL_LEFT + 100 + 140, PANEL_TOP - 80 + 150)) and
                              not ivory(img.at(PANEL_LEFT + 20, PANEL_TOP + 200)))(session.shot()), timeout=5)
        check(moved, "the panel did not follow")
        session.shot(os.path.join(out, "panel-dragged.png"))
        session.click(PANEL_LEFT + 100 + CLOSE_BUTTON[0] - PANEL_LEFT, PANEL_TOP - 80 + CLOSE_BUTTON[1] - PANEL_TOP)
        poll("the moved panel to close", lambda: not ivory(session.shot().at(PANEL_LEFT + 240, PANEL_TOP + 70)))
        rc, _ = exit_from_panel(session, clock, *near)
        check(rc == 0, f"the clock ended with {rc}")
        place = place_of(clock.ini())
        check(abs(place[0] - near[0]) <= 15 and abs(place[1] - near[1]) <= 15, f"saved at {place}, shown near {near}")
        # The next start shows it exactly there, lifted off its shadow.
        again = Clock(session, folder, STANDING)
        try:
            wait_dial(session, *place)
        finally:
            again.kill()
    finally:
        clock.kill()


def case_in_front(session, args, out):
    # With "In front" on the clock stays over an ordinary window that covers it; off, it lies
    # under it like a desktop widget; on again, over it.
    if not shutil.which("foot"):
        raise Skip("foot is not installed")
    session.start_pointer(args)
    left, top = 300, 200
    clock = Clock(session, make_folder(session, args, out, settings(left, top, in_front=True)), STANDING)
    cover = None
    try:
        wait_dial(session, left, top)
        # A terminal tiles the whole output: an ordinary window over the clock's place.
        cover = session.spawn(["foot", "--override=colors.background=202020", "sh", "-c", "sleep 600"])
        poll("the covering window", lambda: session.shot().at(left - 20, top - 20) != BACKGROUND, timeout=15)
        check(dial_at(session.shot(os.path.join(out, "over.png")), left, top), "the clock went under the window")
        # The panel is an overlay: it opens over the window too.
        open_panel(session, left, top)
        session.click(*IN_FRONT)
        session.click(*CLOSE_BUTTON)
        poll("the clock to go under the window", lambda: not dial_at(session.shot(), left, top))
        session.shot(os.path.join(out, "under.png"))
        # The clock is out of reach under the window: the window closes, and the clock is there.
        cover.terminate()
        cover.wait(5)
        cover = None
        wait_dial(session, left, top)
        cover = session.spawn(["foot", "sh", "-c", "sleep 600"])
        poll("the covering window again", lambda: not dial_at(session.shot(), left, top), timeout=15)
        cover.terminate()
        cover.wait(5)
        cover = None
        open_panel(session, left, top)
        session.click(*IN_FRONT)
        session.click(*CLOSE_BUTTON)
        poll("the panel to close", lambda: not panel_shown(session))
        cover = session.spawn(["foot", "sh", "-c", "sleep 600"])
        poll("the covering window once more", lambda: session.shot().at(left - 20, top - 20) != BACKGROUND,
             timeout=15)
        check(dial_at(session.shot(os.path.join(out, "over-again.png")), left, top), "the clock stayed under")
    finally:
        if cover:
            cover.kill()
        clock.kill()


def case_auto_hide(session, args, out):
    # Auto-hide hides the clock after half a minute; the pointer at an outer edge of the layout
    # brings it back.
    session.start_pointer(args)
    left, top = 400, 300
    # The 12-hour dial never sweeps: the clock's looks change only with its hands.
    clock = Clock(session, make_folder(session, args, out, settings(left, top, face=hd.HOURS12, auto_hide=True)))
    try:
        wait_dial(session, left, top)
        session.point(f"move 500 {SCREEN_H // 2}")
        poll("the clock to hide", lambda: desktop_at(session.shot(), left, top), timeout=45, interval=0.5)
        time.sleep(1.5)
        check(desktop_at(session.shot(os.path.join(out, "hidden.png")), left, top), "the clock came back by itself")
        # Nothing of the strips shows on the screen.
        edge = session.shot()
        check(all(edge.at(x, 0) == BACKGROUND for x in range(0, SCREEN_W, 64)), "something shows at the top edge")
        session.point(f"move 0 {SCREEN_H // 2}")
        wait_dial(session, left, top, out, timeout=5)
    finally:
        clock.kill()


def case_second_instance(session, args, out):
    # Two starts give one clock: the second ends at once; with the panel open it is the
    # first's panel that stays in front.
    session.start_pointer(args)
    left, top = 250, 250
    folder = make_folder(session, args, out, settings(left, top))
    first = Clock(session, folder, STANDING)
    try:
        wait_dial(session, left, top)
        second = Clock(session, folder)
        check(second.wait_exit(5) == 0, "the second start did not end")
        check(first.proc.poll() is None, "the first clock ended")
        open_panel(session, left, top)
        third = Clock(session, folder)
        check(third.wait_exit(5) == 0, "the third start did not end")
        time.sleep(0.5)
        check(panel_shown(session), "the panel went away")
        check(first.proc.poll() is None, "the first clock ended")
        # Two at the same moment: exactly one clock.
        first.kill()
        poll("the first clock to go", lambda: desktop_at(session.shot(), left, top))
        pair = [Clock(session, folder, STANDING), Clock(session, folder, STANDING)]
        try:
            done = poll("one of two simultaneous starts to end",
                        lambda: [c for c in pair if c.proc.poll() is not None], timeout=5)
            check(len(done) == 1 and done[0].proc.returncode == 0, "not exactly one start ended")
            wait_dial(session, left, top)
        finally:
            for c in pair:
                c.kill()
    finally:
        first.kill()


def case_compositor_killed(session, args, out):
    # The compositor going away still keeps the clock's settings: it ends with status 1.
    left, top = 120, 80
    folder = make_folder(session, args, out, settings(left, top, face=hd.HOURS12))
    clock = Clock(session, folder, STANDING)
    try:
        wait_dial(session, left, top)
        os.remove(os.path.join(folder, "config", "halvane", "halvane.ini"))
        session.sway.kill()
        session.sway.wait(5)
        rc = clock.wait_exit(5)
        check(rc == 1, f"the clock ended with {rc}")
        check("settings were saved" in clock.output(), "the clock did not say it saved")
        check(clock.ini() == settings(left, top, face=hd.HOURS12), f"halvane.ini is {clock.ini().hex(' ')}")
    finally:
        clock.kill()


def compare_with_sim(args, out, shot, record, start, run_ms, left, top, scale):
    """Whether the clock at logical (left, top) shows, pixel for pixel inside its round shape,
    one of the simulator's frames of that moment (the frames at `scale`); fails with the count."""
    sim_dir = tempfile.mkdtemp(prefix="sim-", dir=out)
    if record is not None:
        with open(os.path.join(sim_dir, "halvane.ini"), "wb") as f:
            f.write(record)
    frames = [os.path.join(out, f"sim-{k}.png") for k in range(8)]
    script = [f"dir {sim_dir}", f"scale {scale}", f"screen {SCREEN_W * scale} {SCREEN_H * scale} {96 * scale}",
              f"time {start}", "start", f"run {run_ms}ms"]
    for k, path in enumerate(frames):
        script += ([] if k == 0 else ["run 60ms"]) + [f"frame clock {path}"]
    r = subprocess.run([args.sim], input="\n".join(script) + "\n", capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"halvane-sim failed: {r.stdout}{r.stderr}")
    side = 112 * scale
    inside = [(x, y) for y in range(side) for x in range(side) if in_dial(x // scale, y // scale)]
    best = None
    for png in frames:
        sim = hd.Image(subprocess.run(["convert", png, "-depth", "8", "ppm:-"], capture_output=True, check=True,
                                   timeout=30).stdout)
        check((sim.w, sim.h) == (side, side), f"the simulator's frame is {sim.w} x {sim.h}")
        # Window pixel (x, y) shows surface pixel (x + S, y + S): the surface sits at (-1, -1).
        wrong = [(x, y) for x, y in inside
                 if shot.at(left * scale + x, top * scale + y) != sim.at(x + scale, y + scale)]
        if best is None or len(wrong) < len(best[1]):
            best = (png, wrong)
    png, wrong = best
    check(not wrong, f"{len(wrong)} of {len(inside)} pixels differ from the nearest simulator frame "
                     f"({os.path.basename(png)}), e.g. {wrong[:5]}: "
                     f"{[shot.at(left * scale + x, top * scale + y) for x, y in wrong[:5]]}")


def case_scale2(session, args, out):
    # On an output of scale 2 the clock keeps its logical place and size and is drawn at twice
    # the pixels from the 2x art: pixel for pixel the simulator's frame at scale 2. Moved back to
    # scale 1 while it runs, it draws itself again at 1x.
    left, top = 100, 60
    record = settings(left, top, animation=False)
    session.swaymsg("output", "HEADLESS-1", "scale", "2")
    start, run_s = "2026-03-05 10:08:20", 4
    clock = Clock(session, make_folder(session, args, out, record), {"HALVANE_TEST_CLOCK": f"{start} {run_s}"})
    t0 = time.monotonic()
    try:
        def shown():
            img = session.shot()
            return img if ivory(img.at(2 * (left + 30), 2 * (top + 30))) else None
        poll("the clock at twice the pixels", shown, timeout=15, interval=0.3)
        time.sleep(max(0.0, t0 + run_s + 1.5 - time.monotonic()))
        shot = session.shot(os.path.join(out, "scale2.png"))
        check((shot.w, shot.h) == (SCREEN_W, SCREEN_H), f"the screenshot is {shot.w} x {shot.h}")
        compare_with_sim(args, out, shot, record, start, run_s * 1000 + 100, left, top, 2)
        session.swaymsg("output", "HEADLESS-1", "scale", "1")
        wait_dial(session, left, top, out)
    finally:
        clock.kill()


def case_monitors(session, args, out):
    # Two outputs side by side: the clock stands on the second, its panel opens centred on that
    # one, a drag carries it onto the first, where Exit saves its place in the layout and the
    # next start brings it back.
    layout = (SCREEN_W + 800, SCREEN_H)
    session.start_pointer(args, layout)
    left, top = SCREEN_W + 300, 100
    folder = make_folder(session, args, out, settings(left, top))
    clock = Clock(session, folder, STANDING)
    try:
        wait_dial(session, left, top)
        session.click(left + 56, top + 56, "right")
        px, py = SCREEN_W + (800 - 274) // 2, (600 - 267) // 2
        poll("the panel centred on the second output",
             lambda: ivory(session.shot().at(px + 140, py + 150)), timeout=5)
        session.click(px + hd.panel_point("Close")[0], py + hd.panel_point("Close")[1])
        poll("the panel to close", lambda: not ivory(session.shot().at(px + 140, py + 150)))
        # Dragged 600 px left: onto the first output.
        session.point(f"move {left + 56} {top + 56}")
        time.sleep(0.1)
        session.point("down left")
        for _ in range(30):
            session.point("by -20 0")
            time.sleep(0.02)
        time.sleep(1.0)
        session.point("up left")

        def landed():
            img = session.shot()
            for x in range(left - 600 - 15, left - 600 + 16):
                if dial_at(img, x, top):
                    return x
            return None
        x = poll("the clock on the first output", landed, timeout=10, interval=0.3)
        check(x + 112 <= SCREEN_W, f"the clock at {x} is not on the first output")
        # Exit keeps the place in the layout; the next start comes back there, on the first output.
        session.point(f"move {x + 56} {top + 56}")
        rc, _ = exit_from_panel(session, clock, x, top)
        check(rc == 0, f"the clock ended with {rc}")
        place = place_of(clock.ini())
        check(abs(place[0] - x) <= 3 and place[1] in (top - 3, top, top + 3), f"saved at {place}, shown at {x}")
        again = Clock(session, folder, STANDING)
        try:
            wait_dial(session, *place, out)
        finally:
            again.kill()
    finally:
        clock.kill()


def case_keyboard(session, args, out):
    # The clock takes the keyboard when clicked: the menu key opens the panel, which takes the
    # keyboard; Escape closes it; Shift+F10 opens it too.
    if not shutil.which("wtype"):
        raise Skip("wtype is not installed")
    session.start_pointer(args)
    # The headless seat has a keyboard only while a virtual one exists: one stays for the case,
    # as a real keyboard would (each wtype below brings and takes its own).
    held = session.spawn(["wtype", "-s", "60000"])
    left, top = 300, 200
    clock = Clock(session, make_folder(session, args, out, settings(left, top)), STANDING)
    try:
        wait_dial(session, left, top)
        session.click(left + 56, top + 56)
        session.run(["wtype", "-k", "Menu"])
        poll("the panel from the menu key", lambda: panel_shown(session), timeout=5)
        session.run(["wtype", "-k", "Escape"])
        poll("Escape to close the panel", lambda: not panel_shown(session), timeout=5)
        session.click(left + 56, top + 56)
        session.run(["wtype", "-M", "shift", "-k", "F10", "-m", "shift"])
        poll("the panel from Shift+F10", lambda: panel_shown(session), timeout=5)
        check(clock.proc.poll() is None, "the clock ended")
    finally:
        held.kill()
        held.wait()
        clock.kill()


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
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


def case_tray(session, args, out):
    # The tray icon is the StatusNotifierItem on the session bus: it registers with the watcher
    # (x11_test_watcher, the stand-in a panel such as waybar would be), its ContextMenu opens the
    # panel, and the menu's Exit ends the clock with its settings saved.
    need = [t for t in ("dbus-daemon",) if not shutil.which(t)]
    if need or not args.watcher:
        raise Skip("the tray case needs dbus-daemon and --watcher")
    session.start_pointer(args)
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11"))
    from x11_driver import Lines  # the helper-output reader the X11 tray cases use
    config = os.path.join(session.dir, "bus.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG.format(dir=session.run_dir))
    os.chmod(config, 0o644)
    bus = session.spawn(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    watcher = clock = None
    try:
        address = bus.stdout.readline().strip()
        check(address.startswith("unix:"), f"the private bus did not start ({address!r})")
        env = {"DBUS_SESSION_BUS_ADDRESS": address}
        watcher = session.spawn([args.watcher], env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        lines = Lines(watcher.stdout)
        check(lines.next("the watcher to start") == "ready", "the stand-in watcher did not start")

        def send(command):
            watcher.stdin.write(command + "\n")
            watcher.stdin.flush()
        left, top = 300, 200
        folder = make_folder(session, args, out, settings(left, top))
        clock = Clock(session, folder, dict(STANDING, **env))
        service = f"org.kde.StatusNotifierItem-{clock.proc.pid}-1"
        line = lines.next("the item to register")
        check(line.startswith(f"registered {service} ") or line.startswith("registered org.kde.StatusNotifierItem-"),
              f"the watcher saw {line!r}")
        wait_dial(session, left, top)
        send(f"call ContextMenu 10 {SCREEN_H - 10}")
        check(lines.next("the answer to ContextMenu") == "called ContextMenu", "ContextMenu failed")
        poll("the panel from the tray's menu", lambda: panel_shown(session), timeout=5)
        session.click(*CLOSE_BUTTON)
        poll("the panel to close", lambda: not panel_shown(session))
        send("click 5")  # Exit
        check(lines.next("the answer to Exit") == "clicked 5", "the click on Exit failed")
        check(clock.wait_exit(5) == 0, "the clock did not end by its tray menu's Exit")
        check(place_of(clock.ini()) == (left, top), f"saved at {place_of(clock.ini())}")
    finally:
        for p in (clock.proc if clock else None, watcher, bus):
            if p and p.poll() is None:
                p.kill()
                p.wait()


# The outputs of a case's compositor, where it is not one of SCREEN_W x SCREEN_H.
CASE_OUTPUTS = {"monitors": ((SCREEN_W, SCREEN_H, 0, 0), (800, 600, SCREEN_W, 0))}

CASES = {"monitors": case_monitors, "tray": case_tray, "keyboard": case_keyboard, "first_run": case_first_run, "drag": case_drag, "in_front": case_in_front, "auto_hide": case_auto_hide,
         "second_instance": case_second_instance, "compositor_killed": case_compositor_killed,
         "scale2": case_scale2}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True)
    p.add_argument("--pointer", required=True)
    p.add_argument("--resources", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--sim")
    p.add_argument("--watcher", help="x11_test_watcher, the stand-in StatusNotifierWatcher of the tray case")
    p.add_argument("case", choices=sorted(CASES))
    args = p.parse_args()
    shots = os.path.join(args.out, args.case)
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    os.chmod(shots, 0o755)
    # As root the compositor and the clients run as nobody, who may not reach the build tree
    # (a clone under /root): the case then works in a folder of its own that nobody can reach,
    # with its own copies of the helper programs, and leaves its pictures in the build tree.
    stage = None
    out = shots
    if os.getuid() == 0:
        stage = tempfile.mkdtemp(prefix="halvane-wayland-case-")
        os.chmod(stage, 0o755)
        out = os.path.join(stage, args.case)
        os.mkdir(out, 0o755)
        for name in ("pointer", "watcher"):
            program = getattr(args, name)
            if program:
                copy = os.path.join(stage, os.path.basename(program))
                shutil.copy2(program, copy)
                setattr(args, name, copy)
    session = None
    try:
        session = Session(out, CASE_OUTPUTS.get(args.case, ((SCREEN_W, SCREEN_H, 0, 0),)))
        CASES[args.case](session, args, out)
    except Skip as e:
        print(f"skipped {args.case}: {e}")
        return hd.SKIPPED
    except (Failure, subprocess.TimeoutExpired) as e:
        print(f"FAIL {args.case}: {e} (screenshots in {shots})", file=sys.stderr)
        return 1
    finally:
        if session:
            session.close()
        if stage:
            shutil.copytree(out, shots, dirs_exist_ok=True)
            shutil.rmtree(stage, ignore_errors=True)
    print(f"ok {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
