"""Draws the masked and opaque small pictures: the balance-wheel sprite sheet that swings in
the dial centre (id 6), the panel's selection mark (id 9) and its on/off lamps (id 10).

A masked sprite can only be fully opaque or fully transparent per pixel, so each shape is drawn
twice: once over the picture it will sit on (for colours with smooth edges against that
background) and once as coverage, from which the black-and-white mask is cut.
"""
import math

import cairo
import numpy as np

import artlib as A

SPRITE_W, SPRITE_H, FRAMES = 41, 38, 7
SPRITE_AT = (36, 35)  # where the program draws it on the dial
PIVOT = (A.CENTRE[0] - SPRITE_AT[0] + 0.5, A.CENTRE[1] - SPRITE_AT[1] + 0.5)
SWING = 0.95  # radians either way; seven frames make one full to-and-fro beat


def _coverage(draw, w, h, scale):
    surf = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    ctx = cairo.Context(surf)
    ctx.set_source_rgb(0, 0, 0)
    ctx.paint()
    if scale != 1:
        ctx.scale(scale, scale)
    draw(ctx, True)
    return A.pixels(surf)[:, :, 0].astype(np.float64) / 255.0


def _over(draw, background, scale):
    h, w, _ = background.shape
    surf = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    data = np.frombuffer(surf.get_data(), dtype=np.uint8).reshape(h, surf.get_stride())
    bgra = np.zeros((h, w, 4), dtype=np.uint8)
    bgra[:, :, 0], bgra[:, :, 1], bgra[:, :, 2] = background[:, :, 2], background[:, :, 1], background[:, :, 0]
    data[:, : w * 4] = bgra.reshape(h, w * 4)
    surf.mark_dirty()
    ctx = cairo.Context(surf)
    if scale != 1:
        ctx.scale(scale, scale)
    draw(ctx, False)
    return A.pixels(surf)


def _masked(draw, background, threshold=0.45, scale=1):
    """`background` is in device pixels; `draw` paints in logical ones."""
    cover = _coverage(draw, background.shape[1], background.shape[0], scale)
    colour = _over(draw, background, scale)
    opaque = cover >= threshold
    image = np.where(opaque[:, :, None], colour, 255).astype(np.uint8)
    mask = np.where(opaque[:, :, None], 0, 255).astype(np.uint8) * np.ones((1, 1, 3), dtype=np.uint8)
    # A pure-white pixel inside the mask would read as "transparent" to the eye of a tester
    # but is legal; keep opaque pixels off pure white anyway so the two keys stay apart.
    whites = opaque & (image == 255).all(axis=2)
    image[whites] = (254, 254, 254)
    return image, mask


def _solid(ctx, white, colour, alpha=1.0):
    if white:
        ctx.set_source_rgba(1, 1, 1, alpha)
    else:
        A.set_hex(ctx, colour, alpha)


def balance_wheel(theta):
    cx, cy = PIVOT

    def draw(ctx, white):
        # Hairspring: one and a half turns of blued steel; the inner end turns with the wheel,
        # the outer end is pinned, so the coil breathes as the wheel swings.
        ctx.new_path()
        r0, r1, turns = 2.3, 5.6, 1.5
        steps = 90
        for k in range(steps + 1):
            u = k / steps
            r = r0 + (r1 - r0) * u
            a = theta * (1.0 - u) + 2 * math.pi * turns * u + 0.6
            x, y = cx + r * math.cos(a), cy + r * math.sin(a)
            ctx.line_to(x, y) if k else ctx.move_to(x, y)
        ctx.set_line_width(0.95)
        _solid(ctx, white, 0x33477A)
        ctx.stroke()
        # Rim and three arms.
        ctx.new_path()
        ctx.arc(cx, cy, 8.6, 0, 2 * math.pi)
        ctx.set_line_width(1.7)
        if white:
            _solid(ctx, True, 0)
        else:
            g = A.linear_gradient(cx - 9, cy - 9, cx + 9, cy + 9, ((0, 0xFFF0B0), (0.5, 0xD9AE4A), (1, 0x8C6418)))
            ctx.set_source(g)
        ctx.stroke()
        for k in range(3):
            a = theta + k * 2 * math.pi / 3
            ctx.new_path()
            ctx.move_to(cx + 1.4 * math.cos(a), cy + 1.4 * math.sin(a))
            ctx.line_to(cx + 8.0 * math.cos(a), cy + 8.0 * math.sin(a))
            ctx.set_line_width(1.15)
            _solid(ctx, white, 0xC89A38)
            ctx.stroke()
        # Two timing screws on the rim, opposite each other: they make the swing easy to see.
        for k in (0, 1):
            a = theta + 0.5 + k * math.pi
            ctx.new_path()
            ctx.arc(cx + 9.0 * math.cos(a), cy + 9.0 * math.sin(a), 1.25, 0, 2 * math.pi)
            _solid(ctx, white, 0x6E4E14)
            ctx.fill()
        # The jewel in the middle.
        ctx.new_path()
        ctx.arc(cx, cy, 1.55, 0, 2 * math.pi)
        _solid(ctx, white, 0xA8183A)
        ctx.fill()
        if not white:
            ctx.new_path()
            ctx.arc(cx - 0.45, cy - 0.45, 0.5, 0, 2 * math.pi)
            A.set_hex(ctx, 0xFFC8D0)
            ctx.fill()

    return draw


