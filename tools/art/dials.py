"""Draws the dial pictures (the ids the program's dial table gives them) and the parts they
share: the gold rim, the ivory face, the centre aperture with the movement plate the
balance-wheel sprite swings over, the month sub-dial, the date windows and the weekday plaque.
The places of the date marks and windows come from the program's dial table (engine/dials.inc);
every scale mark is placed on the ray the program's geometry gives its value (artlib has the
same formulas).
"""
import math

import cairo
import numpy as np

import artlib as A

# Cairo coordinates of pixel (x, y)'s centre are (x + 0.5, y + 0.5).
CX, CY = A.CENTRE[0] + 0.5, A.CENTRE[1] + 0.5

OUTSIDE = 0x808080  # the corners outside the window's circle
INK = 0x2E2820      # numerals and ticks: a warm near-black, a shade apart from the hands
INK_SOFT = 0x75664A
GOLD_LIGHT = 0xFFF1BE
GOLD = 0xD7B257
GOLD_DEEP = 0x8C671C
GOLD_LINE = 0xA9852F
FACE_CENTRE = 0xFFFCF3
FACE_EDGE = 0xF1E6CC
PLATE_LIGHT = 0xE6D6AE
PLATE_DARK = 0xB59A64
RUBY = 0xB0203A
WHITE = 0xFFFFFF

RIM_OUTER = 56.5
RIM_INNER = 51.2
TRACK_OUT = 48.6
TRACK_IN = 45.6
MAJOR_IN = 42.8
APERTURE = 10.6  # radius of the window onto the movement

# The weekday mark's box; where each dial has it, and its other marks, is in the dial table.
WEEKDAY_W, WEEKDAY_H = 14, 12
_BY_KIND = {k["kind"]: k for k in A.DIAL_KINDS}
SUBDIAL_R = 12.3

ROMAN_FONT = "P052"
NUMERAL_COLOUR = INK


def ring(ctx, cx, cy, r_out, r_in):
    ctx.new_path()
    ctx.arc(cx, cy, r_out, 0, 2 * math.pi)
    ctx.new_sub_path()
    ctx.arc_negative(cx, cy, r_in, 2 * math.pi, 0)


def draw_rim(ctx):
    """The case: a polished gold band lit from the top left, stepping down into the dial."""
    A.set_hex(ctx, OUTSIDE)
    ctx.paint()
    ring(ctx, CX, CY, RIM_OUTER, RIM_INNER)
    ctx.set_source(A.linear_gradient(CX - 50, CY - 50, CX + 50, CY + 50,
                                   [(0.0, GOLD_LIGHT), (0.35, 0xE9C977), (0.62, GOLD), (1.0, GOLD_DEEP)]))
    ctx.fill()
    # A soft specular band across the top left of the bezel.
    ring(ctx, CX, CY, 55.2, 53.4)
    g = cairo.RadialGradient(CX - 30, CY - 34, 2, CX - 30, CY - 34, 46)
    g.add_color_stop_rgba(0, 1, 1, 0.93, 0.85)
    g.add_color_stop_rgba(1, 1, 1, 0.93, 0.0)
    ctx.set_source(g)
    ctx.fill()
    # Inner bevel: darker at the top left, lighter at the bottom right, so the face sits lower.
    ring(ctx, CX, CY, RIM_INNER + 1.3, RIM_INNER - 0.2)
    ctx.set_source(A.linear_gradient(CX - 45, CY - 45, CX + 45, CY + 45,
                                   [(0.0, 0x7A5A18), (0.5, 0xB8943E), (1.0, 0xF6E2A4)]))
    ctx.fill()
    # A fine dark line where the bezel meets the case edge (mostly outside the window).
    ctx.new_path()
    ctx.arc(CX, CY, RIM_OUTER - 0.9, 0, 2 * math.pi)
    A.set_hex(ctx, 0x6A4E14, 0.55)
    ctx.set_line_width(0.8)
    ctx.stroke()


