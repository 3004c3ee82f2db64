"""Draws the program icon: a tiny gold-rimmed clock at ten past ten. Writes the Windows icon
(32 x 32 and 16 x 16, 16 colours each, with AND masks), a larger true-colour PNG for desktops
that take one, and true-colour PNGs at the icon theme's sizes for Linux desktops."""
import math
import struct

import cairo
import numpy as np

import artlib as A

# The sizes of the PNG icons for the desktop's icon theme (hicolor/NxN/apps).
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def render(size):
    """ARGB render of the icon at `size` pixels, as an (h, w, 4) RGBA array."""
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    ctx = cairo.Context(surf)
    s = size / 32.0
    cx = cy = size / 2.0
    ctx.new_path()
    ctx.arc(cx, cy, 15.6 * s, 0, 2 * math.pi)
    g = A.linear_gradient(0, 0, size, size, ((0, 0xFFEFB0), (0.5, 0xD4AA44), (1, 0x7A5614)))
    ctx.set_source(g)
    ctx.fill()
    ctx.new_path()
    ctx.arc(cx, cy, 12.6 * s, 0, 2 * math.pi)
    g = A.radial_gradient(cx - 3 * s, cy - 3 * s, 1, cx, cy, 12.6 * s, ((0, 0xFFFDF5), (1, 0xEFE2C2)))
    ctx.set_source(g)
    ctx.fill()
    for h in range(12):
        if size < 24 and h % 3:
            continue  # at 16 pixels only the quarter marks stay legible
        a = A.ring_angle(h, 12)
        r0 = (9.0 if h % 3 == 0 else 10.2) * s
        ctx.new_path()
        ctx.move_to(*A.polar(cx, cy, a, r0))
        ctx.line_to(*A.polar(cx, cy, a, 11.6 * s))
        ctx.set_line_width((1.6 if h % 3 == 0 else 0.9) * s)
        A.set_hex(ctx, 0x2E2820)
        ctx.stroke()
    for a, length, width in ((A.ring_angle(10 + 10 / 60.0, 12), 6.5, 2.4), (A.ring_angle(10, 60), 9.5, 1.6)):
        ctx.new_path()
        ctx.move_to(cx, cy)
        ctx.line_to(*A.polar(cx, cy, a, length * s))
        ctx.set_line_width(width * max(s, 0.75))
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        A.set_hex(ctx, 0x303030)
        ctx.stroke()
    ctx.new_path()
    ctx.arc(cx, cy, 1.6 * s, 0, 2 * math.pi)
    A.set_hex(ctx, 0xB0203A)
    ctx.fill()
    surf.flush()
    buf = np.frombuffer(surf.get_data(), dtype=np.uint8).reshape(size, surf.get_stride())[:, : size * 4]
    bgra = buf.reshape(size, size, 4).astype(np.float64)
    alpha = bgra[:, :, 3]
    rgb = np.zeros((size, size, 3))
    nz = alpha > 0
    for c, k in ((0, 2), (1, 1), (2, 0)):  # un-premultiply
        rgb[:, :, c][nz] = bgra[:, :, k][nz] * 255.0 / alpha[nz]
    return np.dstack([np.clip(np.round(rgb), 0, 255), alpha]).astype(np.uint8)


def icon_image(size):
    """16-colour image and AND mask: edge pixels are blended over a mid grey before the cut,
    so the outline looks smooth on light and dark taskbars alike."""
    rgba = render(size).astype(np.float64)
    a = rgba[:, :, 3:4] / 255.0
    over = rgba[:, :, :3] * a + 0x90 * (1 - a)
    opaque = rgba[:, :, 3] >= 110
    rgb = np.where(opaque[:, :, None], over, 0).astype(np.uint8)
    palette, indices = _reduce(rgb, opaque)
    return palette, indices, ~opaque


def _reduce(rgb, opaque):
    """Median cut down to 15 colours plus the black of the transparent pixels."""
    inner = rgb[opaque].reshape(-1, 1, 3)
    colours = inner.reshape(-1, 3).astype(np.float64)
    keys = (colours[:, 0].astype(np.int64) << 16) | (colours[:, 1].astype(np.int64) << 8) | colours[:, 2].astype(np.int64)
    uniq, inv, counts = np.unique(keys, return_inverse=True, return_counts=True)
    cols = np.stack([(uniq >> 16) & 255, (uniq >> 8) & 255, uniq & 255], axis=1).astype(np.float64)
    centres = A._median_cut(cols, counts.astype(np.float64), 15)
    centres = np.clip(np.round(centres), 0, 255).astype(np.int64)
    palette = [0] + sorted(set(((centres[:, 0] << 16) | (centres[:, 1] << 8) | centres[:, 2]).tolist()))
    pal = np.array([[(c >> 16) & 255, (c >> 8) & 255, c & 255] for c in palette], dtype=np.float64)
    h, w, _ = rgb.shape
    idx = A._nearest(rgb.reshape(-1, 3).astype(np.float64), pal[1:]) + 1
    idx = idx.reshape(h, w)
    idx[~opaque] = 0
    return palette, idx.astype(np.uint8)


def ico_entry_bytes(palette, indices, transparent):
    h, w = indices.shape
    xor_stride = ((w * 4 + 31) // 32) * 4
    and_stride = ((w + 31) // 32) * 4
    xor = bytearray()
    andm = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(0, w, 2):
            row.append((int(indices[y, x]) << 4) | int(indices[y, x + 1]))
        xor += row + b"\0" * (xor_stride - len(row))
        bits = bytearray(and_stride)
        for x in range(w):
            if transparent[y, x]:
                bits[x // 8] |= 0x80 >> (x % 8)
        andm += bits
    pal = bytearray()
    for k in range(16):
        c = palette[k] if k < len(palette) else 0
        pal += struct.pack("<BBBB", c & 255, (c >> 8) & 255, (c >> 16) & 255, 0)
    head = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 4, 0, len(xor) + len(andm), 0, 0, 16, 0)
    return bytes(head + pal + xor + andm)


def ico_bytes(sizes=(32, 16)):
    images = []
    for size in sizes:
        palette, indices, transparent = icon_image(size)
        images.append((size, ico_entry_bytes(palette, indices, transparent)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return bytes(out)


def icon_preview(size):
    """What the 16-colour icon looks like, as RGBA (for the contact sheet and for checking)."""
    palette, indices, transparent = icon_image(size)
    pal = np.array([[(c >> 16) & 255, (c >> 8) & 255, c & 255] for c in palette] + [[0, 0, 0]] * 16, dtype=np.uint8)
    rgb = pal[indices]
    alpha = np.where(transparent, 0, 255).astype(np.uint8)
    return np.dstack([rgb, alpha])
