// Surfaces: initial state, pictures put into them (auto-size, cutting), clearing, and patterns.
#include <gtest/gtest.h>

#include <memory>

#include "render/surface.h"

namespace hv {
namespace {

// Makes a picture with one colour in every pixel, so a test can tell picture from background at
// any position. The pixel count has to match width times height.
PicturePtr SolidPicture(int w, int h, Colour c) {
    auto p = std::make_shared<Picture>();
    p->width = w;
    p->height = h;
    // Widening w first makes the product a std::size_t rather than an int.
    p->pixels.assign(static_cast<std::size_t>(w) * h, c);
    p->bitsPerPixel = 8;
    return p;
}

TEST(Surface, StartsInTheBackgroundWithDefaultDrawingState) {
    const Surface s(112, 112, 0x808080, 0x404040);
    EXPECT_EQ(s.width(), 112);
    EXPECT_EQ(s.height(), 112);
    EXPECT_EQ(s.pixels(), std::vector<Colour>(112 * 112, 0x808080));
    EXPECT_EQ(s.penWidth, 1);
    EXPECT_EQ(s.textX, 0);
    EXPECT_EQ(s.textY, 0);
    EXPECT_EQ(s.foreground, 0x404040u);
}

// The three writes lie one step outside a 3 x 3 surface: left, right and below. The whole buffer
// is compared afterwards, so a write that wrapped into a neighbouring row would show up too.
TEST(Surface, CheckedAccessIgnoresOutsidePixelsAndClearsTheTopByte) {
    Surface s(3, 3, 0);
    s.set(-1, 0, 0xFFFFFF);
    s.set(3, 0, 0xFFFFFF);
    s.set(0, 3, 0xFFFFFF);
    EXPECT_EQ(s.pixels(), std::vector<Colour>(9, 0));
    EXPECT_EQ(s.at(-1, -1), 0u);
    s.set(1, 1, 0xFF123456);
    EXPECT_EQ(s.at(1, 1), 0x123456u);
}

TEST(Surface, SetPictureSizesOnlyAutoSizeSurfaces) {
    const struct {
        // With autoSize the 20 x 20 surface becomes 128 x 8 and the picture fills it. Without it
        // the size stays 20 x 20: the picture loses columns 20 to 127, and rows 8 to 19 keep the
        // white background.
        bool autoSize;
        int w, h;  // the surface's size after the picture
    } cases[] = {{true, 128, 8}, {false, 20, 20}};
    for (const auto& c : cases) {
        Surface s(20, 20, 0xFFFFFF, 0, c.autoSize);
        SetPicture(s, SolidPicture(128, 8, 0x000000));
        EXPECT_EQ(s.width(), c.w);
        EXPECT_EQ(s.height(), c.h);
        // The picture is cut to the surface; the rest stays background.
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) ASSERT_EQ(s.at(x, y), y < 8 ? 0u : 0xFFFFFFu);
    }
}

TEST(Surface, SetPictureOnAnAutoSizePanelTakesThePictureSize) {
    // One side shrinks (274 to 269) while the other grows (267 to 268), so a resize that worked in
    // one direction only would fail.
    Surface panel(274, 267, 0xFFFFFF, 0, true);
    SetPicture(panel, SolidPicture(269, 268, 0x00FF00));
    EXPECT_EQ(panel.width(), 269);
    EXPECT_EQ(panel.height(), 268);
}

TEST(Surface, SmallerPictureLeavesBackgroundAround) {
    Surface s(6, 4, 0x808080);
    s.fill(0x123456);  // earlier drawing is replaced, not kept
    SetPicture(s, SolidPicture(2, 3, 0x0000FF));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(s.at(x, y), (x < 2 && y < 3) ? 0x0000FFu : 0x808080u);
}

TEST(Surface, ClearPictureWipesDrawingDoneByCopy) {
    // The shadow surface is filled by a Copy of a captured desktop, never given a picture.
    Surface shadow(112, 112, 0x808080);
    const Surface desktop(112, 112, 0x3A6EA5);
    // The copy covers all 112 x 112 pixels, so any pixel ClearPicture missed would still hold the
    // desktop colour.
    Blit(shadow, 0, 0, 112, 112, desktop, 0, 0, RasterOp::Copy);
    ClearPicture(shadow);
    EXPECT_EQ(shadow.pixels(), std::vector<Colour>(112 * 112, 0x808080));
}

TEST(Surface, ClearPictureDropsThePictureForGood) {
    Surface s(4, 4, 0xFFFFFF);
    SetPicture(s, SolidPicture(4, 4, 0));
    ClearPicture(s);
    EXPECT_EQ(s.picture, nullptr);
    // ClearDrawing paints a held picture again, so a black pixel here would mean the surface still
    // had it.
    ClearDrawing(s);
    EXPECT_EQ(s.pixels(), std::vector<Colour>(16, 0xFFFFFF));
}

TEST(Surface, ClearDrawingRedrawsThePictureAndResetsTheTextPosition) {
    Surface s(4, 4, 0xFFFFFF);
    SetPicture(s, SolidPicture(2, 4, 0x00FF00));
    // This pixel is right of the two-column picture, so it must go back to the background, not to
    // a picture colour.
    s.set(3, 3, 0x000000);
    s.textX = 17;
    s.textY = 5;
    ClearDrawing(s);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.at(x, y), x < 2 ? 0x00FF00u : 0xFFFFFFu);
    EXPECT_EQ(s.textX, 0);
    EXPECT_EQ(s.textY, 0);
}

TEST(Surface, ClearDrawingUsesTheCurrentBackground) {
    Surface s(2, 2, 0xFFFFFF);
    // The surface was built white; a grey result shows that ClearDrawing reads this field when
    // called, not the constructor's value.
    s.background = 0xC0C0C0;
    ClearDrawing(s);
    EXPECT_EQ(s.pixels(), std::vector<Colour>(4, 0xC0C0C0));
}

TEST(Surface, PatternIsASnapshotOfTheTopLeftCorner) {
    Surface s(10, 10, 0xFFFFFF);
    s.set(0, 0, 0x000001);
    s.set(7, 7, 0x000002);
    s.set(8, 0, 0x000003);  // outside the 8 x 8 cell
    const Pattern p = MakePattern(s);
    s.fill(0);  // later drawing does not reach a pattern already made
    EXPECT_EQ(p.cells[0][0], 0x000001u);
    EXPECT_EQ(p.cells[7][7], 0x000002u);
    EXPECT_EQ(p.cells[0][7], 0xFFFFFFu);
}

}  // namespace
}  // namespace hv
