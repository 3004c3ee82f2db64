// Window regions tested at pixel centres.
#include "render/region.h"

namespace hv {

// Neither test keeps state: the ellipse compares distance measured in radii, the polygon sums
// signed edge crossings.
bool EllipseContains(int left, int top, int right, int bottom, int x, int y) {
    const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
    // Empty or inverted rectangles hold no pixel, and the divisions below never meet a zero
    // radius.
    if (rx <= 0 || ry <= 0) return false;
    const double dx = (x + 0.5 - (left + rx)) / rx, dy = (y + 0.5 - (top + ry)) / ry;
    return dx * dx + dy * dy <= 1.0;
}

bool PolygonContains(std::span<const PointI> points, int x, int y) {
    // Winding number of the closed polygon round the pixel centre.
    const double px = x + 0.5, py = y + 0.5;
    int winding = 0;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PointI a = points[i], b = points[(i + 1) % n];
        const double cross = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
        // Only edges crossing the centre's row to its right count: +1 where y grows, -1 where it
        // falls.
        if (a.y <= py) {
            if (b.y > py && cross > 0) ++winding;
        } else if (b.y <= py && cross < 0) {
            --winding;
        }
    }
    // Either point order fills; with no points the loop never runs and nothing is covered.
    return winding != 0;
}

}  // namespace hv
