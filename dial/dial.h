// Drawing the dial: a frame from its background, the hands and the centre sprite; one frame of a
// fly-back sweep; the date marks; one step of the dissolve; the engraving of the about picture.
// Each call draws only into the surfaces it is given, from the values it is given.
#pragma once

#include <cstdint>
#include <string>

#include "engine/clock_rules.h"
#include "engine/dials.h"
#include "engine/geometry.h"
#include "engine/types.h"
#include "render/surface.h"

namespace hv {

// The centre sprite sheet: seven 41 x 38 cells side by side, the image row over the mask row.
inline constexpr int kSpriteFrames = 7;

// What a frame shows.
struct DialFrame {
    DialKind kind = FlybackA;
    int hour = 0, minute = 0, second = 0;
    HandSet hands;
    int spriteFrame = 0;
};

// Draws one frame into `dial`: background, hand shadows, the sprite, the hands in the order of
// the moment. In the second before a fly-back sweep the picture without the sweeping hand is
// kept in `sweepBackdrop`. The second hand's shadow keeps the pen width the previous frame left
// in `dial`. Returns the order drawn.
FrameOrder DrawDialFrame(Surface& dial, const Surface& background, const Surface& spriteSheet, Surface& sweepBackdrop,
                         const DialFrame& frame);

// A hand a sweep moves (Hour, Minute or Second of the dial), with its length, pen and colour.
struct SweepHand {
    double length;
    int penWidth;       // 0: the current width stays
    int lastLoopValue;  // the sweep loop runs from 90 to this value
    int penAfter;       // the pen the end leaves for the frames after; 0: as it is
    Colour colour;
};
SweepHand SweepHandOf(DialKind kind, Hand hand);
// One frame of a sweep: the backdrop with the hand at `tip`.
void DrawSweepFrame(Surface& dial, const Surface& backdrop, const SweepHand& hand, const Vec2& tip);
// The sweep's end: the backdrop with the hand at its end position `tip`, drawn with the pen the
// loop left; the backdrop is cleared, as no frame needs it again.
void DrawSweepEnd(Surface& dial, Surface& backdrop, const SweepHand& hand, const Vec2& tip);

// The weekday, day and month marks stamped into the dial background at the places of the
// dial's kind; a dial that shows the month by a hand has it point at `monthTip` from its pivot.
struct DateMarks {
    DialKind kind = FlybackA;
    int weekday = 7;  // Sunday = 1
    int day = 1;
    int month = 1;
    Vec2 monthTip;
    friend bool operator==(const DateMarks&, const DateMarks&) = default;
};
void DrawDateMarks(Surface& background, Surface& textCell, const DateMarks& marks);

// Step `step` (0..) of the dissolve from the picture in `outgoing` to `incoming` through the
// dither masks of `maskStrip` (sixteen 8 x 8 cells; later steps are all new picture), drawn
// into `dial`; `maskCell` is the 8 x 8 work cell.
void DrawDissolveStep(Surface& dial, Surface& outgoing, const Surface& incoming, Surface& maskCell,
                      const Surface& maskStrip, int step);

// The text engraved into the about picture, and the engraving itself.
std::string VersionText(int major, int minor);
void EngraveVersion(Surface& about, Surface& textCell, const std::string& text);

}  // namespace hv
