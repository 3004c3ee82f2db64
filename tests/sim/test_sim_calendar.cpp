// The simulator's calendar: civil dates and weekdays across month, year, century and leap
// boundaries, without any OS time zone.
#include <gtest/gtest.h>

#include "shell/sim/sim_platform.h"

namespace hv::sim {
namespace {

// Each row gives one date both as a day number and as a weekday, so the conversion can be checked
// in both directions.
struct Day {
    int year, month, day;
    std::int64_t days;  // since 1970-01-01
    int weekday;        // Sunday = 1
};

TEST(SimCalendar, KnownDaysAndWeekdays) {
    const Day cases[] = {
        {1970, 1, 1, 0, 5},           // Thursday
        {1969, 12, 31, -1, 4},
        {2000, 2, 29, 11016, 3},      // a leap day in a year divisible by 400
        {2000, 3, 1, 11017, 4},
        {1900, 3, 1, -25508, 5},      // 1900 was not a leap year
        {1900, 2, 28, -25509, 4},
        {2024, 12, 31, 20088, 3},
        {2025, 1, 1, 20089, 4},
        {2026, 1, 1, 20454, 5},       // the simulator's default day
        {2026, 3, 5, 20517, 5},
        {2100, 3, 1, 47541, 2},       // 2100 will not be a leap year either
        {1, 1, 1, -719162, 2},        // proleptic Gregorian: a Monday
        {9999, 12, 31, 2932896, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
        // The fields start at zero, which is no valid date, so a conversion that left one
        // untouched would fail the comparison.
        int y = 0, m = 0, d = 0;
        CivilFromDays(c.days, y, m, d);
        // Packing the three fields into one number compares the whole date at once: 29 February
        // 2000 becomes 20000229. Month and day stay below 100, so two different valid dates cannot
        // pack alike.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day) << c.days;
        EXPECT_EQ(WeekdayFromDays(c.days), c.weekday) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(SimCalendar, EveryDayFollowsTheOneBeforeFrom1599To2401) {
    // Walks day by day through four century turns, checking the calendar by its own rules.
    int y = 1599, m = 1, d = 1;
    // The starting weekday comes from the function under test, so this walk proves only the
    // sequence; the fixed table above ties weekdays to known dates.
    int weekday = WeekdayFromDays(DaysFromCivil(y, m, d));
    for (std::int64_t days = DaysFromCivil(y, m, d); y < 2401; ++days) {
        int cy = 0, cm = 0, cd = 0;
        CivilFromDays(days, cy, cm, cd);
        // ASSERT ends the walk at the first wrong day; EXPECT could report nearly 293,000 failures
        // after a single slip.
        ASSERT_EQ(cy * 10000 + cm * 100 + cd, y * 10000 + m * 100 + d) << days;
        ASSERT_EQ(WeekdayFromDays(days), weekday) << days;
        ASSERT_EQ(DaysFromCivil(y, m, d), days);
        // Weekdays run from 1 to 7, so Saturday wraps to Sunday (7 % 7 + 1 = 1) and Sunday goes on
        // to Monday (1 % 7 + 1 = 2).
        weekday = weekday % 7 + 1;
        // The day is advanced before the test: after 28 February 1900 it is 29, more than the
        // month's 28, so 1 March follows, while in 2000 the 29th stands.
        if (++d > DaysInMonth(y, m)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
}

TEST(SimCalendar, LeapYearsAndMonthLengths) {
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2026, 2), 28);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2026, 4), 30);
    EXPECT_EQ(DaysInMonth(2026, 12), 31);
    // A month past December yields 0 days; it does not wrap round to January's 31.
    EXPECT_EQ(DaysInMonth(2026, 13), 0);
}

struct Moment {
    CivilTime start;
    // Signed, so a row can step back over midnight, and 64 bits wide, because the 365-day row adds
    // 31,536,000,000 ms, more than 32 bits hold.
    std::int64_t plusMs;
    const char* shows;
    int weekday;
};

TEST(SimCalendar, LocalTimeCrossesMidnightMonthAndYearEnds) {
    const Moment cases[] = {
        {{2026, 3, 5, 23, 59, 59, 999}, 1, "2026-03-06 00:00:00.000", 6},
        {{2026, 2, 28, 23, 59, 59, 500}, 500, "2026-03-01 00:00:00.000", 1},
        {{2024, 2, 28, 23, 59, 59, 500}, 500, "2024-02-29 00:00:00.000", 5},
        {{2026, 12, 31, 23, 59, 30, 0}, 30'000, "2027-01-01 00:00:00.000", 6},
        {{2026, 1, 1, 0, 0, 0, 0}, -1, "2025-12-31 23:59:59.999", 4},
        {{2026, 1, 1, 0, 0, 0, 0}, 86'400'000LL * 365, "2027-01-01 00:00:00.000", 6},
    };
    for (const auto& c : cases) {
        // The offset is added to plain milliseconds, so every carry into day, month and year
        // happens in the conversion back.
        const LocalTime t = LocalTimeFromMs(CivilToMs(c.start) + c.plusMs);
        EXPECT_EQ(FormatLocalTime(t), c.shows);
        EXPECT_EQ(t.weekday, c.weekday) << c.shows;
    }
}

TEST(SimCalendar, ValidatesEveryField) {
    EXPECT_TRUE(ValidCivil({2024, 2, 29, 23, 59, 59, 999}));
    // The same day of the month passes for 2024 above, so the day limit has to depend on the year.
    EXPECT_FALSE(ValidCivil({2026, 2, 29, 0, 0, 0, 0}));
    EXPECT_FALSE(ValidCivil({2026, 4, 31, 0, 0, 0, 0}));
    EXPECT_FALSE(ValidCivil({2026, 0, 1, 0, 0, 0, 0}));
    // Hour 24 is refused, not taken as midnight of the next day.
    EXPECT_FALSE(ValidCivil({2026, 1, 1, 24, 0, 0, 0}));
    EXPECT_FALSE(ValidCivil({2026, 1, 1, 0, 60, 0, 0}));
    EXPECT_FALSE(ValidCivil({2026, 1, 1, 0, 0, 60, 0}));
    EXPECT_FALSE(ValidCivil({0, 1, 1, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace hv::sim
