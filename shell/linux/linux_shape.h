// Window shapes as rectangles for the XShape extension: the ellipse and the winding-rule polygon
// the program cuts its windows to, computed here pixel by pixel (a pixel belongs to the shape
// when its centre does), one run of pixels per rectangle.
#pragma once

#include <span>
#include <vector>

#include "base/point.h"

namespace hv::lnx {

struct ShapeRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ShapeRect&) const = default;
};

// The ellipse inscribed in the rectangle (left, top)-(right, bottom), right and bottom
// exclusive. Rows top to bottom, runs left to right (YX-banded).
std::vector<ShapeRect> EllipseShape(int left, int top, int right, int bottom);
// The closed polygon through `points`, winding fill. Rows top to bottom, runs left to right.
std::vector<ShapeRect> PolygonShape(std::span<const PointI> points);

}  // namespace hv::lnx
