"""Draws the about picture (id 7): a round gold medallion with an engraved rosette, the name and a
credit line, and below them a flat cartouche whose middle the program engraves the version
into (dark at (39, 92), light one pixel lower right)."""
import math

import cairo

import artlib as A
import dials
import panel

VERSION_BOX = (39, 92, 36, 14)  # x 39..74, y 92..105: one flat colour
PLAIN = 0xF4E8C6


def engrave(ctx, family, size, text, x, y, slant=cairo.FONT_SLANT_NORMAL):
    """Cut lettering: a light edge below right, the dark cut above left."""
    A.draw_text(ctx, family, size, text, x + 0.8, y + 0.8, 0xFFF4CC, slant=slant)
    A.draw_text(ctx, family, size, text, x, y, 0x4A3610, slant=slant)


def about(scale=1):
    surf, ctx = A.canvas(A.DIAL_SIZE, A.DIAL_SIZE, scale)
    dials.draw_rim(ctx)
    cx, cy = dials.CX, dials.CY
    # The medallion's face: brushed gold, lighter towards the top left.
    ctx.new_path()
    ctx.arc(cx, cy, dials.RIM_INNER - 0.1, 0, 2 * math.pi)
    g = A.radial_gradient(cx - 14, cy - 18, 3, cx, cy, dials.RIM_INNER, ((0, 0xFFF3C8), (0.55, 0xE7C877), (1, 0xBE963E)))
    ctx.set_source(g)
    ctx.fill()
    # Fine sunburst engraving over the whole face.
    ctx.save()
    ctx.new_path()
    ctx.arc(cx, cy, dials.RIM_INNER - 1.5, 0, 2 * math.pi)
    ctx.clip()
    for k in range(96):
        a = 2 * math.pi * k / 96
        ctx.new_path()
        ctx.move_to(*A.polar(cx, cy, a, 24))
        ctx.line_to(*A.polar(cx, cy, a, 52))
        ctx.set_line_width(0.35)
        A.set_hex(ctx, 0x8A6A22 if k % 2 else 0xFFF6D8, 0.28)
        ctx.stroke()
    ctx.restore()
    # The rosette with the little clock, upper half.
    panel.rosette(ctx, cx, 33.5, 17.0)
    engrave(ctx, "P052", 17.0, "Halvane", cx, 63.5, slant=cairo.FONT_SLANT_ITALIC)
    # The cartouche for the version.
    x0, y0, x1, y1 = 33.0, 89.0, 80.0, 108.5
    r = 5.0
    ctx.new_path()
    ctx.move_to(x0 + r, y0)
    ctx.arc(x1 - r, y0 + r, r, -math.pi / 2, 0)
    ctx.arc(x1 - r, y1 - r, r, 0, math.pi / 2)
    ctx.arc(x0 + r, y1 - r, r, math.pi / 2, math.pi)
    ctx.arc(x0 + r, y0 + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()
    A.set_hex(ctx, PLAIN)
    ctx.fill_preserve()
    ctx.set_line_width(1.2)
    ctx.set_source(A.linear_gradient(x0, y0, x1, y1, [(0, 0x7E5E1C), (1, 0xF6E2A4)]))
    ctx.stroke()
    img = A.pixels(surf)
    # The credit line in our own pixel letters, cut into the gold.
    credit = "by the Halvane team"
    w = A.text_width(A.SMALL_FONT, credit)
    x = 56 - w // 2
    A.stamp_text(img, A.SMALL_FONT, credit, x + 1, 76, 0xFFF2C4, alpha=0.7, scale=scale)
    A.stamp_text(img, A.SMALL_FONT, credit, x, 75, 0x5A4214, scale=scale)
    bx, by, bw, bh = (v * scale for v in VERSION_BOX)
    img[by:by + bh, bx:bx + bw] = [(PLAIN >> 16) & 255, (PLAIN >> 8) & 255, PLAIN & 255]
    return img
