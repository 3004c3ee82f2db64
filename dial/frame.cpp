// The per-tick frame of the visible dial: background, hand shadows, the centre sprite and the
// hands in one of three orders.
#include "dial/dial.h"

namespace hv {

namespace {

constexpr int kSpriteX = 36, kSpriteY = 35, kSpriteW = 41, kSpriteH = 38;

constexpr double kCentre = kDialCentre;

// A hand from the dial's centre to `v`, in its colour with the current pen.
void DrawHand(Surface& dial, const HandStyle& style, const Vec2& v) {
    Line(dial, kCentre, kCentre, v.x, v.y, style.colour);
}

}  // namespace

FrameOrder DrawDialFrame(Surface& dial, const Surface& background, const Surface& spriteSheet, Surface& sweepBackdrop,
                         const DialFrame& frame) {
    const DialStyle& style = DialOf(frame.kind);
    const HandStyle& hourStyle = style.of(Hand::Hour);
    const HandStyle& minuteStyle = style.of(Hand::Minute);
    const HandStyle& secondStyle = style.of(Hand::Second);
    const HandSet& h = frame.hands;
    const int s = frame.second;
    const int minute = frame.minute;
    const int hour = frame.hour;

    // 1. Background.
    Blit(dial, 0, 0, kDialSize, kDialSize, background, 0, 0, RasterOp::Copy);

    // 2. Shadows, from the centre moved by the shadow's offset. A pen of 0 keeps the width the
    // previous frame left.
    const double shadowOrigin = kCentre + style.shadowOffset;
    auto shadow = [&](const HandStyle& hand, const Vec2& tip) {
        if (hand.shadowPen != 0) dial.penWidth = hand.shadowPen;
        Line(dial, shadowOrigin, shadowOrigin, tip.x + style.shadowOffset, tip.y + style.shadowOffset,
             style.shadowColour);
    };
    if (s != 29) shadow(secondStyle, h.secondTip);
    if (!(minute == 59 && s == 59 && (hour == 5 || hour == 17))) shadow(hourStyle, h.hourTip);
    if (!(minute == 29 && s == 59)) shadow(minuteStyle, h.minuteTip);

    // 3. Centre sprite: the mask row cleared, the image row put in, in one pass.
    const int f = frame.spriteFrame;
    MaskedSprite(dial, kSpriteX, kSpriteY, kSpriteW, kSpriteH, spriteSheet, kSpriteW * f, kSpriteH, spriteSheet,
                 kSpriteW * f, 0);

    // 4. Hands.
    auto hourHand = [&] {
        dial.penWidth = hourStyle.pen;
        DrawHand(dial, hourStyle, h.hourTip);
        DrawHand(dial, hourStyle, h.hourTail);
        dial.penWidth = 1;
        Line(dial, kCentre, kCentre, h.hourTip.x, h.hourTip.y, style.hourStripe);
    };
    auto minuteHand = [&] {
        dial.penWidth = minuteStyle.pen;
        DrawHand(dial, minuteStyle, h.minuteTip);
        DrawHand(dial, minuteStyle, h.minuteTail);
    };
    // In order M the second hand is drawn with the pen the hour hand's stripe left.
    auto secondHand = [&] { DrawHand(dial, secondStyle, h.secondTip); };
    auto keepBackdrop = [&] { Blit(sweepBackdrop, 0, 0, kDialSize, kDialSize, dial, 0, 0, RasterOp::Copy); };

    const FrameOrder order = FrameOrderAt(frame.kind, hour, minute, s);
    switch (order) {
        case FrameOrder::H:
            minuteHand();
            dial.penWidth = secondStyle.pen;
            secondHand();
            keepBackdrop();
            hourHand();
            break;
        case FrameOrder::M:
            hourHand();
            secondHand();
            keepBackdrop();
            minuteHand();
            break;
        case FrameOrder::Regular:
            hourHand();
            minuteHand();
            if (KeepsSecondSweepBackdrop(frame.kind, s)) keepBackdrop();
            dial.penWidth = secondStyle.pen;
            secondHand();
            break;
    }
    return order;
}

}  // namespace hv
