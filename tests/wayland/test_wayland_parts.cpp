// The Wayland backend's parts that need no compositor: a window's pixels from the program's
// surface (offset, shape, the capture shown transparent), the output a window belongs to, and
// the edge point a strip reports.
#include <gtest/gtest.h>

#include "shell/wayland/wl_platform.h"

namespace hv::wl {
namespace {

Surface Numbered(int w, int h) {
    Surface s(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.set(x, y, static_cast<Colour>(0x100000 + y * 16 + x));
    return s;
}

TEST(WaylandPixels, TheSurfaceAtItsOffsetOpaqueInsideTheShapeClearElsewhere) {
    const Surface src = Numbered(4, 3);
    std::vector<std::uint32_t> out(4 * 3, 0xDEADBEEF);
    // The surface one pixel up and left: the last column and row of the window show nothing.
    DrawWindowPixels(src, -1, -1, false, {}, false, out.data(), 4, 3, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t want = x < 3 && y < 2 ? 0xFF000000u | src.at(x + 1, y + 1) : 0u;
            EXPECT_EQ(out[static_cast<std::size_t>(y * 4 + x)], want) << x << "," << y;
        }
    // Cut to one run: the rest is clear.
    const std::vector<ShapeRect> shape{{1, 1, 2, 1}};
    DrawWindowPixels(src, 0, 0, true, shape, false, out.data(), 4, 3, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool in = y == 1 && (x == 1 || x == 2);
            EXPECT_EQ(out[static_cast<std::size_t>(y * 4 + x)], in ? 0xFF000000u | src.at(x, y) : 0u) << x << "," << y;
        }
}

TEST(WaylandPixels, AtScaleTwoTheOffsetAndShapeAreDoubled) {
    Surface src(2, 1, 0);  // 2 x 1 logical pixels at scale 2: 4 x 2 device pixels
    src.setScale(2);
    ASSERT_EQ(src.width(), 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) src.row(y)[x] = static_cast<Colour>(0x200000 + y * 16 + x);
    std::vector<std::uint32_t> out(4 * 2, 0xDEADBEEF);
    // One logical pixel left: device columns 2 and 3 of the surface show in columns 0 and 1.
    DrawWindowPixels(src, -1, 0, false, {}, false, out.data(), 2, 1, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t want = x < 2 ? 0xFF000000u | src.row(y)[x + 2] : 0u;
            EXPECT_EQ(out[static_cast<std::size_t>(y * 4 + x)], want) << x << "," << y;
        }
    // A shape of the second logical pixel: device columns 2 and 3.
    DrawWindowPixels(src, 0, 0, true, {{1, 0, 1, 1}}, false, out.data(), 2, 1, 2);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out[static_cast<std::size_t>(x)] != 0, x >= 2) << x;
}

TEST(WaylandPixels, TheCaptureKeyIsClearOnlyWhileTheCaptureIsShown) {
    Surface src = Numbered(2, 1);
    src.set(1, 0, kCaptureKey);
    std::uint32_t out[2] = {};
    DrawWindowPixels(src, 0, 0, false, {}, true, out, 2, 1, 1);
    EXPECT_EQ(out[0], 0xFF000000u | src.at(0, 0));
    EXPECT_EQ(out[1], 0u);
    DrawWindowPixels(src, 0, 0, false, {}, false, out, 2, 1, 1);
    EXPECT_EQ(out[1], 0xFF000000u | kCaptureKey);
}

TEST(WaylandOutputs, AWindowBelongsToTheOutputUnderItsCentreElseTheNearest) {
    std::vector<std::unique_ptr<Output>> outputs;
    for (const LayoutRect r : {LayoutRect{0, 0, 1920, 1080}, LayoutRect{1920, 0, 1280, 1024}}) {
        outputs.push_back(std::make_unique<Output>());
        outputs.back()->rect = r;
    }
    const struct {
        LayoutRect window;
        int output;
    } cases[] = {
        {{100, 100, 112, 112}, 0},
        {{1900, 100, 112, 112}, 1},   // its centre is over the second
        {{1850, 100, 112, 112}, 0},   // and here over the first
        {{2500, 1100, 112, 112}, 1},  // below the second, beside nothing
        {{-500, -500, 112, 112}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputOf(outputs, c.window), outputs[static_cast<std::size_t>(c.output)].get())
            << c.window.x << "," << c.window.y;
    EXPECT_EQ(OutputOf({}, {0, 0, 1, 1}), nullptr);
}

TEST(WaylandStrips, AStripReportsThePointOnTheLayoutsEdge) {
    Output right;
    right.rect = {1920, 0, 1280, 1024};
    const LayoutRect layout{0, 0, 3200, 1080};
    Strip top;
    top.output = &right;
    top.top = true;
    EXPECT_EQ(EdgePoint(layout, top, 10.5, 0.5), (PointI{1930, 0}));
    Strip side;
    side.output = &right;
    side.right = true;
    EXPECT_EQ(EdgePoint(layout, side, 0.2, 500.0), (PointI{3199, 500}));
    Strip bottom;
    bottom.output = &right;
    bottom.bottom = true;  // this output ends above the layout's bottom: the point is pinned
    EXPECT_EQ(EdgePoint(layout, bottom, 5, 0), (PointI{1925, 1079}));
}

}  // namespace
}  // namespace hv::wl
