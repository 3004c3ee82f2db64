#!/usr/bin/env python3
"""The Linux program as installed: `cmake --install` to a temporary prefix and a start from there
(the clock appears, takes its sounds from share/halvane, Exit saves under XDG_CONFIG_HOME), a
run as an ordinary user from a read-only prefix with a fresh HOME, what the user is told when
the settings cannot be kept, the command line, Help's openers, and the Debian package CPack
builds. Each case that shows the clock owns an Xvfb screen (see x11_driver.py).

usage: x11_install_test.py --exe HALVANE_X11 --desk X11_TEST_DESK --build BUILD_DIR --cmake CMAKE
                           --cpack CPACK --version X.Y --out DIR CASE
CASE: installed | ordinary_user | unsaved_settings | options | help | deb
"""
import argparse
import ctypes
import os
import pwd
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_driver import (CLOCK_LEFT, EXIT_BUTTON, Failure, Screen, check, clock_places, expected_ini,  # noqa: E402
                        poll, start_desk, wait_lifted)

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests
APP_ID = "org.halvane.Halvane"
SOUNDS = ("bgm.wav", "change.wav", "chime01.wav", "open.wav", "push.wav")
# Every file an install puts under its prefix.
INSTALLED = ({"bin/halvane", "share/halvane/halvane.html", f"share/applications/{APP_ID}.desktop",
              f"share/metainfo/{APP_ID}.metainfo.xml", "share/man/man1/halvane.1.gz",
              "share/doc/halvane/copyright", "share/doc/halvane/changelog.gz"}
             | {f"share/halvane/{s}" for s in SOUNDS}
             | {f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in (16, 22, 24, 32, 48, 64, 128, 256)})


class Skipped(Exception):
    pass


class OpenWatch:
    """The names of the files opened in a folder from now on (inotify, IN_OPEN)."""

    IN_OPEN = 0x20

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        check(self.fd >= 0, f"inotify_init1 failed: {os.strerror(ctypes.get_errno())}")
        check(libc.inotify_add_watch(self.fd, folder.encode(), self.IN_OPEN) >= 0, f"cannot watch {folder}")
        self.names = set()

    def opened(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return self.names
            pos = 0
            while pos < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, pos)
                self.names.add(data[pos + 16:pos + 16 + length].rstrip(b"\0").decode())
                pos += 16 + length

    def close(self):
        os.close(self.fd)


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        found |= {os.path.relpath(os.path.join(folder, n), root) for n in names}
    return found


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def install(args, prefix):
    r = subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix], capture_output=True, text=True,
                       timeout=120)
    check(r.returncode == 0, f"cmake --install failed: {r.stdout}{r.stderr}")
    got = files_under(prefix)
    check(got == INSTALLED, f"the install is not as expected: missing {sorted(INSTALLED - got)}, "
                            f"extra {sorted(got - INSTALLED)}")
    check(mode(os.path.join(prefix, "bin/halvane")) & 0o111 == 0o111, "bin/halvane is not executable")


class Run:
    """One start of the program, its standard error kept in a file."""

    def __init__(self, cmd, env, out, name, user=None, cwd="/"):
        self.err_path = os.path.join(out, name + ".stderr")
        self.err = open(self.err_path, "w+")
        extra = {}
        if user:
            extra = dict(user=user.pw_uid, group=user.pw_gid, extra_groups=[])
        self.proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=self.err, **extra)

    def stderr(self):
        if not self.err.closed:
            self.err.flush()
        with open(self.err_path) as f:
            return f.read()

    def exit_by_panel(self, screen):
        screen.click(CLOCK_LEFT + 56, 56, 3)
        poll("the panel", lambda: screen.viewable("halvane"))
        screen.click(*EXIT_BUTTON, 1)
        try:
            return self.proc.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("the clock did not end after Exit")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.err.close()


