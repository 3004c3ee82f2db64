"""What every desktop test of Halvane needs, in one place: a private X server on a display
number the server picks itself (Xvfb -displayfd, so parallel tests never race for one),
screenshots and fast screen reads, polling, the settings record as the program stores it, and
the places of the panel's rows read from the program's own table (settings/panel_layout.inc).

Used by tests/desktop, tests/x11, tests/help, bench/desktop and tools/run.sh. Import it with
    sys.path.insert(0, os.path.join(REPO, "tests", "support")); import halvane_desktop as hd
or run it to give one command a private screen:
    halvane_desktop.py [--screen WxH] [--dpi N] -- COMMAND ARGS...
(the command runs with DISPLAY set; the server ends with it).
"""
import ctypes
import ctypes.util
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import time

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SKIPPED = 77  # the exit status ctest counts as a skipped test


# --- checks and polling ----------------------------------------------------------------------

class Failure(Exception):
    pass


class Skip(Exception):
    """Something the test needs is missing on this machine (a tool, a build)."""


def check(cond, what, quiet=True):
    """Fails with `what` unless cond holds; prints "ok: what" unless quiet."""
    if not cond:
        raise Failure(what)
    if not quiet:
        print("ok:", what, flush=True)


def wait_for(pred, timeout=10.0, what="a condition", step=0.1):
    """Calls pred until it returns a true value and returns that; fails naming `what` after
    `timeout` seconds."""
    end = time.monotonic() + timeout
    while True:
        v = pred()
        if v:
            return v
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


def wait_checked(fn, timeout=10.0, step=0.2):
    """Calls fn until its checks pass and returns its value; after `timeout` seconds the last
    failed check is the failure."""
    end = time.monotonic() + timeout
    while True:
        try:
            return fn()
        except Failure:
            if time.monotonic() > end:
                raise
        time.sleep(step)


def need_tools(*tools, why="the desktop tests"):
    """Raises Skip naming the first tool that is not installed."""
    for tool in tools:
        if not shutil.which(tool):
            raise Skip(f"{tool} is not installed: {why} need it (tools/install-deps.sh test)")


# --- the X server ------------------------------------------------------------------------------

class XServer:
    """A private Xvfb screen. The server chooses a free display number and reports it on a pipe
    (-displayfd), so no test picks numbers or waits for lock files."""

    def __init__(self, width=1024, height=768, depth=24, dpi=None, extra=(), timeout=15.0):
        need_tools("Xvfb")
        read_end, write_end = os.pipe()
        args = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x{depth}", "-nolisten", "tcp"]
        if dpi:
            args += ["-dpi", str(dpi)]
        args += list(extra)
        self.proc = subprocess.Popen(args, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            number = self._read_number(read_end, timeout)
        finally:
            os.close(read_end)
        if number is None:
            self.close()
            raise Failure("Xvfb did not start: " + " ".join(args))
        self.display = f":{number}"
        self.width, self.height = width, height

    def _read_number(self, fd, timeout):
        data = b""
        end = time.monotonic() + timeout
        while not data.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                return None
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                return None
            chunk = os.read(fd, 64)
            if not chunk:
                return None
            data += chunk
        return int(data.strip())

    def env(self, base=None, **more):
        """An environment for programs on this screen (no Wayland display leaks in)."""
        e = dict(os.environ if base is None else base)
        e.pop("WAYLAND_DISPLAY", None)
        e["DISPLAY"] = self.display
        e.update(more)
        return e

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# --- screenshots and screen reads ----------------------------------------------------------------

class Image:
    """A picture as 0xRRGGBB pixels, from a PPM (what `import ... ppm:-` writes)."""

    def __init__(self, ppm):
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        if not m:
            raise Failure("not a PPM picture")
        self.w, self.h = int(m.group(1)), int(m.group(2))
        self.data = ppm[m.end():]
        self.path = None  # where it was saved, if it was

    def at(self, x, y):
        """The pixel at (x, y), or None outside the picture."""
        if not (0 <= x < self.w and 0 <= y < self.h):
            return None
        i = (y * self.w + x) * 3
        return (self.data[i] << 16) | (self.data[i + 1] << 8) | self.data[i + 2]

    def find(self, colour, box):
        """Places of one exact colour inside box (x, y, w, h)."""
        x0, y0, w, h = box
        return [(x, y) for y in range(max(0, y0), min(self.h, y0 + h))
                for x in range(max(0, x0), min(self.w, x0 + w)) if self.at(x, y) == colour]

    def save_png(self, path):
        """Writes the picture as PNG for a person to look at."""
        subprocess.run(["convert", "ppm:-", path], input=b"P6\n%d %d\n255\n" % (self.w, self.h) + self.data,
                       check=True)
        self.path = path


def screenshot(display, save=None):
    """The whole screen of `display` now (ImageMagick's import), saved as PNG when asked."""
    need_tools("import")
    ppm = subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "ppm:-"],
                         capture_output=True, timeout=30, check=True).stdout
    img = Image(ppm)
    if save:
        img.save_png(save)
    return img


