// Blit and MaskedSprite: the raster operations of the program, per pixel and per bit of the RGB
// value, with clipping to every surface on entry. Each operation is a plain row loop the
// compiler turns into vector code; the operation is chosen once per call, not per pixel. On
// x86-64 the same loops are built a second time for AVX2 and picked at run time, as the
// 112 x 112 frames are bound by how many pixels a loop moves per cycle.
#include <algorithm>
#include <atomic>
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
#else
#define HV_ALWAYS_INLINE inline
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

// One row of one operation. `s` and `d` may be the same row (same-rectangle blits): every case
// reads S and D of a pixel before it writes that pixel, so this stays exact. The in-place form
// reads the source through `d` itself, so the vectoriser need not fear the overlap. `p` holds
// MergeCopy's 8 pattern cells in this row's phase.
template <RasterOp Op, bool InPlace>
HV_ALWAYS_INLINE void RowBody(Colour* d, const Colour* src, const Colour* p, int n) {
    const Colour* s = InPlace ? d : src;
    if constexpr (Op == RasterOp::Copy) {
        if (!InPlace) std::memmove(d, s, static_cast<std::size_t>(n) * sizeof(Colour));
    } else if constexpr (Op == RasterOp::Erase) {
        for (int i = 0; i < n; ++i) d[i] = s[i] & ~d[i] & kRgbMask;
    } else if constexpr (Op == RasterOp::Invert) {
        for (int i = 0; i < n; ++i) d[i] = (s[i] ^ d[i]) & kRgbMask;
    } else if constexpr (Op == RasterOp::Paint) {
        for (int i = 0; i < n; ++i) d[i] = (s[i] | d[i]) & kRgbMask;
    } else if constexpr (Op == RasterOp::NotCopy) {
        for (int i = 0; i < n; ++i) d[i] = ~s[i] & kRgbMask;
    } else {
        static_assert(Op == RasterOp::MergeCopy);
        // Whole tiles keep the pattern in registers.
        Colour tile[8];
        for (int k = 0; k < 8; ++k) tile[k] = p[k] & kRgbMask;
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            Colour v[8];
            for (int k = 0; k < 8; ++k) v[k] = s[i + k] & tile[k];
            for (int k = 0; k < 8; ++k) d[i + k] = v[k];
        }
        for (int k = 0; i < n; ++i, ++k) d[i] = s[i] & tile[k];
    }
}

// The masked sprite in one pass: Erase with the mask, then Invert with the image, per pixel.
HV_ALWAYS_INLINE void MaskedBody(Colour* d, const Colour* mask, const Colour* image, int n) {
    for (int i = 0; i < n; ++i) d[i] = ((mask[i] & ~d[i]) ^ image[i]) & kRgbMask;
}

using RowFn = void (*)(Colour* d, const Colour* s, const Colour* p, int n);
using MaskedFn = void (*)(Colour* d, const Colour* mask, const Colour* image, int n);

// One build of every loop: row[op][in place].
struct Loops {
    RowFn row[6][2];
    MaskedFn masked;
};

template <RasterOp Op, bool InPlace>
void BaselineRow(Colour* d, const Colour* s, const Colour* p, int n) {
    RowBody<Op, InPlace>(d, s, p, n);
}
void BaselineMasked(Colour* d, const Colour* mask, const Colour* image, int n) { MaskedBody(d, mask, image, n); }

template <template <RasterOp, bool> class Row>
constexpr Loops MakeLoops(MaskedFn masked) {
    return Loops{{{Row<RasterOp::Copy, false>::fn, Row<RasterOp::Copy, true>::fn},
                  {Row<RasterOp::Erase, false>::fn, Row<RasterOp::Erase, true>::fn},
                  {Row<RasterOp::Invert, false>::fn, Row<RasterOp::Invert, true>::fn},
                  {Row<RasterOp::Paint, false>::fn, Row<RasterOp::Paint, true>::fn},
                  {Row<RasterOp::NotCopy, false>::fn, Row<RasterOp::NotCopy, true>::fn},
                  {Row<RasterOp::MergeCopy, false>::fn, Row<RasterOp::MergeCopy, true>::fn}},
                 masked};
}

template <RasterOp Op, bool InPlace>
struct BaselineEntry {
    static constexpr RowFn fn = BaselineRow<Op, InPlace>;
};
constexpr Loops kBaseline = MakeLoops<BaselineEntry>(BaselineMasked);

