// The simulator backend on its own: timer order and intervals, paced waits, the tick count,
// windows held in pixels, z-order and activation, the desktop capture and the single instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/sim/sim_platform.h"
#include "tests/sim/callback_events.h"

namespace hv::sim {
namespace {

// One line of the expected sequence. The defaulted equality lets a test compare whole vectors, so
// an extra, missing or misplaced firing fails it.
struct Fire {
    std::uint64_t t;
    std::string what;
    friend bool operator==(const Fire&, const Fire&) = default;
};

// GoogleTest finds this operator through the argument's namespace and prints a mismatch as
// 60:tim01 instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Fire& f) { return os << f.t << ":" << f.what; }

// A platform whose timer handler just writes down what fired when.
struct Recorder {
    // Declared ahead of the platform, which is constructed from it; members are built in this
    // order and destroyed in reverse, so the desktop outlives the platform.
    SimDesktop desk;
    SimPlatform pf{desk};
    std::vector<Fire> fires;
    // A test's own reaction to a firing. It runs after the firing is written down, so whatever it
    // triggers appears later in the list.
    std::function<void(TimerId)> extra;
    test::CallbackEvents events;
    Recorder() {
        // The handler captures this, so a Recorder has to stay where it was built; a copy's
        // handler would still write into the original.
        events.timer = [this](TimerId t) {
            fires.push_back({desk.now, TimerName(t)});
            // Calling an empty std::function throws, and most tests here set no reaction.
            if (extra) extra(t);
        };
        pf.setEvents(&events);
        pf.createWindows();
    }
};

TEST(SimTimers, FireAtTheirIntervalsInTimeOrderWithTiesByTimerId) {
    Recorder r;
    // Enabled in the reverse of their id order, so the ties at 100, 200 and 300 ms show that the
    // id decides and not the order of enabling.
    r.pf.enableTimer(TimerId::Music);
    r.pf.enableTimer(TimerId::Dissolve);
    r.pf.enableTimer(TimerId::Tick);
    // The end of the run is inclusive: the three timers due at exactly 300 ms still fire.
    r.desk.runFor(300);
    const std::vector<Fire> want = {
        {50, "tim03"},  {60, "tim01"},  {100, "tim02"}, {100, "tim03"}, {120, "tim01"},
        {150, "tim03"}, {180, "tim01"}, {200, "tim02"}, {200, "tim03"}, {240, "tim01"},
        {250, "tim03"}, {300, "tim01"}, {300, "tim02"}, {300, "tim03"},
    };
    EXPECT_EQ(r.fires, want);
    EXPECT_EQ(r.desk.now, 300u);
}

TEST(SimTimers, IntervalRunsFromEnablingAndEnablingAgainChangesNothing) {
    Recorder r;
    r.desk.runFor(25);
    r.pf.enableTimer(TimerId::Tick);  // due at 85, 145, ...
    r.desk.runFor(40);                // t = 65
    r.pf.enableTimer(TimerId::Tick);  // already on: still due at 85
    r.desk.runFor(100);               // t = 165
    // Had the second enabling restarted the interval at 65, the first firing would have come at
    // 125.
    EXPECT_EQ(r.fires, (std::vector<Fire>{{85, "tim01"}, {145, "tim01"}}));
    r.pf.disableTimer(TimerId::Tick);
    EXPECT_FALSE(r.pf.timerEnabled(TimerId::Tick));
    // Long enough for eight more ticks, had the timer stayed on. None fires, and none is made up
    // for when it is enabled again.
    r.desk.runFor(500);
    EXPECT_EQ(r.fires.size(), 2u);
    r.pf.enableTimer(TimerId::Tick);  // at 665: due at 725
    r.desk.runFor(60);
    EXPECT_EQ(r.fires.back(), (Fire{725, "tim01"}));
}

TEST(SimTimers, PacedWaitFiresWhatFallsDueMeanwhileInOrderThenReturns) {
    Recorder r;
    r.pf.enableTimer(TimerId::Tick);
    r.pf.enableTimer(TimerId::Music);
    std::uint64_t returnedAt = 0;
    bool waited = false;
    r.extra = [&](TimerId t) {
        // The tick at 120 re-enters this handler while the first call is still waiting. The flag
        // is set before the wait, so the inner call returns at once and does not start a wait of
        // its own.
        if (t == TimerId::Tick && !waited) {
            waited = true;
            r.pf.pacedWait(100);  // from 60 to 160; the tick re-enters at 120
            returnedAt = r.desk.now;
            r.fires.push_back({r.desk.now, "returned"});
        }
    };
    r.desk.runFor(200);
    EXPECT_EQ(returnedAt, 160u);
    // The tick keeps its 60 ms rhythm while its own handler is held: 120 falls inside the wait and
    // 180 comes after it. The return is written down between the firings at 150 and 180, when the
    // clock has reached 160.
    const std::vector<Fire> want = {
        {50, "tim03"},  {60, "tim01"},     {100, "tim03"}, {120, "tim01"}, {150, "tim03"},
        {160, "returned"}, {180, "tim01"}, {200, "tim03"},
    };
    EXPECT_EQ(r.fires, want);
}

TEST(SimTimers, DispatchPendingFiresOnlyWhatIsDueNowAndScheduledEventsFollowTimers) {
    Recorder r;
    r.pf.enableTimer(TimerId::Tick);
    std::vector<std::string> order;
    // Due at the same millisecond as the first tick, to show which of the two goes first.
    r.desk.schedule(60, [&] { order.push_back("event at 60"); });
    r.extra = [&](TimerId) {
        order.push_back("tick");
        const auto before = r.desk.now;
        r.pf.dispatchPending();  // the event due at this very moment runs, time stays
        EXPECT_EQ(r.desk.now, before);
    };
    // One millisecond short of both, so neither may have run yet.
    r.desk.runFor(59);
    EXPECT_TRUE(order.empty());
    r.desk.runFor(1);
    // The event ran inside the tick's dispatchPending call. The tick appears once, since its next
    // firing is due only at 120 and the nested dispatch does not move time.
    EXPECT_EQ(order, (std::vector<std::string>{"tick", "event at 60"}));
    // The event was used up by the nested dispatch, so the outer run finds nothing left to deliver
    // a second time.
    EXPECT_EQ(r.desk.scheduledCount(), 0u);
}

TEST(SimTimers, EndingTheProgramStopsEveryDeliveryAndTheWindows) {
    Recorder r;
    r.pf.enableTimer(TimerId::Tick);
    r.pf.showWindow(WindowId::Clock);
    r.desk.runFor(60);
    r.pf.endProgram();
    EXPECT_TRUE(r.pf.ended());
    EXPECT_FALSE(r.pf.timerEnabled(TimerId::Tick));
    EXPECT_FALSE(r.pf.windowVisible(WindowId::Clock));
    EXPECT_TRUE(r.desk.zorder.empty());
    r.pf.enableTimer(TimerId::Tick);  // a handler still running after the end changes nothing
    r.desk.runFor(1000);
    // Only the firing at 60 ms, from before the end, is on record.
    EXPECT_EQ(r.fires.size(), 1u);
}

TEST(SimClock, TickCountStartsNonZeroWrapsAndCanBeSet) {
    SimDesktop desk;
    SimPlatform pf(desk);
    EXPECT_EQ(pf.tickCount(), 1'000'000u);
    desk.runFor(250);
    EXPECT_EQ(pf.tickCount(), 1'000'250u);
    // The count is 32 bits wide: 4294967000 + 296 is exactly 2^32, so it comes back to 0 and then
    // counts on to 4.
    desk.setTickCount(4294967000u);
    desk.runFor(296);
    EXPECT_EQ(pf.tickCount(), 0u);
    desk.runFor(4);
    EXPECT_EQ(pf.tickCount(), 4u);
}

TEST(SimClock, LocalTimeFollowsTheVirtualClockAndJumpsAlone) {
    SimDesktop desk;
    SimPlatform pf(desk);
    const LocalTime start = pf.localTime();
    EXPECT_EQ(FormatLocalTime(start), "2026-01-01 00:00:00.000");
    EXPECT_EQ(start.weekday, 5);  // a Thursday
    // Ten milliseconds before the end of February in a common year, so the run of 20 ms below
    // lands 10 ms into 1 March.
    desk.setLocalTime(CivilTime{2026, 2, 28, 23, 59, 59, 990});
    pf.enableTimer(TimerId::Music);
    const auto ticks = pf.tickCount();
    desk.runFor(20);
    EXPECT_EQ(FormatLocalTime(pf.localTime()), "2026-03-01 00:00:00.010");
    EXPECT_EQ(pf.localTime().weekday, 1);  // a Sunday
    desk.setLocalTime(CivilTime{2030, 6, 1, 12, 0, 0, 0});  // the clock jumps ...
    EXPECT_EQ(pf.tickCount(), ticks + 20);                   // ... the tick count does not
    // The timer was enabled at virtual time 0 with a 50 ms interval. Its due time is kept on the
    // virtual clock, so a jump of years in local time neither fires nor delays it.
    EXPECT_EQ(*pf.timerDue(TimerId::Music), 50u);
}

// ---- windows ---------------------------------------------------------------------------------

struct Rounding {
    // A pixel is 1440 / dpi twips: 15 at 96 dpi, 12 at 120 and 10 at 144.
    int dpi;
    double twips;
    int pixels;
};

TEST(SimWindows, MovesRoundTwipsToWholePixelsTiesToEven) {
    // At 96 dpi, 22.5 twips are 1.5 pixels and 37.5 are 2.5; both ties go to the even 2, while 7.5
    // (half a pixel) goes to 0. The huge last value is held at 1,000,000,000 pixels, which still
    // fits an int.
    const Rounding cases[] = {
        {96, 7.4, 0},  {96, 7.5, 0},   {96, 8.0, 1},    {96, 22.5, 2},   {96, 37.5, 2},
        {96, -7.5, 0}, {96, -8.0, -1}, {120, 5.9, 0},   {120, 6.0, 0},   {120, 18.0, 2},
        {144, 10.0, 1}, {144, 4.9, 0}, {96, 1e300, 1'000'000'000},
    };
    for (const auto& c : cases) {
        // A fresh desktop for each row, so no earlier position or resolution carries over.
        SimDesktop desk;
        desk.setScreen(1024, 768, c.dpi);
        SimPlatform pf(desk);
        pf.createWindows();
        pf.moveWindow(WindowId::Clock, c.twips, c.twips);
        EXPECT_EQ(pf.window(WindowId::Clock).x, c.pixels) << c.dpi << " dpi, " << c.twips << " twips";
        // The rectangle is worked out from the pixels held, not from the twips asked for: a move
        // to 8 twips at 96 dpi reads back as 15.
        EXPECT_EQ(pf.windowRect(WindowId::Clock).left, c.pixels * (1440.0 / c.dpi)) << c.twips;
    }
}

TEST(SimWindows, AMoveOfLessThanHalfAPixelLeavesTheWindowWhereItIs) {
    SimDesktop desk;
    desk.setScreen(1024, 768, 120);  // 12 twips a pixel
    SimPlatform pf(desk);
    pf.createWindows();
    pf.moveWindow(WindowId::Clock, 1200, 600);
    // Each step starts from the rounded place read back, and 5 twips are only 5/12 of a pixel, so
    // every step rounds away. Adding up unrounded steps would have moved the window by 250 twips,
    // over 20 pixels.
    for (int i = 0; i < 50; ++i) {  // creeping by 5 twips at a time goes nowhere
        const TwipsRect r = pf.windowRect(WindowId::Clock);
        pf.moveWindow(WindowId::Clock, r.left + 5, r.top - 5);
    }
    EXPECT_EQ(pf.windowRect(WindowId::Clock).left, 1200);
    EXPECT_EQ(pf.windowRect(WindowId::Clock).top, 600);
    pf.moveResizeWindow(WindowId::Clock, 1200, 600, 112 * 12.0, 112 * 12.0);
    EXPECT_EQ(pf.window(WindowId::Clock).width, 112);
    EXPECT_EQ(pf.windowRect(WindowId::Clock).width, 1344);
}

TEST(SimWindows, ShowingRaisesInItsBandAndTopmostWindowsStayAbove) {
    SimDesktop desk;
    SimPlatform pf(desk);
    pf.createWindows();
    // The z-order list runs from bottom to top, so its last entry is the window in front.
    auto top = [&] { return desk.zorder.back().id; };
    pf.showWindow(WindowId::Shadow);
    pf.showWindow(WindowId::Clock);
    EXPECT_EQ(top(), WindowId::Clock);  // the second shown lies on top
    pf.setTopmost(WindowId::Shadow, true, Activation::NoActivate);
    EXPECT_EQ(top(), WindowId::Shadow);
    pf.showWindow(WindowId::Clock);  // a normal window cannot rise above a topmost one
    EXPECT_EQ(top(), WindowId::Shadow);
    pf.setTopmost(WindowId::Clock, true, Activation::Activate);
    EXPECT_EQ(top(), WindowId::Clock);
    EXPECT_TRUE(pf.isActive(WindowId::Clock));   // without no-activate the call activates
    EXPECT_FALSE(pf.isActive(WindowId::Shadow));
    EXPECT_EQ(pf.window(WindowId::Clock).width, 112);  // the rectangle stays
}

TEST(SimWindows, ThePanelBelongsToTheClockAndLiesOverItInFrontOrNot) {
    SimDesktop desk;
    SimPlatform pf(desk);
    pf.createWindows();
    // A higher index lies nearer the front. A window missing from the list gets the index past its
    // end and so would count as above every listed one.
    auto above = [&](WindowId a, WindowId b) {
        const auto at = [&](WindowId id) {
            return std::find(desk.zorder.begin(), desk.zorder.end(), sim::WindowKey{pf.instance(), id}) -
                   desk.zorder.begin();
        };
        return at(a) > at(b);
    };
    pf.showWindow(WindowId::Shadow);
    pf.setTopmost(WindowId::Shadow, true, Activation::NoActivate);
    pf.setTopmost(WindowId::Clock, true, Activation::Activate);
    pf.showWindow(WindowId::Panel);
    EXPECT_TRUE(above(WindowId::Panel, WindowId::Clock));  // shown over a clock in front
    EXPECT_TRUE(above(WindowId::Clock, WindowId::Shadow));
    // Raising the clock within the topmost band has to carry the panel along, or the clock would
    // cover it.
    pf.setTopmost(WindowId::Clock, true, Activation::NoActivate);  // the clock raised again
    EXPECT_TRUE(above(WindowId::Panel, WindowId::Clock));
    pf.setTopmost(WindowId::Shadow, false, Activation::NoActivate);
    // Leaving the topmost band must not part the two either: the panel still lies above the clock
    // once both shadow and clock are normal windows.
    pf.setTopmost(WindowId::Clock, false, Activation::NoActivate);  // In front off
    EXPECT_TRUE(above(WindowId::Panel, WindowId::Clock));
    pf.showWindow(WindowId::Clock);
    EXPECT_TRUE(above(WindowId::Panel, WindowId::Clock));
}

TEST(SimMouse, APressCapturesTheMouseUntilTheLastButtonComesUp) {
    SimDesktop desk;
    SimPlatform pf(desk);
    std::vector<std::string> got;
    test::CallbackEvents events;
    events.mouse = [&](const std::string& m) { got.push_back(m); };
    pf.setEvents(&events);
    pf.createWindows();
    // At 96 dpi a pixel is 15 twips, so the clock covers 112 x 112 pixels from (100, 100), and the
    // panel below starts 200 pixels to its right.
    pf.moveResizeWindow(WindowId::Clock, 100 * 15, 100 * 15, 112 * 15, 112 * 15);
    pf.setEllipseRegion(WindowId::Clock, 0, 0, 111, 111);
    pf.moveWindow(WindowId::Panel, 300 * 15, 100 * 15);
    pf.showWindow(WindowId::Clock);
    pf.showWindow(WindowId::Panel);
    // Delivers what showing the windows left pending, before the first press.
    desk.dispatchDue();
    using M = SimPlatform::Mouse;
    // Off the round window nothing is delivered; on it the press activates it and captures.
    EXPECT_EQ(pf.mousePress(WindowId::Clock, MouseButton::Left, 2, 2), M::OffWindow);
    // The middle of the dial, well inside the ellipse, unlike the corner tried before.
    EXPECT_EQ(pf.mousePress(WindowId::Clock, MouseButton::Left, 56, 56), M::Delivered);
    EXPECT_TRUE(pf.isActive(WindowId::Clock));
    EXPECT_EQ(pf.mouseCapture(), WindowId::Clock);
    // Held: moves and a second press go to the clock wherever the pointer is, in its pixels
    // (the panel's (10, 10) is the clock's (210, 10)).
    EXPECT_EQ(pf.mouseMove(WindowId::Clock, 1, 300, -40), M::Delivered);
    // The panel's (10, 10) is (310, 110) on the screen; less the clock's origin at (100, 100) that
    // gives the (210, 10) the clock receives.
    EXPECT_EQ(pf.mousePress(WindowId::Panel, MouseButton::Right, 10, 10), M::Delivered);
    EXPECT_EQ(pf.mouseRelease(WindowId::Clock, MouseButton::Left, 500, 500), M::Delivered);
    EXPECT_EQ(pf.mouseCapture(), WindowId::Clock) << "the right button is still held";
    // The last held button comes up here, and only after this release has gone to the clock does
    // the capture end.
    EXPECT_EQ(pf.mouseRelease(WindowId::Panel, MouseButton::Right, 10, 10), M::Delivered);
    EXPECT_EQ(pf.mouseCapture(), std::nullopt);
    // Let go, a move off every window reaches none.
    EXPECT_EQ(pf.mouseMove(WindowId::Clock, 0, 300, -40), M::OffWindow);
    // Seven mouse calls leave five lines: the press in the corner and the last move were off the
    // window and reached no handler.
    const std::vector<std::string> want = {"press clock 1 56,56",     "move clock 1 300,-40", "press clock 2 210,10",
                                           "release clock 1 500,500", "release clock 2 210,10"};
    EXPECT_EQ(got, want);
}

TEST(SimWindows, ShowingThePanelActivatesItAndItsEventFollowsTheHandler) {
    SimDesktop desk;
    SimPlatform pf(desk);
    int activations = 0;
    test::CallbackEvents events;
    events.panelActivated = [&] { ++activations; };
    pf.setEvents(&events);
    pf.createWindows();
    pf.showWindow(WindowId::Panel);
    EXPECT_TRUE(pf.isActive(WindowId::Panel));
    EXPECT_EQ(activations, 0);  // delivered as a message, not inside the call
    desk.dispatchDue();
    EXPECT_EQ(activations, 1);
    // The event marks a change of activation, not each showing, so the count stays at 1.
    pf.showWindow(WindowId::Panel);  // already active: no new event
    desk.dispatchDue();
    EXPECT_EQ(activations, 1);
    pf.hideWindow(WindowId::Panel);
    EXPECT_FALSE(pf.isActive(WindowId::Panel));
}

TEST(SimWindows, RegionsDecideWhereAClickLands) {
    SimDesktop desk;
    SimPlatform pf(desk);
    pf.createWindows();
    pf.showWindow(WindowId::Clock);
    pf.setEllipseRegion(WindowId::Clock, 0, 0, 111, 111);
    // Moves the drawing surface one pixel up and left within the window, so a surface point (x, y)
    // is tested against the region at (x - 1, y - 1).
    pf.setSurfaceOffset(WindowId::Clock, -1, -1);
    EXPECT_TRUE(pf.hitsWindow(WindowId::Clock, 56, 56));
    EXPECT_FALSE(pf.hitsWindow(WindowId::Clock, 2, 2));      // a corner outside the round shape
    EXPECT_FALSE(pf.hitsWindow(WindowId::Clock, 0, 56));     // surface column 0 is window column -1
    // Surface 1.5 is window column 0.5, which the ellipse still reaches at half height, its widest
    // row.
    EXPECT_TRUE(pf.hitsWindow(WindowId::Clock, 1.5, 56));
    const PointI panel[] = {{0, 0}, {128, 3}, {266, 0}, {266, 13}, {267, 13},
                            {267, 269}, {17, 269}, {17, 262}, {4, 262}, {4, 143}};
    // The region is set while the panel is still hidden, and it holds once the panel is shown.
    pf.setPolygonRegion(WindowId::Panel, panel);
    pf.showWindow(WindowId::Panel);
    EXPECT_TRUE(pf.hitsWindow(WindowId::Panel, 200, 200));
    // The left edge runs down x = 4 from y = 143 to 262, so x = 2 lies outside it.
    EXPECT_FALSE(pf.hitsWindow(WindowId::Panel, 2, 250));   // the cut-away lower left corner
    // The top edge dips from (0, 0) to (128, 3), so at x = 128 the panel begins at y = 3.
    EXPECT_FALSE(pf.hitsWindow(WindowId::Panel, 128, 1));   // above the dented top edge
    pf.hideWindow(WindowId::Panel);
    // Hiding the panel takes it out of reach of clicks, although its region was not changed.
    EXPECT_FALSE(pf.hitsWindow(WindowId::Panel, 200, 200));
}

TEST(SimDesktopCapture, CopiesTheScreenWithWindowsOnItAndBlackOffIt) {
    SimDesktop desk;
    SimPlatform pf(desk);
    pf.createWindows();
    // Filled with a colour of its own, so a pixel the capture failed to write would show up, off
    // the screen as well as on it.
    Surface dest(8, 8, 0x123456);
    // The screen is 1024 wide: columns 0 to 3 of the copy are screen columns 1020 to 1023, and
    // from column 4 on there is only black.
    pf.captureDesktop(dest, 1020, 100, 8, 8);  // half off the right edge
    EXPECT_EQ(dest.at(0, 0), SimDesktop::Wallpaper(1020, 100, 1024, 768));
    EXPECT_EQ(dest.at(3, 5), SimDesktop::Wallpaper(1023, 105, 1024, 768));
    EXPECT_EQ(dest.at(4, 0), 0x000000u);
    // The wallpaper is not flat within a dial-sized patch.
    EXPECT_NE(SimDesktop::Wallpaper(10, 10, 1024, 768), SimDesktop::Wallpaper(11, 10, 1024, 768));

    Surface face(112, 112, 0xABCDEF);
    pf.moveWindow(WindowId::Clock, 100 * 15.0, 100 * 15.0);
    pf.present(WindowId::Clock, face);
    pf.captureDesktop(dest, 96, 96, 8, 8);  // a hidden window does not show
    // This pixel is (102, 102) on the screen, inside the clock's rectangle, yet the wallpaper
    // comes through because the clock has a picture but is not shown.
    EXPECT_EQ(dest.at(6, 6), SimDesktop::Wallpaper(102, 102, 1024, 768));
    pf.showWindow(WindowId::Clock);
    pf.captureDesktop(dest, 96, 96, 8, 8);
    // The two pixels straddle the clock's corner: (3, 3) is screen (99, 99), just outside, and (4,
    // 4) is (100, 100), the first pixel of the face. The clock has no region here, so its very
    // corner shows.
    EXPECT_EQ(dest.at(3, 3), SimDesktop::Wallpaper(99, 99, 1024, 768));
    EXPECT_EQ(dest.at(4, 4), 0xABCDEFu);
}

TEST(SimInstances, ASecondInstanceFindsTheFirstAndBringsItsLastActiveWindowForward) {
    SimDesktop desk;
    // Two platforms on one desktop stand for two copies of the program running side by side.
    SimPlatform first(desk), second(desk);
    EXPECT_FALSE(first.activateRunningInstance());  // nobody runs yet
    first.createWindows();
    first.showWindow(WindowId::Clock);
    // The clock is activated first and the panel after it, so the panel is the later of the two.
    first.setTopmost(WindowId::Clock, false, Activation::Activate);
    first.showWindow(WindowId::Panel);
    // With no window active, the checks below can only pass if the second instance's call brings
    // one back.
    desk.active.reset();  // the user went elsewhere
    EXPECT_TRUE(second.activateRunningInstance());
    EXPECT_TRUE(first.isActive(WindowId::Panel));  // the panel was the last active pop-up
    EXPECT_FALSE(second.window(WindowId::Clock).exists);

    first.hideWindow(WindowId::Panel);
    // Makes the clock the last active window, so the next call has to choose differently.
    first.activate(WindowId::Clock);
    desk.active.reset();
    EXPECT_TRUE(second.activateRunningInstance());
    EXPECT_TRUE(first.isActive(WindowId::Clock));

    first.endProgram();
    // An ended program is no longer found, and the second instance, which has created no windows,
    // does not find itself.
    EXPECT_FALSE(second.activateRunningInstance());
}

TEST(SimRecord, EveryOperationIsOneJsonLineWithItsVirtualTime) {
    SimDesktop desk;
    SimPlatform pf(desk);
    pf.createWindows();
    desk.runFor(42);
    pf.moveWindow(WindowId::Shadow, 30, 45);
    ASSERT_FALSE(desk.log.empty());
    Json line;
    // Parsing the last log entry shows that it is one complete JSON value; dumping it again also
    // checks the order of its keys.
    ASSERT_TRUE(Json::parse(desk.log.back(), line));
    // The record holds both the twips asked for and the pixels they became: 30 / 15 = 2 and 45 /
    // 15 = 3.
    EXPECT_EQ(line.dump(), R"({"t":42,"op":"moveWindow","w":"Shadow","left":30,"top":45,"x":2,"y":3})");
}

}  // namespace
}  // namespace hv::sim