def draw_face(ctx):
    ctx.new_path()
    ctx.arc(CX, CY, RIM_INNER - 0.1, 0, 2 * math.pi)
    g = A.radial_gradient(CX - 8, CY - 10, 4, CX, CY, RIM_INNER, ((0.0, FACE_CENTRE), (0.75, 0xFAF3E2), (1.0, FACE_EDGE)))
    ctx.set_source(g)
    ctx.fill()
    # A shadow the bezel casts on the face, top left.
    ring(ctx, CX, CY, RIM_INNER, RIM_INNER - 2.2)
    g = cairo.RadialGradient(CX + 6, CY + 6, RIM_INNER - 2.2, CX + 6, CY + 6, RIM_INNER + 6)
    g.add_color_stop_rgba(0, 0.45, 0.35, 0.15, 0.0)
    g.add_color_stop_rgba(1, 0.45, 0.35, 0.15, 0.22)
    ctx.set_source(g)
    ctx.fill()


def tick(ctx, angle, r0, r1, width, colour, alpha=1.0):
    x0, y0 = A.polar(CX, CY, angle, r0)
    x1, y1 = A.polar(CX, CY, angle, r1)
    ctx.new_path()
    ctx.move_to(x0, y0)
    ctx.line_to(x1, y1)
    ctx.set_line_width(width)
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    A.set_hex(ctx, colour, alpha)
    ctx.stroke()


def dot(ctx, x, y, r, colour, alpha=1.0):
    ctx.new_path()
    ctx.arc(x, y, r, 0, 2 * math.pi)
    A.set_hex(ctx, colour, alpha)
    ctx.fill()


def baton(ctx, angle, r0, r1, width):
    """An applied gold index: a small faceted bar with a dark edge, lit from the top left."""
    x0, y0 = A.polar(CX, CY, angle, r0)
    x1, y1 = A.polar(CX, CY, angle, r1)
    ctx.new_path()
    ctx.move_to(x0, y0)
    ctx.line_to(x1, y1)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_width(width + 0.9)
    A.set_hex(ctx, 0x5E4614)
    ctx.stroke_preserve()
    ctx.set_line_width(width)
    ctx.set_source(A.linear_gradient(x0 - 2, y0 - 2, x1 + 2, y1 + 2, [(0, GOLD_LIGHT), (1, GOLD)]))
    ctx.stroke()


def track_arc(ctx, a0, a1):
    """The railway track's two fine rails, from angle a0 clockwise to a1."""
    for r in (TRACK_OUT, TRACK_IN):
        ctx.new_path()
        ctx.arc(CX, CY, r, a0, a1)
        ctx.set_line_width(0.55)
        A.set_hex(ctx, INK, 0.75)
        ctx.stroke()


def scale_ticks(ctx, angles_minor, angles_major):
    for a in angles_minor:
        tick(ctx, a, TRACK_IN, TRACK_OUT, 0.75, INK, 0.95)
    for a in angles_major:
        tick(ctx, a, MAJOR_IN, TRACK_OUT + 0.2, 1.25, INK)


def numeral(ctx, text, angle, r, size, family=ROMAN_FONT, spacing=0.35):
    x, y = A.polar(CX, CY, angle, r)
    A.draw_text(ctx, family, size, text, x, y, NUMERAL_COLOUR, spacing=spacing)


def tiny_number(img, text, angle, r, colour, scale=1):
    """The pixel digits, their box centred on the point at radius r on the ray."""
    x, y = A.polar(A.CENTRE[0], A.CENTRE[1], angle, r)
    w = A.text_width(A.TINY_DIGITS, text)
    A.stamp_text(img, A.TINY_DIGITS, text, int(round(x - (w - 1) / 2.0)), int(round(y - 2)), colour, scale=scale)


# --- the centre movement -----------------------------------------------------------------------

