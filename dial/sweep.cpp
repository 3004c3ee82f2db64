// One frame of a fly-back sweep: the hand drawn over the stored backdrop.
#include "dial/dial.h"

namespace hv {

namespace {

constexpr SweepHand kSweepHands[3] = {
    {kHourLength, 3, 31},
    {kMinuteLength, 2, 31},
    {kSecondLength, 0, 34},
};

}  // namespace

const SweepHand& SweepHandOf(Hand hand) { return kSweepHands[static_cast<int>(hand)]; }

void DrawSweepFrame(Surface& dial, const Surface& backdrop, const SweepHand& hand, const Vec2& tip) {
    Blit(dial, 0, 0, 112, 112, backdrop, 0, 0, RasterOp::Copy);
    if (hand.penWidth != 0) dial.penWidth = hand.penWidth;
    Line(dial, 56, 56, tip.x, tip.y);
}

}  // namespace hv
