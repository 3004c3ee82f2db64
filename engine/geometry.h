// Where the hands point: angles for every dial kind, the fly-back moments, the sweep positions,
// the month hand and hand vectors. Pure computation, no state.
#pragma once

#include <optional>

#include "engine/types.h"

namespace hv {

// The circle constants the whole program uses. PI is the double nearest 3.14159265358979
// (deliberately not full-precision pi: every stored angle and mark depends on it).
struct CircleConstants {
    double PI;
    double TWO_PI;
    double HALF_PI;
};
CircleConstants MakeCircleConstants();

// An angle in radians from +x towards +y (screen y grows down), or nothing for "sweep now".
using HandAngle = std::optional<double>;

HandAngle HourAngle(const CircleConstants& c, DialKind kind, int h, int m, int s);
HandAngle MinuteAngle(const CircleConstants& c, DialKind kind, int m, int s);
HandAngle SecondAngle(const CircleConstants& c, DialKind kind, int s);
double SweepAngle(const CircleConstants& c, int i);
double SweepEndAngle(const CircleConstants& c);
double MonthAngle(const CircleConstants& c, int month);

// Position p on a ring of `ringSize` divisions (60, 12 or 24); position 0 is 12 o'clock.
double RingAngle(const CircleConstants& c, double p, double ringSize);

Vec2 HandVector(double angle, double length);

// Where every hand of `kind` stands at h:m:s in `month`, as the tick leaves them: a hand at its
// fly-back moment stands at the end of its sweep.
HandSet HandsAt(const CircleConstants& c, DialKind kind, int h, int m, int s, int month);

bool IsFlyback(DialKind kind);

}  // namespace hv
