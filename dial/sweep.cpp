// A fly-back sweep's frames: the hand drawn over the stored backdrop, and at its end position.
#include "dial/dial.h"

namespace hv {

namespace {

// By Hand: whether the sweep draws with the hand's own pen (the second hand keeps the pen the
// frame left), where the loop's index stops, and the pen the end leaves for the next frame.
struct SweepRule {
    bool ownPen;
    int lastLoopValue;
    int penAfter;  // 0: as the sweep left it
};
constexpr SweepRule kSweepRules[3] = {
    {true, 31, 1},   // Hour
    {true, 31, 1},   // Minute
    {false, 34, 0},  // Second
};

constexpr double kCentre = kDialCentre;

}  // namespace

SweepHand SweepHandOf(DialKind kind, Hand hand) {
    const HandStyle& style = DialOf(kind).of(hand);
    const SweepRule& rule = kSweepRules[static_cast<int>(hand)];
    return SweepHand{style.length, rule.ownPen ? style.pen : 0, rule.lastLoopValue, rule.penAfter, style.colour};
}

void DrawSweepFrame(Surface& dial, const Surface& backdrop, const SweepHand& hand, const Vec2& tip) {
    Blit(dial, 0, 0, kDialSize, kDialSize, backdrop, 0, 0, RasterOp::Copy);
    if (hand.penWidth != 0) dial.penWidth = hand.penWidth;
    Line(dial, kCentre, kCentre, tip.x, tip.y, hand.colour);
}

void DrawSweepEnd(Surface& dial, Surface& backdrop, const SweepHand& hand, const Vec2& tip) {
    Blit(dial, 0, 0, kDialSize, kDialSize, backdrop, 0, 0, RasterOp::Copy);
    ClearPicture(backdrop);
    Line(dial, kCentre, kCentre, tip.x, tip.y, hand.colour);
    if (hand.penAfter != 0) dial.penWidth = hand.penAfter;
}

}  // namespace hv
