// Dial geometry: every second of a day on every dial against the scale each dial promises,
// the fly-back moments, and the values the artwork and the sweeps rely on bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "engine/geometry.h"

namespace hv {
namespace {

const CircleConstants C = MakeCircleConstants();

// Angle of a position on a ring, in long double, as an independent reference.
long double RefAngle(long double p, long double ring) {
    return 2.0L * 3.14159265358979L * p / ring - 3.14159265358979L / 2.0L;
}

struct Expected {
    bool sweep;
    long double position;  // on `ring`
    long double ring;
};

// What each dial's scale says, written from the dial's point of view rather than the code's.
Expected ExpectedHour(DialKind f, int h, int m, int s) {
    const long double H = h + m / 60.0L;
    switch (f) {
        case FlybackA:  // 0 and 12 at 12 o'clock, 6 and 18 at the start (8 o'clock = 12-ring 8)
            if ((h == 6 || h == 18) && m == 0 && s == 0) return {true, 0, 12};
            if (h <= 5) return {false, H / 1.5L, 12};
            return {false, H / 1.5L + (h > 17 ? 8 : 4), 12};
        case FlybackB:  // 0 and 12 at the start, 6 and 18 at 12 o'clock
            if ((h == 0 || h == 12) && m == 0 && s == 0) return {true, 0, 12};
            return {false, H / 1.5L - (h > 11 ? 0 : 4), 12};
        case Hours12: return {false, H, 12};
        default: return {false, H, 24};
    }
}

Expected ExpectedMinute(DialKind f, int m, int s) {
    const long double M = m + s / 60.0L;
    switch (f) {
        case FlybackA:
            if (m == 30 && s == 0) return {true, 0, 60};
            return {false, M / 1.5L + (m >= 30 ? 20 : 0), 60};
        case FlybackB:
            if (m == 0 && s == 0) return {true, 0, 60};
            return {false, M / 1.5L - 20, 60};
        default: return {false, M, 60};
    }
}

Expected ExpectedSecond(DialKind f, int s) {
    switch (f) {
        case FlybackA:
            if (s == 30) return {true, 0, 60};
            return {false, s / 1.5L + (s >= 30 ? 20 : 0), 60};
        case FlybackB:
            if (s == 0) return {true, 0, 60};
            return {false, s / 1.5L - 20, 60};
        default: return {false, static_cast<long double>(s), 60};
    }
}

void ExpectAngle(const HandAngle& got, const Expected& want, const std::string& what) {
    if (want.sweep) {
        EXPECT_FALSE(got.has_value()) << what << " should sweep";
        return;
    }
    ASSERT_TRUE(got.has_value()) << what << " swept unexpectedly";
    // Float fractions cost about 1e-7 of a position: well under a thousandth of a degree.
    EXPECT_NEAR(*got, static_cast<double>(RefAngle(want.position, want.ring)), 2e-6) << what;
}

class WholeDay : public ::testing::TestWithParam<int> {};

TEST_P(WholeDay, EverySecondMatchesTheDialScale) {
    // 7 stands for a byte a damaged settings file may hold: it reads as the 24-hour dial.
    const DialKind face = DialKindOf(static_cast<std::uint8_t>(GetParam()));
    for (int t = 0; t < 86400; ++t) {
        const int h = t / 3600, m = t / 60 % 60, s = t % 60;
        const std::string what = "face " + std::to_string(face) + " at " + std::to_string(t);
        const HandAngle ha = HourAngle(C, face, h, m, s);
        const HandAngle ma = MinuteAngle(C, face, m, s);
        const HandAngle sa = SecondAngle(C, face, s);
        ExpectAngle(ha, ExpectedHour(face, h, m, s), what + " hour");
        ExpectAngle(ma, ExpectedMinute(face, m, s), what + " minute");
        ExpectAngle(sa, ExpectedSecond(face, s), what + " second");
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(AllFaces, WholeDay, ::testing::Values(0, 1, 2, 3, 7));

// The moments at which each hand sweeps, collected over a whole day.
TEST(FlybackMoments, ExactlyThoseOfTheDials) {
    struct Row {
        DialKind face;
        std::set<int> hour, minute, second;  // seconds of the day / minutes of the hour / seconds
    };
    const Row rows[] = {
        {FlybackA, {6 * 3600, 18 * 3600}, {30}, {30}},
        {FlybackB, {0, 12 * 3600}, {0}, {0}},
        {Hours12, {}, {}, {}},
        {Hours24, {}, {}, {}},
    };
    for (const Row& r : rows) {
        std::set<int> hour, minuteStarts, second;
        int minuteCount = 0;
        for (int t = 0; t < 86400; ++t) {
            const int h = t / 3600, m = t / 60 % 60, s = t % 60;
            if (!HourAngle(C, r.face, h, m, s)) hour.insert(t);
            if (!MinuteAngle(C, r.face, m, s)) {
                ++minuteCount;
                EXPECT_EQ(s, 0) << "minute sweeps only at a whole minute";
                minuteStarts.insert(m);
            }
            if (!SecondAngle(C, r.face, s) && t < 60) second.insert(s);
        }
        EXPECT_EQ(hour, r.hour) << "face " << int(r.face);
        EXPECT_EQ(minuteStarts, r.minute) << "face " << int(r.face);
        EXPECT_EQ(minuteCount, r.minute.empty() ? 0 : 24) << "once an hour";
        EXPECT_EQ(second, r.second) << "face " << int(r.face);
    }
}

// Between sweeps the fly-back hands only move clockwise, within the 240-degree scale.
TEST(FlybackScale, HandsMoveClockwiseWithinTheScaleBetweenSweeps) {
    const double start = RingAngle(C, 40, 60);  // 8 o'clock, as the angle just below 12
    const double end = RingAngle(C, 80, 60);    // 4 o'clock, unwrapped past 12
    auto unwrap = [&](double a) {  // into [start, start + one turn)
        while (a < start - 1e-9) a += C.TWO_PI;
        while (a >= start + C.TWO_PI - 1e-9) a -= C.TWO_PI;
        return a;
    };
    for (DialKind face : {FlybackA, FlybackB}) {
        double prevMinute = -100;
        for (int t = 0; t < 86400; ++t) {
            const int h = t / 3600, m = t / 60 % 60, s = t % 60;
            const HandAngle ha = HourAngle(C, face, h, m, s);
            const HandAngle ma = MinuteAngle(C, face, m, s);
            if (ha) {
                const double a = unwrap(*ha);
                EXPECT_GE(a, start - 1e-9) << t;
                EXPECT_LE(a, end + 1e-9) << t;
            }
            if (!ma) {
                prevMinute = -100;
                continue;
            }
            const double a = unwrap(*ma);
            EXPECT_GE(a, start - 1e-9) << t;
            EXPECT_LE(a, end + 1e-9) << t;
            // Between sweeps the minute hand never runs backwards.
            if (prevMinute > -100) {
                EXPECT_GT(a, prevMinute) << "face " << int(face) << " at " << t;
            }
            prevMinute = a;
        }
    }
}

TEST(DialGeometry, EdgeMoments) {
    // FlybackA: 05:59:59 just before 4 o'clock, 06:00:00 sweeps, 06:00:01 at 8 o'clock exactly.
    const double fourOClock = RingAngle(C, 4, 12);
    const HandAngle before = HourAngle(C, FlybackA, 5, 59, 59);
    ASSERT_TRUE(before);
    EXPECT_LT(*before, fourOClock);
    EXPECT_GT(*before, fourOClock - 0.01);
    EXPECT_FALSE(HourAngle(C, FlybackA, 6, 0, 0));
    EXPECT_EQ(*HourAngle(C, FlybackA, 6, 0, 1), RingAngle(C, 8, 12));
    // No jump at midnight on FlybackA: 23:59:59 is about 12 o'clock, 00:00:00 exactly there.
    EXPECT_NEAR(*HourAngle(C, FlybackA, 23, 59, 59), RingAngle(C, 24, 12), 0.01);
    EXPECT_EQ(*HourAngle(C, FlybackA, 0, 0, 0), -C.HALF_PI);
    // FlybackB at 00:00:01 is where the sweep ended (8 o'clock).
    EXPECT_NEAR(*HourAngle(C, FlybackB, 0, 0, 1) + C.TWO_PI, SweepEndAngle(C), 1e-12);
    // Hours24 at noon points straight down; the month hand.
    EXPECT_NEAR(*HourAngle(C, Hours24, 12, 0, 0), C.HALF_PI, 1e-12);
    EXPECT_NEAR(MonthAngle(C, 3), 0.0, 1e-12);
    EXPECT_NEAR(MonthAngle(C, 12), C.TWO_PI - C.HALF_PI, 1e-12);
}

TEST(DialGeometry, ConstantsAndSweepPositions) {
    EXPECT_EQ(C.PI, 3.14159265358979);
    EXPECT_NE(C.PI, M_PI) << "the program's PI is the 15-digit decimal, not full-precision pi";
    EXPECT_EQ(C.TWO_PI, C.PI + C.PI);
    EXPECT_EQ(C.HALF_PI, C.PI / 2);
    // Sweeps start at 4 o'clock (60-ring position 80), pass 12 o'clock at i = 60, end at 8.
    EXPECT_EQ(SweepAngle(C, 90), RingAngle(C, 80, 60));
    EXPECT_NEAR(SweepAngle(C, 60), RingAngle(C, 60, 60), 1e-12);
    EXPECT_EQ(SweepEndAngle(C), RingAngle(C, 40, 60));
    EXPECT_EQ(SweepAngle(C, 30), RingAngle(C, 20, 60)) << "i <= 30 takes i / 1.5";
    // The last loop frames: 40 2/3 for hour and minute (i = 31), 42 2/3 for the second (i = 34).
    EXPECT_NEAR(SweepAngle(C, 31), RingAngle(C, 40 + 2.0 / 3, 60), 1e-12);
    EXPECT_NEAR(SweepAngle(C, 34), RingAngle(C, 42 + 2.0 / 3, 60), 1e-12);
}

TEST(DialGeometry, SinglePrecisionFractionsThenDoubles) {
    // 10:10:30 on Hours12: the sum 10 + 10/60 is a float; everything after it a double.
    const float H = 10.0f + 10.0f / 60.0f;
    EXPECT_EQ(*HourAngle(C, Hours12, 10, 10, 30), C.TWO_PI * static_cast<double>(H) / 12 - C.HALF_PI);
    const float M = 10.0f + 30.0f / 60.0f;
    EXPECT_EQ(*MinuteAngle(C, FlybackA, 10, 30), C.TWO_PI * (static_cast<double>(M) / 1.5) / 60 - C.HALF_PI);
    EXPECT_EQ(*SecondAngle(C, FlybackB, 45), C.TWO_PI * (45 / 1.5 - 20) / 60 - C.HALF_PI);
    // Hand vectors: tip and tail on one line through the centre.
    const HandStyle& hour = DialOf(Hours12).of(Hand::Hour);
    const Vec2 tip = HandVector(0.5, hour.length), tail = HandVector(0.5, -hour.tail);
    EXPECT_DOUBLE_EQ(tip.x / tail.x, -6.0);
    EXPECT_DOUBLE_EQ(tip.y / tail.y, -6.0);
}

}  // namespace
}  // namespace hv
