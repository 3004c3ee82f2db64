// Drawing at device scale 2: every raster operation, the masked sprite, pictures and patterns
// give exactly the 1x result with each pixel a 2 x 2 block; pens of width w are 2w device
// pixels across about the same centre line; text comes from glyphs made for twice the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/surface.h"

namespace hv {
namespace {

constexpr RasterOp kOps[] = {RasterOp::Copy,   RasterOp::Erase,   RasterOp::Invert,
                             RasterOp::Paint,  RasterOp::NotCopy, RasterOp::MergeCopy};

Surface RandomSurface(int w, int h, std::mt19937& rng) {
    Surface s(w, h, 0xFFFFFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.set(x, y, rng() & kRgbMask);
    return s;
}

// The 1x surface at scale 2, each pixel a 2 x 2 block (written pixel by pixel, apart from the
// code under test).
Surface Doubled(const Surface& one) {
    Surface two(one.width(), one.height(), one.background, one.foreground);
    two.setScale(2);
    for (int y = 0; y < two.height(); ++y)
        for (int x = 0; x < two.width(); ++x) two.set(x, y, one.at(x / 2, y / 2));
    return two;
}

void ExpectDoubled(const Surface& one, const Surface& two, const std::string& what) {
    ASSERT_EQ(two.scale(), 2) << what;
    ASSERT_EQ(two.width(), 2 * one.width()) << what;
    ASSERT_EQ(two.height(), 2 * one.height()) << what;
    for (int y = 0; y < two.height(); ++y)
        for (int x = 0; x < two.width(); ++x)
            ASSERT_EQ(two.at(x, y), one.at(x / 2, y / 2)) << what << " at device " << x << "," << y;
}

TEST(ScaledDrawing, SurfacesHoldTwiceThePixelsOfTheirLogicalSize) {
    Surface s(112, 112, 0x808080);
    s.setScale(2);
    EXPECT_EQ(s.width(), 224);
    EXPECT_EQ(s.logicalWidth(), 112);
    s.resize(8, 8);
    EXPECT_EQ(s.width(), 16);
    EXPECT_EQ(s.height(), 16);
    s.setScale(7);  // only 1 and 2 exist
    EXPECT_EQ(s.scale(), 1);
    EXPECT_EQ(s.width(), 8);
}

// Each operation at 2x, pieces cut at every edge and on the destination itself, against the
// same operation at 1x doubled.
TEST(ScaledDrawing, EveryOperationIsTheOneTimesResultInTwoByTwoBlocks) {
    std::mt19937 rng(21);
    struct Case {
        int dx, dy, w, h, sx, sy;
        bool onItself;
    };
    const Case cases[] = {
        {0, 0, 24, 20, 0, 0, false},   {3, 5, 9, 7, 2, 1, false},    {-4, -3, 12, 11, 5, 6, false},
        {18, 15, 20, 20, 0, 0, false}, {2, 1, 10, 8, -3, -2, false}, {4, 3, 12, 9, 1, 2, true},
        {0, 0, 24, 20, 0, 0, true},    {1, 2, 13, 9, 3, 0, true},
    };
    for (RasterOp op : kOps) {
        for (const Case& c : cases) {
            Pattern pat;
            for (auto& row : pat.cells)
                for (auto& cell : row) cell = rng() & kRgbMask;
            Surface dest1 = RandomSurface(24, 20, rng);
            const Surface src1 = RandomSurface(19, 17, rng);
            Surface dest2 = Doubled(dest1);
            const Surface src2 = Doubled(src1);
            const Pattern* p = op == RasterOp::MergeCopy ? &pat : nullptr;
            if (c.onItself) {
                Blit(dest1, c.dx, c.dy, c.w, c.h, dest1, c.sx, c.sy, op, p);
                Blit(dest2, c.dx, c.dy, c.w, c.h, dest2, c.sx, c.sy, op, p);
            } else {
                Blit(dest1, c.dx, c.dy, c.w, c.h, src1, c.sx, c.sy, op, p);
                Blit(dest2, c.dx, c.dy, c.w, c.h, src2, c.sx, c.sy, op, p);
            }
            ExpectDoubled(dest1, dest2,
                          "op " + std::to_string(static_cast<int>(op)) + " case " + std::to_string(&c - cases));
        }
    }
}

TEST(ScaledDrawing, MaskedSpriteAndPatternsFromScaledCells) {
    std::mt19937 rng(5);
    Surface dest1 = RandomSurface(30, 30, rng);
    Surface sheet1 = RandomSurface(20, 24, rng);
    for (int y = 12; y < 24; ++y)
        for (int x = 0; x < 20; ++x) sheet1.set(x, y, (rng() & 1) ? 0xFFFFFF : 0x000000);
    Surface dest2 = Doubled(dest1);
    const Surface sheet2 = Doubled(sheet1);
    MaskedSprite(dest1, 7, -2, 20, 12, sheet1, 0, 12, sheet1, 0, 0);
    MaskedSprite(dest2, 7, -2, 20, 12, sheet2, 0, 12, sheet2, 0, 0);
    ExpectDoubled(dest1, dest2, "masked sprite");

    // A pattern taken from a 2x cell is the 1x cell's, one entry a logical pixel.
    const Surface cell1 = RandomSurface(8, 8, rng);
    const Pattern a = MakePattern(cell1), b = MakePattern(Doubled(cell1));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(a.cells[y][x], b.cells[y][x]) << x << "," << y;
}

// The dissolve's cells: an 8 x 8 mask applied by MergeCopy is laid on in 16 x 16 device blocks.
TEST(ScaledDrawing, MergeCopyPatternCellsBecomeTwoByTwoBlocks) {
    Pattern checker;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) checker.cells[y][x] = ((x + y) & 1) ? 0xFFFFFF : 0x000000;
    Surface white(16, 16, 0xFFFFFF);
    white.setScale(2);
    Surface dest(16, 16, 0x123456);
    dest.setScale(2);
    Blit(dest, 0, 0, 16, 16, white, 0, 0, RasterOp::MergeCopy, &checker);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(dest.at(x, y), (((x / 2) + (y / 2)) & 1) ? 0xFFFFFFu : 0u) << x << "," << y;
}

// Another scale's source is read at the destination's: a 1x mask strip onto a 2x cell, a 2x
// picture into a 1x surface.
TEST(ScaledDrawing, SourcesAndPicturesOfTheOtherScale) {
    std::mt19937 rng(9);
    const Surface one = RandomSurface(12, 10, rng);
    Surface two(12, 10, 0);
    two.setScale(2);
    Blit(two, -1, 2, 12, 10, one, 0, 0, RasterOp::Copy);
    Surface expect1(12, 10, 0);
    Blit(expect1, -1, 2, 12, 10, one, 0, 0, RasterOp::Copy);
    ExpectDoubled(expect1, two, "1x source onto 2x");

    Surface back(12, 10, 0);
    Blit(back, 0, 0, 12, 10, Doubled(one), 0, 0, RasterOp::Copy);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(back.at(x, y), one.at(x, y));

    // A 1x picture on an auto-size 2x surface: the logical size is the picture's.
    auto pic = std::make_shared<Picture>();
    pic->width = 5;
    pic->height = 3;
    for (int i = 0; i < 15; ++i) pic->pixels.push_back(static_cast<Colour>(i * 0x010203));
    Surface sized(1, 1, 0xFFFFFF, 0, true);
    sized.setScale(2);
    SetPicture(sized, pic);
    EXPECT_EQ(sized.logicalWidth(), 5);
    EXPECT_EQ(sized.height(), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(sized.at(x, y), pic->pixels[(y / 2) * 5 + x / 2]);
    // The same art at 2x goes in as it is.
    auto pic2 = std::make_shared<Picture>();
    pic2->width = 10;
    pic2->height = 6;
    pic2->scale = 2;
    for (int i = 0; i < 60; ++i) pic2->pixels.push_back(static_cast<Colour>(i * 0x030201));
    SetPicture(sized, pic2);
    EXPECT_EQ(sized.logicalWidth(), 5);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(sized.at(x, y), pic2->pixels[y * 10 + x]);
}

// Across a straight line of pen w the 2x line is 2w device pixels, exactly the device pixels of
// the 1x line's pixels; lines at any angle are 2w across at every step along them (no less, and
// no more than a band of 2w at that slant).
TEST(ScaledDrawing, PenWidthWIsTwoWDevicePixelsAcross) {
    for (int w : {1, 2, 3, 5}) {
        for (bool upright : {false, true}) {
            Surface one(40, 40, 0xFFFFFF), two(40, 40, 0xFFFFFF);
            two.setScale(2);
            one.penWidth = two.penWidth = w;
            const double dx = upright ? 0 : 24, dy = upright ? 24 : 0;
            Line(one, 8, 8, dx, dy, 0);
            Line(two, 8, 8, dx, dy, 0);
            // The middle of the line: its cross-section.
            for (int k = 0; k < 40; ++k) {
                const int x1 = upright ? k : 20, y1 = upright ? 20 : k;
                for (int q = 0; q < 2; ++q) {
                    const int x2 = upright ? 2 * k + q : 40, y2 = upright ? 40 : 2 * k + q;
                    ASSERT_EQ(two.at(x2, y2), one.at(x1, y1)) << "pen " << w << " across at " << k;
                }
            }
            int across = 0;
            for (int k = 0; k < 80; ++k) across += two.at(upright ? k : 40, upright ? 40 : k) == 0;
            EXPECT_EQ(across, 2 * w) << "pen " << w;
        }
    }
    // Angled lines, as the hands stand: at every step of the major axis inside the line, the
    // run on the minor axis is at least 2w.
    for (int w : {1, 2, 3, 5}) {
        for (double angle = 0.1; angle < 6.2; angle += 0.37) {
            Surface two(112, 112, 0xFFFFFF);
            two.setScale(2);
            two.penWidth = w;
            const double vx = 40 * std::cos(angle), vy = 40 * std::sin(angle);
            Line(two, 56, 56, vx, vy, 0);
            const bool xMajor = std::fabs(vx) >= std::fabs(vy);
            const double cx = 2 * 56 + (w % 2), len = 2 * std::max(std::fabs(vx), std::fabs(vy));
            const int from = static_cast<int>(len * 0.2), to = static_cast<int>(len * 0.8);
            // A band 2w wide meets a column (row) of a slanted line over 2w / cos of the slant.
            const double slope = xMajor ? vy / vx : vx / vy;
            const int widest = static_cast<int>(std::ceil(2 * w * std::sqrt(1 + slope * slope))) + 2;
            for (int t = from; t <= to; ++t) {
                const int major = static_cast<int>(cx + (xMajor ? (vx > 0 ? t : -t) : (vy > 0 ? t : -t)));
                int run = 0;
                for (int m = 0; m < 224; ++m) run += (xMajor ? two.at(major, m) : two.at(m, major)) == 0;
                ASSERT_GE(run, 2 * w) << "pen " << w << " angle " << angle << " step " << t;
                ASSERT_LE(run, widest) << "pen " << w << " angle " << angle << " step " << t;
            }
        }
    }
}

// Text at 2x: glyphs made for twice the pixels, every advance doubled, and the 2 x 2 average of
// the 2x text is the 1x text (each 2 x 2 block holds ink exactly where the 1x pixel is ink, give
// or take the corners the 2x glyphs round off: at most one pixel in twenty).
TEST(ScaledDrawing, TextComesFromGlyphsForTwiceThePixels) {
    Surface one(120, 12, 0xFFFFFF), two(120, 12, 0xFFFFFF);
    two.setScale(2);
    const std::string text = "Su Mo 12 31 Ver 1.1 Hz/AV&";
    Print(one, text);
    Print(two, text);
    EXPECT_EQ(two.textX, one.textX);
    int differ = 0, ink = 0, rounded = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 120; ++x) {
            int blockInk = 0;
            for (int q = 0; q < 4; ++q) blockInk += two.at(2 * x + (q & 1), 2 * y + (q >> 1)) == 0;
            const bool inked = one.at(x, y) == 0;
            ink += inked;
            differ += (blockInk >= 2) != inked;
            rounded += blockInk == 1 || blockInk == 3;
        }
    EXPECT_GT(ink, 100);
    EXPECT_LE(differ * 20, ink);
    // Not doubled pixels: the diagonals are smoothed.
    EXPECT_GT(rounded, 10);
    // Printing again from the same logical position lands on the same device pixels.
    Surface again(120, 12, 0xFFFFFF);
    again.setScale(2);
    again.textX = 0;
    Print(again, "Su Mo ");
    Print(again, "12 31 Ver 1.1 Hz/AV&");
    EXPECT_EQ(again.pixels(), two.pixels());
}

}  // namespace
}  // namespace hv
