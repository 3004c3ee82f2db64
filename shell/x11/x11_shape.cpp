// The shape masks: each row is scanned at its pixel centres, so the ellipse and the polygon
// follow the same rule as the simulator's regions.
#include "shell/x11/x11_shape.h"

#include <algorithm>

namespace hv::x11 {

namespace {

// Appends the runs of one row; `inside(x)` says whether pixel x of the row belongs.
template <typename Inside>
void AddRow(std::vector<ShapeRect>& out, int y, int x0, int x1, Inside inside) {
    int start = -1;
    for (int x = x0; x <= x1; ++x) {
        const bool in = x < x1 && inside(x);
        if (in && start < 0) start = x;
        if (!in && start >= 0) {
            out.push_back({start, y, x - start, 1});
            start = -1;
        }
    }
}

}  // namespace

std::vector<ShapeRect> EllipseShape(int left, int top, int right, int bottom) {
    std::vector<ShapeRect> out;
    const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
    if (rx <= 0 || ry <= 0) return out;
    const double cx = left + rx, cy = top + ry;
    for (int y = top; y < bottom; ++y) {
        const double dy = (y + 0.5 - cy) / ry;
        AddRow(out, y, left, right, [&](int x) {
            const double dx = (x + 0.5 - cx) / rx;
            return dx * dx + dy * dy <= 1.0;
        });
    }
    return out;
}

std::vector<ShapeRect> PolygonShape(std::span<const PointI> points) {
    std::vector<ShapeRect> out;
    if (points.size() < 3) return out;
    int minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const PointI& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const std::size_t n = points.size();
    for (int y = minY; y < maxY; ++y) {
        const double py = y + 0.5;
        AddRow(out, y, minX, maxX, [&](int x) {
            // Winding number of the closed polygon round the pixel centre.
            const double px = x + 0.5;
            int winding = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const PointI a = points[i], b = points[(i + 1) % n];
                const double cross = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
                if (a.y <= py) {
                    if (b.y > py && cross > 0) ++winding;
                } else if (b.y <= py && cross < 0) {
                    --winding;
                }
            }
            return winding != 0;
        });
    }
    return out;
}

}  // namespace hv::x11
