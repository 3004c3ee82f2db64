"""Shared pieces of Halvane's picture generators: the dial geometry exactly as the program
computes it, cairo canvases in pixel coordinates, palette quantisation to 256 colours, and
writers for 8-bit BMP, 4-bit ICO and PNG files. Every step is deterministic, so the committed
pictures regenerate to the same bytes.
"""
import math
import os
import re
import struct
import subprocess
import zlib

import cairo
import numpy as np

# --- the program's geometry (same constants and the same order of operations) ----------------

PI = 3.14159265358979
TWO_PI = PI + PI
HALF_PI = PI / 2


def read_dial_table():
    """The program's dial table (engine/dials.inc): the dial's size and centre, and per kind (in
    the order of its stored byte) its picture, hand rule, month display, date-mark places, hands
    and date windows."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "dials.inc")
    geometry, kinds = None, {}
    for line in open(path, encoding="utf-8"):
        m = re.match(r"(DIAL\w*)\((.*)\)\s*$", line)
        if not m:
            continue
        args = [a.strip() for a in m.group(2).split(",")]
        what = m.group(1)
        if what == "DIAL_GEOMETRY":
            geometry = dict(zip(("size", "centre", "shadow_offset"), (int(a) for a in args)))
            continue
        if what == "DIAL":
            kinds[args[0]] = {"kind": args[0], "picture": int(args[1]), "hands": args[2], "month": args[3],
                              "hand": {}, "windows": []}
            continue
        k = kinds[args[0]]
        v = [int(a, 0) if re.match(r"^(0x[0-9A-Fa-f]+|\d+)$", a) else a for a in args[1:]]
        if what == "DIAL_WEEKDAY":
            k["weekday"] = tuple(v)
        elif what == "DIAL_DAY":
            k["day"] = tuple(v)
        elif what == "DIAL_MONTH_NUMBER":
            k["month_number"] = tuple(v)
        elif what == "DIAL_MONTH_HAND":
            k["month_pivot"] = tuple(v)
        elif what == "DIAL_HAND":
            k["hand"][v[0]] = dict(zip(("length", "tail", "pen", "colour", "shadow_pen"), v[1:]))
        elif what == "DIAL_HOUR_STRIPE":
            k["hour_stripe"] = v[0]
        elif what == "DIAL_HAND_SHADOW":
            k["shadow"] = tuple(v)
        elif what == "DIAL_WINDOW":
            k["windows"].append(tuple(v))
        else:
            raise ValueError("%s: unknown line %s" % (path, what))
    return geometry, list(kinds.values())


DIAL_GEOMETRY, DIAL_KINDS = read_dial_table()
DIAL_SIZE = DIAL_GEOMETRY["size"]
CENTRE = (DIAL_GEOMETRY["centre"], DIAL_GEOMETRY["centre"])  # pixel the hands start from


def ring_angle(p, ring):
    return TWO_PI * p / ring - HALF_PI


def f32_frac60(v):
    """The single-precision v/60 of the program."""
    return np.float32(v) / np.float32(60.0)


def flyback_a_value_angle(v):
    """FlybackA's 60-scale: value v (0..60, 60 meaning the end of the scale) as the minute hand
    stands at v minutes 0 seconds; 30 is the start, 60 is drawn as the end (the hand's 30 + 29:59
    limit is the same ray as position 80 = 20 on the ring)."""
    if v < 30:
        return ring_angle(float(np.float32(v)) / 1.5, 60)
    if v == 60:  # the end of the scale: where the sweeps begin, 4 o'clock
        return ring_angle(30.0 / 1.5, 60)
    return ring_angle(float(np.float32(v)) / 1.5 + 20, 60)


def flyback_b_value_angle(v):
    """FlybackB's 60-scale: value v from 0 (start, 8 o'clock) to 60 (end, 4 o'clock)."""
    return ring_angle(float(np.float32(v)) / 1.5 - 20, 60)


def flyback_a_hour_angle(h):
    """FlybackA's hour hand at h o'clock sharp, h in 6..18 for the day scale (6 is its start)."""
    H = float(np.float32(h))
    if h <= 5:
        return ring_angle(H / 1.5, 12)
    return ring_angle(H / 1.5 + (8 if h > 17 else 4), 12)


def flyback_b_hour_angle(h):
    H = float(np.float32(h)) / 1.5
    return ring_angle(H if h > 11 else H - 4, 12)


def month_angle(m):
    return m * TWO_PI / 12 - HALF_PI


# --- canvases ------------------------------------------------------------------------------

def canvas(w, h, scale=1):
    """A w x h canvas in the program's logical pixels, `scale` device pixels to each: the same
    drawing code paints the 1x picture and its 2x one."""
    surf = cairo.ImageSurface(cairo.FORMAT_RGB24, w * scale, h * scale)
    ctx = cairo.Context(surf)
    if scale != 1:
        ctx.scale(scale, scale)
    return surf, ctx


def hexrgb(c):
    return ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0


def with_stops(g, stops):
    """Adds (offset, 0xRRGGBB) colour stops to a cairo gradient and returns it."""
    for off, col in stops:
        r, gg, b = hexrgb(col)
        g.add_color_stop_rgb(off, r, gg, b)
    return g


def linear_gradient(x0, y0, x1, y1, stops):
    return with_stops(cairo.LinearGradient(x0, y0, x1, y1), stops)


def radial_gradient(cx0, cy0, r0, cx1, cy1, r1, stops):
    return with_stops(cairo.RadialGradient(cx0, cy0, r0, cx1, cy1, r1), stops)


def set_hex(ctx, c, alpha=1.0):
    r, g, b = hexrgb(c)
    if alpha >= 1.0:
        ctx.set_source_rgb(r, g, b)
    else:
        ctx.set_source_rgba(r, g, b, alpha)


def pixels(surf):
    """The canvas as an (h, w, 3) uint8 RGB array."""
    surf.flush()
    w, h, stride = surf.get_width(), surf.get_height(), surf.get_stride()
    buf = np.frombuffer(surf.get_data(), dtype=np.uint8).reshape(h, stride)[:, : w * 4]
    bgra = buf.reshape(h, w, 4)
    return np.ascontiguousarray(bgra[:, :, [2, 1, 0]])


def polar(cx, cy, angle, r):
    return cx + r * math.cos(angle), cy + r * math.sin(angle)


def require_fonts(*families):
    """Refuses to draw with a substitute: a missing font would silently change every picture."""
    for fam in families:
        out = subprocess.run(["fc-match", "-f", "%{family}", fam], capture_output=True, text=True, check=True).stdout
        if fam.lower() not in out.lower():
            raise SystemExit("font %r is not installed (fc-match gives %r); run tools/art/install-art-deps.sh" % (fam, out))


def font_options(hinted=True):
    fo = cairo.FontOptions()
    fo.set_antialias(cairo.ANTIALIAS_GRAY)
    fo.set_hint_style(cairo.HINT_STYLE_SLIGHT if hinted else cairo.HINT_STYLE_NONE)
    fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
    return fo


def text_extent(ctx, family, size, text, slant=cairo.FONT_SLANT_NORMAL, weight=cairo.FONT_WEIGHT_NORMAL):
    ctx.select_font_face(family, slant, weight)
    ctx.set_font_size(size)
    return ctx.text_extents(text)


def draw_text(ctx, family, size, text, x, y, colour, anchor="c", slant=cairo.FONT_SLANT_NORMAL,
              weight=cairo.FONT_WEIGHT_NORMAL, hinted=True, spacing=0.0):
    """Text whose ink box is centred (anchor 'c') or left-aligned ('l') on x, ink-centred on y.
    `spacing` adds letter spacing in pixels (small numerals read better a little apart)."""
    ctx.save()
    ctx.set_font_options(font_options(hinted))
    ctx.select_font_face(family, slant, weight)
    ctx.set_font_size(size)
    set_hex(ctx, colour)
    if spacing == 0.0:
        ext = ctx.text_extents(text)
        w = ext.width
        ox = x - ext.x_bearing - (w / 2 if anchor == "c" else 0)
        oy = y - ext.y_bearing - ext.height / 2
        ctx.move_to(ox, oy)
        ctx.show_text(text)
    else:
        exts = [ctx.text_extents(ch) for ch in text]
        full = ctx.text_extents(text)
        total = sum(e.x_advance for e in exts) + spacing * (len(text) - 1)
        first = exts[0].x_bearing
        last_trim = exts[-1].x_advance - exts[-1].x_bearing - exts[-1].width
        ink = total - first - last_trim
        ox = x - first - (ink / 2 if anchor == "c" else 0)
        oy = y - full.y_bearing - full.height / 2
        for ch, e in zip(text, exts):
            ctx.move_to(ox, oy)
            ctx.show_text(ch)
            ox += e.x_advance + spacing
    ctx.restore()


# --- a small pixel font of our own, for text that must be crisp at 5 to 7 pixels -----------

# Each glyph: rows top to bottom, '#' ink. Digits are 3 wide; letters vary (proportional).
TINY_DIGITS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#", "##", ".#", ".#", ".#"],
    "2": ["###", "..#", "###", "#..", "###"],
    "3": ["###", "..#", ".##", "..#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"],
    "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"],
    "9": ["###", "#.#", "###", "..#", "###"],
}

