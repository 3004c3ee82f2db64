// The settings panel's geometry: the window's size and outline, which pixel of its picture is
// which choice, and where the marks of the current choices go. The rows come from
// panel_layout.inc, which the art script that draws the panel reads too.
#pragma once

#include <array>
#include <cstdint>

#include "engine/types.h"

namespace hv {

// The panel window and its picture in pixels. The picture does not scale with the display, so
// neither does the window: 274 x 267 pixels at every dpi (4110 x 4005 twips at 96 dpi), its
// outline cutting the picture's last row and right columns.
inline constexpr int kPanelWindowWidth = 274;
inline constexpr int kPanelWindowHeight = 267;
inline constexpr int kPanelPictureWidth = 269;
inline constexpr int kPanelPictureHeight = 268;

// The window's outline (pixels, winding fill).
inline constexpr std::array<PointI, 10> kPanelOutline{{
    {0, 0}, {128, 3}, {266, 0}, {266, 13}, {267, 13}, {267, 269}, {17, 269}, {17, 262}, {4, 262}, {4, 143},
}};

enum class PanelChoice : std::uint8_t {
    Dial, Chime, InFront, Animation, Music, Effects, AutoHide, Help, About, Close, Exit,
};

struct PanelRow {
    double x0, x1, y0, y1;  // strict bounds: x0 < x < x1, y0 < y < y1
    PanelChoice choice;
    std::uint8_t value;
    const char* label;
};

inline constexpr PanelRow kPanelRows[] = {
#define PANEL_ROW(x0, x1, y0, y1, choice, value, label) {x0, x1, y0, y1, PanelChoice::choice, value, label},
#define PANEL_MARK(choice, value, y)
#define PANEL_LAMP(choice, y)
#include "settings/panel_layout.inc"
#undef PANEL_ROW
#undef PANEL_MARK
#undef PANEL_LAMP
};

// The choice under a pixel of the panel picture, if any.
const PanelRow* PanelRowAt(double x, double y);

// The selection mark's top for a dial or chime value, or -1 for a value without a row.
int DialMarkY(std::uint8_t storedDial);
int ChimeMarkY(ChimeMode chime);
inline constexpr int kPanelMarkX = 23;
inline constexpr int kPanelMarkSize = 16;

// The option lamps, in the order in front, animation, music, effects, auto-hide.
inline constexpr int kPanelLampX = 225;
inline constexpr int kPanelLampSize = 17;
inline constexpr int kPanelLampCount = 5;
int LampY(PanelChoice option);

}  // namespace hv
