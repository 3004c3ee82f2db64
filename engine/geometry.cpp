// Dial geometry. The fractions and sums are single precision and every later step double, in
// the order written: the stored angles, the dial artwork and the tests depend on those bits.
#include "engine/geometry.h"

#include <cmath>

namespace hv {

CircleConstants MakeCircleConstants() {
    CircleConstants c{};
    c.PI = 3.14159265358979;
    c.TWO_PI = c.PI + c.PI;
    c.HALF_PI = c.PI / 2;
    return c;
}

double RingAngle(const CircleConstants& c, double p, double ringSize) {
    return c.TWO_PI * p / ringSize - c.HALF_PI;
}

bool IsFlyback(FaceKind face) { return face == FlybackA || face == FlybackB; }

namespace {

float Fraction60(int v) { return static_cast<float>(v) / 60.0f; }

}  // namespace

HandAngle HourAngle(const CircleConstants& c, FaceKind face, int h, int m, int s) {
    const float H = static_cast<float>(h) + Fraction60(m);
    switch (face) {
        case FlybackA:
            if (h <= 5) return RingAngle(c, static_cast<double>(H) / 1.5, 12);
            if ((h == 6 || h == 18) && m == 0 && s == 0) return std::nullopt;
            return RingAngle(c, static_cast<double>(H) / 1.5 + (h > 17 ? 8 : 4), 12);
        case FlybackB: {
            if ((h == 0 || h == 12) && m == 0 && s == 0) return std::nullopt;
            const double C = static_cast<double>(H) / 1.5;
            return RingAngle(c, h > 11 ? C : C - 4, 12);
        }
        case Hours12:
            return RingAngle(c, static_cast<double>(H), 12);
        default:
            return RingAngle(c, static_cast<double>(H), 24);
    }
}

HandAngle MinuteAngle(const CircleConstants& c, FaceKind face, int m, int s) {
    const float M = static_cast<float>(m) + Fraction60(s);
    switch (face) {
        case FlybackA:
            if (m <= 29) return RingAngle(c, static_cast<double>(M) / 1.5, 60);
            if (m == 30 && s == 0) return std::nullopt;
            return RingAngle(c, static_cast<double>(M) / 1.5 + 20, 60);
        case FlybackB:
            if (m == 0 && s == 0) return std::nullopt;
            return RingAngle(c, static_cast<double>(M) / 1.5 - 20, 60);
        default:
            return RingAngle(c, static_cast<double>(M), 60);
    }
}

HandAngle SecondAngle(const CircleConstants& c, FaceKind face, int s) {
    const double S = static_cast<double>(s);
    switch (face) {
        case FlybackA:
            if (s <= 29) return RingAngle(c, S / 1.5, 60);
            if (s == 30) return std::nullopt;
            return RingAngle(c, S / 1.5 + 20, 60);
        case FlybackB:
            if (s == 0) return std::nullopt;
            return RingAngle(c, S / 1.5 - 20, 60);
        default:
            return RingAngle(c, S, 60);
    }
}

double SweepAngle(const CircleConstants& c, int i) {
    const double p = static_cast<double>(i) / 1.5;
    return RingAngle(c, i > 30 ? p + 20 : p, 60);
}

double SweepEndAngle(const CircleConstants& c) { return RingAngle(c, 40, 60); }

double MonthAngle(const CircleConstants& c, int month) {
    return static_cast<double>(month) * c.TWO_PI / 12 - c.HALF_PI;
}

Vec2 HandVector(double angle, double length) { return {length * std::cos(angle), length * std::sin(angle)}; }

}  // namespace hv
