// The clock window's mouse handling (drag with sink and lift, right button for the panel) and
// the notification icon's callback.
#include <cmath>

#include "shell/clock_app.h"

namespace hv {

namespace {

// Turns mouse events on the clock into a drag, and tray callbacks into showing the clock or
// opening the panel. A left press sinks the clock, hides the shadow and stops the tick; moves
// shift the window; the release lifts it and brings the shadow back. dragFlag links them: the
// press sets it, the release needs it and the click clears it, so the click has to follow the
// release before another drag can start.
constexpr unsigned kLeft = static_cast<unsigned>(MouseButton::Left);
constexpr int kTrayLeftDown = 513;   // WM_LBUTTONDOWN
constexpr int kTrayRightDown = 516;  // WM_RBUTTONDOWN

}  // namespace

void ClockApp::picmainMouseDown(MouseButton button, double x, double y) {
    if (button == MouseButton::Left && st_.dragFlag == 0) {
        st_.dragFlag = 1;
        st_.pressPoint = {static_cast<std::int32_t>(std::nearbyint(x)), static_cast<std::int32_t>(std::nearbyint(y))};
        const TwipsRect clock = pf_.windowRect(WindowId::Clock);
        pf_.moveWindow(WindowId::Clock, clock.left + 3 * pf_.twipsPerPixelX(), clock.top + 3 * pf_.twipsPerPixelY());
        pf_.hideWindow(WindowId::Shadow);
        pf_.disableTimer(TimerId::Tick);
        return;
    }
    if (button == MouseButton::Right && !pf_.timerEnabled(TimerId::Dissolve)) OpenSettings();
}

void ClockApp::picmainMouseMove(unsigned buttons, double x, double y) {
    // Tested for equality, so a move with a second button also held is ignored.
    if (buttons != kLeft) return;
    // The pixel offset is added as twips: the clock creeps after the pointer.
    const TwipsRect clock = pf_.windowRect(WindowId::Clock);
    pf_.moveWindow(WindowId::Clock, clock.left + (x - st_.pressPoint.x), clock.top + (y - st_.pressPoint.y));
}

void ClockApp::picmainMouseUp(MouseButton button, double, double) {
    if (button != MouseButton::Left || st_.dragFlag != 1) return;
    const double tppX = pf_.twipsPerPixelX();
    const double tppY = pf_.twipsPerPixelY();
    TwipsRect clock = pf_.windowRect(WindowId::Clock);
    pf_.moveWindow(WindowId::Clock, clock.left - 3 * tppX, clock.top - 3 * tppY);
    // Read again so the shadow is placed from where the window now is: at 15 twips per pixel, 45
    // twips right of and below it.
    clock = pf_.windowRect(WindowId::Clock);
    pf_.moveWindow(WindowId::Shadow, clock.left + 3 * tppX, clock.top + 3 * tppY);
    presentShadow();
    showClockAndShadow();
    // A release while aboutShown is set leaves the tick stopped.
    if (st_.aboutShown == 0) pf_.enableTimer(TimerId::Tick);
}

void ClockApp::picmainClick() { st_.dragFlag = 0; }

void ClockApp::HvmainMouseMove(unsigned, double x, double) {
    switch (static_cast<int>(x)) {
        case kTrayLeftDown:
            showClockAndShadow();
            if (st_.settings.music == 1) pf_.enableTimer(TimerId::Music);
            st_.autoHideCounter = 0;
            break;
        case kTrayRightDown:
            OpenSettings();
            break;
        default:
            break;
    }
}

}  // namespace hv
