// What the program remembers between events: the settings it keeps and the clock's moment to
// moment state, shared by every handler.
#pragma once

#include <cstdint>
#include <string>

#include "base/point.h"
#include "engine/types.h"
#include "settings/settings_record.h"

namespace hv {

struct ClockState {
    SettingsRecord settings;
    // The display's twips per pixel at start-up, rounded: the step of a lift and a panel drag.
    std::int16_t twipsPerPixelX = 15;
    std::int16_t twipsPerPixelY = 15;
    std::string appPath;  // program directory, always ending in the platform's separator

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
