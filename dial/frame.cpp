// The per-tick frame of the visible dial: background, hand shadows, the centre sprite and the
// hands in one of three orders.
#include "dial/dial.h"

namespace hv {

namespace {

constexpr double kCentre = 56;
constexpr double kShadowOrigin = 57;
constexpr Colour kShadow = 0xC0C0C0;
constexpr Colour kHourStripe = 0x808080;
constexpr int kSpriteX = 36, kSpriteY = 35, kSpriteW = 41, kSpriteH = 38;

void DrawHand(Surface& s, const Vec2& v) { Line(s, kCentre, kCentre, v.x, v.y); }
void HandShadow(Surface& s, const Vec2& tip) { Line(s, kShadowOrigin, kShadowOrigin, tip.x + 1, tip.y + 1, kShadow); }

}  // namespace

FrameOrder DrawDialFrame(Surface& dial, const Surface& background, const Surface& spriteSheet, Surface& sweepBackdrop,
                         const DialFrame& frame) {
    const HandSet& h = frame.hands;
    const int s = frame.second;
    const int minute = frame.minute;
    const int hour = frame.hour;

    // 1. Background.
    Blit(dial, 0, 0, 112, 112, background, 0, 0, RasterOp::Copy);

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

    // 3. Centre sprite: the mask row cleared, the image row put in, in one pass.
    const int f = frame.spriteFrame;
    MaskedSprite(dial, kSpriteX, kSpriteY, kSpriteW, kSpriteH, spriteSheet, kSpriteW * f, kSpriteH, spriteSheet,
                 kSpriteW * f, 0);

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
    auto keepBackdrop = [&] { Blit(sweepBackdrop, 0, 0, 112, 112, dial, 0, 0, RasterOp::Copy); };

    const FrameOrder order = FrameOrderAt(frame.face, hour, minute, s);
    switch (order) {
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
        case FrameOrder::Regular:
            hourHand();
            minuteHand();
            if (KeepsSecondSweepBackdrop(frame.face, s)) keepBackdrop();
            dial.penWidth = 1;
            DrawHand(dial, h.secondTip);
            break;
    }
    return order;
}

}  // namespace hv
