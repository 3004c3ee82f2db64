// The 60 ms clock tick: keeps the shadow attached, and at each new second reloads the dial on
// the hour, runs auto-hide, strikes the chime, computes the hands (with any fly-back sweep) and
// the date marks; every tick that auto-hide does not end early composes a frame. A sweep shows
// its frames in a loop of its own, each held a few milliseconds while events are dispatched.
#include "app/clock_app.h"
#include "engine/clock_rules.h"
#include "engine/units.h"

namespace hv {

namespace {

// How long each sweep frame stays: long enough to be seen on any machine.
constexpr int kSweepFrameHoldMs = 5;

}  // namespace

ClockApp::Day ClockApp::DayOf(const LocalTime& t) { return Day{t.year, t.month, t.day}; }

namespace {

Vec2& TipOf(HandSet& h, Hand hand) {
    switch (hand) {
        case Hand::Hour: return h.hourTip;
        case Hand::Minute: return h.minuteTip;
        case Hand::Second: return h.secondTip;
        case Hand::Month: return h.monthTip;
    }
    return h.secondTip;  // not reached
}

}  // namespace

bool ClockApp::shadowDetached() {
    // Compared in single precision; either edge off the clock's place moves the shadow.
    const double tppX = platform_.twipsPerPixelX();
    const double tppY = platform_.twipsPerPixelY();
    const TwipsRect clock = platform_.windowRect(WindowId::Clock);
    const TwipsRect shadow = platform_.windowRect(WindowId::Shadow);
    return static_cast<float>(shadow.left) != static_cast<float>(clock.left + kShadowOffset * tppX) ||
           static_cast<float>(shadow.top) != static_cast<float>(clock.top + kShadowOffset * tppY);
}

void ClockApp::followShadow() {
    if (!shadowDetached()) return;
    const TwipsRect clock = platform_.windowRect(WindowId::Clock);
    platform_.moveWindow(WindowId::Shadow, clock.left + kShadowOffset * platform_.twipsPerPixelX(),
                         clock.top + kShadowOffset * platform_.twipsPerPixelY());
}

void ClockApp::onTick() {
    // A sweep dispatches events between its frames; the tick that fires meanwhile is dropped.
    if (inTick_) return;
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(inTick_);

    followShadow();

    // One sample of the time per tick.
    const LocalTime now = platform_.localTime();
    if (now.second != state_.lastSecond) {
        state_.lastSecond = static_cast<std::int16_t>(now.second);
        state_.hour = static_cast<std::uint8_t>(now.hour);
        state_.minute = static_cast<std::uint8_t>(now.minute);
        const SettingsRecord& set = state_.settings;

        // The dial is reloaded at the top of every hour, and whenever the date is no longer
        // the one its marks show (midnight, or a jump over it after a sleep), so the marks
        // always belong to one day.
        const bool newDate = markedDate_ && *markedDate_ != DayOf(now);
        if (state_.aboutShown == 0 && ((now.minute == 0 && now.second == 0) || newDate)) {
            loadDial();
            markedDate_.reset();
        }

        if (set.autoHide == 1) {
            drawDateMarks(now);
            if (state_.autoHideCounter == 31) {
                // The pointer on the screen's first or last pixel column or row brings it back.
                const PointI cursor = platform_.cursorPos();
                const int screenW = TwipsToPixels(platform_.screenWidthTwips(), platform_.twipsPerPixelX());
                const int screenH = TwipsToPixels(platform_.screenHeightTwips(), platform_.twipsPerPixelY());
                if (cursor.x == 0 || cursor.x == screenW - 1 || cursor.y == 0 || cursor.y == screenH - 1) {
                    showClockAndShadow();
                    if (set.music == 1) platform_.enableTimer(TimerId::Music);
                    state_.autoHideCounter = 0;
                }
                return;
            }
            if (state_.autoHideCounter == 30) {
                platform_.hideWindow(WindowId::Shadow);
                platform_.hideWindow(WindowId::Clock);
                state_.autoHideCounter = 31;
                platform_.disableTimer(TimerId::Music);
            } else {
                ++state_.autoHideCounter;
            }
        }

        if (ChimeDue(set.chime, now.minute, now.second)) playCue("chime01.wav");

        const CircleConstants& c = circle_;
        const DialKind kind = DialKindOf(set.face);
        const DialStyle& dial = DialOf(kind);
        HandSet& hands = state_.hands;

        HandAngle hour = HourAngle(c, kind, now.hour, now.minute, now.second);
        if (!hour) {
            sweep(Hand::Hour);
            if (platform_.ended()) return;
            hour = SweepEndAngle(c);
        }
        hands.hourTip = HandVector(*hour, dial.of(Hand::Hour).length);
        hands.hourTail = HandVector(*hour, -dial.of(Hand::Hour).tail);

        HandAngle minute = MinuteAngle(c, kind, now.minute, now.second);
        if (!minute) {
            sweep(Hand::Minute);
            if (platform_.ended()) return;
            minute = SweepEndAngle(c);
        }
        hands.minuteTip = HandVector(*minute, dial.of(Hand::Minute).length);
        hands.minuteTail = HandVector(*minute, -dial.of(Hand::Minute).tail);

        HandAngle second = SecondAngle(c, kind, now.second);
        if (!second) {
            sweep(Hand::Second);
            if (platform_.ended()) return;
            second = SweepEndAngle(c);
        }
        hands.secondTip = HandVector(*second, dial.of(Hand::Second).length);

        hands.monthTip = HandVector(MonthAngle(c, now.month), dial.of(Hand::Month).length);
        // The date the tick took, not a later one: a sweep lets the clock be set meanwhile, and
        // the reload above only wiped the marks of another day than that.
        drawDateMarks(now);
    }

    composeFrame();
}

ClockApp::FrameInputs ClockApp::frameInputs() const {
    return FrameInputs{DialKindOf(state_.settings.face), state_.hour, state_.minute, state_.lastSecond, state_.hands,
                       state_.spriteFrame, state_.settings.animation, surfaces_.visibleDial.penWidth, backgroundRevision_};
}

void ClockApp::composeFrame(std::optional<std::uint32_t> tickStamp) {
    lastFrame_ = frameInputs();
    DialFrame frame;
    frame.kind = DialKindOf(state_.settings.face);
    frame.hour = state_.hour;
    frame.minute = state_.minute;
    frame.second = state_.lastSecond;
    frame.hands = state_.hands;
    frame.spriteFrame = state_.spriteFrame;
    const FrameOrder order = DrawDialFrame(surfaces_.visibleDial, surfaces_.dialBackground, surfaces_.spriteSheet, surfaces_.sweepBackdrop, frame);
    if (state_.settings.animation == 1) {
        state_.spriteFrame = static_cast<std::uint8_t>(state_.spriteFrame >= kSpriteFrames - 1 ? 0 : state_.spriteFrame + 1);
    }
    if (order == FrameOrder::Regular) {
        // Regular frames measure the tick rate, from which a sweep takes its step.
        state_.currentTick = tickStamp ? *tickStamp : platform_.tickCount();
        if (state_.previousTick != 0) state_.sweepStep = SweepStepFromGap(state_.currentTick - state_.previousTick);
        state_.previousTick = state_.currentTick;
    }
    presentDial();
}

void ClockApp::sweep(Hand hand) {
    // The hand runs from the end of the scale back over 12 o'clock to its start. A step of 0
    // or more draws no loop frame: the loop runs up while i <= last, from 90.
    const SweepHand sh = SweepHandOf(DialKindOf(state_.settings.face), hand);
    Surface& dial = surfaces_.visibleDial;
    Vec2& tip = TipOf(state_.hands, hand);
    const int step = state_.sweepStep;
    const int last = sh.lastLoopValue;
    lastFrame_.reset();  // the window shows sweep frames now

    for (int i = 90; step < 0 ? i >= last : i <= last; i += step) {
        tip = HandVector(SweepAngle(circle_, i), sh.length);
        DrawSweepFrame(dial, surfaces_.sweepBackdrop, sh, tip);
        presentDial();
        platform_.pacedWait(kSweepFrameHoldMs);
        if (platform_.ended()) return;
    }

    tip = HandVector(SweepEndAngle(circle_), sh.length);
    DrawSweepEnd(dial, surfaces_.sweepBackdrop, sh, tip);
}

void ClockApp::drawDateMarks(const LocalTime& date) {
    DateMarks marks;
    marks.weekday = date.weekday;
    marks.day = date.day;
    marks.month = date.month;
    marks.kind = DialKindOf(state_.settings.face);
    marks.monthTip = state_.hands.monthTip;
    // Stamping the same marks again onto the background they were stamped on changes no pixel.
    if (!(lastMarks_ && lastMarks_->marks == marks && lastMarks_->backgroundRevision == backgroundRevision_)) {
        DrawDateMarks(surfaces_.dialBackground, surfaces_.textCell, marks);
        lastMarks_ = MarkInputs{marks, ++backgroundRevision_};
    }
    // The about picture carries no date of its own.
    if (state_.aboutShown == 0) markedDate_ = DayOf(date);
}

}  // namespace hv
