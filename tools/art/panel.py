"""Draws the settings panel (id 8): an ivory card cut like a ticket to the panel window's
outline, with a gold border, the title, and every label inside its click row. The rows, the
16 x 16 selection-mark boxes and the 17 x 17 lamp cells are the program's hit map; the card is
one flat colour under the marks and lamps so they sit on it seamlessly.
"""
import math
import os
import re

import cairo
import numpy as np

import artlib as A

W, H = 269, 268
CARD = 0xFBF5E6
INK = 0x3A3226
HEAD = 0x9A7424
BORDER_DARK = 0x6E5216

# The outline the art follows: the window's polygon, with its one-pixel step on the right
# smoothed away and its bottom at the last row the window shows.
OUTLINE = [(0, 0), (128, 3), (266, 0), (266, 267), (17, 267), (17, 262), (4, 262), (4, 143)]

def read_layout():
    """The click rows, marks and lamps from the program's own table (settings/panel_layout.inc)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "settings", "panel_layout.inc")
    rows, marks, lamps = [], {}, {}
    for line in open(path, encoding="utf-8"):
        m = re.match(r'PANEL_ROW\((\d+), (\d+), (\d+), (\d+), (\w+), (\d+), "([^"]*)"\)', line)
        if m:
            x0, x1, y0, y1 = (int(v) for v in m.group(1, 2, 3, 4))
            rows.append((m.group(5), int(m.group(6)), m.group(7), x0, x1, y0, y1))
        m = re.match(r"PANEL_MARK\((\w+), (\d+), (\d+)\)", line)
        if m:
            marks[(m.group(1), int(m.group(2)))] = int(m.group(3))
        m = re.match(r"PANEL_LAMP\((\w+), (\d+)\)", line)
        if m:
            lamps[m.group(1)] = int(m.group(2))
    return rows, marks, lamps


_ROWS, _MARKS, _LAMPS = read_layout()
DIAL_ROWS = [(text, y0, y1) for choice, _, text, _, _, y0, y1 in _ROWS if choice == "Dial"]
DIAL_MARKS = [_MARKS[("Dial", v)] for choice, v, *_ in _ROWS if choice == "Dial"]
CHIME_ROWS = [(text, y0, y1) for choice, _, text, _, _, y0, y1 in _ROWS if choice == "Chime"]
CHIME_MARKS = [_MARKS[("Chime", v)] for choice, v, *_ in _ROWS if choice == "Chime"]
OPTIONS = ("InFront", "Animation", "Music", "Effects", "AutoHide")
OPTION_ROWS = [(text, y0, y1) for choice, _, text, _, _, y0, y1 in _ROWS if choice in OPTIONS]
OPTION_STAMPS = [_LAMPS[choice] for choice, *_ in _ROWS if choice in OPTIONS]
BUTTONS = [(text, x0, x1, y0, y1) for choice, _, text, x0, x1, y0, y1 in _ROWS
           if choice in ("Help", "About", "Close", "Exit")]

LABEL_FONT = "P052"
LABEL_SIZE = 11.5


def inset(poly, d):
    """The outline moved inwards by d (the polygon runs clockwise on screen)."""
    n = len(poly)
    lines = []
    for k in range(n):
        (x0, y0), (x1, y1) = poly[k], poly[(k + 1) % n]
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy)
        nx, ny = -dy / length, dx / length
        lines.append(((x0 + nx * d, y0 + ny * d), (dx, dy)))
    out = []
    for k in range(n):
        (p, r), (q, s) = lines[k - 1], lines[k]
        cross = r[0] * s[1] - r[1] * s[0]
        t = ((q[0] - p[0]) * s[1] - (q[1] - p[1]) * s[0]) / cross
        out.append((p[0] + t * r[0], p[1] + t * r[1]))
    return out


def path(ctx, poly):
    ctx.new_path()
    ctx.move_to(*poly[0])
    for p in poly[1:]:
        ctx.line_to(*p)
    ctx.close_path()


def label(ctx, text, x, y0, y1, size=LABEL_SIZE, colour=INK, anchor="l"):
    """Text centred between rows y0 and y1 (the strict bounds of its hit row)."""
    A.draw_text(ctx, LABEL_FONT, size, text, x, (y0 + y1 + 1) / 2.0, colour, anchor=anchor)


def heading(ctx, text, x, y, width):
    A.draw_text(ctx, LABEL_FONT, 9.0, text.upper(), x, y, HEAD, anchor="l", spacing=1.2,
                weight=cairo.FONT_WEIGHT_BOLD)
    ctx.new_path()
    ctx.move_to(x, y + 6.5)
    ctx.line_to(x + width, y + 6.5)
    ctx.set_line_width(0.7)
    ctx.set_source(A.linear_gradient(x, 0, x + width, 0, [(0, 0xB8943E), (1, CARD)]))
    ctx.stroke()


def rosette(ctx, cx, cy, r):
    """An engraved guilloche rosette to fill the card's quiet corner."""
    for k in range(7):
        rr = r - k * 2.6
        ctx.new_path()
        for i in range(241):
            a = 2 * math.pi * i / 240
            w = rr + 1.1 * math.sin(12 * a + k * 0.9)
            x, y = cx + w * math.cos(a), cy + w * math.sin(a)
            ctx.line_to(x, y) if i else ctx.move_to(x, y)
        ctx.close_path()
        ctx.set_line_width(0.45)
        A.set_hex(ctx, 0xB8943E, 0.55)
        ctx.stroke()
    ctx.new_path()
    ctx.arc(cx, cy, r + 2.2, 0, 2 * math.pi)
    ctx.set_line_width(0.8)
    A.set_hex(ctx, 0xB8943E, 0.7)
    ctx.stroke()
    # A tiny clock face at its heart, at ten past ten.
    ctx.new_path()
    ctx.arc(cx, cy, 6.0, 0, 2 * math.pi)
    A.set_hex(ctx, 0xFFFDF6)
    ctx.fill_preserve()
    ctx.set_line_width(1.2)
    A.set_hex(ctx, 0xC49E45)
    ctx.stroke()
    for a, length, wdt in ((A.ring_angle(10 + 10 / 60.0, 12), 3.2, 1.2), (A.ring_angle(10, 60), 4.6, 0.9)):
        ctx.new_path()
        ctx.move_to(cx, cy)
        ctx.line_to(cx + length * math.cos(a), cy + length * math.sin(a))
        ctx.set_line_width(wdt)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        A.set_hex(ctx, INK)
        ctx.stroke()


