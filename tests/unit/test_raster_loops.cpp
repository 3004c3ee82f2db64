// Blit's row loops in each build the processor has, the one-pass masked sprite and patterns,
// against the previous implementation kept here verbatim (one switch per row, two passes per
// sprite, a checked read per pattern cell): pixels must not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "render/raster_loops.h"
#include "render/surface.h"

namespace hv {
namespace {

// --- the previous Blit, as it was -----------------------------------------------------------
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

void PreviousBlit(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int sx, int sy, RasterOp op,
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


// --- the comparisons ------------------------------------------------------------------------

constexpr RasterOp kOps[] = {RasterOp::Copy,   RasterOp::Erase,   RasterOp::Invert,
                             RasterOp::Paint,  RasterOp::NotCopy, RasterOp::MergeCopy};

Surface Random(int w, int h, std::mt19937& rng) {
    Surface s(w, h, 0xFFFFFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Whole 32-bit words: both implementations must treat a set top byte alike.
            const auto r = static_cast<Colour>(rng());
            s.row(y)[x] = r % 5 == 0 ? 0u : r % 5 == 1 ? 0xFFFFFFu : r;
        }
    return s;
}

Pattern RandomPattern(std::mt19937& rng) {
    Pattern p;
    for (auto& row : p.cells)
        for (auto& c : row) c = static_cast<Colour>(rng());
    return p;
}

// Each loop build the processor has, made active for the life of the object.
class LoopsInUse {
public:
    explicit LoopsInUse(RasterLoops l) : before_(ActiveRasterLoops()), ok_(UseRasterLoops(l)) {}
    ~LoopsInUse() { UseRasterLoops(before_); }
    bool ok() const { return ok_; }
    LoopsInUse(const LoopsInUse&) = delete;
    LoopsInUse& operator=(const LoopsInUse&) = delete;

private:
    RasterLoops before_;
    bool ok_;
};

std::vector<RasterLoops> AvailableLoops() {
    std::vector<RasterLoops> out;
    for (RasterLoops l : {RasterLoops::Baseline, RasterLoops::Avx2})
        if (RasterLoopsAvailable(l)) out.push_back(l);
    return out;
}

const char* Name(RasterLoops l) { return l == RasterLoops::Baseline ? "baseline" : "avx2"; }

TEST(RasterLoops, TheWidestAvailableBuildIsActiveAndTheBaselineAlwaysExists) {
    EXPECT_TRUE(RasterLoopsAvailable(RasterLoops::Baseline));
    const RasterLoops widest = RasterLoopsAvailable(RasterLoops::Avx2) ? RasterLoops::Avx2 : RasterLoops::Baseline;
    EXPECT_EQ(ActiveRasterLoops(), widest);
    if (!RasterLoopsAvailable(RasterLoops::Avx2)) {
        EXPECT_FALSE(UseRasterLoops(RasterLoops::Avx2));
        EXPECT_EQ(ActiveRasterLoops(), RasterLoops::Baseline);
    }
}

// Rectangles of every shape the loops treat apart: whole rows back to back, row remainders
// shorter than a vector and than a pattern tile, odd offsets against the pattern, past edges.
struct Case {
    int dx, dy, w, h, sx, sy;
};
const Case kCases[] = {
    {0, 0, 112, 112, 0, 0}, {36, 35, 41, 38, 41, 38}, {0, 0, 112, 5, 0, 50}, {1, 2, 111, 100, 0, 0},
    {3, 4, 1, 1, 7, 8},     {5, 5, 7, 9, 100, 1},     {9, 1, 15, 3, 2, 2},   {-7, -5, 30, 20, 10, 10},
    {100, 90, 30, 40, 0, 0}, {0, 0, 33, 112, 79, 0},  {64, 0, 48, 112, 0, 0}, {-111, -111, 112, 112, 0, 0},
    {2, 3, 8, 9, 1, 1},     {5, 0, 9, 4, 0, 0},       {1, 1, 16, 5, 3, 3},   {3, 7, 17, 6, 30, 2},
    {7, 2, 23, 3, 0, 9},    {4, 4, 104, 2, 0, 0},
};

TEST(RasterLoops, BlitMatchesThePreviousImplementationInEveryBuild) {
    for (RasterLoops loops : AvailableLoops()) {
        LoopsInUse use(loops);
        ASSERT_TRUE(use.ok());
        std::mt19937 rng(31);
        for (RasterOp op : kOps)
            for (const Case& c : kCases)
                for (bool withPattern : {true, false}) {
                    const Surface src = Random(112, 112, rng);
                    Surface dest = Random(112, 112, rng);
                    Surface want = dest;
                    const Pattern pat = RandomPattern(rng);
                    const Pattern* p = withPattern ? &pat : nullptr;
                    Blit(dest, c.dx, c.dy, c.w, c.h, src, c.sx, c.sy, op, p);
                    PreviousBlit(want, c.dx, c.dy, c.w, c.h, src, c.sx, c.sy, op, p);
                    ASSERT_EQ(dest.pixels(), want.pixels())
                        << Name(loops) << " op " << static_cast<int>(op) << " at " << c.dx << "," << c.dy << " "
                        << c.w << "x" << c.h << " from " << c.sx << "," << c.sy;
                }
    }
}

TEST(RasterLoops, SameSurfaceBlitsMatchThePreviousImplementationInEveryBuild) {
    // The identical rectangle works in place; shifted ones read the source first; apart ones
    // (whole rows too) read the surface directly.
    const Case cases[] = {{0, 0, 112, 112, 0, 0}, {9, 12, 50, 40, 9, 12}, {10, 12, 50, 40, 9, 12},
                          {0, 0, 112, 111, 0, 1}, {3, 0, 60, 60, 0, 3},   {0, 7, 112, 20, 0, 7},
                          {0, 0, 112, 50, 0, 60}, {0, 70, 112, 40, 0, 3}, {60, 5, 50, 50, 2, 40}};
    for (RasterLoops loops : AvailableLoops()) {
        LoopsInUse use(loops);
        std::mt19937 rng(37);
        for (RasterOp op : kOps)
            for (const Case& c : cases) {
                Surface s = Random(112, 112, rng);
                Surface want = s;
                const Pattern pat = RandomPattern(rng);
                Blit(s, c.dx, c.dy, c.w, c.h, s, c.sx, c.sy, op, &pat);
                PreviousBlit(want, c.dx, c.dy, c.w, c.h, want, c.sx, c.sy, op, &pat);
                ASSERT_EQ(s.pixels(), want.pixels()) << Name(loops) << " op " << static_cast<int>(op) << " at "
                                                     << c.dx << "," << c.dy << " from " << c.sx << "," << c.sy;
            }
    }
}

TEST(RasterLoops, MergeCopyOverWholeRowsMatchesThePreviousImplementation) {
    // Whole rows go as one long row when the width is whole tiles: widths about that, pattern
    // rows starting anywhere, in place and not, on surfaces at every 16-byte phase of the heap.
    for (RasterLoops loops : AvailableLoops()) {
        LoopsInUse use(loops);
        std::mt19937 rng(47);
        for (int w : {8, 16, 20, 24, 112, 120})
            for (int h : {1, 2, 9, 30})
                for (int dy : {0, 3})
                    for (int phase = 0; phase < 4; ++phase) {
                        // 40-byte blocks move the next allocations by 48 bytes each.
                        std::vector<Surface> spacers(static_cast<std::size_t>(phase), Surface(10, 1, 0));
                        const Pattern pat = RandomPattern(rng);
                        const Surface src = Random(w, h + 3, rng);
                        Surface dest = Random(w, h + 3, rng);
                        Surface want = dest;
                        Blit(dest, 0, dy, w, h, src, 0, 0, RasterOp::MergeCopy, &pat);
                        PreviousBlit(want, 0, dy, w, h, src, 0, 0, RasterOp::MergeCopy, &pat);
                        ASSERT_EQ(dest.pixels(), want.pixels()) << Name(loops) << " " << w << "x" << h << " at " << dy;
                        Surface self = Random(w, h + 3, rng);
                        Surface selfWant = self;
                        Blit(self, 0, dy, w, h, self, 0, dy, RasterOp::MergeCopy, &pat);
                        PreviousBlit(selfWant, 0, dy, w, h, selfWant, 0, dy, RasterOp::MergeCopy, &pat);
                        ASSERT_EQ(self.pixels(), selfWant.pixels()) << Name(loops) << " in place " << w << "x" << h;
                    }
    }
}

TEST(RasterLoops, MaskedSpriteIsTheTwoPreviousBlits) {
    // The dial's centre sprite (a 287 x 76 sheet, image over mask), sources cut by the sheet's
    // edges differently from each other, and sources on the destination itself.
    struct Sprite {
        int dx, dy, w, h, mx, my, ix, iy;
    } sprites[] = {
        {36, 35, 41, 38, 0, 38, 0, 0},     {36, 35, 41, 38, 246, 38, 246, 0}, {-5, 100, 41, 38, 123, 38, 123, 0},
        {36, 35, 41, 38, 260, 38, 246, 0}, {36, 35, 41, 60, 41, 38, 41, 0},   {0, 0, 300, 80, 0, 0, 0, 0},
        {10, 10, 5, 5, -3, 40, 2, 2},      {36, 35, 41, 38, 41, 0, 41, 38},
    };
    for (RasterLoops loops : AvailableLoops()) {
        LoopsInUse use(loops);
        std::mt19937 rng(41);
        for (const Sprite& c : sprites) {
            const Surface sheet = Random(287, 76, rng);
            Surface dest = Random(112, 112, rng);
            Surface want = dest;
            MaskedSprite(dest, c.dx, c.dy, c.w, c.h, sheet, c.mx, c.my, sheet, c.ix, c.iy);
            PreviousBlit(want, c.dx, c.dy, c.w, c.h, sheet, c.mx, c.my, RasterOp::Erase, nullptr);
            PreviousBlit(want, c.dx, c.dy, c.w, c.h, sheet, c.ix, c.iy, RasterOp::Invert, nullptr);
            ASSERT_EQ(dest.pixels(), want.pixels()) << Name(loops) << " sprite at " << c.dx << "," << c.dy;

            // Mask and image on the destination itself.
            Surface self = Random(112, 112, rng);
            Surface selfWant = self;
            MaskedSprite(self, 20, 20, 41, 38, self, c.mx % 60, c.my % 60, self, c.ix % 60, c.iy % 60);
            PreviousBlit(selfWant, 20, 20, 41, 38, selfWant, c.mx % 60, c.my % 60, RasterOp::Erase, nullptr);
            PreviousBlit(selfWant, 20, 20, 41, 38, selfWant, c.ix % 60, c.iy % 60, RasterOp::Invert, nullptr);
            ASSERT_EQ(self.pixels(), selfWant.pixels()) << Name(loops) << " onto itself " << c.mx << "," << c.my;
        }
    }
}

TEST(RasterLoops, MakePatternMatchesThePreviousImplementation) {
    // The previous MakePattern: every cell through the checked read.
    auto previous = [](const Surface& s) {
        Pattern p;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) p.cells[y][x] = s.at(x, y) & kRgbMask;
        return p;
    };
    std::mt19937 rng(43);
    for (int w = 0; w <= 10; ++w)
        for (int h = 0; h <= 10; ++h) {
            const Surface s = Random(w, h, rng);
            const Pattern now = MakePattern(s), before = previous(s);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(now.cells[y][x], before.cells[y][x]) << w << "x" << h << " cell " << x << "," << y;
        }
}

}  // namespace
}  // namespace hv