def draw_movement(ctx):
    """The aperture: a sunken ring of gold, the gilt plate with circular graining, two jewels
    and the balance cock's screw. The balance wheel itself is the animated sprite."""
    # Sunken edge.
    ring(ctx, CX, CY, APERTURE + 1.3, APERTURE)
    ctx.set_source(A.linear_gradient(CX - 12, CY - 12, CX + 12, CY + 12, [(0, 0x8A6820), (0.5, 0xC9A54E), (1, GOLD_LIGHT)]))
    ctx.fill()
    ctx.new_path()
    ctx.arc(CX, CY, APERTURE, 0, 2 * math.pi)
    g = A.radial_gradient(CX - 3, CY - 4, 1, CX, CY, APERTURE, ((0, PLATE_LIGHT), (1, PLATE_DARK)))
    ctx.set_source(g)
    ctx.fill_preserve()
    ctx.save()
    ctx.clip()
    # Perlage: overlapping faint circles.
    for k, (px, py) in enumerate([(-6, -6), (0, -7), (6, -6), (-7, 0), (7, 0), (-6, 6), (0, 7), (6, 6), (0, 0)]):
        ctx.new_path()
        ctx.arc(CX + px, CY + py, 3.2, 0, 2 * math.pi)
        A.set_hex(ctx, 0xFFF6DA if k % 2 == 0 else 0x9C834E, 0.22)
        ctx.set_line_width(0.9)
        ctx.stroke()
    # Inner shadow from the top left edge.
    g = cairo.RadialGradient(CX + 2, CY + 2, APERTURE - 2.5, CX + 2, CY + 2, APERTURE + 1.5)
    g.add_color_stop_rgba(0, 0.25, 0.18, 0.05, 0.0)
    g.add_color_stop_rgba(1, 0.25, 0.18, 0.05, 0.45)
    ctx.set_source(g)
    ctx.paint()
    ctx.restore()
    # Two jewels in gold chatons on the plate, low left and low right.
    for jx, jy in ((-6.5, 5.5), (6.5, 5.5)):
        dot(ctx, CX + jx, CY + jy, 1.7, 0xE4C470)
        dot(ctx, CX + jx, CY + jy, 1.05, RUBY)
        dot(ctx, CX + jx - 0.35, CY + jy - 0.35, 0.35, 0xFFC0C8, 0.9)


# --- the date furniture ---------------------------------------------------------------------

def bevel_oval(ctx, x0, y0, x1, y1):
    """A white window over pixels x0..x1, y0..y1 (inclusive) in a bevelled gold frame."""
    cx, cy = (x0 + x1 + 1) / 2.0, (y0 + y1 + 1) / 2.0
    rx, ry = (x1 - x0 + 1) / 2.0, (y1 - y0 + 1) / 2.0

    def oval(extra):
        ctx.new_path()
        ctx.save()
        ctx.translate(cx, cy)
        ctx.scale(rx + extra, ry + extra)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()

    oval(1.6)
    ctx.set_source(A.linear_gradient(cx - rx, cy - ry, cx + rx, cy + ry, [(0, 0x8A6820), (0.55, GOLD), (1, GOLD_LIGHT)]))
    ctx.fill()
    oval(0.5)
    ctx.set_source(A.linear_gradient(cx - rx, cy - ry, cx + rx, cy + ry, [(0, 0xE8D8B0), (1, WHITE)]))
    ctx.fill()
    # The white reaches a little further at 2x, where the finer edge no longer blurs light over
    # the corners the date glyphs touch.
    oval(-0.2 if ctx.get_matrix().xx == 1 else 0.3)
    A.set_hex(ctx, WHITE)
    ctx.fill()


