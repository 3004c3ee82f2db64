// The clock window's mouse (drag with sink and lift, right button for the panel) and the tray
// icon's buttons.
#include <cmath>

#include "app/clock_app.h"

namespace hv {

namespace {

constexpr unsigned kLeft = static_cast<unsigned>(MouseButton::Left);

}  // namespace

void ClockApp::onDialPress(MouseButton button, double x, double y) {
    if (button == MouseButton::Left) dialLeftPressed_ = true;
    if (button == MouseButton::Left && state_.dragFlag == 0) {
        // The clock sinks onto its shadow and the tick stops while it is held.
        state_.dragFlag = 1;
        state_.pressPoint = {static_cast<std::int32_t>(std::nearbyint(x)), static_cast<std::int32_t>(std::nearbyint(y))};
        const TwipsRect clock = platform_.windowRect(WindowId::Clock);
        const double dx = kShadowOffset * platform_.twipsPerPixelX(), dy = kShadowOffset * platform_.twipsPerPixelY();
        platform_.moveWindow(WindowId::Clock, clock.left + dx, clock.top + dy);
        sunkX_ += dx, sunkY_ += dy;
        platform_.hideWindow(WindowId::Shadow);
        platform_.disableTimer(TimerId::Tick);
        return;
    }
    if (button == MouseButton::Right && !platform_.timerEnabled(TimerId::Dissolve)) openPanel();
}

void ClockApp::onDialMove(unsigned buttons, double x, double y) {
    if (buttons != kLeft) return;
    // The pixel offset is added as twips: the clock creeps after the pointer.
    const TwipsRect clock = platform_.windowRect(WindowId::Clock);
    platform_.moveWindow(WindowId::Clock, clock.left + (x - state_.pressPoint.x), clock.top + (y - state_.pressPoint.y));
}

void ClockApp::onDialRelease(MouseButton button) {
    if (button != MouseButton::Left) return;
    // A left release that ends a left press on the dial is its click, wherever the pointer is:
    // the dragged clock creeps after the pointer and may lie behind it.
    const bool click = dialLeftPressed_;
    dialLeftPressed_ = false;
    if (state_.dragFlag == 1) {
        // The clock lifts off its shadow again and the tick restarts.
        const double tppX = platform_.twipsPerPixelX();
        const double tppY = platform_.twipsPerPixelY();
        TwipsRect clock = platform_.windowRect(WindowId::Clock);
        platform_.moveWindow(WindowId::Clock, clock.left - kShadowOffset * tppX, clock.top - kShadowOffset * tppY);
        sunkX_ -= kShadowOffset * tppX, sunkY_ -= kShadowOffset * tppY;
        clock = platform_.windowRect(WindowId::Clock);
        platform_.moveWindow(WindowId::Shadow, clock.left + kShadowOffset * tppX, clock.top + kShadowOffset * tppY);
        presentShadow();
        showClockAndShadow();
        if (state_.aboutShown == 0) platform_.enableTimer(TimerId::Tick);
    }
    if (click && !platform_.ended()) state_.dragFlag = 0;
}

void ClockApp::onTrayButton(MouseButton button) {
    if (shutDown_ || !started_) return;
    switch (button) {
        case MouseButton::Left:
            // Brings a hidden clock back.
            showClockAndShadow();
            if (state_.settings.music == 1) platform_.enableTimer(TimerId::Music);
            state_.autoHideCounter = 0;
            break;
        case MouseButton::Right:
            openPanel();
            break;
        default:
            break;
    }
}

}  // namespace hv
