// The change tracker: on made-up pictures, and on the dial frames the program presents on the
// simulator (unchanged ticks, the sprite, the date, a dissolve, the hourly reload), every
// reported rectangle lies in the surface, none overlap, each is tight, and together they cover
// every pixel that changed.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/damage.h"
#include "tests/sim/clock_fixture.h"

namespace hv::test {
namespace {

// Checks ChangeTracker by comparing its rectangles with a plain pixel-by-pixel comparison of the
// two frames. The first tests feed it small painted surfaces; the DialChanges tests run the
// simulated clock, note a position in the captured frames, run on across the event of interest and
// replay the clock frames from there. Each answer is relative to the frame given just before, so a
// tracker must first be primed with a starting frame and then see the frames in order. ExpectSound
// holds the general rules, and the tests add limits on how much is sent and where.
int Changed(const Surface& a, const Surface& b, const ChangeRect& r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) n += a.at(x, y) != b.at(x, y) ? 1 : 0;
    return n;
}

// The right and bottom edges are exclusive: {5, 7, 1, 1} holds only pixel (5, 7).
bool Inside(const ChangeRect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height; }

// The rules every answer keeps, checked pixel by pixel against the two frames.
void ExpectSound(const Surface& before, const Surface& after, const std::vector<ChangeRect>& rects) {
    ASSERT_LE(rects.size(), ChangeTracker::kMaxRects);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const ChangeRect& r = rects[i];
        ASSERT_GT(r.width, 0);
        ASSERT_GT(r.height, 0);
        // Bounds come before the tightness checks below, because Changed reads both frames at
        // every pixel of the strip it is given. A failed ASSERT leaves only this function; the
        // calling test goes on.
        ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= after.width() && r.y + r.height <= after.height());
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            const ChangeRect& o = rects[j];
            // Rectangles that merely touch pass: with one at x 0, width 4, and the next at x 4,
            // the test 4 < 0 + 4 is false.
            ASSERT_FALSE(r.x < o.x + o.width && o.x < r.x + r.width && r.y < o.y + o.height && o.y < r.y + r.height)
                << "rectangles " << i << " and " << j << " overlap";
        }
        // Tight: each edge row and column holds a change.
        EXPECT_GT(Changed(before, after, {r.x, r.y, r.width, 1}), 0) << "top of " << i;
        EXPECT_GT(Changed(before, after, {r.x, r.y + r.height - 1, r.width, 1}), 0) << "bottom of " << i;
        EXPECT_GT(Changed(before, after, {r.x, r.y, 1, r.height}), 0) << "left of " << i;
        EXPECT_GT(Changed(before, after, {r.x + r.width - 1, r.y, 1, r.height}), 0) << "right of " << i;
    }
    // Coverage, the other half of the check: tight rectangles alone could still miss a change.
    // Both frames must have the same size, since the loops use the size of `after` for both.
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (before.at(x, y) == after.at(x, y)) continue;
            ASSERT_TRUE(std::any_of(rects.begin(), rects.end(), [&](const ChangeRect& r) { return Inside(r, x, y); }))
                << "changed pixel " << x << "," << y << " not sent";
        }
}

// Within one answer the rectangles do not overlap, so the sum counts no pixel twice. Summed over
// several answers, a pixel counts once for each frame that sent it.
int TotalArea(const std::vector<ChangeRect>& rects) {
    int a = 0;
    for (const ChangeRect& r : rects) a += r.area();
    return a;
}

Surface Plain(int w, int h, Colour c = 0x808080) { return Surface(w, h, c); }