def clean_env(screen, **extra):
    """Only what a desktop session would hand over: no XDG_CONFIG_HOME or HOME of the test's own."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": screen.display}
    env.update({k: v for k, v in extra.items() if v is not None})
    return env


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run_installed_clock(screen, args, out, exe, data, env, name, user=None):
    """Starts `exe`, sees it lift at the first-run place with its sounds read from `data`, opens
    the panel (its sound too) and ends it by Exit. Returns the run (ended, stderr kept)."""
    watch = OpenWatch(data)
    desk = start_desk(screen, args)
    run = Run([exe], env, out, name, user=user)
    try:
        wait_lifted(screen, out, CLOCK_LEFT, 0)
        # The opening dissolve plays change.wav, then the music starts.
        poll("the clock to read its sounds from " + data, lambda: {"change.wav", "bgm.wav"} <= watch.opened(),
             timeout=15)
        rc = run.exit_by_panel(screen)
        check("open.wav" in watch.opened(), "the panel's sound was not read from " + data)
        check(rc == 0, f"the clock ended with {rc}: {run.stderr()}")
        return run
    finally:
        run.kill()
        desk.kill()
        watch.close()


# --- cases ----------------------------------------------------------------------------------------

def case_installed(args, out):
    prefix = os.path.join(out, "prefix")
    install(args, prefix)
    config = os.path.join(out, "config")  # not there yet: made at the start
    home = os.path.join(out, "home")      # never used while XDG_CONFIG_HOME is set
    screen = Screen()
    try:
        run = run_installed_clock(screen, args, out, os.path.join(prefix, "bin/halvane"),
                                  os.path.join(prefix, "share/halvane"), clean_env(screen, XDG_CONFIG_HOME=config,
                                                                                     HOME=home), "installed")
    finally:
        screen.close()
    ini = os.path.join(config, "halvane", "halvane.ini")
    check(read(ini) == expected_ini(CLOCK_LEFT, 0), f"halvane.ini is {read(ini).hex(' ')}")
    check(mode(config) == 0o700 and mode(os.path.dirname(ini)) == 0o700,
          f"the settings folders are {oct(mode(config))} and {oct(mode(os.path.dirname(ini)))}, not 0700")
    check(not os.path.exists(home), "something was made under HOME although XDG_CONFIG_HOME is set")
    check(files_under(prefix) == INSTALLED, "the clock wrote into its install prefix")
    check(run.stderr() == "", f"the clock complained: {run.stderr()}")


def make_read_only(root):
    for folder, dirs, names in os.walk(root):
        for n in names:
            p = os.path.join(folder, n)
            os.chmod(p, mode(p) & ~0o222)
    for folder, _, _ in sorted(os.walk(root), key=lambda w: -len(w[0])):
        os.chmod(folder, mode(folder) & ~0o222)


def case_ordinary_user(args, out):
    if os.geteuid() != 0:
        raise Skipped("needs root to start the clock as another user")
    try:
        user = pwd.getpwnam("nobody")
    except KeyError:
        raise Skipped("there is no user nobody")
    # Under /tmp: the build folder need not be open to other users.
    base = tempfile.mkdtemp(prefix="halvane-user-")
    try:
        os.chmod(base, 0o755)
        prefix = os.path.join(base, "prefix")
        install(args, prefix)
        make_read_only(prefix)
        homes = {}
        for name, folder_mode in (("home", 0o700), ("read-only-home", 0o500)):
            homes[name] = os.path.join(base, name)
            os.mkdir(homes[name])
            os.chown(homes[name], user.pw_uid, user.pw_gid)
            os.chmod(homes[name], folder_mode)
        screen = Screen()
        try:
            exe, data = os.path.join(prefix, "bin/halvane"), os.path.join(prefix, "share/halvane")
            # A fresh HOME: the settings go to ~/.config/halvane, made for the user alone.
            run = run_installed_clock(screen, args, out, exe, data, clean_env(screen, HOME=homes["home"]), "as-user",
                                      user=user)
            check(run.stderr() == "", f"the clock complained: {run.stderr()}")
            ini = os.path.join(homes["home"], ".config", "halvane", "halvane.ini")
            check(os.path.isfile(ini) and read(ini) == expected_ini(CLOCK_LEFT, 0), "halvane.ini was not saved")
            for p in (os.path.dirname(os.path.dirname(ini)), os.path.dirname(ini)):
                check(os.stat(p).st_uid == user.pw_uid and mode(p) == 0o700, f"{p} is not the user's alone")
            check(os.stat(ini).st_uid == user.pw_uid, "halvane.ini does not belong to the user")
            check(files_under(prefix) == INSTALLED, "the clock wrote into its install prefix")

            # A HOME the user may not write: the clock runs and says its settings will not be kept.
            run = run_installed_clock(screen, args, out, exe, data, clean_env(screen, HOME=homes["read-only-home"]),
                                      "read-only-home", user=user)
            err = run.stderr()
            check("cannot make the settings folder" in err and "will not be kept" in err, f"stderr was {err!r}")
            check(err.count("\n") == 1, f"more than one complaint: {err!r}")
            check(os.listdir(homes["read-only-home"]) == [], "something was made in the read-only HOME")
        finally:
            screen.close()
    finally:
        subprocess.run(["chmod", "-R", "u+w", base])
        shutil.rmtree(base, ignore_errors=True)


def case_unsaved_settings(args, out):
    screen = Screen()
    try:
        # No HOME and no XDG_CONFIG_HOME: said at the start; nothing lands in the working folder.
        cwd = os.path.join(out, "cwd")
        os.mkdir(cwd)
        desk = start_desk(screen, args)
        run = Run([args.exe], clean_env(screen), out, "no-home", cwd=cwd)
        try:
            wait_lifted(screen, out, CLOCK_LEFT, 0)
            check("neither XDG_CONFIG_HOME nor HOME" in run.stderr(), f"stderr was {run.stderr()!r}")
            check(run.exit_by_panel(screen) == 0, "the clock did not end cleanly")
            check(run.stderr().count("\n") == 1, f"stderr was {run.stderr()!r}")
            check(os.listdir(cwd) == [], f"files were made in the working folder: {os.listdir(cwd)}")
        finally:
            run.kill()
            desk.kill()

        # The settings file taken away while the clock runs (a folder in its place): the save
        # fails and the user is told where, instead of the change being lost silently.
        config = os.path.join(out, "config")
        desk = start_desk(screen, args)
        run = Run([args.exe], clean_env(screen, XDG_CONFIG_HOME=config), out, "save-fails")
        try:
            wait_lifted(screen, out, CLOCK_LEFT, 0)
            check(run.stderr() == "", f"the clock complained at the start: {run.stderr()!r}")
            ini = os.path.join(config, "halvane", "halvane.ini")
            os.remove(ini)
            os.mkdir(ini)
            check(run.exit_by_panel(screen) == 0, "the clock did not end cleanly")
            err = run.stderr()
            check(f"the settings could not be saved to {ini}" in err, f"stderr was {err!r}")
        finally:
            run.kill()
            desk.kill()
    finally:
        screen.close()


def case_options(args, out):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}  # no DISPLAY: none of these may need one

    def call(*argv):
        return subprocess.run([args.exe, *argv], env=env, capture_output=True, text=True, timeout=20)

    for argv in (["--help"], ["-help"], ["-h"]):
        r = call(*argv)
        check(r.returncode == 0 and r.stdout.startswith("Usage: halvane-x11 [OPTION]...") and r.stderr == "",
              f"{argv}: {r.returncode} {r.stdout[:60]!r} {r.stderr!r}")
    for argv in (["--version"], ["-version"]):
        r = call(*argv)
        check((r.returncode, r.stdout, r.stderr) == (0, f"halvane {args.version}\n", ""), f"{argv}: {r}")
    for argv, says in ((["--bogus"], "unknown option '--bogus'"), (["-display"], "needs a display name"),
                       (["clock.ini"], "unexpected argument 'clock.ini'")):
        r = call(*argv)
        check(r.returncode == 2 and r.stdout == "" and says in r.stderr and "--help" in r.stderr, f"{argv}: {r}")
    r = call("--display", ":9999")
    check(r.returncode == 1 and 'cannot open the X display ":9999"' in r.stderr, f"--display :9999: {r}")

    # The display named on the command line is the one the clock shows on, with DISPLAY unset.
    screen = Screen()
    try:
        for argv in (["--display", screen.display], ["-display", screen.display], [f"--display={screen.display}"]):
            config = tempfile.mkdtemp(prefix="config-", dir=out)
            proc = subprocess.Popen([args.exe, *argv], env=dict(env, XDG_CONFIG_HOME=config), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            try:
                poll(f"the clock on {screen.display} ({' '.join(argv)})", lambda: len(clock_places(screen)) == 2)
                proc.send_signal(signal.SIGTERM)
                check(proc.wait(10) == 0, "the clock did not end cleanly on SIGTERM")
                poll("the clock to go", lambda: clock_places(screen) == [])
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
    finally:
        screen.close()


def fake_opener(folder, name, status):
    """A stand-in opener in `folder`: logs its arguments one a line to NAME.log, exits `status`."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\nfor a in "$@"; do echo "$a"; done > "{path}.log"\nexit {status}\n')
    os.chmod(path, 0o755)
    return path


