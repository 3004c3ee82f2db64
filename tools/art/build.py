"""Writes every picture, the icon, its PNG and the icon theme's sizes into a resources folder.

Usage: build.py RESOURCES_DIR
"""
import os
import sys

import numpy as np

import about
import artlib as A
import dials
import icon
import panel
import sprites

# Colours that must reach the palette exactly: the corner grey, white and black keys, the
# panel card under the marks, the flat version cartouche.
KEYS = (0x000000, 0xFFFFFF, 0x808080)


def pictures(out, scale):
    shown = {}
    for pid, img in dials.dial_pictures(scale).items():
        shown[pid] = A.write_bmp8("%s/pic%02d.bmp" % (out, pid), img, KEYS)
    # The sprite sheet is cut to sit on the first dial's movement.
    first = A.DIAL_KINDS[0]["picture"]
    A.write_bmp8(out + "/pic06.bmp", sprites.sprite_sheet(shown[first], scale), KEYS)
    A.write_bmp8(out + "/pic07.bmp", about.about(scale), KEYS + (about.PLAIN,))
    A.write_bmp8(out + "/pic08.bmp", panel.panel(scale), KEYS + (panel.CARD,))
    A.write_bmp8(out + "/pic09.bmp", sprites.selection_mark(panel.CARD, scale), KEYS + (panel.CARD,))
    A.write_bmp8(out + "/pic10.bmp", sprites.option_stamps(panel.CARD, scale), KEYS + (panel.CARD,))


def main(argv):
    if len(argv) != 2:
        print("usage: build.py RESOURCES_DIR", file=sys.stderr)
        return 2
    out = argv[1]
    A.require_fonts("P052")
    # The pictures at 1x (the program's logical pixels) and at 2x (HiDPI screens) from the
    # same drawing code; the 2x set lies in 2x/ under the same names.
    os.makedirs(out + "/2x", exist_ok=True)
    for scale, folder in ((1, out), (2, out + "/2x")):
        pictures(folder, scale)
    with open(out + "/halvane.ico", "wb") as f:
        f.write(icon.ico_bytes())
    A.write_png(out + "/halvane.png", icon.render(64))
    # The icon theme's sizes, installed into share/icons/hicolor on Linux.
    os.makedirs(out + "/icons", exist_ok=True)
    for size in icon.THEME_SIZES:
        A.write_png("%s/icons/halvane-%d.png" % (out, size), icon.render(size))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
