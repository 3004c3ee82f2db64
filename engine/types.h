// The program-wide value types: dial and chime kinds, the local time, the hand vectors, the
// persisted settings record and the mutable clock state every handler shares.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace hv {

// Stored as a raw byte: a damaged settings file may hold any value and it is kept as read.
using FaceKind = std::uint8_t;
inline constexpr FaceKind FlybackA = 0;
inline constexpr FaceKind FlybackB = 1;
inline constexpr FaceKind Hours12 = 2;
inline constexpr FaceKind Hours24 = 3;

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

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

// Hand vectors in pixels relative to the dial centre; kept between seconds, all zero at start.
struct HandSet {
    Vec2 hourTip, hourTail;
    Vec2 minuteTip, minuteTail;
    Vec2 secondTip;
    Vec2 monthTip;
    friend bool operator==(const HandSet&, const HandSet&) = default;
};

// The persisted settings, in file order. Option bytes are 0 or 1 when written by the program,
// but any byte read from a file is kept.
struct SettingsRecord {
    std::int16_t initialised = 0;
    std::string reservedText;  // raw bytes, kept exactly as read
    std::int16_t left = 0;     // twips
    std::int16_t top = 0;      // twips
    FaceKind face = 0;
    std::uint8_t reservedByte = 0;
    ChimeMode chime = 0;
    std::uint8_t notTopmost = 0;  // 1: ordinary window, 0: always on top
    std::uint8_t music = 0;
    std::uint8_t effects = 0;
    std::uint8_t animation = 0;
    std::uint8_t autoHide = 0;
    // The clock's place in twips when it lies beyond what left and top can hold (a desktop wider
    // or taller than 32767 twips, or a monitor far left of or above the primary one); left and
    // top then hold that place saturated. Kept in the place extension after the record.
    bool widePlace = false;
    std::int32_t wideLeft = 0;
    std::int32_t wideTop = 0;
    friend bool operator==(const SettingsRecord&, const SettingsRecord&) = default;
};

struct PointI {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PointI&, const PointI&) = default;
};

struct ClockState {
    SettingsRecord settings;
    std::int16_t twipsPerPixelX = 15;
    std::int16_t twipsPerPixelY = 15;
    std::string appPath;  // program directory, always ending in the platform's separator

    double PI = 0.0;
    double TWO_PI = 0.0;
    double HALF_PI = 0.0;

    std::array<PointI, 10> panelPolygon{};

    std::uint8_t dragFlag = 0;
    PointI pressPoint;  // clock press point, shared with the panel's drag point

    std::int16_t lastSecond = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    HandSet hands;

    std::uint8_t spriteFrame = 0;
    std::uint32_t previousTick = 0;
    std::uint32_t currentTick = 0;
    std::int16_t sweepStep = -1;

    std::int16_t transitionStep = 0;
    std::uint8_t settingsOpen = 0;
    std::uint8_t dialChangePending = 0;
    std::uint8_t panelDrag = 0;
    std::uint8_t aboutShown = 0;

    std::uint8_t autoHideCounter = 0;
    std::uint8_t lastMusicSecond = 0;

};

}  // namespace hv
