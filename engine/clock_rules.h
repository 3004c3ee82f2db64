// The rules of the dial that are tables rather than geometry: when a chime strikes, in which
// order a frame draws its hands, and how long a sweep's step is.
#pragma once

#include <cstdint>

#include "engine/types.h"

namespace hv {

// Whether the chime of `mode` strikes at this minute and second.
bool ChimeDue(ChimeMode mode, int minute, int second);

// The drawing order of a frame: H and M draw the hand that sweeps at the next second last and
// keep the picture without it as the sweep's backdrop; Regular is every other frame.
enum class FrameOrder : std::uint8_t { H, M, Regular };
FrameOrder FrameOrderAt(DialKind kind, int hour, int minute, int second);

// Whether a regular frame at this second keeps its picture as the backdrop of the second
// hand's sweep at the next second.
bool KeepsSecondSweepBackdrop(DialKind kind, int second);

// The sweep step measured from the gap between two regular frames, in milliseconds.
std::int16_t SweepStepFromGap(std::uint32_t gapMs);

}  // namespace hv