def case_help(args, out):
    # Help with the desktop's first opener failing: the next one gets the page, as one argument.
    page = os.path.join(os.path.dirname(args.exe), "halvane.html")
    check(os.path.isfile(page), f"{page} is not beside the program")
    screen = Screen()
    try:
        for name, openers, says in (("second-opener", {"xdg-open": 3, "gio": 0}, None),
                                    ("no-opener", {"xdg-open": 4}, "could not open the help page " + page)):
            bin_dir = os.path.join(out, name + "-bin")
            os.mkdir(bin_dir)
            fakes = {n: fake_opener(bin_dir, n, st) for n, st in openers.items()}
            env = clean_env(screen, XDG_CONFIG_HOME=os.path.join(out, name + "-config"))
            env["PATH"] = bin_dir  # only the stand-ins: the real openers of this machine stay out of it
            desk = start_desk(screen, args)
            run = Run([args.exe], env, out, name)
            try:
                wait_lifted(screen, out, CLOCK_LEFT, 0)
                screen.click(CLOCK_LEFT + 56, 56, 3)
                place = poll("the panel", lambda: screen.viewable("halvane"))
                screen.click(place[0] + 208, place[1] + 187, 1)  # Help
                last = list(openers)[-1]
                poll(f"{last} to be tried", lambda: os.path.exists(fakes[last] + ".log"))
                want = ["open", page] if last == "gio" else [page]
                for opener, given in ((last, want), ("xdg-open", [page])):
                    with open(fakes[opener] + ".log") as f:
                        got = f.read().splitlines()
                    check(got == given, f"{opener} was given {got}, not {given}")
                if says:
                    poll("the clock to say no opener worked", lambda: says in run.stderr())
                    err = run.stderr()
                    for part in ("xdg-open: exit status 4", "gio: not installed", "sensible-browser: not installed",
                                 "x-www-browser: not installed", "www-browser: "):
                        check(part in err, f"the report lacks {part!r}: {err!r}")
                else:
                    time.sleep(0.5)
                    check(run.stderr() == "", f"the clock complained: {run.stderr()!r}")
                screen.click(*EXIT_BUTTON, 1)
                check(run.proc.wait(10) == 0, "the clock did not end after Exit")
            finally:
                run.kill()
                desk.kill()
    finally:
        screen.close()


