// Blit: each operation against the GDI definition of its raster-operation code, the two-step
// stamps the drawing code relies on, patterns, same-surface blits, and clipping past every edge.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/surface.h"

namespace hv {
namespace {

// Checks Blit against a slow model that works one bit and one pixel at a time. GdiReference
// evaluates an operation's truth table, taken from its GdiRop code, and ReferenceBlit applies it
// over the clipped rectangle. The randomised tests copy the destination before drawing, run Blit
// on one copy and the model on the other, then compare whole surfaces, so a stray write outside
// the rectangle fails too. The remaining tests state the expected colours directly, without the
// model. The generators have fixed seeds, so a failing case comes up again on the next run.
constexpr RasterOp kOps[] = {RasterOp::Copy,   RasterOp::Erase,   RasterOp::Invert,
                             RasterOp::Paint,  RasterOp::NotCopy, RasterOp::MergeCopy};

// The result of a ternary GDI raster operation per bit: bits 16..23 of its code hold the output
// for each combination of pattern, source and destination bit (index P*4 + S*2 + D).
Colour GdiReference(std::uint32_t rop, Colour p, Colour s, Colour d) {
    // For Erase, 0x00440328 gives 0x44, with bits 2 and 6 set: the output is 1 just where S is 1
    // and D is 0, whatever P is.
    const std::uint32_t table = (rop >> 16) & 0xFF;
    Colour r = 0;
    // Stopping at bit 24 leaves the top byte zero, even for NotCopy, which would otherwise turn
    // its zeros into ones.
    for (int bit = 0; bit < 24; ++bit) {
        const unsigned index = ((p >> bit) & 1u) << 2 | ((s >> bit) & 1u) << 1 | ((d >> bit) & 1u);
        r |= ((table >> index) & 1u) << bit;
    }
    return r;
}

Surface RandomSurface(int w, int h, std::mt19937& rng) {
    Surface s(w, h, 0xFFFFFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.set(x, y, rng() & kRgbMask);
    return s;
}

Pattern RandomPattern(std::mt19937& rng) {
    Pattern p;
    for (auto& row : p.cells)
        for (auto& c : row) c = rng() & kRgbMask;
    return p;
}

// What Blit must do, pixel by pixel: the rectangle cut to both surfaces, the source read
// before anything is written.
void ReferenceBlit(Surface& dest, int dx, int dy, int w, int h, const Surface& srcIn, int sx, int sy, RasterOp op,
                   const Pattern& pat) {
    const Surface src = srcIn;  // a copy: same-surface blits read the source first
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int x = dx + i, y = dy + j;
            // Clipping is decided per pixel, before any read or write: a pixel needs a place on
            // both surfaces, and dropping one does not shift the others.
            if (!dest.contains(x, y) || !src.contains(sx + i, sy + j)) continue;
            // The cell comes from the destination pixel, not from the offset in the rectangle: a
            // blit at dx = 5 starts in pattern column 5.
            const Colour p = pat.cells[y & 7][x & 7];
            dest.set(x, y, GdiReference(GdiRop(op), p, src.at(sx + i, sy + j), dest.at(x, y)));
        }
}

TEST(Raster, EachOperationMatchesItsGdiTruthTable) {
    // Channels holding the classic operand bytes P = F0, S = CC, D = AA make the result byte the
    // raster operation's truth table itself.
    for (RasterOp op : kOps) {
        // Bit k of these three bytes, read as P, S, D, spells k itself. Bit 6 has P = 1, S = 1, D
        // = 0, which is index 6, so one blit exercises all eight table entries. Invert gives CC ^
        // AA = 66, its table byte.
        Surface src(3, 2, 0xCCCCCC), dest(3, 2, 0xAAAAAA);
        Pattern pat;
        for (auto& row : pat.cells)
            for (auto& c : row) c = 0xF0F0F0;
        Blit(dest, 0, 0, 3, 2, src, 0, 0, op, &pat);
        const Colour table = (GdiRop(op) >> 16) & 0xFF;
        const Colour expected = table << 16 | table << 8 | table;
        for (Colour c : dest.pixels()) EXPECT_EQ(c, expected) << "op " << static_cast<int>(op);
    }
}

TEST(Raster, GdiCodesAreTheStandardOnes) {
    // The other expectations take their table from GdiRop itself, so a wrong code there would
    // mislead the model as well. These literals pin it independently, including the low 16 bits,
    // which GdiReference ignores.
    const std::pair<RasterOp, std::uint32_t> codes[] = {
        {RasterOp::Copy, 0x00CC0020}, {RasterOp::Erase, 0x00440328},   {RasterOp::Invert, 0x00660046},
        {RasterOp::Paint, 0x00EE0086}, {RasterOp::NotCopy, 0x00330008}, {RasterOp::MergeCopy, 0x00C000CA}};
    for (auto [op, code] : codes) EXPECT_EQ(GdiRop(op), code);
}

TEST(Raster, RandomPixelsMatchTheReferenceAndKeepTheTopByteClear) {
    std::mt19937 rng(7);
    for (RasterOp op : kOps) {
        const Surface src = RandomSurface(37, 29, rng);
        Surface dest = RandomSurface(41, 33, rng);
        Surface expected = dest;
        const Pattern pat = RandomPattern(rng);
        // The rectangle ends at x = 40 and y = 31 in a 41 x 33 surface, leaving a border on all
        // four sides that must come through unchanged.
        Blit(dest, 3, 2, 37, 29, src, 0, 0, op, &pat);
        ReferenceBlit(expected, 3, 2, 37, 29, src, 0, 0, op, pat);
        EXPECT_EQ(dest.pixels(), expected.pixels()) << "op " << static_cast<int>(op);
        for (Colour c : dest.pixels()) ASSERT_EQ(c & ~kRgbMask, 0u);
    }
}

TEST(Raster, AndStampIsSourceAndDestination) {
    std::mt19937 rng(11);
    const Surface src = RandomSurface(16, 14, rng);
    Surface dest = RandomSurface(20, 20, rng);
    const Surface before = dest;
    // Erase leaves S & ~D, and Invert then gives S ^ (S & ~D), which is S & D. With S = 1, D = 1
    // goes 1, 0, 1 and D = 0 goes 0, 1, 0.
    Blit(dest, 2, 3, 16, 14, src, 0, 0, RasterOp::Erase);
    Blit(dest, 2, 3, 16, 14, src, 0, 0, RasterOp::Invert);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 2 && x < 18 && y >= 3 && y < 17;
            const Colour want = inside ? (src.at(x - 2, y - 3) & before.at(x, y)) : before.at(x, y);
            ASSERT_EQ(dest.at(x, y), want) << x << "," << y;
        }
}

TEST(Raster, AndStampWithWhiteKeepsAndWithBlackDarkens) {
    std::mt19937 rng(3);
    const struct {
        Colour source;
        bool keeps;
    } cases[] = {{0xFFFFFF, true}, {0x000000, false}};
    for (const auto& c : cases) {
        const Surface src(8, 8, c.source);
        Surface dest = RandomSurface(8, 8, rng);
        const Surface before = dest;
        // White source: Erase turns D into ~D and Invert flips it back. Black source: Erase clears
        // the pixel and Invert with zero leaves it black.
        Blit(dest, 0, 0, 8, 8, src, 0, 0, RasterOp::Erase);
        Blit(dest, 0, 0, 8, 8, src, 0, 0, RasterOp::Invert);
        const std::vector<Colour> want = c.keeps ? before.pixels() : std::vector<Colour>(64, 0x000000);
        EXPECT_EQ(dest.pixels(), want);
    }
}

TEST(Raster, MaskedSpriteShowsTheImageWhereTheMaskIsBlack) {
    // Sheet: image row 0, mask row 1 (black opaque, white transparent); image white where the
    // mask is white, as the sprite pictures are drawn.
    const Colour image[4] = {0xFFFFFF, 0x123456, 0xABCDEF, 0xFFFFFF};
    const Colour mask[4] = {0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF};
    Surface sheet(4, 2, 0xFFFFFF);
    for (int x = 0; x < 4; ++x) {
        sheet.set(x, 0, image[x]);
        sheet.set(x, 1, mask[x]);
    }
    Surface dest(6, 1, 0x808080);
    // Pixels 1 and 4 lie under the transparent ends of the mask. Colours unlike the background
    // show that each gets its own value back.
    dest.set(1, 0, 0x0F0F0F);
    dest.set(4, 0, 0x404040);
    const Surface before = dest;
    // The mask goes first. Where it is black the pixel becomes 0, and the image then lands
    // unchanged on zero. Where it is white the pixel is inverted, 0x404040 to 0xBFBFBF, and the
    // white image pixel inverts it back. Any other image colour there would leave a tint.
    Blit(dest, 1, 0, 4, 1, sheet, 0, 1, RasterOp::Erase);
    Blit(dest, 1, 0, 4, 1, sheet, 0, 0, RasterOp::Invert);
    for (int x = 0; x < 6; ++x) {
        const bool opaque = x >= 1 && x < 5 && mask[x - 1] == 0x000000;
        EXPECT_EQ(dest.at(x, 0), opaque ? image[x - 1] : before.at(x, 0)) << x;
    }
}

TEST(Raster, MergeCopyWithWhitePatternKeepsSourceWithBlackGivesBlack) {
    std::mt19937 rng(5);
    const Surface src = RandomSurface(12, 12, rng);
    for (Colour cell : {0xFFFFFFu, 0x000000u}) {
        Pattern pat;
        for (auto& row : pat.cells)
            for (auto& c : row) c = cell;
        Surface dest = RandomSurface(12, 12, rng);
        Blit(dest, 0, 0, 12, 12, src, 0, 0, RasterOp::MergeCopy, &pat);
        const std::vector<Colour> want = cell ? src.pixels() : std::vector<Colour>(144, 0);
        EXPECT_EQ(dest.pixels(), want);
    }
}

TEST(Raster, PatternTilesFromTheDestinationOrigin) {
    Surface cell(8, 8, 0x000000);
    // Row and column are coded in separate bytes, so all 64 cells differ and a wrong one shows:
    // cell (5, 3) is 0x0406FF.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) cell.set(x, y, static_cast<Colour>(0x010000 * (y + 1) + 0x000100 * (x + 1)) | 0xFF);
    const Pattern pat = MakePattern(cell);
    const Surface src(13, 11, 0xFFFFFF);
    Surface dest(30, 30, 0x000000);
    // The white source makes the result the pattern itself. Neither 5 nor 3 is a multiple of 8, so
    // tiling from the rectangle's corner would fail, and 13 x 11 is large enough to wrap both
    // ways.
    Blit(dest, 5, 3, 13, 11, src, 0, 0, RasterOp::MergeCopy, &pat);
    for (int y = 3; y < 14; ++y)
        for (int x = 5; x < 18; ++x) ASSERT_EQ(dest.at(x, y), cell.at(x % 8, y % 8)) << x << "," << y;
}

TEST(Raster, MergeCopyWithoutPatternUsesTheWhiteDefaultBrush) {
    std::mt19937 rng(9);
    const Surface src = RandomSurface(5, 5, rng);
    Surface dest(5, 5, 0x000000);
    Blit(dest, 0, 0, 5, 5, src, 0, 0, RasterOp::MergeCopy, nullptr);
    EXPECT_EQ(dest.pixels(), src.pixels());
}

TEST(Raster, SameSurfaceSameRectangle) {
    std::mt19937 rng(13);
    const Pattern pat = RandomPattern(rng);
    for (RasterOp op : kOps) {
        Surface s = RandomSurface(19, 17, rng);
        Surface expected = s;
        Blit(s, 2, 1, 15, 14, s, 2, 1, op, &pat);
        // Passing the same surface twice works because ReferenceBlit copies its source before the
        // first write.
        ReferenceBlit(expected, 2, 1, 15, 14, expected, 2, 1, op, pat);
        EXPECT_EQ(s.pixels(), expected.pixels()) << "op " << static_cast<int>(op);
    }
}

TEST(Raster, OverlappingRectanglesReadTheSourceFirst) {
    std::mt19937 rng(17);
    const Pattern pat = RandomPattern(rng);
    // Shifts in both directions on both axes matter, because a fixed copying order can survive one
    // and fail another. Going left to right at shift {1, 0}, writing x = 6 would destroy the
    // source of x = 7.
    const int shifts[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {3, 2}, {-2, 3}, {2, -3}, {-3, -1}};
    for (RasterOp op : kOps)
        for (const auto& d : shifts) {
            Surface s = RandomSurface(20, 18, rng);
            Surface expected = s;
            // The shifted rectangles stay within x 2..17 and y 1..15 of the 20 x 18 surface, so
            // clipping plays no part here.
            Blit(s, 5 + d[0], 4 + d[1], 10, 9, s, 5, 4, op, &pat);
            ReferenceBlit(expected, 5 + d[0], 4 + d[1], 10, 9, expected, 5, 4, op, pat);
            ASSERT_EQ(s.pixels(), expected.pixels()) << "op " << static_cast<int>(op) << " shift " << d[0] << "," << d[1];
        }
}

TEST(Raster, RectanglesAreHalfOpen) {
    const Surface src(10, 10, 0x000000);
    Surface dest(10, 10, 0xFFFFFF);
    Blit(dest, 2, 3, 4, 5, src, 0, 0, RasterOp::Copy);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x <= 5 && y >= 3 && y <= 7;
            ASSERT_EQ(dest.at(x, y), inside ? 0x000000u : 0xFFFFFFu) << x << "," << y;
        }
}