class _XImage(ctypes.Structure):
    """The leading fields of Xlib's XImage and its function table, as far as a reader needs."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


class ScreenReader:
    """Pixels of a screen rectangle straight from the X server (XGetImage through libX11): a few
    milliseconds each, so what the program shows can be timed, which a screenshot tool that
    starts a process of its own cannot do."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure("cannot open the display " + display)
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def grab(self, x, y, w, h):
        """The rectangle's pixels as 0xRRGGBB, row by row."""
        img = self.x.XGetImage(self.dpy, self.root, x, y, w, h, ctypes.c_ulong(-1).value, 2)  # ZPixmap
        if not img:
            raise Failure("XGetImage failed")
        try:
            i = img.contents
            if i.bits_per_pixel != 32 or i.byte_order != 0:
                raise Failure(f"unexpected screen format: {i.bits_per_pixel} bits, byte order {i.byte_order}")
            data = ctypes.string_at(i.data, i.bytes_per_line * h)
            return [int.from_bytes(data[r * i.bytes_per_line + 4 * c:r * i.bytes_per_line + 4 * c + 3], "little")
                    for r in range(h) for c in range(w)]
        finally:
            img.contents.destroy_image(ctypes.cast(img, ctypes.c_void_p))

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None


# --- the settings record -------------------------------------------------------------------------

# Dial and chime bytes as the settings file stores them (engine/dials.inc, engine/types.h).
FLYBACK_A, FLYBACK_B, HOURS12, HOURS24 = 0, 1, 2, 3
CHIME_OFF, CHIME_HOURLY, CHIME_HALF_HOURLY, CHIME_QUARTERLY = 0, 1, 2, 3

_FIELDS = ("face", "reserved_byte", "chime", "not_topmost", "music", "effects", "animation", "auto_hide")


def settings_record(left, top, face=FLYBACK_A, chime=CHIME_HOURLY, in_front=False, music=True, effects=True,
                    animation=True, auto_hide=False, initialised=1, reserved_text=b""):
    """The bytes of halvane.ini for a clock at (left, top) twips with these options
    (settings/settings_file.h): initialised, the length-prefixed reserved text, left, top, then
    one byte each for the dial, a reserved byte, the chime and the five options."""
    return (struct.pack("<hH", initialised, len(reserved_text)) + reserved_text + struct.pack("<hh", left, top) +
            bytes([face, 0, chime, 0 if in_front else 1, int(music), int(effects), int(animation), int(auto_hide)]))


def first_run_record(left, top):
    """What the program saves after a first run that ended with the clock at (left, top) twips."""
    return settings_record(left, top)


def read_settings(data):
    """The fields of a settings file's record, by name (twips for left and top); None when the
    bytes are too short to hold one."""
    if len(data) < 4:
        return None
    initialised, n = struct.unpack_from("<hH", data, 0)
    if len(data) < 4 + n + 12:
        return None
    left, top = struct.unpack_from("<hh", data, 4 + n)
    fields = dict(zip(_FIELDS, data[8 + n:16 + n]))
    fields.update(initialised=initialised, reserved_text=data[4:4 + n], left=left, top=top)
    return fields


# --- the panel -------------------------------------------------------------------------------

def _panel_layout():
    rows = {}
    path = os.path.join(REPO, "settings", "panel_layout.inc")
    for line in open(path, encoding="utf-8"):
        m = re.match(r'PANEL_ROW\((\d+), (\d+), (\d+), (\d+), (\w+), (\d+), "([^"]*)"\)', line)
        if m:
            x0, x1, y0, y1 = (int(v) for v in m.group(1, 2, 3, 4))
            rows[(m.group(5), int(m.group(6)))] = (x0, x1, y0, y1)
    return rows


PANEL_ROWS = _panel_layout()


def panel_point(choice, value=0):
    """A point well inside the panel's click row for `choice` (PanelChoice's name: "Exit",
    "Close", "Help", "About", "Dial", "Chime", "InFront", ...; `value` the dial or chime byte),
    in pixels of the panel picture: the row's centre, rounded down."""
    x0, x1, y0, y1 = PANEL_ROWS[(choice, value)]
    return (x0 + x1) // 2, (y0 + y1) // 2


# --- running one command on a private screen -------------------------------------------------------

def main(argv):
    import argparse
    p = argparse.ArgumentParser(description="Runs one command on a private Xvfb screen.")
    p.add_argument("--screen", default="1024x768", help="WxH (default 1024x768)")
    p.add_argument("--dpi", type=int, default=None)
    p.add_argument("command", nargs=argparse.REMAINDER)
    a = p.parse_args(argv)
    command = a.command[1:] if a.command[:1] == ["--"] else a.command
    if not command:
        p.error("no command")
    w, h = (int(v) for v in a.screen.lower().split("x"))
    import signal

    def stop(signum, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, stop)
    try:
        with XServer(w, h, dpi=a.dpi) as x:
            child = subprocess.Popen(command, env=x.env())
            try:
                return child.wait()
            except KeyboardInterrupt:
                child.terminate()
                try:
                    child.wait(10)
                except subprocess.TimeoutExpired:
                    child.kill()
                return 130
    except Skip as e:
        print(e, file=sys.stderr)
        return SKIPPED
    except Failure as e:
        print(e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
