// Blit's row loops in each build the processor has, the one-pass masked sprite and patterns,
// against the operations' definitions applied pixel by pixel (two blits for a sprite, a checked
// read per pattern cell): pixels must not differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "render/raster_loops.h"
#include "render/surface.h"

namespace hv {
namespace {

// --- Blit by its definition -------------------------------------------------------------------
// Pixel by pixel, as the operations are defined (tests/unit/test_raster.cpp pins them against
// GDI): the clipped source rectangle read whole before anything is written, so an overlapping
// blit on one surface reads what was there before; the pattern's cell is the destination
// pixel's place modulo 8 (the tile repeats from the destination's (0, 0)), the white brush when
// there is none. Copy keeps the source's word as it is; every other operation gives RGB only.
// In device pixels: at scale 2 a pattern cell is `cell` = 2 device pixels square.
void ReferenceBlit(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int sx, int sy, RasterOp op,
                   const Pattern* pattern, int cell = 1) {
    // The pixels (x, y) of the rectangle whose destination and source both lie on their surfaces.
    const int x0 = std::max({0, -dx, -sx}), x1 = std::min({w, dest.width() - dx, src.width() - sx});
    const int y0 = std::max({0, -dy, -sy}), y1 = std::min({h, dest.height() - dy, src.height() - sy});
    if (x0 >= x1 || y0 >= y1) return;
    std::vector<Colour> source;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) source.push_back(src.row(sy + y)[sx + x]);
    std::size_t i = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Colour S = source[i++];
            Colour& D = dest.row(dy + y)[dx + x];
            const Colour P =
                pattern ? pattern->cells[((dy + y) / cell) & 7][((dx + x) / cell) & 7] & kRgbMask : kRgbMask;
            switch (op) {
                case RasterOp::Copy: D = S; break;
                case RasterOp::Erase: D = S & ~D & kRgbMask; break;
                case RasterOp::Invert: D = (S ^ D) & kRgbMask; break;
                case RasterOp::Paint: D = (S | D) & kRgbMask; break;
                case RasterOp::NotCopy: D = ~S & kRgbMask; break;
                case RasterOp::MergeCopy: D = S & P; break;
            }
        }
}

// --- the comparisons ------------------------------------------------------------------------

constexpr RasterOp kOps[] = {RasterOp::Copy,   RasterOp::Erase,   RasterOp::Invert,
                             RasterOp::Paint,  RasterOp::NotCopy, RasterOp::MergeCopy};

Surface Random(int w, int h, std::mt19937& rng) {
    Surface s(w, h, 0xFFFFFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Whole 32-bit words: Copy keeps a set top byte, the other operations drop it.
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

TEST(RasterLoops, BlitMatchesTheDefinitionInEveryBuild) {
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
                    ReferenceBlit(want, c.dx, c.dy, c.w, c.h, src, c.sx, c.sy, op, p);
                    ASSERT_EQ(dest.pixels(), want.pixels())
                        << Name(loops) << " op " << static_cast<int>(op) << " at " << c.dx << "," << c.dy << " "
                        << c.w << "x" << c.h << " from " << c.sx << "," << c.sy;
                }
    }
}

TEST(RasterLoops, SameSurfaceBlitsMatchTheDefinitionInEveryBuild) {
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
                ReferenceBlit(want, c.dx, c.dy, c.w, c.h, want, c.sx, c.sy, op, &pat);
                ASSERT_EQ(s.pixels(), want.pixels()) << Name(loops) << " op " << static_cast<int>(op) << " at "
                                                     << c.dx << "," << c.dy << " from " << c.sx << "," << c.sy;
            }
    }
}

TEST(RasterLoops, MergeCopyOverWholeRowsMatchesTheDefinition) {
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
                        ReferenceBlit(want, 0, dy, w, h, src, 0, 0, RasterOp::MergeCopy, &pat);
                        ASSERT_EQ(dest.pixels(), want.pixels()) << Name(loops) << " " << w << "x" << h << " at " << dy;
                        Surface self = Random(w, h + 3, rng);
                        Surface selfWant = self;
                        Blit(self, 0, dy, w, h, self, 0, dy, RasterOp::MergeCopy, &pat);
                        ReferenceBlit(selfWant, 0, dy, w, h, selfWant, 0, dy, RasterOp::MergeCopy, &pat);
                        ASSERT_EQ(self.pixels(), selfWant.pixels()) << Name(loops) << " in place " << w << "x" << h;
                    }
    }
}