TEST(Raster, ClippingPastEveryEdgeTouchesOnlyPixelsInBothSurfaces) {
    std::mt19937 rng(19);
    const Pattern pat = RandomPattern(rng);
    // The largest start plus a size of at most 60 still fits an int, so the model's own dx + i
    // cannot overflow.
    const int edges[] = {-1000000, -40, -9, -1, 0, 1, 5, 11, 30, 1000000, 2147483000};
    std::uniform_int_distribution<int> pick(0, std::size(edges) - 1);
    std::uniform_int_distribution<int> size(-3, 60);
    for (int round = 0; round < 400; ++round) {
        const RasterOp op = kOps[round % 6];
        const Surface src = RandomSurface(13, 9, rng);
        Surface dest = RandomSurface(17, 11, rng);
        Surface expected = dest;
        // The remainder brings source starts down to between -9 and 11, near the 13 x 9 source,
        // while destination starts keep their extremes.
        const int dx = edges[pick(rng)], dy = edges[pick(rng)], sx = edges[pick(rng)] % 20, sy = edges[pick(rng)] % 20;
        const int w = round % 7 == 0 ? 2147483647 : size(rng), h = round % 5 == 0 ? 2147483647 : size(rng);
        Blit(dest, dx, dy, w, h, src, sx, sy, op, &pat);
        // The model walks the whole rectangle, so rounds with a side of 2147483647 run Blit
        // without a pixel comparison. For zero or negative sizes expected stays as it was, which
        // requires Blit to draw nothing.
        if (w > 0 && h > 0 && w < 100 && h < 100) ReferenceBlit(expected, dx, dy, w, h, src, sx, sy, op, pat);
        if (w < 100 && h < 100) {
            ASSERT_EQ(dest.pixels(), expected.pixels()) << dx << "," << dy << " " << w << "x" << h << " from " << sx
                                                        << "," << sy;
        }
    }
}

