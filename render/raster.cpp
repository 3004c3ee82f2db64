// Blit and MaskedSprite: the raster operations of the program, per pixel and per bit of the RGB
// value, with clipping to every surface on entry. Each operation is a row loop over tiles of
// eight pixels (GCC and Clang vector types), chosen once per call, not per pixel. On x86-64 the
// same loops are built a second time for AVX2 and picked at run time, as the 112 x 112 frames
// are bound by how many pixels a loop moves per cycle.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/raster_loops.h"
#include "render/surface.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HV_RASTER_AVX2 1
#define HV_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define HV_RASTER_AVX2 0
#endif

#if defined(__GNUC__) || defined(__clang__)
#define HV_ALWAYS_INLINE inline __attribute__((always_inline))
#define HV_RESTRICT __restrict
#define HV_UNROLL _Pragma("GCC unroll 4")
#else
#define HV_ALWAYS_INLINE inline
#define HV_RESTRICT
#define HV_UNROLL
#endif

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

// --- row loops (callers clip) ------------------------------------------------------------------

// A tile is eight pixels, held as one 32-byte vector where the loops are built for AVX2 and as
// two 16-byte ones otherwise (a 32-byte vector without AVX goes through memory). The vector
// types allow any pixel address, so loads and stores need no alignment.
using V16 = Colour __attribute__((vector_size(16), aligned(alignof(Colour)), may_alias));
using V32 = Colour __attribute__((vector_size(32), aligned(alignof(Colour)), may_alias));
template <class V>
struct Tile {
    static constexpr int kParts = 32 / static_cast<int>(sizeof(V));
    V part[kParts];
    HV_ALWAYS_INLINE void load(const Colour* p) {
        for (int k = 0; k < kParts; ++k) part[k] = reinterpret_cast<const V*>(p)[k];
    }
    HV_ALWAYS_INLINE void store(Colour* p) const {
        for (int k = 0; k < kParts; ++k) reinterpret_cast<V*>(p)[k] = part[k];
    }
};

// Pixels from `d` to its next 32-byte boundary: a 32-byte store that straddles two cache lines
// costs about twice one that does not, and surfaces are only 16-byte aligned.
HV_ALWAYS_INLINE int LeadTo32(const Colour* d) {
    return static_cast<int>(((32 - (reinterpret_cast<std::uintptr_t>(d) & 31)) & 31) / sizeof(Colour));
}

// d[i] = f(s[i], d[i]) along a row, in whole tiles only: aligned ones from the first 32-byte
// boundary, and the row's first and last tiles over them. Every tile is worked out from the
// pixels as they were: the first and last are read before anything is written and written
// last, so a pixel done twice gets the same value twice and no read waits on an overlapping
// write. f(out, s, d) takes pixels and vectors alike (by reference: vectors are not passed by
// value where the build has no AVX).
template <class V, class F>
HV_ALWAYS_INLINE void TileRow(Colour* HV_RESTRICT d, const Colour* s, int n, F f) {
    if (n < 8) {
        for (int i = 0; i < n; ++i) f(d[i], s[i], d[i]);
        return;
    }
    auto work = [&f](Tile<V>& t, const Tile<V>& ts) {
        for (int k = 0; k < Tile<V>::kParts; ++k) f(t.part[k], ts.part[k], t.part[k]);
    };
    Tile<V> firstS, first, lastS, last;
    firstS.load(s);
    first.load(d);
    lastS.load(s + n - 8);
    last.load(d + n - 8);
    work(first, firstS);
    work(last, lastS);
    HV_UNROLL
    for (int i = LeadTo32(d); i + 8 <= n; i += 8) {
        Tile<V> ts, td;
        ts.load(s + i);
        td.load(d + i);
        work(td, ts);
        td.store(d + i);
    }
    first.store(d);
    last.store(d + n - 8);
}

