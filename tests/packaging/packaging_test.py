#!/usr/bin/env python3
"""Checks of the Linux desktop files as shipped: the desktop entry and the AppStream metainfo
pass their validators, the manual page formats without warnings, the three agree with each
other and with the project's version, and the icon theme's PNGs are what their names say.

usage: packaging_test.py --source DIR --version X.Y CASE
CASE: desktop_entry | metainfo | manual | icons | help_pages
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

APP_ID = "org.halvane.Halvane"
# The sizes desktops look for in hicolor/NxN/apps.
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


class Failure(Exception):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


def tool(name, package):
    path = shutil.which(name)
    check(path is not None, f"{name} is not installed (package {package}; tools/install-deps.sh core)")
    return path


def run(*args):
    r = subprocess.run(list(args), capture_output=True, text=True, timeout=60)
    return r.returncode, (r.stdout + r.stderr).strip()


def desktop_keys(path):
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"([A-Za-z]+)=(.*)$", line.rstrip("\n"))
            if m:
                keys[m.group(1)] = m.group(2)
    return keys


def case_desktop_entry(args, data):
    path = os.path.join(data, APP_ID + ".desktop")
    rc, out = run(tool("desktop-file-validate", "desktop-file-utils"), path)
    check(rc == 0 and out == "", f"desktop-file-validate: {out or rc}")
    keys = desktop_keys(path)
    want = {"Type": "Application", "Exec": "halvane", "Icon": APP_ID, "Terminal": "false", "StartupWMClass": "halvane"}
    for k, v in want.items():
        check(keys.get(k) == v, f"{k}={keys.get(k)!r} in the desktop entry, not {v!r}")
    check("Clock" in keys.get("Categories", "").split(";"), "the desktop entry is not in the Clock category")


def case_metainfo(args, data):
    path = os.path.join(data, APP_ID + ".metainfo.xml")
    rc, out = run(tool("appstreamcli", "appstream"), "validate", "--no-net", "--strict", path)
    check(rc == 0, f"appstreamcli validate:\n{out}")
    root = ET.parse(path).getroot()
    check(root.findtext("id") == APP_ID, f"the component id is {root.findtext('id')!r}")
    check(root.findtext("launchable[@type='desktop-id']") == APP_ID + ".desktop", "the launchable is not the desktop entry")
    check(root.findtext("provides/binary") == "halvane", "the metainfo does not provide the binary halvane")
    releases = [r.get("version") for r in root.findall("releases/release")]
    check(releases and releases[0] == args.version,
          f"the newest release in the metainfo is {releases[:1]}, the project is {args.version}")


def case_manual(args, data):
    path = os.path.join(data, "halvane.1")
    rc, out = run(tool("groff", "groff-base"), "-man", "-ww", "-z", "-Tutf8", path)
    check(rc == 0 and out == "", f"groff warns about the manual page:\n{out}")
    with open(path, encoding="utf-8") as f:
        th = next((line for line in f if line.startswith(".TH ")), "")
    check(f'"halvane {args.version}"' in th, f"the manual page's title line does not name version {args.version}: {th!r}")
    rc, text = run(tool("groff", "groff-base"), "-man", "-Tutf8", "-P-cbou", path)
    for mention in ("-display", "--help", "--version", "XDG_CONFIG_HOME/halvane/halvane.ini", "share/halvane"):
        check(mention in text, f"the manual page does not mention {mention}")


def read_png(path):
    """(width, height, colour type, rows of RGBA bytes) of an 8-bit RGBA PNG, unfiltered."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    pos, idat, head = 8, b"", None
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if tag == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif tag == b"IDAT":
            idat += body
        pos += 12 + length
    w, h, depth, colour, _, _, interlace = head
    check(depth == 8 and colour == 6 and interlace == 0, f"{path}: not 8-bit RGBA without interlace")
    raw, stride, rows, prev = zlib.decompress(idat), w * 4, [], bytearray(w * 4)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, rows


def case_icons(args, data):
    folder = os.path.join(args.source, "resources", "icons")
    names = sorted(os.listdir(folder))
    sizes = sorted(int(m.group(1)) for m in (re.fullmatch(r"halvane-(\d+)\.png", n) for n in names) if m)
    check(len(sizes) == len(names), f"files in resources/icons not named halvane-N.png: {names}")
    check(sizes == sorted(THEME_SIZES), f"icon sizes {sizes}, want {sorted(THEME_SIZES)}")
    for size in sizes:
        w, h, rows = read_png(os.path.join(folder, f"halvane-{size}.png"))
        check((w, h) == (size, size), f"halvane-{size}.png is {w} x {h}")
        alpha = lambda x, y: rows[y][x * 4 + 3]
        corners = [alpha(0, 0), alpha(w - 1, 0), alpha(0, h - 1), alpha(w - 1, h - 1)]
        check(corners == [0, 0, 0, 0], f"halvane-{size}.png: the corners are not clear ({corners})")
        check(alpha(w // 2, h // 2) == 255 and alpha(w // 2, h // 4) == 255, f"halvane-{size}.png: the dial is not opaque")


def case_help_pages(args, data):
    # Both help pages are what the generator makes of their sources today, and the Linux one
    # speaks of the Linux program's places, not of Windows'.
    res = os.path.join(args.source, "resources")
    gen = os.path.join(args.source, "tools", "art", "helpdoc.py")
    source = os.path.join(res, "help", "halvane.md")
    for page, extra in (("halvane.html", []), ("halvane-linux.html", ["--sections", os.path.join(res, "help", "linux.md")])):
        r = subprocess.run([sys.executable, gen, source, *extra, "/dev/stdout"], capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, f"helpdoc.py failed for {page}: {r.stderr}")
        with open(os.path.join(res, page), encoding="utf-8") as f:
            check(f.read() == r.stdout, f"resources/{page} is not what tools/art/helpdoc.py makes of its source")
    with open(os.path.join(res, "halvane-linux.html"), encoding="utf-8") as f:
        linux = f.read()
    with open(os.path.join(res, "halvane.html"), encoding="utf-8") as f:
        windows = f.read()
    for said in ("~/.config/halvane", "$XDG_CONFIG_HOME/halvane", "/usr/share/halvane",
                 "~/.config/autostart/org.halvane.Halvane.desktop", "Shift+F10", "Start at login"):
        check(said in linux, f"the Linux help page does not say {said!r}")
    check("Windows" not in linux and "same folder as the program" not in linux,
          "the Linux help page speaks of Windows")
    check("in the same folder as the program" in windows and "when Windows shuts down" in windows,
          "the Windows help page changed")


CASES = {"desktop_entry": case_desktop_entry, "metainfo": case_metainfo, "manual": case_manual, "icons": case_icons,
         "help_pages": case_help_pages}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("case", choices=sorted(CASES))
    args = p.parse_args()
    try:
        CASES[args.case](args, os.path.join(args.source, "packaging", "linux"))
    except Failure as e:
        print(f"FAIL {args.case}: {e}", file=sys.stderr)
        return 1
    print(f"ok {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