TEST(ChangeTracker, FirstFrameInvalidateAndNewSizeGoWhole) {
    ChangeTracker t;
    const Surface a = Plain(112, 112);
    EXPECT_EQ(t.update(a), (std::vector<ChangeRect>{{0, 0, 112, 112}}));
    EXPECT_TRUE(t.update(a).empty()) << "an equal frame sends nothing";
    // After this even an identical picture has to go out whole.
    t.invalidate();
    EXPECT_FALSE(t.valid());
    EXPECT_EQ(t.update(a), (std::vector<ChangeRect>{{0, 0, 112, 112}}));
    // Same colour but another size: nothing can be compared with the old frame, so the whole new
    // one is due.
    EXPECT_EQ(t.update(Plain(40, 30)), (std::vector<ChangeRect>{{0, 0, 40, 30}}));
    EXPECT_TRUE(t.update(Plain(40, 30)).empty());
    EXPECT_TRUE(t.update(Plain(0, 0)).empty()) << "an empty surface has nothing to send";
    EXPECT_TRUE(t.update(Plain(0, 0)).empty());
}

TEST(ChangeTracker, ChangesByShape) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> pixels;  // set to white on a grey 112 x 112 frame
        std::vector<ChangeRect> want;             // empty: only the general rules are checked
    };
    std::vector<std::pair<int, int>> diagonal, noise;
    for (int i = 0; i < 112; ++i) diagonal.push_back({i, i});
    // Steps through the frame row by row, 37 pixels at a time: i = 111 gives (111, 0), i = 148
    // gives (36, 1), and the last, i = 12543, gives (111, 111).
    for (int i = 0; i < 112 * 112; i += 37) noise.push_back({i % 112, i / 112});
    // Sizes count both end pixels: changes at x 10 and 13 and y 10 and 12 give a width of 4 and a
    // height of 3. The box case wants one rectangle although only its four corners changed.
    const std::vector<Case> cases{
        {"one pixel", {{5, 7}}, {{5, 7, 1, 1}}},
        {"the last pixel", {{111, 111}}, {{111, 111, 1, 1}}},
        {"two close pixels go as one", {{10, 10}, {13, 12}}, {{10, 10, 4, 3}}},
        {"far corners go apart", {{0, 0}, {111, 111}}, {{0, 0, 1, 1}, {111, 111, 1, 1}}},
        {"a box across tiles", {{6, 6}, {20, 6}, {6, 19}, {20, 19}}, {{6, 6, 15, 14}}},
        {"a diagonal", diagonal, {}},
        {"noise everywhere", noise, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeTracker t;
        const Surface before = Plain(112, 112);
        // Primes the tracker; otherwise the next answer would be the whole frame, whatever
        // changed.
        t.update(before);
        Surface after = before;
        for (const auto& [x, y] : c.pixels) after.set(x, y, 0xFFFFFF);
        const std::vector<ChangeRect> rects = t.update(after);
        ExpectSound(before, after, rects);
        if (!c.want.empty()) {
            EXPECT_EQ(rects, c.want);
        }
        EXPECT_TRUE(t.update(after).empty()) << "the tracker keeps what it reported";
        // Back again: the same places.
        ExpectSound(after, before, t.update(before));
    }
}

TEST(ChangeTracker, KeepsACopyOfTheLastFrame) {
    ChangeTracker t;
    Surface a = Plain(9, 5);
    t.update(a);
    a.set(8, 4, 0x123456);
    t.update(a);
    ASSERT_EQ(t.last().size(), 45u);
    // Pixels are kept row by row, so (8, 4) on a surface 9 wide is at 4 * 9 + 8 = 44, the last of
    // 45.
    EXPECT_EQ(t.last()[44], 0x123456u);
    EXPECT_EQ(t.last(), a.pixels());
}

// --- the program's frames ------------------------------------------------------------------------

