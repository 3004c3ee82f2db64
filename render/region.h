// Which pixels a window region covers: the ellipse inscribed in a rectangle and the closed
// polygon with winding fill, as the system cuts windows. A pixel belongs when its centre does.
// Every backend that shapes or hit-tests windows uses these, so all agree pixel for pixel.
#pragma once

#include <span>

#include "base/point.h"

namespace hv {

// The ellipse inscribed in (left, top)-(right, bottom), right and bottom exclusive.
bool EllipseContains(int left, int top, int right, int bottom, int x, int y);
// The closed polygon through `points`, winding fill.
bool PolygonContains(std::span<const PointI> points, int x, int y);

}  // namespace hv
