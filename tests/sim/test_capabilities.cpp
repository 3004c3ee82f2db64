// What the program does where the desktop does not let it do all (Platform::offers): without a
// desktop capture the opening dissolve starts from see-through and no capture is asked for.
#include <algorithm>

#include "tests/sim/clock_fixture.h"

namespace hv::test {
namespace {

class NoCapturePlatform : public CapturingPlatform {
public:
    using CapturingPlatform::CapturingPlatform;
    bool offers(Capability c) override { return c != Capability::CaptureDesktop; }
    void captureDesktop(Surface& dest, int x, int y, int w, int h) override {
        ++captures;
        CapturingPlatform::captureDesktop(dest, x, y, w, h);
    }
    int captures = 0;
};

class Capabilities : public ClockFixture {};

TEST_F(Capabilities, WithoutADesktopCaptureTheClockOpensFromSeeThrough) {
    app.reset();
    auto* platform = new NoCapturePlatform(desk);
    pf.reset(platform);
    app = std::make_unique<ClockApp>(*pf);
    writeSettings(UsedSettings());
    setTime(2026, 3, 5, 10, 0, 0);
    ASSERT_TRUE(app->start());
    EXPECT_EQ(platform->captures, 0) << "the program asked for a capture the desktop does not offer";

    // The first pictures of the clock and the shadow are see-through inside the dial.
    auto first = [&](WindowId w) {
        const auto it = std::find_if(pf->frames.begin(), pf->frames.end(), [w](const Presented& p) { return p.window == w; });
        return it == pf->frames.end() ? Surface() : it->image;
    };
    for (const WindowId w : {WindowId::Clock, WindowId::Shadow}) {
        const Surface s = first(w);
        ASSERT_EQ(s.logicalWidth(), kDialSize);
        EXPECT_EQ(s.at(kDialCentre, kDialCentre), kSeeThrough);
        EXPECT_EQ(s.at(20, kDialCentre), kSeeThrough);
    }
    // The dissolve still brings the dial in: at its end the clock shows the dial, not see-through.
    run(2200);
    const Surface& shown = pf->frames.back().image;
    int seeThrough = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) seeThrough += shown.at(x, y) == kSeeThrough ? 1 : 0;
    EXPECT_EQ(seeThrough, 0);
}

TEST_F(Capabilities, WithACaptureTheClockOpensFromTheDesktopUnderIt) {
    writeSettings(UsedSettings());
    setTime(2026, 3, 5, 10, 0, 0);
    ASSERT_TRUE(app->start());
    const auto it = std::find_if(pf->frames.begin(), pf->frames.end(),
                                 [](const Presented& p) { return p.window == WindowId::Clock; });
    ASSERT_NE(it, pf->frames.end());
    EXPECT_NE(it->image.at(kDialCentre, kDialCentre), kSeeThrough);
}

}  // namespace
}  // namespace hv::test