TEST(RasterLoops, MergeCopyAtScaleTwoMatchesTheDefinition) {
    // At scale 2 the pattern repeats every 16 device pixels: the dissolve's 224 x 224 passes go
    // as one long row, other widths and offsets row by row, in place and not, on surfaces at
    // every 16-byte phase of the heap. Sizes and places are logical.
    for (RasterLoops loops : AvailableLoops()) {
        LoopsInUse use(loops);
        std::mt19937 rng(53);
        for (int w : {3, 4, 8, 12, 56, 112})
            for (int h : {1, 2, 9, 30})
                for (int dx : {0, 3})
                    for (int dy : {0, 3})
                        for (int phase = 0; phase < 4; ++phase) {
                            std::vector<Surface> spacers(static_cast<std::size_t>(phase), Surface(10, 1, 0));
                            const Pattern pat = RandomPattern(rng);
                            auto scaled = [&](int sw, int sh) {
                                const Surface one = Random(2 * sw, 2 * sh, rng);
                                Surface two(sw, sh, 0);
                                two.setScale(2);
                                two.resize(sw, sh);
                                for (int y = 0; y < two.height(); ++y)
                                    std::memcpy(two.row(y), one.row(y), sizeof(Colour) * static_cast<std::size_t>(two.width()));
                                return two;
                            };
                            const Surface src = scaled(w, h + 3);
                            Surface dest = scaled(w + dx, h + 3);
                            Surface want = dest;
                            Blit(dest, dx, dy, w, h, src, 0, 0, RasterOp::MergeCopy, &pat);
                            ReferenceBlit(want, 2 * dx, 2 * dy, 2 * w, 2 * h, src, 0, 0, RasterOp::MergeCopy, &pat, 2);
                            ASSERT_EQ(dest.pixels(), want.pixels())
                                << Name(loops) << " " << w << "x" << h << " at " << dx << "," << dy;
                            Surface self = scaled(w + dx, h + 3);
                            Surface selfWant = self;
                            Blit(self, dx, dy, w, h, self, dx, dy, RasterOp::MergeCopy, &pat);
                            ReferenceBlit(selfWant, 2 * dx, 2 * dy, 2 * w, 2 * h, selfWant, 2 * dx, 2 * dy,
                                          RasterOp::MergeCopy, &pat, 2);
                            ASSERT_EQ(self.pixels(), selfWant.pixels())
                                << Name(loops) << " in place " << w << "x" << h << " at " << dx << "," << dy;
                        }
    }
}

TEST(RasterLoops, MaskedSpriteIsTheTwoBlitsItStandsFor) {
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
            ReferenceBlit(want, c.dx, c.dy, c.w, c.h, sheet, c.mx, c.my, RasterOp::Erase, nullptr);
            ReferenceBlit(want, c.dx, c.dy, c.w, c.h, sheet, c.ix, c.iy, RasterOp::Invert, nullptr);
            ASSERT_EQ(dest.pixels(), want.pixels()) << Name(loops) << " sprite at " << c.dx << "," << c.dy;

            // Mask and image on the destination itself.
            Surface self = Random(112, 112, rng);
            Surface selfWant = self;
            MaskedSprite(self, 20, 20, 41, 38, self, c.mx % 60, c.my % 60, self, c.ix % 60, c.iy % 60);
            ReferenceBlit(selfWant, 20, 20, 41, 38, selfWant, c.mx % 60, c.my % 60, RasterOp::Erase, nullptr);
            ReferenceBlit(selfWant, 20, 20, 41, 38, selfWant, c.ix % 60, c.iy % 60, RasterOp::Invert, nullptr);
            ASSERT_EQ(self.pixels(), selfWant.pixels()) << Name(loops) << " onto itself " << c.mx << "," << c.my;
        }
    }
}

TEST(RasterLoops, MakePatternReadsTheTopLeftCellsAsTheCheckedReadDoes) {
    // By definition: every cell through the checked read.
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