// One row of one operation. `s` and `d` may be the same row (same-rectangle blits): every case
// reads S and D of a pixel before it writes that pixel, so this stays exact. The in-place form
// reads the source through `d` itself, so the vectoriser need not fear the overlap; otherwise
// callers pass rows that do not overlap. `p` holds MergeCopy's pattern cells for this row from
// its first pixel on: one period of 16 device pixels (the tile's row twice at scale 1, its
// cells two pixels wide at scale 2), twice over.
template <RasterOp Op, bool InPlace, class V>
HV_ALWAYS_INLINE void RowBody(Colour* HV_RESTRICT d, const Colour* HV_RESTRICT src, const Colour* p, int n) {
    const Colour* s = InPlace ? d : src;
    if constexpr (Op == RasterOp::Copy) {
        // Tiles, not the C library's copy: for whole surfaces that copy takes a string
        // instruction, which some processors run many times slower when source and
        // destination lie a multiple of 4 KB apart, as page-aligned surfaces do.
        if (!InPlace) TileRow<V>(d, s, n, [](auto& out, const auto& sp, const auto&) { out = sp; });
    } else if constexpr (Op == RasterOp::Erase) {
        TileRow<V>(d, s, n, [](auto& out, const auto& sp, const auto& dp) { out = sp & ~dp & kRgbMask; });
    } else if constexpr (Op == RasterOp::Invert) {
        TileRow<V>(d, s, n, [](auto& out, const auto& sp, const auto& dp) { out = (sp ^ dp) & kRgbMask; });
    } else if constexpr (Op == RasterOp::Paint) {
        TileRow<V>(d, s, n, [](auto& out, const auto& sp, const auto& dp) { out = (sp | dp) & kRgbMask; });
    } else if constexpr (Op == RasterOp::NotCopy) {
        TileRow<V>(d, s, n, [](auto& out, const auto& sp, const auto&) { out = ~sp & kRgbMask; });
    } else {
        static_assert(Op == RasterOp::MergeCopy);
        // Pixel i takes cell p[i & 15]; p holds the period twice over, so p + k is a tile as
        // seen from pixel k. S AND P gives the same again on a pixel done twice, even in place,
        // so a row goes in whole tiles only, as TileRow's, the aligned ones seeing the pattern
        // from two places in turn.
        if (n < 8) {
            for (int i = 0; i < n; ++i) d[i] = s[i] & p[i];
            return;
        }
        auto work = [](Tile<V>& t, const Tile<V>& cells) {
            for (int k = 0; k < Tile<V>::kParts; ++k) t.part[k] &= cells.part[k];
        };
        Tile<V> first, last, even, odd, firstCells, lastCells;
        firstCells.load(p);
        lastCells.load(p + ((n - 8) & 15));
        first.load(s);
        last.load(s + n - 8);
        work(first, firstCells);
        work(last, lastCells);
        const int from = LeadTo32(d);
        even.load(p + from);
        odd.load(p + from + 8);
        int i = from;
        for (; i + 16 <= n; i += 16) {
            Tile<V> t, u;
            t.load(s + i);
            u.load(s + i + 8);
            work(t, even);
            work(u, odd);
            t.store(d + i);
            u.store(d + i + 8);
        }
        if (i + 8 <= n) {
            Tile<V> t;
            t.load(s + i);
            work(t, even);
            t.store(d + i);
        }
        first.store(d);
        last.store(d + n - 8);
    }
}

// The masked sprite in one pass: Erase with the mask, then Invert with the image, per pixel, in
// tiles as TileRow's. Callers keep the destination apart from both sources.
template <class V>
HV_ALWAYS_INLINE void MaskedBody(Colour* HV_RESTRICT d, const Colour* HV_RESTRICT mask, const Colour* HV_RESTRICT image,
                                 int n) {
    auto f = [](auto& out, const auto& m, const auto& im, const auto& dp) { out = ((m & ~dp) ^ im) & kRgbMask; };
    if (n < 8) {
        for (int i = 0; i < n; ++i) f(d[i], mask[i], image[i], d[i]);
        return;
    }
    auto work = [&f](Tile<V>& t, const Tile<V>& tm, const Tile<V>& ti) {
        for (int k = 0; k < Tile<V>::kParts; ++k) f(t.part[k], tm.part[k], ti.part[k], t.part[k]);
    };
    Tile<V> m0, i0, first, m1, i1, last;
    m0.load(mask);
    i0.load(image);
    first.load(d);
    m1.load(mask + n - 8);
    i1.load(image + n - 8);
    last.load(d + n - 8);
    work(first, m0, i0);
    work(last, m1, i1);
    for (int k = LeadTo32(d); k + 8 <= n; k += 8) {
        Tile<V> tm, ti, td;
        tm.load(mask + k);
        ti.load(image + k);
        td.load(d + k);
        work(td, tm, ti);
        td.store(d + k);
    }
    first.store(d);
    last.store(d + n - 8);
}

