// The clock tick on the simulator: auto-hide timeline, chimes, the first tick, the order of
// the sweeps at the top of the hour, no re-entry while a sweep dispatches events.
#include <cmath>

#include "shell/posix/posix_settings_file.h"
#include "tests/sim/clock_fixture.h"

namespace hv::test {
namespace {

class ClockTick : public ClockFixture {
protected:
    // Runs tick by tick until auto-hide hides the clock; the number of new seconds that took.
    int newSecondsUntilHidden() {
        int newSeconds = 0;
        int last = st().lastSecond;
        while (win(WindowId::Clock).visible && newSeconds < 40) {
            run(60);
            if (st().lastSecond != last) {
                last = st().lastSecond;
                ++newSeconds;
            }
        }
        return newSeconds;
    }
};

TEST_F(ClockTick, AutoHideTimeline) {
    SettingsRecord r = UsedSettings();
    r.autoHide = 1;
    desk.cursor = {500, 400};
    startWith(r, 10, 0, 0);
    ASSERT_TRUE(pf->timerEnabled(TimerId::Tick));
    ASSERT_EQ(st().autoHideCounter, 1) << "the first new second after the opening counted";

    // Every new second counts; the one that finds 30 hides the clock: the 31st.
    EXPECT_EQ(1 + newSecondsUntilHidden(), 31);
    EXPECT_EQ(st().autoHideCounter, 31);
    EXPECT_FALSE(win(WindowId::Shadow).visible);
    EXPECT_FALSE(pf->timerEnabled(TimerId::Music));

    // While hidden, ticks that are not a new second still compose frames.
    const std::size_t before = pf->count(WindowId::Clock);
    run(2000);
    EXPECT_GT(pf->count(WindowId::Clock), before);
    EXPECT_FALSE(win(WindowId::Clock).visible) << "pointer not on an edge";

    // The pointer on the left edge: shown at the first new second; that tick draws nothing.
    desk.cursor = {0, 300};
    const LocalTime t = desk.localTime();
    const int target = (t.second + 1) % 60;
    while (desk.localTime().second != target) run(1);
    // The tick that notices the new second is the first one after it.
    const std::uint64_t from = desk.now;
    while (!win(WindowId::Clock).visible) run(1);
    const std::uint64_t shownAt = desk.now;
    EXPECT_EQ(st().autoHideCounter, 0);
    EXPECT_TRUE(win(WindowId::Shadow).visible);
    EXPECT_EQ(pf->count(WindowId::Clock, from), 0u) << "the tick that shows the clock draws nothing";
    run(60);
    EXPECT_GT(pf->count(WindowId::Clock, shownAt + 1), 0u);
}

TEST_F(ClockTick, AutoHideCountResumesAfterSwitchingOffAndOn) {
    SettingsRecord r = UsedSettings();
    r.autoHide = 1;
    desk.cursor = {500, 400};
    startWith(r, 10, 0, 0);
    while (st().autoHideCounter < 12) run(60);
    st().settings.autoHide = 0;
    run(10'000);
    EXPECT_EQ(st().autoHideCounter, 12) << "the count stands while auto-hide is off";
    st().settings.autoHide = 1;
    EXPECT_EQ(newSecondsUntilHidden(), 19);
}

TEST_F(ClockTick, FirstTickInSecondZeroLeavesTheHandsAtTheCentre) {
    // The opening takes 21 dissolve ticks and the first clock tick comes 60 ms later.
    writeSettings(UsedSettings());
    setTime(2026, 3, 5, 10, 0, 57, 850);
    ASSERT_TRUE(app->start());
    while (!pf->timerEnabled(TimerId::Tick)) run(1);
    const std::size_t frames = pf->count(WindowId::Clock);
    run(60);
    ASSERT_EQ(desk.localTime().second, 0);
    EXPECT_GT(pf->count(WindowId::Clock), frames) << "a frame is composed";
    EXPECT_EQ(st().hands, HandSet{}) << "no new second: every hand vector is still zero";
    run(1100);
    EXPECT_NE(st().hands.secondTip, Vec2{});
}

TEST_F(ClockTick, FlybackBAtNoonSweepsHourMinuteSecondInOneTick) {
    SettingsRecord r = UsedSettings();
    r.face = FlybackB;
    startWith(r, 11, 59, 50);
    runTo(11, 59, 59, 990);
    const std::size_t first = pf->frames.size();
    runTo(12, 0, 0, 100);

    // Sweep frames are 5 ms apart, one run after another; no regular frame comes between them.
    std::vector<const Presented*> clock;
    for (std::size_t i = first; i < pf->frames.size(); ++i)
        if (pf->frames[i].window == WindowId::Clock) clock.push_back(&pf->frames[i]);
    std::size_t run5 = 0, best = 0;
    std::size_t startOfBest = 0;
    for (std::size_t i = 1; i < clock.size(); ++i) {
        run5 = clock[i]->t - clock[i - 1]->t == 5 ? run5 + 1 : 0;
        if (run5 > best) {
            best = run5;
            startOfBest = i - run5;
        }
    }
    // Hour, minute and second sweeps at step -1, and the regular frame 5 ms after the last.
    ASSERT_EQ(best + 1, 60u + 60u + 57u + 1u);

    // Which hand each frame shows: the hour hand ends at 30 px, the minute at 40, the second at 45.
    auto reach = [](const Surface& s, double angle) {
        int far = 0;
        for (int rr = 8; rr <= 47; ++rr) {
            const int x = static_cast<int>(std::lround(56 + rr * std::cos(angle)));
            const int y = static_cast<int>(std::lround(56 + rr * std::sin(angle)));
            bool dark = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) dark |= s.at(x + dx, y + dy) == 0x404040;
            if (dark) far = rr;
        }
        return far;
    };
    const CircleConstants c = MakeCircleConstants();
    const int lengths[3] = {30, 39, 45};
    const int counts[3] = {60, 60, 57};
    std::size_t k = startOfBest;
    for (int hand = 0; hand < 3; ++hand) {
        for (int f = 0; f < counts[hand]; ++f, ++k) {
            // The first hour frames cross the minute and second hands resting at 4 o'clock.
            if (hand == 0 && f < 8) continue;
            const double angle = SweepAngle(c, 90 - f);
            const int got = reach(clock[k]->image, angle);
            // The pen's round end and the 3 x 3 probe reach up to 4 pixels past the tip.
            EXPECT_GE(got, lengths[hand] - 1) << "hand " << hand << " frame " << f;
            EXPECT_LE(got, lengths[hand] + 4) << "hand " << hand << " frame " << f;
            if (hand > 0) {
                // Minute and second sweep over the backdrop the hour sweep emptied: plain white
                // away from the hand.
                EXPECT_EQ(clock[k]->image.at(56, 100), 0xFFFFFFu) << "hand " << hand << " frame " << f;
            }
        }
    }
    // Date marks and the regular frame of 12:00:00 follow the sweeps.
    ASSERT_GT(clock.size(), k);
    EXPECT_EQ(clock[k]->image.at(56, 100), surf(app).dialBackground.at(56, 100));
}

TEST_F(ClockTick, CloseDuringASweepEndsCleanlyWithTheSettingsSaved) {
    SettingsRecord r = UsedSettings();
    startWith(r, 10, 29, 55);
    runTo(10, 29, 59, 990);
    // A close request arrives while the minute sweep of 10:30:00 shows its frames.
    desk.schedule(150, [this] { app->onCloseRequest(); });
    run(2000);
    EXPECT_TRUE(pf->ended());
    SettingsRecord saved;
    ASSERT_TRUE(posix::LoadSettings(path("halvane.ini"), saved));
    EXPECT_EQ(saved.left, 1500);
    EXPECT_EQ(saved.top, 1500);
    EXPECT_EQ(saved.face, FlybackA);
    EXPECT_FALSE(pf->trayIconPresent());
}

}  // namespace
}  // namespace hv::test

