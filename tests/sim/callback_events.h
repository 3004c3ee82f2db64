// Platform events routed to plain functions, for tests of a backend without the program.
#pragma once

#include <functional>
#include <string>

#include "platform/events.h"

namespace hv::test {

// Forwards timer ticks, mouse events and panel activation to functions a test assigns, dropping an
// event whose function is unset; tray, menu and close events do nothing. The three mouse overrides
// meet in say, which turns each event into one line of text.
struct CallbackEvents : PlatformEvents {
    std::function<void(TimerId)> timer;
    std::function<void()> panelActivated;
    // Every mouse event, as "press|move|release WINDOW X,Y" (buttons for a move).
    std::function<void(const std::string&)> mouse;

    void onTimer(TimerId t) override {
        if (timer) timer(t);
    }
    void onPress(WindowId w, MouseButton b, double x, double y) override { say("press", w, static_cast<unsigned>(b), x, y); }
    void onMove(WindowId w, unsigned b, double x, double y) override { say("move", w, b, x, y); }
    void onRelease(WindowId w, MouseButton b, double x, double y) override { say("release", w, static_cast<unsigned>(b), x, y); }
    void onTrayButton(MouseButton) override {}
    void onMenuKey() override {}
    void onCloseRequest() override {}
    void onPanelCloseRequest() override {}
    void onPanelActivated() override {
        if (panelActivated) panelActivated();
    }

private:
    void say(const char* what, WindowId w, unsigned buttons, double x, double y) {
        if (!mouse) return;
        // Indexed by the numeric value of WindowId, so the order here must match the enum.
        const char* names[] = {"clock", "shadow", "panel"};
        // The casts cut fractions toward zero: a move at (40.3, 121) on the clock with buttons 0
        // reads "move clock 0 40,121".
        mouse(std::string(what) + " " + names[static_cast<int>(w)] + " " + std::to_string(buttons) + " " +
              std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    }
};

}  // namespace hv::test
