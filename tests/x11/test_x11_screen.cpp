// The X11 backend's screen rules that need no display: which monitor a window belongs to, where
// a window goes when a screen change left it off the monitors, and the pixel layout of a visual
// with an alpha channel.
#include <gtest/gtest.h>

#include <vector>

#include "shell/x11/x11_platform.h"

namespace hv::x11 {
namespace {

const std::vector<PixelRect> kOne = {{0, 0, 1024, 768}};
// Two monitors side by side, the right one shorter (a dead area below it), and a third above
// the left one's top-left corner, as RandR can lay them out.
const std::vector<PixelRect> kThree = {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}, {-800, -600, 800, 600}};

TEST(X11Screen, MonitorOfIsTheOneUnderTheCentreElseTheNearest) {
    const struct {
        PixelRect window;
        PixelRect monitor;
    } cases[] = {
        {{100, 100, 112, 112}, kThree[0]},
        {{1200, 10, 112, 112}, kThree[0]},    // centre 1256: still on the left one
        {{1240, 10, 112, 112}, kThree[1]},    // centre 1296: over the seam, on the right one
        {{1900, 900, 112, 112}, kThree[1]},   // below the shorter monitor: nearest is above it
        {{1250, 1100, 112, 112}, kThree[0]},  // below both, nearer the left one
        {{-500, -300, 112, 112}, kThree[2]},
        {{-5000, 5000, 112, 112}, kThree[0]},
    };
    for (const auto& c : cases) {
        const PixelRect m = MonitorOf(kThree, c.window);
        EXPECT_EQ(m, c.monitor) << c.window.x << "," << c.window.y;
    }
}

TEST(X11Screen, TheWorkAreaIsTheDesktopsOnTheMonitor) {
    // Two workspaces' areas over the whole screen: the first with a 30-pixel top panel, the
    // second with a 48-pixel panel on the right.
    const std::vector<long> areas = {0, 30, 2304, 994, 0, 0, 2256, 1024};
    const struct {
        const char* name;
        PixelRect monitor;
        std::vector<long> areas;
        long desktop;
        PixelRect want;
    } cases[] = {
        {"no work area", kThree[0], {}, 0, kThree[0]},
        {"the top panel on the left monitor", kThree[0], areas, 0, {0, 30, 1280, 994}},
        {"the top panel on the right monitor", kThree[1], areas, 0, {1280, 30, 1024, 738}},
        {"the second workspace's right panel", kThree[1], areas, 1, {1280, 0, 976, 768}},
        {"a workspace the list does not reach", kThree[1], areas, 5, kThree[1]},
        {"an area that misses the monitor", kThree[2], areas, 0, kThree[2]},
        {"an area of no size", kOne[0], {0, 0, 0, 0}, 0, kOne[0]},
    };
    for (const auto& c : cases) EXPECT_EQ(WorkAreaOn(c.monitor, c.areas, c.desktop), c.want) << c.name;
}

TEST(X11Screen, AWindowLeftOffTheMonitorsComesBackOntoTheNearest) {
    const struct {
        const std::vector<PixelRect>* monitors;
        PixelRect window;
        PixelRect back;
    } cases[] = {
        // Wholly on, or with at least a quarter showing: it stays.
        {&kOne, {912, 0, 112, 112}, {912, 0, 112, 112}},
        {&kOne, {968, 712, 112, 112}, {968, 712, 112, 112}},  // a quarter shows exactly
        {&kOne, {-56, -56, 112, 112}, {-56, -56, 112, 112}},
        // Less than a quarter: wholly onto the monitor, moved no further than needed.
        {&kOne, {969, 712, 112, 112}, {912, 656, 112, 112}},
        {&kOne, {2000, 300, 112, 112}, {912, 300, 112, 112}},   // a screen that shrank under it
        {&kOne, {-100, -100, 112, 112}, {0, 0, 112, 112}},
        {&kOne, {300, 900, 274, 267}, {300, 501, 274, 267}},    // the panel, below the screen
        // Larger than the monitor: its top-left corner on it.
        {&kOne, {2000, 2000, 1100, 800}, {0, 0, 1100, 800}},
        // The dead area below the shorter monitor: onto that monitor, just above its edge.
        {&kThree, {1900, 900, 112, 112}, {1900, 656, 112, 112}},
        // Spread over two monitors counts what shows on both.
        {&kThree, {1224, 700, 112, 112}, {1224, 700, 112, 112}},
    };
    for (const auto& c : cases) {
        const PixelRect back = BroughtBack(*c.monitors, c.window);
        EXPECT_EQ(back, c.back) << c.window.x << "," << c.window.y << " -> " << back.x << "," << back.y;
    }
}

TEST(X11Screen, AnAlphaVisualGetsOpaquePixels) {
    PixelFormat argb;
    argb.alphaMask = 0xFF000000;
    EXPECT_EQ(argb.encode(0x123456), 0xFF123456u);
    EXPECT_EQ(argb.decode(0xFF123456), 0x123456u);
    PixelFormat bgr;  // another channel order, with alpha
    bgr.redMask = 0x0000FF;
    bgr.blueMask = 0xFF0000;
    bgr.alphaMask = 0xFF000000;
    EXPECT_EQ(bgr.encode(0x123456), 0xFF563412u);
    EXPECT_EQ(PixelFormat{}.encode(0x123456), 0x123456u);  // none without one
}

}  // namespace
}  // namespace hv::x11