#if HV_RASTER_AVX2
// The same bodies compiled for AVX2. Only these wrappers carry the target; the bodies are
// inlined into them, so no AVX2 code is reached unless the processor has it.
template <RasterOp Op, bool InPlace>
HV_TARGET_AVX2 void Avx2Row(Colour* d, const Colour* s, const Colour* p, int n) {
    RowBody<Op, InPlace>(d, s, p, n);
}
HV_TARGET_AVX2 void Avx2Masked(Colour* d, const Colour* mask, const Colour* image, int n) {
    MaskedBody(d, mask, image, n);
}
template <RasterOp Op, bool InPlace>
struct Avx2Entry {
    static constexpr RowFn fn = Avx2Row<Op, InPlace>;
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

void Blit(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int sx, int sy, RasterOp op,
          const Pattern* pattern) {
    Span c{};
    if (!ClipBlit(dest, src, dx, dy, w, h, sx, sy, c)) return;
    const Loops& loops = Active();
    const int opIndex = static_cast<int>(op);

    // MergeCopy's pattern: row (y & 7) of the tile, rotated so that element 0 falls on the
    // rectangle's first column; the tile repeats from the destination's (0, 0). No pattern means
    // the white default brush. The other operations take no pattern.
    const bool merge = op == RasterOp::MergeCopy;
    Colour phased[8][8];
    if (merge) {
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k)
                phased[r][k] = pattern ? (pattern->cells[r][(c.dx + k) & 7] & kRgbMask) : kRgbMask;
    }
    auto patternRow = [&](int y) -> const Colour* { return merge ? phased[y & 7] : nullptr; };

    // An overlapping but shifted rectangle on the same surface reads the source first, as if the
    // whole source rectangle had been copied aside. The identical rectangle needs no copy.
    const bool same = &dest == &src;
    if (same && Overlaps(c) && (c.dx != c.sx || c.dy != c.sy)) {
        std::vector<Colour> copy(static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h));
        for (int y = 0; y < c.h; ++y)
            std::memcpy(copy.data() + static_cast<std::size_t>(y) * c.w, src.row(c.sy + y) + c.sx,
                        static_cast<std::size_t>(c.w) * sizeof(Colour));
        const RowFn row = loops.row[opIndex][0];
        for (int y = 0; y < c.h; ++y)
            row(dest.row(c.dy + y) + c.dx, copy.data() + static_cast<std::size_t>(y) * c.w, patternRow(c.dy + y), c.w);
        return;
    }
    const bool inPlace = same && c.dx == c.sx && c.dy == c.sy;
    const RowFn row = loops.row[opIndex][inPlace ? 1 : 0];
    // Whole rows of equally wide surfaces lie back to back: one long row (the dial's every-tick
    // 112 x 112 copies). MergeCopy's pattern changes from row to row.
    if (!merge && c.dx == 0 && c.sx == 0 && c.w == dest.width() && c.w == src.width()) {
        row(dest.row(c.dy), src.row(c.sy), nullptr, c.w * c.h);
        return;
    }
    for (int y = 0; y < c.h; ++y) row(dest.row(c.dy + y) + c.dx, src.row(c.sy + y) + c.sx, patternRow(c.dy + y), c.w);
}

void MaskedSprite(Surface& dest, int dx, int dy, int w, int h, const Surface& mask, int mx, int my,
                  const Surface& image, int ix, int iy) {
    Span m{}, i{};
    const bool hasMask = ClipBlit(dest, mask, dx, dy, w, h, mx, my, m);
    const bool hasImage = ClipBlit(dest, image, dx, dy, w, h, ix, iy, i);
    // One pass needs both sources to cover the same pixels and neither to be the destination;
    // anything else is exactly the two blits it stands for.
    if (!hasMask || !hasImage || !SameRectangle(m, i) || &mask == &dest || &image == &dest) {
        Blit(dest, dx, dy, w, h, mask, mx, my, RasterOp::Erase);
        Blit(dest, dx, dy, w, h, image, ix, iy, RasterOp::Invert);
        return;
    }
    const MaskedFn row = Active().masked;
    for (int y = 0; y < m.h; ++y) row(dest.row(m.dy + y) + m.dx, mask.row(m.sy + y) + m.sx, image.row(i.sy + y) + i.sx, m.w);
}

}  // namespace hv
