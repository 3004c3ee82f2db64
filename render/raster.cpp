// Blit: the six raster operations of the program, per pixel and per bit of the RGB value, with
// clipping to both surfaces on entry. The operations sit in one switch; each case is a plain
// row loop the compiler turns into vector code.
#include <algorithm>
#include <cstring>
#include <vector>

#include "render/surface.h"

namespace hv {

namespace {

struct Span {
    int dx, dy, w, h, sx, sy;
};

// Cuts the rectangle so that it lies inside the destination and the source, moving both origins
// together. Returns false when nothing is left. Wide arithmetic: callers may pass any int.
bool ClipBlit(const Surface& dest, const Surface& src, long long dx, long long dy, long long w, long long h,
              long long sx, long long sy, Span& out) {
    if (w <= 0 || h <= 0) return false;
    auto cut = [](long long& d, long long& s, long long& len, long long dLimit, long long sLimit) {
        const long long lead = std::max({0LL, -d, -s});
        d += lead;
        s += lead;
        len -= lead;
        len = std::min({len, dLimit - d, sLimit - s});
        return len > 0;
    };
    if (!cut(dx, sx, w, dest.width(), src.width())) return false;
    if (!cut(dy, sy, h, dest.height(), src.height())) return false;
    out = Span{static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w), static_cast<int>(h),
               static_cast<int>(sx), static_cast<int>(sy)};
    return true;
}

// One row of one operation. `s` and `d` may be the same row (same-rectangle blits): every case
// reads S and D of a pixel before it writes that pixel, so this stays exact. The in-place form
// reads the source through `d` itself, so the vectoriser need not fear the overlap.
template <bool InPlace>
void RowOp(RasterOp op, Colour* d, const Colour* src, const Colour* p, int n) {
    const Colour* s = InPlace ? d : src;
    switch (op) {
        case RasterOp::Copy:
            if (!InPlace) std::memmove(d, s, static_cast<std::size_t>(n) * sizeof(Colour));
            break;
        case RasterOp::Erase:
            for (int i = 0; i < n; ++i) d[i] = s[i] & ~d[i] & kRgbMask;
            break;
        case RasterOp::Invert:
            for (int i = 0; i < n; ++i) d[i] = (s[i] ^ d[i]) & kRgbMask;
            break;
        case RasterOp::Paint:
            for (int i = 0; i < n; ++i) d[i] = (s[i] | d[i]) & kRgbMask;
            break;
        case RasterOp::NotCopy:
            for (int i = 0; i < n; ++i) d[i] = ~s[i] & kRgbMask;
            break;
        case RasterOp::MergeCopy: {
            // p holds the 8 pattern cells in this row's phase; whole tiles keep them in registers.
            Colour tile[8];
            for (int k = 0; k < 8; ++k) tile[k] = p[k] & kRgbMask;
            int i = 0;
            for (; i + 8 <= n; i += 8) {
                Colour v[8];
                for (int k = 0; k < 8; ++k) v[k] = s[i + k] & tile[k];
                for (int k = 0; k < 8; ++k) d[i + k] = v[k];
            }
            for (int k = 0; i < n; ++i, ++k) d[i] = s[i] & tile[k];
            break;
        }
    }
}

bool Overlaps(const Span& c) {
    return c.dx < c.sx + c.w && c.sx < c.dx + c.w && c.dy < c.sy + c.h && c.sy < c.dy + c.h;
}

}  // namespace

void Blit(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int sx, int sy, RasterOp op,
          const Pattern* pattern) {
    Span c{};
    if (!ClipBlit(dest, src, dx, dy, w, h, sx, sy, c)) return;

    // MergeCopy's pattern: row (y & 7) of the tile, rotated so that element 0 falls on the
    // rectangle's first column; the tile repeats from the destination's (0, 0). No pattern means
    // the white default brush.
    Colour phased[8][8];
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k) phased[r][k] = pattern ? (pattern->cells[r][(c.dx + k) & 7] & kRgbMask) : kRgbMask;
    auto patternRow = [&](int y) -> const Colour* { return phased[y & 7]; };

    // An overlapping but shifted rectangle on the same surface reads the source first, as if the
    // whole source rectangle had been copied aside. The identical rectangle needs no copy.
    const bool same = &dest == &src;
    if (same && Overlaps(c) && (c.dx != c.sx || c.dy != c.sy)) {
        std::vector<Colour> copy(static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h));
        for (int y = 0; y < c.h; ++y)
            std::memcpy(copy.data() + static_cast<std::size_t>(y) * c.w, src.row(c.sy + y) + c.sx,
                        static_cast<std::size_t>(c.w) * sizeof(Colour));
        for (int y = 0; y < c.h; ++y)
            RowOp<false>(op, dest.row(c.dy + y) + c.dx, copy.data() + static_cast<std::size_t>(y) * c.w,
                         patternRow(c.dy + y), c.w);
        return;
    }
    const bool inPlace = same && c.dx == c.sx && c.dy == c.sy;
    auto rows = [&](auto rowOp) {
        // Whole rows of equally wide surfaces lie back to back: one long row (the dial's
        // every-tick 112 x 112 copies). MergeCopy's pattern changes from row to row.
        if (op != RasterOp::MergeCopy && c.dx == 0 && c.sx == 0 && c.w == dest.width() && c.w == src.width()) {
            rowOp(op, dest.row(c.dy), src.row(c.sy), nullptr, c.w * c.h);
            return;
        }
        for (int y = 0; y < c.h; ++y)
            rowOp(op, dest.row(c.dy + y) + c.dx, src.row(c.sy + y) + c.sx, patternRow(c.dy + y), c.w);
    };
    if (inPlace) rows(RowOp<true>);
    else rows(RowOp<false>);
}

}  // namespace hv
