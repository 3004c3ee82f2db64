// The per-tick frame of the visible dial: background, hand shadows, the centre sprite and the
// hands in one of three orders. In the second before a fly-back sweep the picture without the
// sweeping hand is kept in picmain[2] as that sweep's backdrop. Regular frames measure the tick
// rate, from which a sweep takes its step.
#include <cmath>
#include <limits>

#include "shell/clock_app.h"

namespace hv {

namespace {

constexpr double kCentre = 56;
constexpr double kShadowOrigin = 57;
constexpr Colour kShadow = 0xC0C0C0;
constexpr Colour kHourStripe = 0x808080;

void DrawHand(Surface& s, const Vec2& v) { Line(s, kCentre, kCentre, v.x, v.y); }
void HandShadow(Surface& s, const Vec2& tip) { Line(s, kShadowOrigin, kShadowOrigin, tip.x + 1, tip.y + 1, kShadow); }

}  // namespace

std::int16_t SweepStepFromGap(std::uint32_t gapMs) {
    // A gap too long for 16 bits (the dial stood still for half an hour, a resume from sleep)
    // saturates rather than wrapping to a positive step: the next sweep then shows its first
    // frame only and goes straight to its end position.
    const double step = std::nearbyint(-static_cast<double>(gapMs) / 50.0);
    if (step == 0) return -1;
    if (step < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(step);
}

FrameOrder ComposerOrder(FaceKind face, int hour, int minute, int second) {
    if (minute == 59 && second == 59 &&
        ((face == FlybackA && (hour == 5 || hour == 17)) || (face == FlybackB && (hour == 11 || hour == 23)))) {
        return FrameOrder::H;
    }
    if ((face == FlybackA && minute == 29 && second == 59) || (face == FlybackB && minute == 59 && second == 59)) {
        return FrameOrder::M;
    }
    return FrameOrder::N;
}

void ClockApp::ComposeFrame() {
    Surface& dial = picmain[0];
    const HandSet& h = st_.hands;
    const int s = st_.lastSecond;
    const int minute = st_.minute;
    const int hour = st_.hour;
    const FaceKind face = st_.settings.face;

    // 1. Background.
    Blit(dial, 0, 0, 112, 112, picmain[1], 0, 0, RasterOp::Copy);

    // 2. Shadows. The second hand's keeps the pen width the previous frame left.
    if (s != 29) HandShadow(dial, h.secondTip);
    if (!(minute == 59 && s == 59 && (hour == 5 || hour == 17))) {
        dial.penWidth = 5;
        HandShadow(dial, h.hourTip);
    }
    if (!(minute == 29 && s == 59)) {
        dial.penWidth = 2;
        HandShadow(dial, h.minuteTip);
    }

    // 3. Centre sprite.
    const int f = st_.spriteFrame;
    MaskedSprite(dial, 36, 35, 41, 38, pic01, 41 * f, 38, pic01, 41 * f, 0);
    if (st_.settings.animation == 1) st_.spriteFrame = static_cast<std::uint8_t>(f >= 6 ? 0 : f + 1);

    // 4. Hands.
    auto hourHand = [&] {
        dial.penWidth = 3;
        DrawHand(dial, h.hourTip);
        DrawHand(dial, h.hourTail);
        dial.penWidth = 1;
        Line(dial, kCentre, kCentre, h.hourTip.x, h.hourTip.y, kHourStripe);
    };
    auto minuteHand = [&] {
        dial.penWidth = 2;
        DrawHand(dial, h.minuteTip);
        DrawHand(dial, h.minuteTail);
    };
    auto keepBackdrop = [&] { Blit(picmain[2], 0, 0, 112, 112, dial, 0, 0, RasterOp::Copy); };

    switch (ComposerOrder(face, hour, minute, s)) {
        case FrameOrder::H:
            minuteHand();
            dial.penWidth = 1;
            DrawHand(dial, h.secondTip);
            keepBackdrop();
            hourHand();
            break;
        case FrameOrder::M:
            hourHand();
            DrawHand(dial, h.secondTip);
            keepBackdrop();
            minuteHand();
            break;
        case FrameOrder::N:
            hourHand();
            minuteHand();
            if ((face == FlybackA && s == 29) || (face == FlybackB && s == 59)) keepBackdrop();
            dial.penWidth = 1;
            DrawHand(dial, h.secondTip);
            st_.currentTick = pf_.tickCount();
            if (st_.previousTick != 0) st_.sweepStep = SweepStepFromGap(st_.currentTick - st_.previousTick);
            st_.previousTick = st_.currentTick;
            break;
    }

    // 5. Show it.
    presentDial();
}

}  // namespace hv
