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
    if (button == MouseButton::Left && st_.dragFlag == 0) {
        // The clock sinks onto its shadow and the tick stops while it is held.
        st_.dragFlag = 1;
        st_.pressPoint = {static_cast<std::int32_t>(std::nearbyint(x)), static_cast<std::int32_t>(std::nearbyint(y))};
        const TwipsRect clock = pf_.windowRect(WindowId::Clock);
        pf_.moveWindow(WindowId::Clock, clock.left + 3 * pf_.twipsPerPixelX(), clock.top + 3 * pf_.twipsPerPixelY());
        pf_.hideWindow(WindowId::Shadow);
        pf_.disableTimer(TimerId::Tick);
        return;
    }
    if (button == MouseButton::Right && !pf_.timerEnabled(TimerId::Dissolve)) openPanel();
}

void ClockApp::onDialMove(unsigned buttons, double x, double y) {
    if (buttons != kLeft) return;
    // The pixel offset is added as twips: the clock creeps after the pointer.
    const TwipsRect clock = pf_.windowRect(WindowId::Clock);
    pf_.moveWindow(WindowId::Clock, clock.left + (x - st_.pressPoint.x), clock.top + (y - st_.pressPoint.y));
}

void ClockApp::onDialRelease(MouseButton button) {
    if (button != MouseButton::Left) return;
    // A left release that ends a left press on the dial is its click, wherever the pointer is:
    // the dragged clock creeps after the pointer and may lie behind it.
    const bool click = dialLeftPressed_;
    dialLeftPressed_ = false;
    if (st_.dragFlag == 1) {
        // The clock lifts off its shadow again and the tick restarts.
        const double tppX = pf_.twipsPerPixelX();
        const double tppY = pf_.twipsPerPixelY();
        TwipsRect clock = pf_.windowRect(WindowId::Clock);
        pf_.moveWindow(WindowId::Clock, clock.left - 3 * tppX, clock.top - 3 * tppY);
        clock = pf_.windowRect(WindowId::Clock);
        pf_.moveWindow(WindowId::Shadow, clock.left + 3 * tppX, clock.top + 3 * tppY);
        presentShadow();
        showClockAndShadow();
        if (st_.aboutShown == 0) pf_.enableTimer(TimerId::Tick);
    }
    if (click && !pf_.ended()) st_.dragFlag = 0;
}

void ClockApp::onTrayButton(MouseButton button) {
    if (shutDown_ || !started_) return;
    switch (button) {
        case MouseButton::Left:
            // Brings a hidden clock back.
            showClockAndShadow();
            if (st_.settings.music == 1) pf_.enableTimer(TimerId::Music);
            st_.autoHideCounter = 0;
            break;
        case MouseButton::Right:
            openPanel();
            break;
        default:
            break;
    }
}

}  // namespace hv
