// Presenting on a real X server: what a window shows after each present, read back from the
// server, and the requests an unchanged frame or a hidden window cost (none). These need a
// display: the x11_present case runs them on a private Xvfb screen it names in
// HALVANE_X11_TEST_DISPLAY; without it they skip rather than open windows on the desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shell/x11/x11_xlib.h"

namespace hv::x11 {
namespace {

class X11Present : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const char* display = std::getenv("HALVANE_X11_TEST_DISPLAY");
        if (!display) GTEST_SKIP() << "no test display";
        setenv("DISPLAY", display, 1);
        std::string error;
        ASSERT_TRUE(pf.open(error)) << error;
        if (!GetParam()) pf.state().shmUsable = false;  // the connection's way
        pf.createWindows();
        pf.moveResizeWindow(WindowId::Clock, 150, 150, 112 * 15, 112 * 15);
        pf.setSurfaceOffset(WindowId::Clock, -1, -1);
        pf.showWindow(WindowId::Clock);
        settle();
    }
    Display* dpy() { return pf.state().dpy; }
    Window clock() { return pf.state().windows[0].xid; }
    // Lets the server handle everything sent and the program see every event (the Expose of
    // a mapping).
    void settle() {
        XSync(dpy(), False);
        pf.dispatchPending();
        XSync(dpy(), False);
    }
    // The window's pixels as the surface pixels they show (the surface sits at (-1, -1)).
    void expectShows(const Surface& s) {
        settle();
        XImage* img = XGetImage(dpy(), clock(), 0, 0, 111, 111, AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        int wrong = 0;
        for (int y = 0; y < 111; ++y)
            for (int x = 0; x < 111; ++x)
                wrong += pf.state().format.decode(XGetPixel(img, x, y)) != s.at(x + 1, y + 1) ? 1 : 0;
        XDestroyImage(img);
        EXPECT_EQ(wrong, 0);
    }
    unsigned long nextRequest() { return XNextRequest(dpy()); }

    X11Platform pf;
};

Surface Dial() {
    Surface s(112, 112, 0x808080);
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 112; ++x) s.set(x, y, static_cast<Colour>(x * 2 << 16 | y * 2 << 8 | (x ^ y)));
    return s;
}

TEST_P(X11Present, EachFrameShowsAndAnUnchangedOneCostsNoRequest) {
    Surface s = Dial();
    pf.present(WindowId::Clock, s);
    expectShows(s);
    EXPECT_EQ(pf.state().windows[0].shmInfo != nullptr, GetParam());

    unsigned long before = nextRequest();
    pf.present(WindowId::Clock, s);
    EXPECT_EQ(nextRequest(), before) << "an unchanged frame made a request";

    for (int y = 40; y < 60; ++y)
        for (int x = 50; x < 70; ++x) s.set(x, y, 0xFF0000);
    s.set(3, 100, 0x00FF00);  // far away: a rectangle of its own
    before = nextRequest();
    pf.present(WindowId::Clock, s);
    EXPECT_EQ(nextRequest(), before + 2) << "one put for each changed place";
    expectShows(s);
}

TEST_P(X11Present, AHiddenWindowIsOnlyWrittenAndShowsTheNewestFrameWhenMapped) {
    Surface s = Dial();
    pf.present(WindowId::Clock, s);
    pf.hideWindow(WindowId::Clock);
    settle();
    s.set(56, 56, 0x0000FF);
    const unsigned long before = nextRequest();
    pf.present(WindowId::Clock, s);
    EXPECT_EQ(nextRequest(), before) << "a hidden window was sent a frame";
    pf.showWindow(WindowId::Clock);
    expectShows(s);
}

TEST_P(X11Present, AMovedSurfaceAndANewSizeShowWhole) {
    Surface s = Dial();
    pf.present(WindowId::Clock, s);
    pf.setSurfaceOffset(WindowId::Clock, 0, 0);
    pf.setSurfaceOffset(WindowId::Clock, -1, -1);
    expectShows(s);
    Surface small(50, 50, 0x123456);
    pf.present(WindowId::Clock, small);
    settle();
    Surface big = Dial();
    pf.present(WindowId::Clock, big);
    expectShows(big);
}

// Xlib's Bool macro hides ::testing::Bool.
INSTANTIATE_TEST_SUITE_P(SharedAndSent, X11Present, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "SharedMemory" : "PutImage"; });

}  // namespace
}  // namespace hv::x11