class DialChanges : public ClockFixture {
protected:
    // Feeds every clock frame presented from `from` on to a tracker that has seen the one
    // before, checking each answer; returns the answers.
    std::vector<std::vector<ChangeRect>> replay(std::size_t from) {
        // Pointers into pf->frames, valid only while no further frame is captured; the simulator
        // must not run during a replay.
        std::vector<const Surface*> frames;
        for (std::size_t i = 0; i < pf->frames.size(); ++i)
            if (pf->frames[i].window == WindowId::Clock) frames.push_back(&pf->frames[i].image);
        // `from` counts frames of all windows, but `frames` holds the clock's alone. If 3 of the
        // first 5 captured frames are the clock's, from = 5 becomes skip = 3: frames[2] primes the
        // tracker and frames[3] gives the first answer.
        std::size_t skip = 0;
        for (std::size_t i = 0; i < from; ++i) skip += pf->frames[i].window == WindowId::Clock ? 1 : 0;
        // The caller must mark a point after the clock's first frame, as the one before `from` is
        // the starting picture.
        EXPECT_GT(skip, 0u);
        ChangeTracker t;
        t.update(*frames[skip - 1]);
        std::vector<std::vector<ChangeRect>> out;
        for (std::size_t i = skip; i < frames.size(); ++i) {
            out.push_back(t.update(*frames[i]));
            SCOPED_TRACE(testing::Message() << "frame " << i);
            ExpectSound(*frames[i - 1], *frames[i], out.back());
        }
        return out;
    }
    // Index of the next frame to be captured, in the form replay takes.
    std::size_t mark() const { return pf->frames.size(); }
};

// In dial pixels: columns 36 to 76 and rows 35 to 72.
constexpr ChangeRect kSprite{36, 35, 41, 38};

bool Within(const ChangeRect& r, const ChangeRect& box) {
    return r.x >= box.x && r.y >= box.y && r.x + r.width <= box.x + box.width && r.y + r.height <= box.y + box.height;
}

TEST_F(DialChanges, AStillDialSendsNothingBetweenSeconds) {
    SettingsRecord r = UsedSettings();
    r.animation = 0;
    startWith(r, 10, 15, 20, 100);
    // The opening ends 2100 ms after the start, at 10:15:22.200, and ticks follow 60 ms apart. The
    // one at 25.020 therefore draws the new second before the mark at 25.030.
    runTo(10, 15, 25, 30);
    const std::size_t from = mark();
    runTo(10, 15, 25, 900);  // ticks inside one second
    const auto answers = replay(from);
    ASSERT_GE(answers.size(), 10u);
    for (const auto& a : answers) EXPECT_TRUE(a.empty());
}

