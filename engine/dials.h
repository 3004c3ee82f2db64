// The dial kinds and what each one is: its picture, the rule its hands follow, where its date
// marks go, and the length, pen and colour of every hand. Built from engine/dials.inc, the one
// table the drawing code, the program and the art script read. Logical pixels throughout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/point.h"

namespace hv {

// The dial window: its width and height, the pixel the hands turn about, and how far right and
// down of the clock its shadow lies (kDialSize, kDialCentre, kShadowOffset).
#define DIAL_GEOMETRY(size, centre, shadowOffset)  \
    inline constexpr int kDialSize = size;         \
    inline constexpr int kDialCentre = centre;     \
    inline constexpr int kShadowOffset = shadowOffset;
#define DIAL(kind, picture, hands, month)
#define DIAL_WEEKDAY(kind, x, y)
#define DIAL_DAY(kind, x, x10, y)
#define DIAL_MONTH_NUMBER(kind, x, x10, y)
#define DIAL_MONTH_HAND(kind, x, y)
#define DIAL_HAND(kind, hand, length, tail, pen, colour, shadowPen)
#define DIAL_HOUR_STRIPE(kind, colour)
#define DIAL_HAND_SHADOW(kind, colour, offset)
#define DIAL_WINDOW(kind, x0, y0, x1, y1)
#include "engine/dials.inc"
#undef DIAL_GEOMETRY
#undef DIAL
#define DIAL_GEOMETRY(size, centre, shadowOffset)

// The kinds in table order; the other lines of the table are read further down. A kind turns
// into its stored byte by itself (settings.face = Hours12); a byte becomes a kind only through
// DialKindOf. Switches over a kind (or its HandRule) name every case, so the compiler points at
// each one a new kind must fill.
enum DialKind : std::uint8_t {
#define DIAL(kind, picture, hands, month) kind,
#include "engine/dials.inc"
#undef DIAL
};

inline constexpr std::size_t kDialKindCount = 0
#define DIAL(kind, picture, hands, month) +1
#include "engine/dials.inc"
#undef DIAL
    ;

// The kinds' names as the table spells them, in table order.
inline constexpr const char* kDialKindNames[kDialKindCount] = {
#define DIAL(kind, picture, hands, month) #kind,
#include "engine/dials.inc"
#undef DIAL
};
#undef DIAL_WEEKDAY
#undef DIAL_DAY
#undef DIAL_MONTH_NUMBER
#undef DIAL_MONTH_HAND
#undef DIAL_HAND
#undef DIAL_HOUR_STRIPE
#undef DIAL_HAND_SHADOW
#undef DIAL_WINDOW
#undef DIAL_GEOMETRY

// The dial a stored byte chooses. Bytes past the last kind (a damaged settings file) read as
// the 24-hour dial: its hands follow the 24-hour rule and its date the numbers layout.
constexpr DialKind DialKindOf(std::uint8_t stored) {
    return stored < kDialKindCount ? static_cast<DialKind>(stored) : DialKind::Hours24;
}
// The byte the settings file keeps for `kind`.
constexpr std::uint8_t StoredByte(DialKind kind) { return static_cast<std::uint8_t>(kind); }

// How the hands of a dial go round.
enum class HandRule : std::uint8_t {
    FlybackFromSix,     // fly-back over a 240-degree scale: hours from 6, minutes and seconds from 30
    FlybackFromTwelve,  // fly-back over a 240-degree scale: hours from 12, minutes and seconds from 0
    Ring12,             // the hour hand once round in 12 hours
    Ring24,             // the hour hand once round in 24 hours
};
constexpr bool IsFlyback(HandRule r) { return r == HandRule::FlybackFromSix || r == HandRule::FlybackFromTwelve; }

enum class MonthShown : std::uint8_t { Hand, Number };
enum class Hand : std::uint8_t { Hour, Minute, Second, Month };

// A colour that is not 0xRRGGBB: the system's window-text colour (the month hand's).
inline constexpr std::uint32_t kSystemTextColour = 0xFF000000u;

struct HandStyle {
    double length = 0;   // centre (the month hand: its pivot) to tip
    double tail = 0;     // the part on the other side of the centre; 0: none
    int pen = 1;         // pen width
    std::uint32_t colour = 0;
    int shadowPen = 0;   // 0: the shadow keeps the pen the frame before left
};

// Where a date number is stamped: the corner of its 16 x 14 stamp for one digit and for two.
struct MarkPlace {
    int x = 0, x10 = 0, y = 0;
    constexpr PointI at(int value) const { return {value < 10 ? x : x10, y}; }
};

struct DateWindow {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct DialStyle {
    DialKind kind{};
    int picture = 0;
    HandRule hands{};
    MonthShown month{};
    PointI weekday;        // the weekday mark's 14 x 12 box
    MarkPlace day;
    MarkPlace monthNumber; // month Number
    PointI monthPivot;     // month Hand
    std::array<HandStyle, 4> hand{};  // by Hand
    std::uint32_t hourStripe = 0;
    std::uint32_t shadowColour = 0;
    int shadowOffset = 0;
    std::array<DateWindow, 2> windows{};
    int windowCount = 0;

