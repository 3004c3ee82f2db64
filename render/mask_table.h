// The sixteen 8 x 8 dither masks of the dissolve transition, and picture 12 made from them.
#pragma once

#include <cstdint>

#include "render/surface.h"

namespace hv {

// Frame k, row r: one byte, bit 7 the leftmost pixel, a 1 bit a black pixel. Each frame adds
// four black pixels to the one before; frame 15 is all black.
extern const std::uint8_t kDissolveMasks[16][8];

// Picture 12: the frames side by side (frame k at (8k, 0)), 128 x 8, 8 bits per pixel with a
// 256-colour palette (0 black, 1 white, the rest unused).
Picture MakeMaskPicture();

}  // namespace hv
