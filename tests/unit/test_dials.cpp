// The dial table: how a stored byte becomes a dial, and that every dial of the table can be
// drawn (its picture is built in, apart from the other pictures, its marks on the dial).
#include <gtest/gtest.h>

#include <set>

#include "engine/dials.h"
#include "render/dib.h"
#include "resources/embedded.h"

namespace hv {
namespace {

TEST(DialTable, AStoredByteBecomesItsKindAndAnyOtherByteTheTwentyFourHourDial) {
    struct Case {
        std::uint8_t stored;
        DialKind kind;
    };
    const Case cases[] = {{0, FlybackA}, {1, FlybackB}, {2, Hours12}, {3, Hours24},
                          {4, Hours24},  {7, Hours24},  {255, Hours24}};
    for (const Case& c : cases) EXPECT_EQ(DialKindOf(c.stored), c.kind) << int{c.stored};
    for (const DialStyle& d : kDials) {
        EXPECT_EQ(DialKindOf(StoredByte(d.kind)), d.kind);
        EXPECT_EQ(&DialOf(d.kind), &d) << "the table is in the order of the stored byte";
    }
    EXPECT_STREQ(kDialKindNames[Hours12], "Hours12");
}

TEST(DialTable, EveryDialHasAPictureOfItsOwnBuiltIn) {
    // The sprite sheet, the about picture, the panel, its mark and lamps and the masks are
    // pictures 6..10 and 12: a dial that took one of their ids would show it.
    std::set<int> used = {6, 7, 8, 9, 10, 12};
    for (const DialStyle& d : kDials) {
        EXPECT_TRUE(used.insert(d.picture).second) << kDialKindNames[d.kind] << " picture " << d.picture;
        Picture p;
        std::string error;
        ASSERT_TRUE(DecodeDib(EmbeddedPicture(d.picture), p, &error)) << kDialKindNames[d.kind] << ": " << error;
        EXPECT_EQ(p.width, kDialSize);
        EXPECT_EQ(p.height, kDialSize);
    }
}

TEST(DialTable, TheMarksAndHandsOfEveryDialStayOnTheDial) {
    auto inside = [](int x, int y, int w, int h) { return x >= 0 && y >= 0 && x + w <= kDialSize && y + h <= kDialSize; };
    for (const DialStyle& d : kDials) {
        const char* name = kDialKindNames[d.kind];
        EXPECT_TRUE(inside(d.weekday.x, d.weekday.y, 14, 12)) << name;
        EXPECT_TRUE(inside(d.day.x, d.day.y, 16, 14) && inside(d.day.x10, d.day.y, 16, 14)) << name;
        switch (d.month) {
            case MonthShown::Number:
                EXPECT_TRUE(inside(d.monthNumber.x, d.monthNumber.y, 16, 14) &&
                            inside(d.monthNumber.x10, d.monthNumber.y, 16, 14))
                    << name;
                break;
            case MonthShown::Hand: {
                const double r = d.of(Hand::Month).length;
                EXPECT_TRUE(inside(static_cast<int>(d.monthPivot.x - r), static_cast<int>(d.monthPivot.y - r),
                                   static_cast<int>(2 * r), static_cast<int>(2 * r)))
                    << name;
                break;
            }
        }
        for (const Hand h : {Hand::Hour, Hand::Minute, Hand::Second}) {
            EXPECT_GT(d.of(h).length, 0) << name;
            EXPECT_LT(d.of(h).length + d.shadowOffset, kDialCentre) << name << ": a hand or its shadow leaves the dial";
            EXPECT_GE(d.of(h).pen, 1) << name;
        }
    }
}

}  // namespace
}  // namespace hv
