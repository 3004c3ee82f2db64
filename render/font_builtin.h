// Details of the built-in bitmap font that tools and tests look at.
#pragma once

#include "render/surface.h"

namespace hv {

// The pixel size BuiltinFont(points, twipsPerPixel) is made for: points * (1440 / tpp) / 72,
// rounded; nonsense arguments give the design size (8 points at 96 dpi).
int BuiltinFontPixelSize(int points, int twipsPerPixel);

}  // namespace hv
