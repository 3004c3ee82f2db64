// The shape masks: each row is scanned at its pixel centres with the region rule every backend
// shares (render/region.h), one rectangle a run of pixels.
#include "shell/linux/linux_shape.h"

#include <algorithm>

#include "render/region.h"

namespace hv::lnx {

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
    if (right <= left || bottom <= top) return out;
    for (int y = top; y < bottom; ++y)
        AddRow(out, y, left, right, [&](int x) { return EllipseContains(left, top, right, bottom, x, y); });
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
    for (int y = minY; y < maxY; ++y)
        AddRow(out, y, minX, maxX, [&](int x) { return PolygonContains(points, x, y); });
    return out;
}

}  // namespace hv::lnx