# A 7-pixel-high proportional face with descenders (2 rows below the base line), for credits.
SMALL_FONT_ROWS = 9  # 7 above the base line + 2 descender rows
SMALL_FONT = {
    "A": [".##.", "#..#", "#..#", "####", "#..#", "#..#", "#..#"],
    "B": ["###.", "#..#", "#..#", "###.", "#..#", "#..#", "###."],
    "C": [".###", "#...", "#...", "#...", "#...", "#...", ".###"],
    "D": ["###.", "#..#", "#..#", "#..#", "#..#", "#..#", "###."],
    "E": ["####", "#...", "#...", "###.", "#...", "#...", "####"],
    "H": ["#..#", "#..#", "#..#", "####", "#..#", "#..#", "#..#"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "S": [".###", "#...", "#...", ".##.", "...#", "...#", "###."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "a": ["....", "....", ".##.", "...#", ".###", "#..#", ".###"],
    "b": ["#...", "#...", "###.", "#..#", "#..#", "#..#", "###."],
    "c": ["...", "...", ".##", "#..", "#..", "#..", ".##"],
    "d": ["...#", "...#", ".###", "#..#", "#..#", "#..#", ".###"],
    "e": ["....", "....", ".##.", "#..#", "####", "#...", ".###"],
    "f": [".##", "#..", "###", "#..", "#..", "#..", "#.."],
    "g": ["....", "....", ".###", "#..#", "#..#", "#..#", ".###", "...#", ".##."],
    "h": ["#...", "#...", "###.", "#..#", "#..#", "#..#", "#..#"],
    "i": ["#", ".", "#", "#", "#", "#", "#"],
    "k": ["#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"],
    "l": ["#", "#", "#", "#", "#", "#", "#"],
    "m": [".....", ".....", "####.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "n": ["....", "....", "###.", "#..#", "#..#", "#..#", "#..#"],
    "o": ["....", "....", ".##.", "#..#", "#..#", "#..#", ".##."],
    "p": ["....", "....", "###.", "#..#", "#..#", "#..#", "###.", "#...", "#..."],
    "r": ["...", "...", "#.#", "##.", "#..", "#..", "#.."],
    "s": ["...", "...", ".##", "#..", ".#.", "..#", "##."],
    "t": [".#.", ".#.", "###", ".#.", ".#.", ".#.", "..#"],
    "u": ["....", "....", "#..#", "#..#", "#..#", "#..#", ".###"],
    "v": ["...", "...", "#.#", "#.#", "#.#", "#.#", ".#."],
    "w": [".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."],
    "y": ["....", "....", "#..#", "#..#", "#..#", "#..#", ".###", "...#", ".##."],
    "z": ["....", "....", "####", "..#.", ".#..", "#...", "####"],
    "0": [".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."],
    "1": [".#", "##", ".#", ".#", ".#", ".#", ".#"],
    "2": [".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"],
    "9": [".##.", "#..#", "#..#", ".###", "...#", "...#", ".##."],
    "·": [".", ".", ".", "#", ".", ".", "."],
    ".": [".", ".", ".", ".", ".", ".", "#"],
    ",": [".", ".", ".", ".", ".", ".", "#", "#"],
    "-": ["...", "...", "...", "###", "...", "...", "..."],
    "&": [".#..", "#.#.", "#.#.", ".#..", "#.##", "#..#", ".##."],
    "©": [".###.", "#...#", "#.###", "#.#.#", "#.###", "#...#", ".###."],
    " ": ["..", "..", "..", "..", "..", "..", ".."],
}


def glyph_width(font, ch):
    return len(font[ch][0])


def text_width(font, text, gap=1):
    return sum(glyph_width(font, c) for c in text) + gap * (len(text) - 1)


def scale2x(rows):
    """A pixel glyph at twice its size by the Scale2x edge rule: each pixel becomes four, and a
    quarter takes its neighbours' colour where two of them meet across it, so diagonals come out
    as finer steps instead of doubled ones and straight strokes keep their shape."""
    h, w = len(rows), len(rows[0])

    def at(x, y):
        return rows[y][x] if 0 <= x < w and 0 <= y < h else "."

    out = [[""] * (2 * w) for _ in range(2 * h)]
    for y in range(h):
        for x in range(w):
            p = at(x, y)
            a, b, c, d = at(x, y - 1), at(x + 1, y), at(x - 1, y), at(x, y + 1)
            e0 = a if (c == a and c != d and a != b) else p
            e1 = b if (a == b and a != c and b != d) else p
            e2 = c if (d == c and d != b and c != a) else p
            e3 = d if (b == d and b != a and d != c) else p
            out[2 * y][2 * x], out[2 * y][2 * x + 1] = e0, e1
            out[2 * y + 1][2 * x], out[2 * y + 1][2 * x + 1] = e2, e3
    return ["".join(r) for r in out]


def stamp_text(img, font, text, x, y, colour, gap=1, alpha=1.0, scale=1):
    """Draws pixel-font text into an RGB array with its top-left at logical (x, y); at scale 2
    from the 2x glyphs (scale2x), on an image twice the size."""
    col = np.array([(colour >> 16) & 255, (colour >> 8) & 255, colour & 255], dtype=np.float64)
    cx = x
    for ch in text:
        rows = font[ch] if scale == 1 else scale2x(font[ch])
        for dy, row in enumerate(rows):
            for dx, cell in enumerate(row):
                if cell == "#":
                    px, py = cx * scale + dx, y * scale + dy
                    if 0 <= py < img.shape[0] and 0 <= px < img.shape[1]:
                        img[py, px] = np.round(img[py, px] * (1 - alpha) + col * alpha).astype(np.uint8)
        cx += len(font[ch][0]) + gap
    return cx - gap


# --- palette ---------------------------------------------------------------------------------

def _median_cut(colours, weights, count):
    boxes = [np.arange(len(colours))]
    while len(boxes) < count:
        best, best_score = None, -1.0
        for k, idx in enumerate(boxes):
            if len(idx) < 2:
                continue
            c = colours[idx]
            spread = (c.max(axis=0) - c.min(axis=0)).max()
            score = float(spread) * float(weights[idx].sum()) ** 0.5
            if score > best_score:
                best, best_score = k, score
        if best is None:
            break
        idx = boxes.pop(best)
        c = colours[idx]
        axis = int(np.argmax(c.max(axis=0) - c.min(axis=0)))
        order = idx[np.lexsort((idx, c[:, axis]))]
        cum = np.cumsum(weights[order])
        cut = int(np.searchsorted(cum, cum[-1] / 2.0))
        cut = min(max(cut, 1), len(order) - 1)
        boxes.append(order[:cut])
        boxes.append(order[cut:])
    centres = []
    for idx in boxes:
        w = weights[idx][:, None]
        centres.append((colours[idx] * w).sum(axis=0) / w.sum())
    return np.array(centres)


def _nearest(points, palette):
    # Weighted RGB distance (green counts most), fine for picking among close colours.
    wts = np.array([0.30, 0.59, 0.11]) ** 0.5
    p = points[:, None, :] * wts
    q = palette[None, :, :] * wts
    return np.argmin(((p - q) ** 2).sum(axis=2), axis=1)


def quantise(img, reserved=()):
    """Maps an RGB image to at most 256 colours. Colours in `reserved` (0xRRGGBB) are in the
    palette exactly, so keys like the mask black and white survive bit for bit. Returns
    (palette as list of 0xRRGGBB, indices as uint8 array of the image's shape)."""
    h, w, _ = img.shape
    flat = img.reshape(-1, 3).astype(np.int64)
    keys = (flat[:, 0] << 16) | (flat[:, 1] << 8) | flat[:, 2]
    uniq, inverse, counts = np.unique(keys, return_inverse=True, return_counts=True)
    reserved = list(dict.fromkeys(reserved))
    res_set = set(reserved)
    if len(uniq) + len([r for r in reserved if r not in set(uniq.tolist())]) <= 256:
        palette = sorted(set(uniq.tolist()) | res_set)
    else:
        free = 256 - len(reserved)
        mask = np.array([u not in res_set for u in uniq.tolist()])
        cand = uniq[mask]
        cols = np.stack([(cand >> 16) & 255, (cand >> 8) & 255, cand & 255], axis=1).astype(np.float64)
        wts = counts[mask].astype(np.float64)
        centres = _median_cut(cols, wts, free)
        # A few weighted Lloyd rounds pull the box means onto the colour clusters.
        fixed = np.array([[(r >> 16) & 255, (r >> 8) & 255, r & 255] for r in reserved], dtype=np.float64).reshape(-1, 3)
        for _ in range(6):
            allp = np.vstack([fixed, centres])
            lab = _nearest(cols, allp) - len(fixed)
            for k in range(len(centres)):
                sel = lab == k
                if sel.any():
                    centres[k] = (cols[sel] * wts[sel, None]).sum(axis=0) / wts[sel].sum()
        centres = np.clip(np.round(centres), 0, 255).astype(np.int64)
        palette = sorted(set(((centres[:, 0] << 16) | (centres[:, 1] << 8) | centres[:, 2]).tolist()) | res_set)
    pal = np.array([[(c >> 16) & 255, (c >> 8) & 255, c & 255] for c in palette], dtype=np.float64)
    ucols = np.stack([(uniq >> 16) & 255, (uniq >> 8) & 255, uniq & 255], axis=1).astype(np.float64)
    lut = _nearest(ucols, pal)
    # Reserved colours always map to themselves.
    index_of = {c: i for i, c in enumerate(palette)}
    for k, u in enumerate(uniq.tolist()):
        if u in index_of:
            lut[k] = index_of[u]
    indices = lut[inverse].reshape(h, w).astype(np.uint8)
    return palette, indices


def palette_image(palette, indices):
    pal = np.array([[(c >> 16) & 255, (c >> 8) & 255, c & 255] for c in palette], dtype=np.uint8)
    return pal[indices]


# --- file writers ------------------------------------------------------------------------------

def bmp8_bytes(palette, indices):
    """An uncompressed 8-bit BMP: file header, BITMAPINFOHEADER, 256 palette entries, rows
    bottom-up padded to four bytes."""
    h, w = indices.shape
    stride = (w + 3) & ~3
    rows = bytearray()
    for y in range(h - 1, -1, -1):
        rows += indices[y].tobytes() + b"\0" * (stride - w)
    pal = bytearray()
    for k in range(256):
        c = palette[k] if k < len(palette) else 0
        pal += struct.pack("<BBBB", c & 255, (c >> 8) & 255, (c >> 16) & 255, 0)
    offset = 14 + 40 + len(pal)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 3780, 3780, 256, 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    return bytes(head + info + pal + rows)


def write_bmp8(path, img, reserved=()):
    palette, indices = quantise(img, reserved)
    with open(path, "wb") as f:
        f.write(bmp8_bytes(palette, indices))
    return palette_image(palette, indices)


def png_bytes(rgba):
    """A plain RGBA (or RGB) PNG, no ancillary chunks, so the bytes depend on the pixels alone."""
    h, w, ch = rgba.shape
    colour_type = 6 if ch == 4 else 2
    raw = b"".join(b"\0" + rgba[y].tobytes() for y in range(h))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_png(path, rgba):
    with open(path, "wb") as f:
        f.write(png_bytes(np.ascontiguousarray(rgba.astype(np.uint8))))
