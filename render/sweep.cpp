// The fly-back sweep: the hand drawn again and again over the stored backdrop, from the end of
// the scale back over 12 o'clock to its start, each frame shown at once. Each frame is held for
// a few milliseconds (events are dispatched meanwhile) so the animation is visible on any
// machine; the step measured from the tick rate makes a slow machine draw fewer frames.
#include "shell/clock_app.h"

namespace hv {

namespace {

struct SweepHand {
    double length;
    int penWidth;  // 0: the current width stays
    int lastLoopValue;
};

constexpr SweepHand kSweepHands[3] = {
    {kHourLength, 3, 31},
    {kMinuteLength, 2, 31},
    {kSecondLength, 0, 34},
};

constexpr int kFrameHoldMs = 5;

Vec2& TipOf(HandSet& h, Hand hand) {
    switch (hand) {
        case Hand::Hour: return h.hourTip;
        case Hand::Minute: return h.minuteTip;
        default: return h.secondTip;
    }
}

}  // namespace

void ClockApp::Sweep(Hand hand) {
    const SweepHand& sh = kSweepHands[static_cast<int>(hand)];
    Surface& dial = picmain[0];
    Vec2& tip = TipOf(st_.hands, hand);
    const int step = st_.sweepStep;
    const int last = sh.lastLoopValue;

    // A step of 0 or more draws no loop frame: the loop runs up while i <= last, from 90.
    for (int i = 90; step < 0 ? i >= last : i <= last; i += step) {
        tip = HandVector(SweepAngle(circle_, i), sh.length);
        Blit(dial, 0, 0, 112, 112, picmain[2], 0, 0, RasterOp::Copy);
        if (sh.penWidth != 0) dial.penWidth = sh.penWidth;
        Line(dial, 56, 56, tip.x, tip.y);
        presentDial();
        pf_.pacedWait(kFrameHoldMs);
        if (pf_.ended()) return;
    }

    tip = HandVector(SweepEndAngle(circle_), sh.length);
    Blit(dial, 0, 0, 112, 112, picmain[2], 0, 0, RasterOp::Copy);
    ClearPicture(picmain[2]);
    Line(dial, 56, 56, tip.x, tip.y);
    if (hand != Hand::Second) dial.penWidth = 1;
}

}  // namespace hv
