// Dial geometry. The fractions and sums are single precision and every later step double, in
// the order written: the stored angles, the dial artwork and the tests depend on those bits.
#include "engine/geometry.h"

#include <cmath>

namespace hv {

// Turns a clock reading into hand vectors in steps: the reading becomes a position on a ring of
// 12, 24 or 60 divisions, RingAngle makes that an angle, and HandVector makes the angle x and y.
// On fly-back dials the division by 1.5 squeezes a full scale into two thirds of the ring. An
// empty angle marks the moment a hand jumps back over the gap; HandsAt fills it with
// SweepEndAngle.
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

bool IsFlyback(DialKind kind) { return DialOf(kind).flyback(); }

namespace {

float Fraction60(int v) { return static_cast<float>(v) / 60.0f; }

}  // namespace

HandAngle HourAngle(const CircleConstants& c, DialKind kind, int h, int m, int s) {
    // Seconds are left out, so the hour hand moves once a minute.
    const float H = static_cast<float>(h) + Fraction60(m);
    switch (DialOf(kind).hands) {
        case HandRule::FlybackFromSix:
            if (h <= 5) return RingAngle(c, static_cast<double>(H) / 1.5, 12);
            if ((h == 6 || h == 18) && m == 0 && s == 0) return std::nullopt;
            // Offsets put both 6:00 and 18:00 at position 8: 6 / 1.5 + 4 = 8, and 18 / 1.5 + 8 =
            // 20, one full turn further.
            return RingAngle(c, static_cast<double>(H) / 1.5 + (h > 17 ? 8 : 4), 12);
        case HandRule::FlybackFromTwelve: {
            if ((h == 0 || h == 12) && m == 0 && s == 0) return std::nullopt;
            const double C = static_cast<double>(H) / 1.5;
            // Before noon the scale starts at 0 - 4 = -4, the same place as 8; from 12:00 on, 12 /
            // 1.5 is 8 already.
            return RingAngle(c, h > 11 ? C : C - 4, 12);
        }
        case HandRule::Ring12:
            return RingAngle(c, static_cast<double>(H), 12);
        case HandRule::Ring24:
            return RingAngle(c, static_cast<double>(H), 24);
    }
    return std::nullopt;  // not reached: every rule is handled above
}

HandAngle MinuteAngle(const CircleConstants& c, DialKind kind, int m, int s) {
    const float M = static_cast<float>(m) + Fraction60(s);
    switch (DialOf(kind).hands) {
        case HandRule::FlybackFromSix:
            if (m <= 29) return RingAngle(c, static_cast<double>(M) / 1.5, 60);
            if (m == 30 && s == 0) return std::nullopt;
            // The + 20 skips the gap: 29:59 lies just short of position 20, 30:01 just past 40.
            return RingAngle(c, static_cast<double>(M) / 1.5 + 20, 60);
        case HandRule::FlybackFromTwelve:
            if (m == 0 && s == 0) return std::nullopt;
            // Minute 0 would give -20, which is 40 on the ring; minute 59 gives about 19.3.
            return RingAngle(c, static_cast<double>(M) / 1.5 - 20, 60);
        case HandRule::Ring12:
        case HandRule::Ring24:
            return RingAngle(c, static_cast<double>(M), 60);
    }
    return std::nullopt;  // not reached
}

HandAngle SecondAngle(const CircleConstants& c, DialKind kind, int s) {
    const double S = static_cast<double>(s);
    switch (DialOf(kind).hands) {
        case HandRule::FlybackFromSix:
            if (s <= 29) return RingAngle(c, S / 1.5, 60);
            if (s == 30) return std::nullopt;
            return RingAngle(c, S / 1.5 + 20, 60);
        case HandRule::FlybackFromTwelve:
            if (s == 0) return std::nullopt;
            return RingAngle(c, S / 1.5 - 20, 60);
        case HandRule::Ring12:
        case HandRule::Ring24:
            return RingAngle(c, S, 60);
    }
    return std::nullopt;  // not reached
}

double SweepAngle(const CircleConstants& c, int i) {
    const double p = static_cast<double>(i) / 1.5;
    // Index 30 gives position 20, the scale's end; index 31 jumps the gap to about 40.7.
    return RingAngle(c, i > 30 ? p + 20 : p, 60);
}

// Position 40 of 60 is the same direction as 8 of 12, so one end angle serves hour, minute and
// second hands.
double SweepEndAngle(const CircleConstants& c) { return RingAngle(c, 40, 60); }

double MonthAngle(const CircleConstants& c, int month) {
    return static_cast<double>(month) * c.TWO_PI / 12 - c.HALF_PI;
}

Vec2 HandVector(double angle, double length) { return {length * std::cos(angle), length * std::sin(angle)}; }

HandSet HandsAt(const CircleConstants& c, DialKind kind, int h, int m, int s, int month) {
    const DialStyle& dial = DialOf(kind);
    const double end = SweepEndAngle(c);
    const double hour = HourAngle(c, kind, h, m, s).value_or(end);
    const double minute = MinuteAngle(c, kind, m, s).value_or(end);
    const double second = SecondAngle(c, kind, s).value_or(end);
    HandSet hands;
    hands.hourTip = HandVector(hour, dial.of(Hand::Hour).length);
    // A negative length turns the vector round, so the tail lies opposite the tip.
    hands.hourTail = HandVector(hour, -dial.of(Hand::Hour).tail);
    hands.minuteTip = HandVector(minute, dial.of(Hand::Minute).length);
    hands.minuteTail = HandVector(minute, -dial.of(Hand::Minute).tail);
    hands.secondTip = HandVector(second, dial.of(Hand::Second).length);
    hands.monthTip = HandVector(MonthAngle(c, month), dial.of(Hand::Month).length);
    return hands;
}

}  // namespace hv
