// The 60 ms clock tick: keeps the shadow attached, and at each new second reloads the dial on
// the hour, runs auto-hide, strikes the chime, computes the hands (with any fly-back sweep) and
// the date marks; every tick that auto-hide does not end early composes a frame.
#include "shell/clock_app.h"

namespace hv {

namespace {

bool ChimeDue(ChimeMode mode, int minute, int second) {
    if (second != 0) return false;
    switch (mode) {
        case ChimeHourly: return minute == 0;
        case ChimeHalfHourly: return minute == 0 || minute == 30;
        case ChimeQuarterly: return minute % 15 == 0;
        default: return false;
    }
}

}  // namespace

void ClockApp::tim01Timer() {
    // A sweep dispatches events between its frames; the tick that fires meanwhile is dropped.
    if (inTick_) return;
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(inTick_);

    // 1. Shadow follow, compared in single precision on the left edges only.
    {
        const double tppX = pf_.twipsPerPixelX();
        const double tppY = pf_.twipsPerPixelY();
        const TwipsRect clock = pf_.windowRect(WindowId::Clock);
        const TwipsRect shadow = pf_.windowRect(WindowId::Shadow);
        if (static_cast<float>(shadow.left) != static_cast<float>(clock.left + 3 * tppX)) {
            pf_.moveWindow(WindowId::Shadow, clock.left + 3 * tppX, clock.top + 3 * tppY);
        }
    }

    // 2. One sample of the time per tick.
    const LocalTime now = pf_.localTime();
    if (now.second != st_.lastSecond) {
        // 3. New second.
        st_.lastSecond = static_cast<std::int16_t>(now.second);
        st_.hour = static_cast<std::uint8_t>(now.hour);
        st_.minute = static_cast<std::uint8_t>(now.minute);
        const SettingsRecord& set = st_.settings;

        if (st_.aboutShown == 0 && now.minute == 0 && now.second == 0) {
            LoadPictureInto(picmain[1], DialPicture(set.face));
        }

        if (set.autoHide == 1) {
            Sub_Calender();
            if (st_.autoHideCounter == 31) {
                const PointI cursor = pf_.cursorPos();
                const int screenW = static_cast<int>(pf_.screenWidthTwips() / st_.twipsPerPixelX);
                const int screenH = static_cast<int>(pf_.screenHeightTwips() / st_.twipsPerPixelY);
                if (cursor.x == 0 || cursor.x == screenW - 1 || cursor.y == 0 || cursor.y == screenH - 1) {
                    showClockAndShadow();
                    if (set.music == 1) pf_.enableTimer(TimerId::Music);
                    st_.autoHideCounter = 0;
                }
                return;
            }
            if (st_.autoHideCounter == 30) {
                pf_.hideWindow(WindowId::Shadow);
                pf_.hideWindow(WindowId::Clock);
                st_.autoHideCounter = 31;
                pf_.disableTimer(TimerId::Music);
            } else {
                ++st_.autoHideCounter;
            }
        }

        if (ChimeDue(set.chime, now.minute, now.second)) PlayCue("chime01.wav");

        const CircleConstants& c = circle_;
        const FaceKind face = set.face;
        HandSet& hands = st_.hands;

        HandAngle hour = HourAngle(c, face, now.hour, now.minute, now.second);
        if (!hour) {
            Sweep(Hand::Hour);
            if (pf_.ended()) return;
            hour = SweepEndAngle(c);
        }
        hands.hourTip = HandVector(*hour, kHourLength);
        hands.hourTail = HandVector(*hour, -kHourTailLength);

        HandAngle minute = MinuteAngle(c, face, now.minute, now.second);
        if (!minute) {
            Sweep(Hand::Minute);
            if (pf_.ended()) return;
            minute = SweepEndAngle(c);
        }
        hands.minuteTip = HandVector(*minute, kMinuteLength);
        hands.minuteTail = HandVector(*minute, -kMinuteTailLength);

        HandAngle second = SecondAngle(c, face, now.second);
        if (!second) {
            Sweep(Hand::Second);
            if (pf_.ended()) return;
            second = SweepEndAngle(c);
        }
        hands.secondTip = HandVector(*second, kSecondLength);

        hands.monthTip = HandVector(MonthAngle(c, now.month), kMonthLength);
        Sub_Calender();
    }

    // 4. Frame.
    ComposeFrame();
}

}  // namespace hv
