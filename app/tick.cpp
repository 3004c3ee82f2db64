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
        default: return h.secondTip;
    }
}

}  // namespace

bool ClockApp::shadowDetached() {
    // Compared in single precision; either edge off the clock's place moves the shadow.
    const double tppX = pf_.twipsPerPixelX();
    const double tppY = pf_.twipsPerPixelY();
    const TwipsRect clock = pf_.windowRect(WindowId::Clock);
    const TwipsRect shadow = pf_.windowRect(WindowId::Shadow);
    return static_cast<float>(shadow.left) != static_cast<float>(clock.left + 3 * tppX) ||
           static_cast<float>(shadow.top) != static_cast<float>(clock.top + 3 * tppY);
}

void ClockApp::followShadow() {
    if (!shadowDetached()) return;
    const TwipsRect clock = pf_.windowRect(WindowId::Clock);
    pf_.moveWindow(WindowId::Shadow, clock.left + 3 * pf_.twipsPerPixelX(), clock.top + 3 * pf_.twipsPerPixelY());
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
    const LocalTime now = pf_.localTime();
    if (now.second != st_.lastSecond) {
        st_.lastSecond = static_cast<std::int16_t>(now.second);
        st_.hour = static_cast<std::uint8_t>(now.hour);
        st_.minute = static_cast<std::uint8_t>(now.minute);
        const SettingsRecord& set = st_.settings;

        // The dial is reloaded at the top of every hour, and whenever the date is no longer
        // the one its marks show (midnight, or a jump over it after a sleep), so the marks
        // always belong to one day.
        const bool newDate = markedDate_ && *markedDate_ != DayOf(now);
        if (st_.aboutShown == 0 && ((now.minute == 0 && now.second == 0) || newDate)) {
            loadDial();
            markedDate_.reset();
        }

        if (set.autoHide == 1) {
            drawDateMarks(now);
            if (st_.autoHideCounter == 31) {
                // The pointer on the screen's first or last pixel column or row brings it back.
                const PointI cursor = pf_.cursorPos();
                const int screenW = TwipsToPixels(pf_.screenWidthTwips(), pf_.twipsPerPixelX());
                const int screenH = TwipsToPixels(pf_.screenHeightTwips(), pf_.twipsPerPixelY());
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

        if (ChimeDue(set.chime, now.minute, now.second)) playCue("chime01.wav");

        const CircleConstants& c = circle_;
        const FaceKind face = set.face;
        HandSet& hands = st_.hands;

        HandAngle hour = HourAngle(c, face, now.hour, now.minute, now.second);
        if (!hour) {
            sweep(Hand::Hour);
            if (pf_.ended()) return;
            hour = SweepEndAngle(c);
        }
        hands.hourTip = HandVector(*hour, kHourLength);
        hands.hourTail = HandVector(*hour, -kHourTailLength);

        HandAngle minute = MinuteAngle(c, face, now.minute, now.second);
        if (!minute) {
            sweep(Hand::Minute);
            if (pf_.ended()) return;
            minute = SweepEndAngle(c);
        }
        hands.minuteTip = HandVector(*minute, kMinuteLength);
        hands.minuteTail = HandVector(*minute, -kMinuteTailLength);

        HandAngle second = SecondAngle(c, face, now.second);
        if (!second) {
            sweep(Hand::Second);
            if (pf_.ended()) return;
            second = SweepEndAngle(c);
        }
        hands.secondTip = HandVector(*second, kSecondLength);

        hands.monthTip = HandVector(MonthAngle(c, now.month), kMonthLength);
        // The date the tick took, not a later one: a sweep lets the clock be set meanwhile, and
        // the reload above only wiped the marks of another day than that.
        drawDateMarks(now);
    }

    composeFrame();
}

ClockApp::FrameInputs ClockApp::frameInputs() const {
    return FrameInputs{st_.settings.face, st_.hour, st_.minute, st_.lastSecond, st_.hands,
                       st_.spriteFrame, st_.settings.animation, sf_.visibleDial.penWidth, backgroundRevision_};
}

void ClockApp::composeFrame(std::optional<std::uint32_t> tickStamp) {
    lastFrame_ = frameInputs();
    DialFrame frame;
    frame.face = st_.settings.face;
    frame.hour = st_.hour;
    frame.minute = st_.minute;
    frame.second = st_.lastSecond;
    frame.hands = st_.hands;
    frame.spriteFrame = st_.spriteFrame;
    const FrameOrder order = DrawDialFrame(sf_.visibleDial, sf_.dialBackground, sf_.spriteSheet, sf_.sweepBackdrop, frame);
    if (st_.settings.animation == 1) {
        st_.spriteFrame = static_cast<std::uint8_t>(st_.spriteFrame >= kSpriteFrames - 1 ? 0 : st_.spriteFrame + 1);
    }
    if (order == FrameOrder::Regular) {
        // Regular frames measure the tick rate, from which a sweep takes its step.
        st_.currentTick = tickStamp ? *tickStamp : pf_.tickCount();
        if (st_.previousTick != 0) st_.sweepStep = SweepStepFromGap(st_.currentTick - st_.previousTick);
        st_.previousTick = st_.currentTick;
    }
    presentDial();
}

void ClockApp::sweep(Hand hand) {
    // The hand runs from the end of the scale back over 12 o'clock to its start. A step of 0
    // or more draws no loop frame: the loop runs up while i <= last, from 90.
    const SweepHand& sh = SweepHandOf(hand);
    Surface& dial = sf_.visibleDial;
    Vec2& tip = TipOf(st_.hands, hand);
    const int step = st_.sweepStep;
    const int last = sh.lastLoopValue;
    lastFrame_.reset();  // the window shows sweep frames now

    for (int i = 90; step < 0 ? i >= last : i <= last; i += step) {
        tip = HandVector(SweepAngle(circle_, i), sh.length);
        DrawSweepFrame(dial, sf_.sweepBackdrop, sh, tip);
        presentDial();
        pf_.pacedWait(kSweepFrameHoldMs);
        if (pf_.ended()) return;
    }

    // The end position, drawn with the pen the loop left; the backdrop is not needed again.
    tip = HandVector(SweepEndAngle(circle_), sh.length);
    Blit(dial, 0, 0, 112, 112, sf_.sweepBackdrop, 0, 0, RasterOp::Copy);
    ClearPicture(sf_.sweepBackdrop);
    Line(dial, 56, 56, tip.x, tip.y);
    if (hand != Hand::Second) dial.penWidth = 1;
}

void ClockApp::drawDateMarks(const LocalTime& date) {
    DateMarks marks;
    marks.weekday = date.weekday;
    marks.day = date.day;
    marks.month = date.month;
    marks.flyback = IsFlyback(st_.settings.face);
    marks.monthTip = st_.hands.monthTip;
    // Stamping the same marks again onto the background they were stamped on changes no pixel.
    if (!(lastMarks_ && lastMarks_->marks == marks && lastMarks_->backgroundRevision == backgroundRevision_)) {
        DrawDateMarks(sf_.dialBackground, sf_.textCell, marks);
        lastMarks_ = MarkInputs{marks, ++backgroundRevision_};
    }
    // The about picture carries no date of its own.
    if (st_.aboutShown == 0) markedDate_ = DayOf(date);
}

}  // namespace hv
