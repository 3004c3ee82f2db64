// The dial's table rules: chime moments, frame orders and the sweep step.
#include <gtest/gtest.h>

#include "engine/clock_rules.h"

namespace hv {
namespace {

// A chime is due at second 0 alone, as the :15:01 row shows. The half-hourly mode covers the full
// hour too, while the hourly mode stays silent at :30. Mode 7 is none of the named modes and must
// not chime.
TEST(ChimeMoments, ByModeMinuteAndSecond) {
    struct Row {
        ChimeMode mode;
        int minute, second;
        bool chimes;
    } rows[] = {
        {ChimeQuarterly, 15, 0, true},  {ChimeQuarterly, 15, 1, false}, {ChimeHalfHourly, 15, 0, false},
        {ChimeHalfHourly, 30, 0, true}, {ChimeHalfHourly, 0, 0, true},  {ChimeHourly, 0, 0, true},
        {ChimeHourly, 30, 0, false},    {ChimeQuarterly, 45, 0, true},  {ChimeQuarterly, 50, 0, false},
        {ChimeOff, 0, 0, false},        {7, 0, 0, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ChimeDue(r.mode, r.minute, r.second), r.chimes) << int(r.mode) << " at :" << r.minute << ":" << r.second;
}

// The rows fit gap / 50 rounded to the nearest whole number, ties to even, then negated: 74 gives
// -1, 75 (1.5) gives -2, and 125 (2.5) gives -2 as well. The step is at least one backwards, even
// for gap 0, and stops at -32768, so huge gaps cannot wrap round to a positive step.
TEST(SweepStep, FromTheGapBetweenRegularFrames) {
    struct Row {
        std::uint32_t gap;
        int step;
    } rows[] = {
        {0, -1},     {25, -1},      {60, -1},      {74, -1},           {75, -2},
        {125, -2},   {150, -3},     {1000, -20},   {1638425, -32768},  {1638475, -32768},
        {0x7FFFFFFFu, -32768},      {0xFFFFFFFFu, -32768},
    };
    for (const Row& r : rows) EXPECT_EQ(SweepStepFromGap(r.gap), r.step) << r.gap;
}

// On FlybackB the H order wins over M when both fall due: 10:59:59 gives M, but 11:59:59 and
// 23:59:59 give H.
TEST(FrameOrders, ByDialAndMoment) {
    struct Row {
        DialKind face;
        int h, m, s;
        FrameOrder order;
    } rows[] = {
        {FlybackA, 10, 29, 59, FrameOrder::M}, {FlybackA, 5, 59, 59, FrameOrder::H},
        {FlybackA, 17, 59, 59, FrameOrder::H}, {FlybackA, 11, 59, 59, FrameOrder::Regular},
        {FlybackB, 10, 59, 59, FrameOrder::M}, {FlybackB, 11, 59, 59, FrameOrder::H},
        {FlybackB, 23, 59, 59, FrameOrder::H}, {FlybackB, 10, 29, 59, FrameOrder::Regular},
        {Hours12, 5, 59, 59, FrameOrder::Regular},   {Hours24, 10, 29, 59, FrameOrder::Regular},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FrameOrderAt(r.face, r.h, r.m, r.s), r.order) << int(r.face) << " " << r.h << ":" << r.m << ":" << r.s;
}

}  // namespace
}  // namespace hv