TEST(Raster, OversizeRectangleCoversTheOverlapOnly) {
    const Surface src(4, 4, 0x000000);
    Surface dest(10, 10, 0xFFFFFF);
    Blit(dest, -2, -1, 1000, 1000, src, 0, 0, RasterOp::Copy);
    // Source (0..3) lands at dest x -2..1, y -1..2: only x 0..1, y 0..2 exist.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(dest.at(x, y), (x < 2 && y < 3) ? 0u : 0xFFFFFFu) << x << "," << y;
}

TEST(Raster, EmptySurfacesAndRectanglesAreHarmless) {
    Surface empty;
    Surface s(4, 4, 0x123456);
    Blit(empty, 0, 0, 4, 4, s, 0, 0, RasterOp::Copy);
    Blit(s, 0, 0, 4, 4, empty, 0, 0, RasterOp::Copy);
    // NotCopy would turn 0x123456 into 0xEDCBA9, so even one pixel drawn by these empty rectangles
    // would show in the final comparison.
    Blit(s, 0, 0, 0, 4, s, 0, 0, RasterOp::NotCopy);
    Blit(s, 0, 0, -4, -4, s, 0, 0, RasterOp::NotCopy);
    EXPECT_EQ(s.pixels(), std::vector<Colour>(16, 0x123456));
}

}  // namespace
}  // namespace hv