TEST_F(DialChanges, TheSpriteAloneSendsOnlyItsBox) {
    startWith(UsedSettings(), 10, 15, 20, 100);
    runTo(10, 15, 25, 30);
    const std::size_t from = mark();
    runTo(10, 15, 25, 900);
    const auto answers = replay(from);
    ASSERT_GE(answers.size(), 10u);
    int sent = 0;
    for (const auto& a : answers) {
        for (const ChangeRect& r : a) EXPECT_TRUE(Within(r, kSprite)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
        sent += a.empty() ? 0 : 1;
    }
    // Up to two ticks may leave the picture as it was.
    EXPECT_GE(sent, static_cast<int>(answers.size()) - 2) << "the sprite turns every tick";
}

TEST_F(DialChanges, ANewSecondSendsTheHandsAndNotTheWholeDial) {
    SettingsRecord r = UsedSettings();
    r.animation = 0;
    startWith(r, 10, 15, 20, 100);
    // Stops just short of the new second, so that the hands move after the mark.
    runTo(10, 15, 25, 990);
    const std::size_t from = mark();
    runTo(10, 15, 26, 100);
    const auto answers = replay(from);
    int sent = 0;
    for (const auto& a : answers) sent += TotalArea(a);
    EXPECT_GT(sent, 0);
    // The limit is for all answers in the window together: a quarter of the dial, 3136 pixels.
    EXPECT_LT(sent, 112 * 112 / 4);
}

TEST_F(DialChanges, ANewDaySendsTheDateMarks) {
    SettingsRecord r = UsedSettings();
    r.animation = 0;
    r.face = Hours12;  // the day and the month as numbers
    writeSettings(r);
    // Midnight from 31 March to 1 April changes weekday, day and month at once, so each cell gets
    // new ink. startWith is no use here because it fixes the date at 5 March.
    desk.setLocalTime(sim::CivilTime{2026, 3, 31, 23, 59, 50, 100});
    ASSERT_TRUE(app->start());
    run(9'500);
    const std::size_t from = mark();
    run(1'000);  // across midnight, into April
    ASSERT_EQ(desk.localTime().day, 1);
    const auto answers = replay(from);
    // The weekday, the day and the month cells each lie in what was sent.
    for (const ChangeRect& cell : {ChangeRect{51, 67, 14, 12}, ChangeRect{60, 78, 19, 14}, ChangeRect{35, 78, 19, 14}}) {
        // Any overlap in any answer is enough; the cell need not be sent whole or in a single
        // frame.
        bool touched = false;
        for (const auto& a : answers)
            for (const ChangeRect& s : a)
                touched = touched || (s.x < cell.x + cell.width && cell.x < s.x + s.width && s.y < cell.y + cell.height &&
                                      cell.y < s.y + s.height);
        EXPECT_TRUE(touched) << "cell at " << cell.x << "," << cell.y;
    }
}

TEST_F(DialChanges, TheHourlyReloadSendsOnlyWhatMoved) {
    SettingsRecord r = UsedSettings();
    r.animation = 0;
    startWith(r, 10, 59, 50, 100);
    runTo(10, 59, 59, 990);
    const std::size_t from = mark();
    runTo(11, 0, 0, 500);
    const auto answers = replay(from);
    int sent = 0;
    for (const auto& a : answers) sent += TotalArea(a);
    EXPECT_GT(sent, 0) << "the hands move";
    // Comparing pixels rather than drawing calls keeps this small: what is redrawn with the same
    // colours costs nothing.
    EXPECT_LT(sent, 112 * 112 / 2) << "the reloaded dial with its marks looks as before";
}

TEST_F(DialChanges, DissolveStepsSendTheirChanges) {
    startWith(UsedSettings(), 10, 15, 20, 100);
    app->onPress(WindowId::Clock, MouseButton::Right, 50, 50);
    app->onRelease(WindowId::Clock, MouseButton::Right, 50, 50);
    run(300);
    app->onPress(WindowId::Panel, MouseButton::Left, 50, 100);  // Hours12
    run(200);
    // Marked once the panel is open and the face chosen, so that the replay starts with the last
    // clock frame before the dissolve.
    const std::size_t from = mark();
    app->onPress(WindowId::Panel, MouseButton::Left, 200, 220);  // Close: the dissolve
    run(2'500);
    // Proves the clicks hit their targets; the clock started with FlybackA, so the dissolve really
    // leads to another face.
    ASSERT_EQ(st().settings.face, Hours12);
    const auto answers = replay(from);
    ASSERT_GE(answers.size(), 17u);
    int big = 0;
    // Counts frames whose sent area, not the number of changed pixels, is over half the dial, 6272
    // pixels.
    for (const auto& a : answers) big += TotalArea(a) > 112 * 112 / 2 ? 1 : 0;
    EXPECT_GE(big, 8) << "the dither steps change the whole dial";
}

TEST_F(DialChanges, AfterInvalidateTheWholeDialGoes) {
    startWith(UsedSettings(), 10, 15, 20, 100);
    ChangeTracker t;
    // No simulated time passes between these calls, so the picture stays equal and only invalidate
    // can cause the final full answer.
    t.update(pf->window(WindowId::Clock).image);
    EXPECT_TRUE(t.update(pf->window(WindowId::Clock).image).empty());
    t.invalidate();  // the window was shown again, or exposed
    EXPECT_EQ(t.update(pf->window(WindowId::Clock).image), (std::vector<ChangeRect>{{0, 0, 112, 112}}));
}

}  // namespace
}  // namespace hv::test
