// Chime moments, frame orders and the sweep step.
#include "engine/clock_rules.h"

#include <cmath>
#include <limits>

namespace hv {

bool ChimeDue(ChimeMode mode, int minute, int second) {
    if (second != 0) return false;
    switch (mode) {
        case ChimeHourly: return minute == 0;
        case ChimeHalfHourly: return minute == 0 || minute == 30;
        case ChimeQuarterly: return minute % 15 == 0;
        default: return false;
    }
}

FrameOrder FrameOrderAt(DialKind kind, int hour, int minute, int second) {
    switch (DialOf(kind).hands) {
        case HandRule::FlybackFromSix:
            if (minute == 59 && second == 59 && (hour == 5 || hour == 17)) return FrameOrder::H;
            if (minute == 29 && second == 59) return FrameOrder::M;
            return FrameOrder::Regular;
        case HandRule::FlybackFromTwelve:
            if (minute == 59 && second == 59 && (hour == 11 || hour == 23)) return FrameOrder::H;
            if (minute == 59 && second == 59) return FrameOrder::M;
            return FrameOrder::Regular;
        case HandRule::Ring12:
        case HandRule::Ring24:
            return FrameOrder::Regular;
    }
    return FrameOrder::Regular;  // not reached
}

bool KeepsSecondSweepBackdrop(DialKind kind, int second) {
    switch (DialOf(kind).hands) {
        case HandRule::FlybackFromSix: return second == 29;
        case HandRule::FlybackFromTwelve: return second == 59;
        case HandRule::Ring12:
        case HandRule::Ring24: return false;
    }
    return false;  // not reached
}

std::int16_t SweepStepFromGap(std::uint32_t gapMs) {
    // A gap too long for 16 bits (the dial stood still for half an hour, a resume from sleep)
    // saturates rather than wrapping to a positive step: the next sweep then shows its first
    // frame only and goes straight to its end position.
    const double step = std::nearbyint(-static_cast<double>(gapMs) / 50.0);
    if (step == 0) return -1;
    if (step < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(step);
}

}  // namespace hv
