// The settings the clock keeps between runs, field by field in the order the file stores them.
#pragma once

#include <cstdint>
#include <string>

namespace hv {

// Option bytes are 0 or 1 when written by the program, but any byte read from a file is kept
// as read (and written back so), so a damaged file is never made worse.
struct SettingsRecord {
    std::int16_t initialised = 0;
    std::string reservedText;  // raw bytes, kept exactly as read
    std::int16_t left = 0;     // the clock's place, twips
    std::int16_t top = 0;      // twips
    std::uint8_t face = 0;     // the dial, as stored (DialKindOf reads it)
    std::uint8_t reservedByte = 0;
    std::uint8_t chime = 0;       // ChimeMode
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

}  // namespace hv