    constexpr const HandStyle& of(Hand h) const { return hand[static_cast<std::size_t>(h)]; }
    constexpr bool flyback() const { return IsFlyback(hands); }
};

namespace detail {

constexpr std::array<DialStyle, kDialKindCount> BuildDialStyles() {
    constexpr std::uint32_t SystemText = kSystemTextColour;
    std::array<DialStyle, kDialKindCount> t{};
    auto at = [&t](DialKind k) -> DialStyle& { return t[static_cast<std::size_t>(k)]; };
#define DIAL_GEOMETRY(size, centre, shadowOffset)
#define DIAL(k, pic, rule, shown)             \
    at(DialKind::k).kind = DialKind::k;       \
    at(DialKind::k).picture = pic;            \
    at(DialKind::k).hands = HandRule::rule;   \
    at(DialKind::k).month = MonthShown::shown;
#define DIAL_WEEKDAY(k, x, y) at(DialKind::k).weekday = PointI{x, y};
#define DIAL_DAY(k, x, x10, y) at(DialKind::k).day = MarkPlace{x, x10, y};
#define DIAL_MONTH_NUMBER(k, x, x10, y) at(DialKind::k).monthNumber = MarkPlace{x, x10, y};
#define DIAL_MONTH_HAND(k, x, y) at(DialKind::k).monthPivot = PointI{x, y};
#define DIAL_HAND(k, h, length, tail, pen, colour, shadowPen) \
    at(DialKind::k).hand[static_cast<std::size_t>(Hand::h)] = HandStyle{length, tail, pen, colour, shadowPen};
#define DIAL_HOUR_STRIPE(k, colour) at(DialKind::k).hourStripe = colour;
#define DIAL_HAND_SHADOW(k, colour, offset) \
    at(DialKind::k).shadowColour = colour;  \
    at(DialKind::k).shadowOffset = offset;
#define DIAL_WINDOW(k, x0, y0, x1, y1) \
    at(DialKind::k).windows[static_cast<std::size_t>(at(DialKind::k).windowCount++)] = DateWindow{x0, y0, x1, y1};
#include "engine/dials.inc"
#undef DIAL
#undef DIAL_WEEKDAY
#undef DIAL_DAY
#undef DIAL_MONTH_NUMBER
#undef DIAL_MONTH_HAND
#undef DIAL_HAND
#undef DIAL_HOUR_STRIPE
#undef DIAL_HAND_SHADOW
#undef DIAL_WINDOW
#undef DIAL_GEOMETRY
    (void)SystemText;
    return t;
}

}  // namespace detail

// Every dial kind, in the order of its stored byte.
inline constexpr std::array<DialStyle, kDialKindCount> kDials = detail::BuildDialStyles();

constexpr const DialStyle& DialOf(DialKind kind) { return kDials[static_cast<std::size_t>(kind)]; }

}  // namespace hv