def sprite_sheet(dial, scale=1):
    """Seven frames over the dial's centre (`dial` is a dial picture as RGB, at `scale`)."""
    x0, y0 = SPRITE_AT[0] * scale, SPRITE_AT[1] * scale
    w, h = SPRITE_W * scale, SPRITE_H * scale
    behind = dial[y0:y0 + h, x0:x0 + w].copy()
    sheet = np.full((h * 2, w * FRAMES, 3), 255, dtype=np.uint8)
    for k in range(FRAMES):
        theta = SWING * math.sin(2 * math.pi * k / FRAMES)
        image, mask = _masked(balance_wheel(theta), behind, scale=scale)
        sheet[:h, k * w:(k + 1) * w] = image
        sheet[h:, k * w:(k + 1) * w] = mask
    return sheet


# --- panel marks ---------------------------------------------------------------------------

def selection_mark(card, scale=1):
    """A polished gold bead with a ruby centre, 16 x 16, over the panel's card colour."""

    def draw(ctx, white):
        cx, cy = 8.0, 8.0
        ctx.new_path()
        ctx.arc(cx, cy, 6.6, 0, 2 * math.pi)
        if white:
            _solid(ctx, True, 0)
            ctx.fill()
            return
        A.set_hex(ctx, 0x6A4C12)
        ctx.fill()
        ctx.new_path()
        ctx.arc(cx, cy, 5.7, 0, 2 * math.pi)
        g = A.radial_gradient(cx - 2, cy - 2.4, 0.5, cx, cy, 6.2, ((0, 0xFFF6CC), (0.45, 0xE6C160), (1, 0x9A7220)))
        ctx.set_source(g)
        ctx.fill()
        ctx.new_path()
        ctx.arc(cx, cy, 2.6, 0, 2 * math.pi)
        g = A.radial_gradient(cx - 0.8, cy - 0.9, 0.2, cx, cy, 2.8, ((0, 0xFF8A9C), (0.6, 0xB0203A), (1, 0x6A0E20)))
        ctx.set_source(g)
        ctx.fill()
        ctx.new_path()
        ctx.arc(cx - 1.0, cy - 1.1, 0.6, 0, 2 * math.pi)
        A.set_hex(ctx, 0xFFFFFF, 0.85)
        ctx.fill()

    behind = np.empty((16 * scale, 16 * scale, 3), dtype=np.uint8)
    behind[:] = [(card >> 16) & 255, (card >> 8) & 255, card & 255]
    image, mask = _masked(draw, behind, threshold=0.5, scale=scale)
    return np.concatenate([image, mask], axis=0)


def option_stamps(card, scale=1):
    """18 x 36: the lit lamp in the 17 x 17 cell at (0, 0), the dark one at (0, 17)."""
    surf, ctx = A.canvas(18, 36, scale)
    A.set_hex(ctx, card)
    ctx.paint()
    for top, lit in ((0, True), (17, False)):
        cx, cy = 8.5, top + 8.5
        # Bezel.
        ctx.new_path()
        ctx.arc(cx, cy, 7.2, 0, 2 * math.pi)
        g = A.linear_gradient(cx - 7, cy - 7, cx + 7, cy + 7, ((0, 0xFFF0B8), (0.5, 0xCFA84E), (1, 0x7E5C18)))
        ctx.set_source(g)
        ctx.fill()
        ctx.new_path()
        ctx.arc(cx, cy, 5.5, 0, 2 * math.pi)
        stops = ((0, 0xFFFBE0), (0.35, 0xFFD45A), (0.8, 0xE08A18), (1, 0x9A4E08)) if lit else \
                ((0, 0xE4E1DA), (0.4, 0xA8A49C), (1, 0x5E5B55))
        g = A.radial_gradient(cx - 1.6, cy - 1.8, 0.4, cx, cy, 5.8, stops)
        ctx.set_source(g)
        ctx.fill()
        ctx.new_path()
        ctx.arc(cx - 1.8, cy - 2.0, 1.1, 0, 2 * math.pi)
        A.set_hex(ctx, 0xFFFFFF, 0.8 if lit else 0.45)
        ctx.fill()
    return A.pixels(surf)