namespace hv::test {
namespace {

// Whether a clock hidden by auto-hide comes back with the pointer resting at (x, y).
bool ComesBack(const std::string& dir, int width, int height, int dpi, PointI cursor) {
    sim::SimDesktop d;
    d.setProgramDirectory(dir);
    d.setScreen(width, height, dpi);
    d.cursor = {width / 2, height / 2};
    sim::SimPlatform p(d);
    ClockApp a(p);
    d.setLocalTime(sim::CivilTime{2026, 3, 5, 10, 0, 0, 0});
    a.start();
    d.runFor(40'000);
    if (p.window(WindowId::Clock).visible) return true;  // never hid: the case is broken
    d.cursor = cursor;
    d.runFor(1100);
    return p.window(WindowId::Clock).visible;
}

TEST_F(ClockTick, AutoHideEdgesAreTheScreensFirstAndLastPixels) {
    SettingsRecord r = UsedSettings();
    r.autoHide = 1;
    writeSettings(r);
    for (const int dpi : {91, 96, 100, 120}) {
        for (const PointI screen : {PointI{1024, 768}, PointI{1366, 768}}) {
            const int w = screen.x, h = screen.y;
            const struct {
                PointI at;
                bool back;
            } rows[] = {
                {{0, 300}, true},      {{w - 1, 300}, true},  {{300, 0}, true},      {{300, h - 1}, true},
                {{w - 1, h - 1}, true}, {{1, 300}, false},    {{w - 2, 300}, false}, {{300, 1}, false},
                {{300, h - 2}, false}, {{w - 13, 300}, false}, {{300, h - 10}, false},
            };
            for (const auto& row : rows) {
                EXPECT_EQ(ComesBack(path(""), w, h, dpi, row.at), row.back)
                    << w << " x " << h << " at " << dpi << " dpi, pointer (" << row.at.x << ", " << row.at.y << ")";
            }
        }
    }
}

TEST_F(ClockTick, ShadowFollowsAPurelyVerticalMove) {
    startWith(UsedSettings(), 10, 0, 0);
    app->onPress(WindowId::Clock, MouseButton::Left, 40, 61);
    app->onRelease(WindowId::Clock, MouseButton::Left, 40, 61);
    // The left button comes in held from elsewhere: the clock moves by the old press point,
    // here straight down.
    app->onMove(WindowId::Clock, static_cast<unsigned>(MouseButton::Left), 40.3, 121);
    ASSERT_EQ(win(WindowId::Clock).x, 100);
    ASSERT_EQ(win(WindowId::Clock).y, 104);
    run(100);
    EXPECT_EQ(win(WindowId::Shadow).x, 103);
    EXPECT_EQ(win(WindowId::Shadow).y, 107);
}

}  // namespace
}  // namespace hv::test