// A rectangle for the loops; callers clip. Row r of the destination starts at d + r * dStride,
// of the source at s + r * sStride; MergeCopy's row r takes the cells phased[(row0 + r) & 15].
struct Rows {
    Colour* d;
    std::ptrdiff_t dStride;
    const Colour* s;
    std::ptrdiff_t sStride;
    int w, h;
    const Colour (*phased)[32];
    int row0;
};
struct MaskedRows {
    Colour* d;
    std::ptrdiff_t dStride;
    const Colour* mask;
    std::ptrdiff_t maskStride;
    const Colour* image;
    std::ptrdiff_t imageStride;
    int w, h;
};

// MergeCopy over whole rows of a width in whole periods (the dissolve's 112 x 112 and 224 x 224
// passes): the rows lie back to back and all start at the same point of the pattern, so the
// rectangle goes as one long row of aligned tiles, each row's cells loaded once, and the first
// and last tiles as in TileRow. A tile that runs from one row into the next (when the rows do
// not start on a 32-byte boundary) takes the end of one row's cells and the start of the next
// row's.
template <bool InPlace, class V>
HV_ALWAYS_INLINE void MergeWholeRows(const Rows& r) {
    Colour* HV_RESTRICT d = r.d;
    const Colour* s = InPlace ? d : r.s;
    const std::ptrdiff_t w = r.w, n = w * r.h;
    const int lead = LeadTo32(d);
    auto work = [](Tile<V>& t, const Tile<V>& cells) {
        for (int k = 0; k < Tile<V>::kParts; ++k) t.part[k] &= cells.part[k];
    };
    Tile<V> first, last;
    first.load(s);
    last.load(s + n - 8);
    Tile<V> even, odd;
    even.load(r.phased[r.row0 & 15]);
    work(first, even);
    even.load(r.phased[(r.row0 + r.h - 1) & 15] + 8);
    work(last, even);
    // The cells of a tile from pattern row q into row q + 1 (it starts 8 - lead pixels before a
    // row's end, 8 + lead into the period), made before the loop so its loads do not wait on
    // the stores.
    Colour across[16][8];
    for (int q = 0; q < 16; ++q) {
        std::memcpy(across[q], r.phased[q] + 8 + lead, sizeof(Colour) * static_cast<std::size_t>(8 - lead));
        std::memcpy(across[q] + 8 - lead, r.phased[(q + 1) & 15], sizeof(Colour) * static_cast<std::size_t>(lead));
    }
    std::ptrdiff_t i = lead;
    for (int y = 0; y < r.h; ++y) {
        const int q = (r.row0 + y) & 15;
        even.load(r.phased[q] + lead);
        odd.load(r.phased[q] + lead + 8);
        const std::ptrdiff_t end = (y + 1) * w;
        for (; i + 16 <= end; i += 16) {
            Tile<V> t, u;
            t.load(s + i);
            u.load(s + i + 8);
            work(t, even);
            work(u, odd);
            t.store(d + i);
            u.store(d + i + 8);
        }
        if (i + 8 <= end) {
            Tile<V> t;
            t.load(s + i);
            work(t, even);
            t.store(d + i);
            i += 8;
        }
        if (i < end && i + 8 <= n) {
            Tile<V> t, acrossCells;
            acrossCells.load(across[q]);
            t.load(s + i);
            work(t, acrossCells);
            t.store(d + i);
            i += 8;
        }
    }
    first.store(d);
    last.store(d + n - 8);
}

