// Twips (1/1440 inch) and pixels. Window places are kept in twips; the screen counts pixels.
#pragma once

#include <algorithm>
#include <cmath>

namespace hv {

// Twips to whole pixels the way the system keeps a window: nearest, ties to even. Values far
// outside any screen saturate instead of overflowing the integer; NaN gives 0.
inline int TwipsToPixels(double twips, double twipsPerPixel) {
    const double px = std::nearbyint(twips / twipsPerPixel);
    if (!(px == px)) return 0;
    constexpr double kLimit = 1'000'000'000.0;
    return static_cast<int>(std::clamp(px, -kLimit, kLimit));
}

}  // namespace hv
