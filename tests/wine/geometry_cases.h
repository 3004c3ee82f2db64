// The geometry cases the native build and the 32-bit Windows build both compute: every input of
// every hand function for every dial kind (and one kind beyond the four), the sweep positions,
// the month hand. The native tool writes its results as bit patterns; the Windows program
// recomputes each line and compares.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "engine/geometry.h"

namespace hv::geometry_cases {

inline std::uint64_t Bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline double FromBits(std::uint64_t b) {
    double v = 0;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// One computed case: a key naming the function and its inputs, the angle (absent for "sweep
// now") and the vector of a hand of the given length at that angle.
struct Case {
    std::string key;
    HandAngle angle;
    double length = 0;
};

// The line a case is stored as: KEY|ANGLEBITS|XBITS|YBITS, or KEY|sweep.
inline std::string Format(const Case& c) {
    char buf[128];
    if (!c.angle) {
        std::snprintf(buf, sizeof buf, "%s|sweep", c.key.c_str());
    } else {
        const Vec2 v = HandVector(*c.angle, c.length);
        std::snprintf(buf, sizeof buf, "%s|%016" PRIx64 "|%016" PRIx64 "|%016" PRIx64, c.key.c_str(),
                      Bits(*c.angle), Bits(v.x), Bits(v.y));
    }
    return buf;
}

// Calls `emit` for every case, always in the same order.
inline void ForEachCase(const std::function<void(const Case&)>& emit) {
    const CircleConstants c = MakeCircleConstants();
    emit({"PI", c.PI, 1.0});
    emit({"TWO_PI", c.TWO_PI, 1.0});
    emit({"HALF_PI", c.HALF_PI, 1.0});
    char key[64];

    // 0..3 are the dials; 7 stands for a value a damaged settings file may hold.
    const HandStyle& hourHand = DialOf(FlybackA).of(Hand::Hour);
    const HandStyle& minuteHand = DialOf(FlybackA).of(Hand::Minute);
    const double secondLength = DialOf(FlybackA).of(Hand::Second).length;
    const double monthLength = DialOf(FlybackA).of(Hand::Month).length;
    const std::uint8_t stored[] = {FlybackA, FlybackB, Hours12, Hours24, 7};
    for (const std::uint8_t byte : stored) {
        const int f = byte;
        const DialKind kind = DialKindOf(byte);
        // The hour hand depends on the second only at its sweep moment: 0, 1 and 59 cover it.
        for (int h = 0; h < 24; ++h)
            for (int m = 0; m < 60; ++m)
                for (int s : {0, 1, 59}) {
                    std::snprintf(key, sizeof key, "hour %d %02d:%02d:%02d", f, h, m, s);
                    emit({key, HourAngle(c, kind, h, m, s), hourHand.length});
                    std::snprintf(key, sizeof key, "hourtail %d %02d:%02d:%02d", f, h, m, s);
                    emit({key, HourAngle(c, kind, h, m, s), -hourHand.tail});
                }
        for (int m = 0; m < 60; ++m)
            for (int s = 0; s < 60; ++s) {
                std::snprintf(key, sizeof key, "minute %d %02d:%02d", f, m, s);
                emit({key, MinuteAngle(c, kind, m, s), minuteHand.length});
                std::snprintf(key, sizeof key, "minutetail %d %02d:%02d", f, m, s);
                emit({key, MinuteAngle(c, kind, m, s), -minuteHand.tail});
            }
        for (int s = 0; s < 60; ++s) {
            std::snprintf(key, sizeof key, "second %d %02d", f, s);
            emit({key, SecondAngle(c, kind, s), secondLength});
        }
    }
    for (int i = 0; i <= 90; ++i) {
        std::snprintf(key, sizeof key, "sweep %d", i);
        emit({key, SweepAngle(c, i), minuteHand.length});
    }
    emit({"sweepend", SweepEndAngle(c), secondLength});
    for (int month = 1; month <= 12; ++month) {
        std::snprintf(key, sizeof key, "month %d", month);
        emit({key, MonthAngle(c, month), monthLength});
    }
}

}  // namespace hv::geometry_cases