template <RasterOp Op, bool InPlace, class V>
HV_ALWAYS_INLINE void RowsBody(const Rows& r) {
    if constexpr (Op == RasterOp::MergeCopy) {
        if (r.h > 1 && r.w % 16 == 0 && r.dStride == r.w && (InPlace || r.sStride == r.w)) {
            MergeWholeRows<InPlace, V>(r);
            return;
        }
    }
    for (int y = 0; y < r.h; ++y)
        RowBody<Op, InPlace, V>(r.d + y * r.dStride, r.s + y * r.sStride,
                                Op == RasterOp::MergeCopy ? r.phased[(r.row0 + y) & 15] : nullptr, r.w);
}

template <class V>
HV_ALWAYS_INLINE void MaskedRowsBody(const MaskedRows& r) {
    for (int y = 0; y < r.h; ++y) {
        Colour* d = r.d + y * r.dStride;
        const Colour* mask = r.mask + y * r.maskStride;
        const Colour* image = r.image + y * r.imageStride;
        MaskedBody<V>(d, mask, image, r.w);
    }
}

using RowsFn = void (*)(const Rows&);
using MaskedFn = void (*)(const MaskedRows&);

// One build of every loop: rows[op][in place].
struct Loops {
    RowsFn rows[6][2];
    MaskedFn masked;
};

template <template <RasterOp, bool> class Entry>
constexpr Loops MakeLoops(MaskedFn masked) {
    return Loops{{{Entry<RasterOp::Copy, false>::fn, Entry<RasterOp::Copy, true>::fn},
                  {Entry<RasterOp::Erase, false>::fn, Entry<RasterOp::Erase, true>::fn},
                  {Entry<RasterOp::Invert, false>::fn, Entry<RasterOp::Invert, true>::fn},
                  {Entry<RasterOp::Paint, false>::fn, Entry<RasterOp::Paint, true>::fn},
                  {Entry<RasterOp::NotCopy, false>::fn, Entry<RasterOp::NotCopy, true>::fn},
                  {Entry<RasterOp::MergeCopy, false>::fn, Entry<RasterOp::MergeCopy, true>::fn}},
                 masked};
}

template <RasterOp Op, bool InPlace>
void BaselineRows(const Rows& r) {
    RowsBody<Op, InPlace, V16>(r);
}
void BaselineMasked(const MaskedRows& r) { MaskedRowsBody<V16>(r); }
template <RasterOp Op, bool InPlace>
struct BaselineEntry {
    static constexpr RowsFn fn = BaselineRows<Op, InPlace>;
};
constexpr Loops kBaseline = MakeLoops<BaselineEntry>(BaselineMasked);

#if HV_RASTER_AVX2
// The same bodies compiled for AVX2. Only these wrappers carry the target; the bodies are
// inlined into them, so no AVX2 code is reached unless the processor has it.
template <RasterOp Op, bool InPlace>
HV_TARGET_AVX2 void Avx2Rows(const Rows& r) {
    RowsBody<Op, InPlace, V32>(r);
}
HV_TARGET_AVX2 void Avx2Masked(const MaskedRows& r) { MaskedRowsBody<V32>(r); }
template <RasterOp Op, bool InPlace>
struct Avx2Entry {
    static constexpr RowsFn fn = Avx2Rows<Op, InPlace>;
};
constexpr Loops kAvx2 = MakeLoops<Avx2Entry>(Avx2Masked);

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

const Loops* LoopsOf(RasterLoops which) {
#if HV_RASTER_AVX2
    if (which == RasterLoops::Avx2) {
        static const bool has = HasAvx2();
        return has ? &kAvx2 : nullptr;
    }
#endif
    return which == RasterLoops::Baseline ? &kBaseline : nullptr;
}