def deb_field(deb, name):
    r = subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True)
    check(r.returncode == 0, f"dpkg-deb -f failed: {r.stderr}")
    return r.stdout.strip()


def case_deb(args, out):
    for t in ("dpkg-deb", "dpkg-shlibdeps"):
        check(shutil.which(t) is not None, f"{t} is not installed (package dpkg-dev; tools/install-deps.sh core)")
    r = subprocess.run([args.cpack, "-G", "DEB", "-B", out, "--config", os.path.join(args.build, "CPackConfig.cmake")],
                       capture_output=True, text=True, timeout=180)
    check(r.returncode == 0, f"cpack failed: {r.stdout}{r.stderr}")
    debs = [n for n in os.listdir(out) if n.endswith(".deb")]
    check(len(debs) == 1, f"cpack made {debs}")
    deb = os.path.join(out, debs[0])

    check(deb_field(deb, "Package") == "halvane", "the package is not called halvane")
    check(deb_field(deb, "Version") == args.version, f"the package version is {deb_field(deb, 'Version')}")
    depends = [d.strip().split(" ")[0] for d in deb_field(deb, "Depends").split(",")]
    libs = subprocess.run(["ldd", args.exe], capture_output=True, text=True).stdout
    want = {"libc6", "libx11-6", "libxext6", "libstdc++6"} | ({"libasound2"} if "libasound" in libs else set())
    check(want <= set(depends), f"Depends is {depends}, lacking {sorted(want - set(depends))}")
    check("xdg-utils" in deb_field(deb, "Recommends"), "xdg-utils is not recommended for Help")

    listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True).stdout
    files = {}
    for line in listing.splitlines():
        perms, owner, _, _, _, path = line.split(None, 5)
        if not perms.startswith("d"):
            files[os.path.relpath(path, "./usr")] = (perms, owner)
    check(set(files) == INSTALLED, f"the package holds {sorted(set(files) ^ INSTALLED)} unexpectedly")
    check(files["bin/halvane"] == ("-rwxr-xr-x", "root/root"), f"/usr/bin/halvane is {files['bin/halvane']}")
    check(all(owner == "root/root" for _, owner in files.values()), "a file in the package is not root's")
    check(deb_field(deb, "Maintainer") not in ("", None), "the package names no maintainer")

    # What a distribution's archive checks first: no error and no warning from lintian.
    check(shutil.which("lintian") is not None, "lintian is not installed (tools/install-deps.sh core)")
    r = subprocess.run(["lintian", "--tag-display-limit", "0", deb], capture_output=True, text=True, timeout=170)
    complaints = [line for line in r.stdout.splitlines() if line[:2] in ("E:", "W:")]
    check(not complaints and r.returncode == 0, "lintian complains about the package:\n" + r.stdout + r.stderr)

    # Installed by dpkg itself into a scratch root (a database of its own, the libraries taken as
    # there), it runs and finds its own data; purged, it leaves nothing behind.
    root = os.path.join(out, "root")
    admin = os.path.join(root, "var/lib/dpkg")
    for folder in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, folder))
    for name in ("status", "available"):
        open(os.path.join(admin, name), "w").close()
    dpkg = ["dpkg", f"--root={root}", "--force-not-root", "--force-depends", "--force-script-chrootless"]
    r = subprocess.run(dpkg + ["-i", deb], capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"dpkg -i failed: {r.stdout}{r.stderr}")
    check(files_under(os.path.join(root, "usr")) == INSTALLED, "dpkg did not install what the package lists")
    exe = os.path.join(root, "usr/bin/halvane")
    check(b".debug_info" not in read(exe), "the packaged program still carries its debug information")
    config = os.path.join(out, "config")
    screen = Screen()
    try:
        run = run_installed_clock(screen, args, out, exe, os.path.join(root, "usr/share/halvane"),
                                  clean_env(screen, XDG_CONFIG_HOME=config), "from-deb")
        check(run.stderr() == "", f"the clock complained: {run.stderr()}")
    finally:
        screen.close()
    check(read(os.path.join(config, "halvane", "halvane.ini")) == expected_ini(CLOCK_LEFT, 0), "halvane.ini")
    r = subprocess.run(dpkg + ["--purge", "halvane"], capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"dpkg --purge failed: {r.stdout}{r.stderr}")
    left = sorted(p for p in files_under(root) if not p.startswith("var/lib/dpkg/"))
    check(left == [], f"the purge left {left}")
    dirs = sorted(os.path.relpath(f, root) for f, subdirs, _ in os.walk(root) if not f.startswith(admin))
    check(dirs == [".", "var", "var/lib"], f"the purge left folders: {dirs}")


CASES = {"installed": case_installed, "ordinary_user": case_ordinary_user, "unsaved_settings": case_unsaved_settings,
         "options": case_options, "help": case_help, "deb": case_deb}


def main():
    p = argparse.ArgumentParser()
    for opt in ("--exe", "--desk", "--build", "--cmake", "--cpack", "--version", "--out"):
        p.add_argument(opt, required=True)
    p.add_argument("case", choices=sorted(CASES))
    args = p.parse_args()
    out = os.path.join(args.out, args.case)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    try:
        CASES[args.case](args, out)
    except Skipped as e:
        print(f"skipped {args.case}: {e}")
        return SKIP
    except (Failure, subprocess.TimeoutExpired, subprocess.CalledProcessError) as e:
        print(f"FAIL {args.case}: {e} (files in {out})", file=sys.stderr)
        return 1
    print(f"ok {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
