// The tray icon's pictures: which image of the icon is scaled for a size, the area averaging of
// colour and alpha, and the byte layout a status host reads.
#include <gtest/gtest.h>

#include <vector>

#include "resources/embedded.h"
#include "shell/linux/linux_tray_image.h"

namespace hv::lnx {
namespace {

// A square image of one colour, opaque where `inside` says so.
IconImage Solid(int side, Colour c, bool (*inside)(int x, int y) = nullptr) {
    IconImage img;
    img.width = img.height = side;
    img.pixels.assign(static_cast<std::size_t>(side) * side, c);
    img.opaque.assign(img.pixels.size(), 1);
    if (inside)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) img.opaque[static_cast<std::size_t>(y) * side + x] = inside(x, y) ? 1 : 0;
    return img;
}

std::uint32_t At(const ArgbImage& img, int x, int y) { return img.pixels[static_cast<std::size_t>(y) * img.width + x]; }

TEST(X11TrayImage, EachSizeScalesTheSmallestImageThatIsLargeEnough) {
    const std::vector<IconImage> images{Solid(8, 0xFF0000), Solid(4, 0x0000FF)};
    struct Case {
        int side;
        std::uint32_t pixel;
    };
    const Case cases[] = {
        {8, 0xFFFF0000},   // its own size
        {6, 0xFFFF0000},   // down from 8
        {4, 0xFF0000FF},   // its own size
        {2, 0xFF0000FF},   // down from 4, the smallest that is large enough
        {12, 0xFFFF0000},  // up from the largest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        const ArgbImage img = ScaledIcon(images, c.side);
        ASSERT_EQ(img.width, c.side);
        ASSERT_EQ(img.height, c.side);
        for (const std::uint32_t p : img.pixels) EXPECT_EQ(p, c.pixel);
    }
}

TEST(X11TrayImage, AveragesColourByCoverageWithoutADarkFringe) {
    // Left half opaque white, right half clear: one pixel of it is half covered and white.
    const ArgbImage half = ScaledIcon({Solid(2, 0xFFFFFF, [](int x, int) { return x == 0; })}, 1);
    ASSERT_EQ(half.pixels.size(), 1u);
    EXPECT_EQ(half.pixels[0], 0x80FFFFFFu);

    // A black and white checkerboard halves to an even grey, fully opaque.
    IconImage checker = Solid(4, 0);
    for (int i = 0; i < 16; ++i) checker.pixels[static_cast<std::size_t>(i)] = (i % 4 + i / 4) % 2 ? 0xFFFFFF : 0;
    for (const std::uint32_t p : ScaledIcon({checker}, 2).pixels) EXPECT_EQ(p, 0xFF808080u);

    // Up from 2 to 3: the corners keep their pixels, the centre takes a quarter of each.
    IconImage four = Solid(2, 0);
    four.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const ArgbImage up = ScaledIcon({four}, 3);
    EXPECT_EQ(At(up, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(up, 2, 0), 0xFF00FF00u);
    EXPECT_EQ(At(up, 0, 2), 0xFF0000FFu);
    EXPECT_EQ(At(up, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(At(up, 1, 1), 0xFF808080u);
    EXPECT_EQ(At(up, 1, 0), 0xFF808000u);

    // Wholly clear stays all zero.
    for (const std::uint32_t p : ScaledIcon({Solid(4, 0x123456, [](int, int) { return false; })}, 3).pixels)
        EXPECT_EQ(p, 0u);
}

TEST(X11TrayImage, NothingToScaleGivesAnEmptyPicture) {
    EXPECT_EQ(ScaledIcon({}, 16).width, 0);
    EXPECT_EQ(ScaledIcon({Solid(4, 0)}, 0).width, 0);
    EXPECT_EQ(ScaledIcon({Solid(4, 0)}, -3).pixels.size(), 0u);
    EXPECT_EQ(ScaledIcon({Solid(4, 0)}, 100000).width, 256);
}

TEST(X11TrayImage, ProgramIconAtEveryPanelSizeIsRoundWithClearCorners) {
    const std::vector<IconImage> images = DecodeIco(EmbeddedFile("halvane.ico"));
    ASSERT_FALSE(images.empty());
    for (const int side : {16, 20, 22, 24, 30, 32, 48, 64}) {
        SCOPED_TRACE(side);
        const ArgbImage img = ScaledIcon(images, side);
        ASSERT_EQ(img.width, side);
        for (const auto& [x, y] : {std::pair{0, 0}, {side - 1, 0}, {0, side - 1}, {side - 1, side - 1}})
            EXPECT_EQ(At(img, x, y), 0u) << "corner " << x << "," << y;
        EXPECT_EQ(At(img, side / 2, side / 2) >> 24, 0xFFu);
        // The dial covers roughly a circle's share of the square.
        long opaque = 0;
        for (const std::uint32_t p : img.pixels) opaque += p >> 24;
        const double share = static_cast<double>(opaque) / 255 / (side * side);
        EXPECT_GT(share, 0.65);
        EXPECT_LT(share, 0.9);
    }
}

TEST(X11TrayImage, PixelLayoutsForHostsAndVisuals) {
    ArgbImage img{2, 1, {0x80112233u, 0xFF0000FFu}};
    EXPECT_EQ(NetworkArgb(img), (std::vector<std::uint8_t>{0x80, 0x11, 0x22, 0x33, 0xFF, 0x00, 0x00, 0xFF}));

    struct Case {
        std::uint32_t pixel, background, over, premultiplied;
    };
    const Case cases[] = {
        {0xFF123456, 0xABCDEF, 0x123456, 0xFF123456},  // opaque hides the background
        {0x00123456, 0xABCDEF, 0xABCDEF, 0x00000000},  // clear shows it
        {0x80FF0000, 0x0000FF, 0x80007F, 0x80800000},  // half and half
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Over(c.pixel, c.background), c.over) << std::hex << c.pixel;
        EXPECT_EQ(Premultiplied(c.pixel), c.premultiplied) << std::hex << c.pixel;
    }
}

}  // namespace
}  // namespace hv::lnx