std::atomic<const Loops*>& ActiveSlot() {
    static std::atomic<const Loops*> active{LoopsOf(RasterLoops::Avx2) ? LoopsOf(RasterLoops::Avx2) : &kBaseline};
    return active;
}

const Loops& Active() { return *ActiveSlot().load(std::memory_order_relaxed); }

bool Overlaps(const Span& c) {
    return c.dx < c.sx + c.w && c.sx < c.dx + c.w && c.dy < c.sy + c.h && c.sy < c.dy + c.h;
}

bool SameRectangle(const Span& a, const Span& b) { return a.dx == b.dx && a.dy == b.dy && a.w == b.w && a.h == b.h; }

}  // namespace

bool RasterLoopsAvailable(RasterLoops loops) { return LoopsOf(loops) != nullptr; }

RasterLoops ActiveRasterLoops() {
    return ActiveSlot().load(std::memory_order_relaxed) == &kBaseline ? RasterLoops::Baseline : RasterLoops::Avx2;
}

bool UseRasterLoops(RasterLoops loops) {
    const Loops* l = LoopsOf(loops);
    if (!l) return false;
    ActiveSlot().store(l, std::memory_order_relaxed);
    return true;
}

namespace {

// Blit in device pixels, source and destination at the destination's scale.
void DeviceBlit(Surface& dest, long long dx, long long dy, long long w, long long h, const Surface& src, long long sx,
                long long sy, RasterOp op, const Pattern* pattern) {
    Span c{};
    if (!ClipBlit(dest, src, dx, dy, w, h, sx, sy, c)) return;
    const Loops& loops = Active();
    const int opIndex = static_cast<int>(op);

    // MergeCopy's pattern: its cells are S x S device pixels (S the scale, 1 or 2), so it
    // repeats every 16 device pixels either way at both scales. phased[y & 15] is device row y's
    // period, rotated so that element 0 falls on the rectangle's first column, twice over; the
    // tile repeats from the destination's (0, 0). No pattern means the white default brush. The
    // other operations take no pattern.
    const bool merge = op == RasterOp::MergeCopy;
    Colour phased[16][32];
    if (merge) {
        // Each of the tile's rows once, then laid on the device rows it covers.
        const int shift = dest.scale() == 2 ? 1 : 0;
        Colour period[8][16];
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 16; ++k)
                period[r][k] = pattern ? (pattern->cells[r][((c.dx + k) >> shift) & 7] & kRgbMask) : kRgbMask;
        for (int r = 0; r < 16; ++r) {
            std::memcpy(phased[r], period[(r >> shift) & 7], sizeof period[0]);
            std::memcpy(phased[r] + 16, period[(r >> shift) & 7], sizeof period[0]);
        }
    }

    // An overlapping but shifted rectangle on the same surface reads the source first, as if the
    // whole source rectangle had been copied aside. The identical rectangle needs no copy.
    const bool same = &dest == &src;
    if (same && Overlaps(c) && (c.dx != c.sx || c.dy != c.sy)) {
        std::vector<Colour> copy(static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h));
        for (int y = 0; y < c.h; ++y)
            std::memcpy(copy.data() + static_cast<std::size_t>(y) * c.w, src.row(c.sy + y) + c.sx,
                        static_cast<std::size_t>(c.w) * sizeof(Colour));
        loops.rows[opIndex][0](Rows{dest.row(c.dy) + c.dx, dest.width(), copy.data(), c.w, c.w, c.h, phased, c.dy & 15});
        return;
    }
    const bool inPlace = same && c.dx == c.sx && c.dy == c.sy;
    Rows rows{dest.row(c.dy) + c.dx, dest.width(), src.row(c.sy) + c.sx, src.width(), c.w, c.h, phased, c.dy & 15};
    // Whole rows of equally wide surfaces lie back to back: one long row (the dial's every-tick
    // 112 x 112 copies). MergeCopy's pattern changes from row to row.
    if (!merge && c.dx == 0 && c.sx == 0 && c.w == dest.width() && c.w == src.width()) {
        rows.w = c.w * c.h;
        rows.h = 1;
    }
    loops.rows[opIndex][inPlace ? 1 : 0](rows);
}