def button(ctx, text, x0, x1, y0, y1):
    """A small gold-edged plaque inside the strict bounds x0 < x < x1, y0 < y < y1."""
    bx0, by0, bx1, by1 = x0 + 1.5, y0 + 1.5, x0 + 31.5, y1 - 0.5
    r = 3.0
    ctx.new_path()
    ctx.move_to(bx0 + r, by0)
    ctx.arc(bx1 - r, by0 + r, r, -math.pi / 2, 0)
    ctx.arc(bx1 - r, by1 - r, r, 0, math.pi / 2)
    ctx.arc(bx0 + r, by1 - r, r, math.pi / 2, math.pi)
    ctx.arc(bx0 + r, by0 + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()
    ctx.set_source(A.linear_gradient(0, by0, 0, by1, [(0, 0xFFFCF0), (1, 0xF0E2BC)]))
    ctx.fill_preserve()
    ctx.set_line_width(1.0)
    ctx.set_source(A.linear_gradient(0, by0, 0, by1, [(0, 0xD9B45A), (1, 0x8C671C)]))
    ctx.stroke()
    A.draw_text(ctx, LABEL_FONT, 9.5, text, (bx0 + bx1) / 2.0, (by0 + by1) / 2.0 + 0.2, INK)


def panel(scale=1):
    surf, ctx = A.canvas(W, H, scale)
    A.set_hex(ctx, BORDER_DARK)
    ctx.paint()
    # Border: a dark edge, a polished gold band, a dark step, then the card.
    path(ctx, inset(OUTLINE, 0.6))
    ctx.set_source(A.linear_gradient(0, 0, W, H, [(0, 0xFFF0B8), (0.4, 0xD9B45A), (1, 0x8C671C)]))
    ctx.fill()
    path(ctx, inset(OUTLINE, 3.2))
    A.set_hex(ctx, 0x7E5E1C)
    ctx.fill()
    path(ctx, inset(OUTLINE, 4.0))
    A.set_hex(ctx, CARD)
    ctx.fill()
    path(ctx, inset(OUTLINE, 7.5))
    ctx.set_line_width(0.6)
    A.set_hex(ctx, 0xC8A352)
    ctx.stroke()

    # Title.
    A.draw_text(ctx, LABEL_FONT, 22.0, "Halvane", 22, 25, 0x5A4418, anchor="l", slant=cairo.FONT_SLANT_ITALIC)
    A.draw_text(ctx, LABEL_FONT, 7.0, "SETTINGS", 100, 31, HEAD, anchor="l", spacing=0.7)

    heading(ctx, "Dial", 24, 49, 105)
    for (text, y0, y1), my in zip(DIAL_ROWS, DIAL_MARKS):
        label(ctx, text, 42, my - 1, my + 16)
    heading(ctx, "Chime", 24, 164, 100)
    for (text, y0, y1), my in zip(CHIME_ROWS, CHIME_MARKS):
        label(ctx, text, 42, my - 1, my + 16, size=11.0)
    heading(ctx, "Options", 151, 11, 90)
    for (text, y0, y1), sy in zip(OPTION_ROWS, OPTION_STAMPS):
        label(ctx, text, 152, sy - 1, sy + 17)
    rosette(ctx, 205.5, 143.5, 23.0)
    for text, x0, x1, y0, y1 in BUTTONS:
        button(ctx, text, x0, x1, y0, y1)
    img = A.pixels(surf)
    # The places the program stamps must be exactly the card colour.
    card = [(CARD >> 16) & 255, (CARD >> 8) & 255, CARD & 255]
    k = scale
    for y in DIAL_MARKS + CHIME_MARKS:
        img[y * k:(y + 16) * k, 23 * k:39 * k] = card
    for y in OPTION_STAMPS:
        img[y * k:(y + 17) * k, 225 * k:242 * k] = card
    return img