def weekday_plaque(ctx, box):
    x, y, w, h = box
    # A rounded frame just outside the plain box.
    ctx.new_path()
    r = 3.0
    x0, y0, x1, y1 = x - 1.2, y - 1.2, x + w + 1.2, y + h + 1.2
    ctx.move_to(x0 + r, y0)
    ctx.arc(x1 - r, y0 + r, r, -math.pi / 2, 0)
    ctx.arc(x1 - r, y1 - r, r, 0, math.pi / 2)
    ctx.arc(x0 + r, y1 - r, r, math.pi / 2, math.pi)
    ctx.arc(x0 + r, y0 + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()
    ctx.set_source(A.linear_gradient(x0, y0, x1, y1, [(0, 0x9A7828), (0.5, GOLD), (1, GOLD_LIGHT)]))
    ctx.fill()
    ctx.rectangle(x - 0.3, y - 0.3, w + 0.6, h + 0.6)
    A.set_hex(ctx, WHITE)
    ctx.fill()


def month_subdial(ctx, img_marks, pivot):
    """The month dial: a sunken ring with fine concentric grain, even months numbered, odd ones
    dotted; numbers are drawn later as pixel digits into `img_marks` (a list to fill)."""
    sx, sy = pivot[0] + 0.5, pivot[1] + 0.5
    ring(ctx, sx, sy, SUBDIAL_R + 1.1, SUBDIAL_R)
    ctx.set_source(A.linear_gradient(sx - 12, sy - 12, sx + 12, sy + 12, [(0, 0x8A6820), (0.5, GOLD), (1, GOLD_LIGHT)]))
    ctx.fill()
    ctx.new_path()
    ctx.arc(sx, sy, SUBDIAL_R, 0, 2 * math.pi)
    A.set_hex(ctx, 0xF6EEDB)
    ctx.fill()
    for r in np.arange(2.0, SUBDIAL_R, 1.5):
        ctx.new_path()
        ctx.arc(sx, sy, r, 0, 2 * math.pi)
        A.set_hex(ctx, 0xC8B48A, 0.18)
        ctx.set_line_width(0.5)
        ctx.stroke()
    for m in range(1, 13):
        a = A.month_angle(m)
        if m % 2:
            x, y = A.polar(sx, sy, a, 10.0)
            dot(ctx, x, y, 0.75, INK_SOFT, 0.9)
        else:
            img_marks.append((str(m), a))
    # The pivot the month hand turns on.
    dot(ctx, sx, sy, 1.6, GOLD_DEEP)


def stamp_month_numbers(img, marks, scale, pivot):
    for text, a in marks:
        x, y = A.polar(pivot[0], pivot[1], a, 9.3 if len(text) == 1 else 9.0)
        w = A.text_width(A.TINY_DIGITS, text)
        A.stamp_text(img, A.TINY_DIGITS, text, int(round(x - (w - 1) / 2.0)), int(round(y - 2)), INK_SOFT,
                     scale=scale)


def force_white(img, x, y, w, h, scale=1):
    img[y * scale:(y + h) * scale, x * scale:(x + w) * scale] = 255


# --- the dials ----------------------------------------------------------------------------------

def date_furniture(ctx, table):
    """The date windows and the weekday plaque where the dial table puts the marks."""
    for window in table["windows"]:
        bevel_oval(ctx, *window)
    weekday_plaque(ctx, table["weekday"] + (WEEKDAY_W, WEEKDAY_H))


def flyback(kind, scale=1):
    """kind 'A' or 'B'; `scale` device pixels to the logical pixel."""
    table = _BY_KIND["Flyback" + kind]
    surf, ctx = A.canvas(A.DIAL_SIZE, A.DIAL_SIZE, scale)
    draw_rim(ctx)
    draw_face(ctx)
    value_angle = A.flyback_a_value_angle if kind == "A" else A.flyback_b_value_angle
    start, end = value_angle(30 if kind == "A" else 0), value_angle(60)
    # The scale runs clockwise from 8 o'clock over the top to 4 o'clock.
    a0 = start
    a1 = end + 2 * math.pi if end < start else end
    track_arc(ctx, a0, a1)
    if kind == "A":
        values = list(range(30, 60)) + list(range(0, 30)) + [60]
    else:
        values = list(range(0, 61))
    minor = [value_angle(v) for v in values if v % 5]
    major = [value_angle(v) for v in values if v % 5 == 0]
    scale_ticks(ctx, minor, major)
    # End stops of the scale: small gold lozenges just outside the start and the end.
    for a, sign in ((a0, -1), (a1, 1)):
        baton(ctx, a + sign * 0.07, TRACK_IN - 0.3, TRACK_OUT - 0.2, 1.1)
    # Roman hours every three hours, upright.
    if kind == "A":
        romans = [("VI", 30), ("IX", 45), ("XII", 0), ("III", 15), ("VI", 60)]
    else:
        romans = [("XII", 0), ("III", 15), ("VI", 30), ("IX", 45), ("XII", 60)]
    for text, v in romans:
        a = value_angle(v)
        # The numerals at the two ends step a little into the scale, clear of the sub-dial
        # and the date window below them.
        if v == romans[0][1]:
            a += 0.13
        elif v == romans[-1][1]:
            a -= 0.13
        numeral(ctx, text, a, 35.0, 9.6)
    # Gold batons for the hours between the numerals and the minute figures.
    for v in (5, 25, 35, 55):
        baton(ctx, value_angle(v), 37.0, 41.0, 1.3)
    draw_movement(ctx)
    marks = []
    month_subdial(ctx, marks, table["month_pivot"])
    date_furniture(ctx, table)
    img = A.pixels(surf)
    # Minute figures every ten, where no hour numeral stands.
    for v in (10, 20, 40, 50):
        tiny_number(img, str(v), value_angle(v), 39.2, INK_SOFT, scale)
    stamp_month_numbers(img, marks, scale, table["month_pivot"])
    force_white(img, *(table["weekday"] + (WEEKDAY_W, WEEKDAY_H)), scale=scale)
    return img


def hours12(scale=1):
    table = _BY_KIND["Hours12"]
    surf, ctx = A.canvas(A.DIAL_SIZE, A.DIAL_SIZE, scale)
    draw_rim(ctx)
    draw_face(ctx)
    # Minute dots on a fine ring, every fifth a little larger.
    ctx.new_path()
    ctx.arc(CX, CY, 47.0, 0, 2 * math.pi)
    ctx.set_line_width(0.5)
    A.set_hex(ctx, INK, 0.55)
    ctx.stroke()
    for m in range(60):
        a = A.ring_angle(m, 60)
        x, y = A.polar(CX, CY, a, 47.0)
        if m % 5:
            dot(ctx, x, y, 0.72, INK)
    for h in range(12):
        a = A.ring_angle(h, 12)
        if h % 3:
            baton(ctx, a, 38.5, 45.2, 1.6)
        else:
            x, y = A.polar(CX, CY, a, 47.0)
            dot(ctx, x, y, 1.25, INK)
    for text, h in (("XII", 0), ("III", 3), ("VI", 6), ("IX", 9)):
        numeral(ctx, text, A.ring_angle(h, 12), 37.0 if h != 6 else 38.6, 11.0)
    draw_movement(ctx)
    date_furniture(ctx, table)
    img = A.pixels(surf)
    force_white(img, *(table["weekday"] + (WEEKDAY_W, WEEKDAY_H)), scale=scale)
    return img


def hours24(scale=1):
    table = _BY_KIND["Hours24"]
    surf, ctx = A.canvas(A.DIAL_SIZE, A.DIAL_SIZE, scale)
    draw_rim(ctx)
    draw_face(ctx)
    ctx.new_path()
    ctx.arc(CX, CY, 47.4, 0, 2 * math.pi)
    ctx.set_line_width(0.5)
    A.set_hex(ctx, INK, 0.55)
    ctx.stroke()
    for m in range(60):
        a = A.ring_angle(m, 60)
        x, y = A.polar(CX, CY, a, 47.4)
        if m % 5:
            dot(ctx, x, y, 0.7, INK)
        else:
            tick(ctx, a, 45.0, 49.6, 1.3, INK)
    for h in range(24):
        a = A.ring_angle(h, 24)
        if h % 3:
            baton(ctx, a, 41.2, 43.4, 1.2)
    for h in range(0, 24, 3):
        text = "24" if h == 0 else str(h)
        r = {12: 39.6, 9: 39.8, 15: 40.2}.get(h, 37.6)
        numeral(ctx, text, A.ring_angle(h, 24), r, 9.4, spacing=0.2)
    draw_movement(ctx)
    date_furniture(ctx, table)
    img = A.pixels(surf)
    force_white(img, *(table["weekday"] + (WEEKDAY_W, WEEKDAY_H)), scale=scale)
    return img


# The drawing of each kind of the dial table, by its name there.
DRAW = {"FlybackA": lambda scale: flyback("A", scale), "FlybackB": lambda scale: flyback("B", scale),
        "Hours12": hours12, "Hours24": hours24}


def dial_pictures(scale=1):
    """Every dial of the program's table, by its picture id."""
    return {k["picture"]: DRAW[k["kind"]](scale) for k in A.DIAL_KINDS}
