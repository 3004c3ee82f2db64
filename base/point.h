// Points and vectors: a whole-pixel point and a vector in fractional pixels.
#pragma once

#include <cstdint>

namespace hv {

// A pixel position: on a surface, on the screen, or a vertex of a window's outline.
struct PointI {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PointI&, const PointI&) = default;
};

// A vector in pixels, not rounded (a hand from the dial's centre to its tip).
struct Vec2 {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

}  // namespace hv
