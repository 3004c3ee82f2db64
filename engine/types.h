// The clock's value types: chime kinds, the local time and the hand vectors (the dial kinds are
// in engine/dials.h).
#pragma once

#include <cstdint>

#include "base/point.h"
#include "engine/dials.h"

namespace hv {

using ChimeMode = std::uint8_t;
inline constexpr ChimeMode ChimeOff = 0;
inline constexpr ChimeMode ChimeHourly = 1;
inline constexpr ChimeMode ChimeHalfHourly = 2;
inline constexpr ChimeMode ChimeQuarterly = 3;

// One sample of the local date and time.
struct LocalTime {
    int year = 2000, month = 1, day = 1;           // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int weekday = 7;                               // Sunday = 1 .. Saturday = 7
};

// Hand vectors in pixels relative to the dial centre; kept between seconds, all zero at start.
struct HandSet {
    Vec2 hourTip, hourTail;
    Vec2 minuteTip, minuteTail;
    Vec2 secondTip;
    Vec2 monthTip;
    friend bool operator==(const HandSet&, const HandSet&) = default;
};

}  // namespace hv
