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

HandAngle HourAngle(const CircleConstants& c, FaceKind face, int h, int m, int s);
HandAngle MinuteAngle(const CircleConstants& c, FaceKind face, int m, int s);
HandAngle SecondAngle(const CircleConstants& c, FaceKind face, int s);
double SweepAngle(const CircleConstants& c, int i);
double SweepEndAngle(const CircleConstants& c);
double MonthAngle(const CircleConstants& c, int month);

// Position p on a ring of `ringSize` divisions (60, 12 or 24); position 0 is 12 o'clock.
double RingAngle(const CircleConstants& c, double p, double ringSize);

Vec2 HandVector(double angle, double length);

inline constexpr double kHourLength = 30.0;
inline constexpr double kHourTailLength = 5.0;
inline constexpr double kMinuteLength = 40.0;
inline constexpr double kMinuteTailLength = 5.0;
inline constexpr double kSecondLength = 45.0;
inline constexpr double kMonthLength = 7.0;

bool IsFlyback(FaceKind face);

}  // namespace hv