// The part of a source of another scale that the blit reads, at the destination's scale.
Surface Rescaled(const Surface& src, int sx, int sy, int w, int h, int scale) {
    Surface out(0, 0, 0);
    out.setScale(scale);
    out.resize(w, h);
    const int from = src.scale();
    for (int y = 0; y < out.height(); ++y) {
        const long long fy = (static_cast<long long>(sy) * scale + y) * from / scale;
        Colour* row = out.row(y);
        for (int x = 0; x < out.width(); ++x) {
            const long long fx = (static_cast<long long>(sx) * scale + x) * from / scale;
            row[x] = (fx >= 0 && fy >= 0 && fx < src.width() && fy < src.height())
                         ? src.row(static_cast<int>(fy))[fx] : 0;
        }
    }
    return out;
}

}  // namespace

void Blit(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int sx, int sy, RasterOp op,
          const Pattern* pattern) {
    const long long k = dest.scale();
    if (k == 1 && src.scale() == 1) {
        DeviceBlit(dest, dx, dy, w, h, src, sx, sy, op, pattern);
        return;
    }
    if (src.scale() != k) {
        // Cut to both surfaces in logical pixels first, so the copy aside stays small.
        long long x0 = std::max({0LL, -static_cast<long long>(dx), -static_cast<long long>(sx)});
        long long y0 = std::max({0LL, -static_cast<long long>(dy), -static_cast<long long>(sy)});
        const long long x1 = std::min({static_cast<long long>(w), static_cast<long long>(dest.logicalWidth()) - dx,
                                       static_cast<long long>(src.logicalWidth()) - sx});
        const long long y1 = std::min({static_cast<long long>(h), static_cast<long long>(dest.logicalHeight()) - dy,
                                       static_cast<long long>(src.logicalHeight()) - sy});
        if (x1 <= x0 || y1 <= y0) return;
        const Surface part = Rescaled(src, static_cast<int>(sx + x0), static_cast<int>(sy + y0),
                                      static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), static_cast<int>(k));
        Blit(dest, static_cast<int>(dx + x0), static_cast<int>(dy + y0), static_cast<int>(x1 - x0),
             static_cast<int>(y1 - y0), part, 0, 0, op, pattern);
        return;
    }
    DeviceBlit(dest, k * dx, k * dy, k * w, k * h, src, k * sx, k * sy, op, pattern);
}

void MaskedSprite(Surface& dest, int dx, int dy, int w, int h, const Surface& mask, int mx, int my,
                  const Surface& image, int ix, int iy) {
    const long long k = dest.scale();
    if (mask.scale() != k || image.scale() != k) {
        Blit(dest, dx, dy, w, h, mask, mx, my, RasterOp::Erase);
        Blit(dest, dx, dy, w, h, image, ix, iy, RasterOp::Invert);
        return;
    }
    Span m{}, i{};
    const bool hasMask = ClipBlit(dest, mask, k * dx, k * dy, k * w, k * h, k * mx, k * my, m);
    const bool hasImage = ClipBlit(dest, image, k * dx, k * dy, k * w, k * h, k * ix, k * iy, i);
    // One pass needs both sources to cover the same pixels and neither to be the destination;
    // anything else is exactly the two blits it stands for.
    if (!hasMask || !hasImage || !SameRectangle(m, i) || &mask == &dest || &image == &dest) {
        DeviceBlit(dest, k * dx, k * dy, k * w, k * h, mask, k * mx, k * my, RasterOp::Erase, nullptr);
        DeviceBlit(dest, k * dx, k * dy, k * w, k * h, image, k * ix, k * iy, RasterOp::Invert, nullptr);
        return;
    }
    Active().masked(MaskedRows{dest.row(m.dy) + m.dx, dest.width(), mask.row(m.sy) + m.sx, mask.width(),
                               image.row(i.sy) + i.sx, image.width(), m.w, m.h});
}

}  // namespace hv
