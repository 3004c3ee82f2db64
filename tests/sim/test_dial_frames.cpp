// The dial in motion on the simulator: drawing orders and their backdrops, shadow widths, sweep
// frames by step, date marks in their cells, weekday colours, the dissolve at every step and the
// opening transition's timeline.
#include <cmath>
#include <set>

#include "tests/sim/clock_fixture.h"

namespace hv::test {
namespace {

constexpr Colour kHandInk = 0x404040;
constexpr Colour kShadowInk = 0xC0C0C0;

// Pixels along the ray of `angle` from the centre between radii r0 and r1.
std::vector<Colour> Ray(const Surface& s, Vec2 origin, double angle, int r0, int r1) {
    std::vector<Colour> out;
    for (int r = r0; r <= r1; ++r)
        out.push_back(s.at(static_cast<int>(std::lround(origin.x + r * std::cos(angle))),
                           static_cast<int>(std::lround(origin.y + r * std::sin(angle)))));
    return out;
}
bool Contains(const std::vector<Colour>& v, Colour c) { return std::find(v.begin(), v.end(), c) != v.end(); }
double Angle(Vec2 v) { return std::atan2(v.y, v.x); }

// Pixels of a colour across the ray at radius r (a short perpendicular scan).
int WidthAcross(const Surface& s, Vec2 origin, double angle, int r, Colour c) {
    const double px = origin.x + r * std::cos(angle), py = origin.y + r * std::sin(angle);
    std::set<std::pair<int, int>> hit;
    for (double t = -4; t <= 4; t += 0.25) {
        const int x = static_cast<int>(std::lround(px - t * std::sin(angle)));
        const int y = static_cast<int>(std::lround(py + t * std::cos(angle)));
        if (s.at(x, y) == c) hit.insert({x, y});
    }
    return static_cast<int>(hit.size());
}

class DialFrames : public ClockFixture {};

TEST_F(DialFrames, MinuteSweepBackdropHoldsHourAndSecondOnly) {
    startWith(UsedSettings(), 10, 29, 50);
    runTo(10, 29, 59, 30);
    const Surface& backdrop = surf(app).sweepBackdrop;
    const HandSet& h = st().hands;
    const Vec2 centre{56, 56}, shadowOrigin{57, 57};
    // The minute hand (4 o'clock) is in neither the backdrop nor its shadow.
    const auto minuteRay = Ray(backdrop, centre, Angle(h.minuteTip), 20, 38);
    EXPECT_FALSE(Contains(minuteRay, kHandInk));
    EXPECT_FALSE(Contains(Ray(backdrop, shadowOrigin, Angle(h.minuteTip), 20, 38), kShadowInk));
    // Hour and second hands are there.
    EXPECT_TRUE(Contains(Ray(backdrop, centre, Angle(h.hourTip), 22, 28), kHandInk));
    EXPECT_TRUE(Contains(Ray(backdrop, centre, Angle(h.secondTip), 32, 43), kHandInk));
    // The visible dial has the minute hand on top.
    EXPECT_TRUE(Contains(Ray(pf->window(WindowId::Clock).image, centre, Angle(h.minuteTip), 22, 38), kHandInk));
}

TEST_F(DialFrames, SecondShadowWidensAfterTheFirstOrderMFrame) {
    startWith(UsedSettings(), 10, 29, 50);
    runTo(10, 29, 58, 980);
    const std::size_t from = pf->frames.size();
    runTo(10, 29, 59, 980);
    std::vector<int> widths;
    for (std::size_t i = from; i < pf->frames.size(); ++i) {
        if (pf->frames[i].window != WindowId::Clock) continue;
        const double a = Angle(st().hands.secondTip);
        widths.push_back(WidthAcross(pf->frames[i].image, {57, 57}, a, 40, kShadowInk));
    }
    ASSERT_GE(widths.size(), 3u);
    // The first frame of 10:29:59 follows a regular frame (pen 1); the rest follow order M (pen 2).
    const int first = widths[0];
    for (std::size_t i = 1; i < widths.size(); ++i) EXPECT_GT(widths[i], first) << "frame " << i;
}

TEST_F(DialFrames, SweepFramesByStep) {
    struct Row {
        Hand hand;
        int step;
        int frames;
        int lastI;
    } rows[] = {
        {Hand::Hour, -1, 60, 31},  {Hand::Minute, -1, 60, 31}, {Hand::Second, -1, 57, 34},
        {Hand::Hour, -2, 30, 32},  {Hand::Second, -2, 29, 34}, {Hand::Hour, -3, 20, 33},
        {Hand::Minute, 0, 0, 0},   {Hand::Hour, 2, 0, 0},     {Hand::Minute, -32768, 1, 90},
    };
    startWith(UsedSettings(), 10, 0, 10);
    pf->disableTimer(TimerId::Tick);
    const CircleConstants c = MakeCircleConstants();
    const double lengths[3] = {30, 40, 45};
    for (const Row& r : rows) {
        st().sweepStep = static_cast<std::int16_t>(r.step);
        const std::size_t from = pf->frames.size();
        const std::uint64_t t0 = desk.now;
        ClockAppProbe::sweep(*app, r.hand);
        EXPECT_EQ(pf->count(WindowId::Clock, t0), static_cast<std::size_t>(r.frames)) << r.step;
        EXPECT_EQ(desk.now - t0, 5u * static_cast<std::uint64_t>(r.frames)) << "each frame is held 5 ms";
        const double len = lengths[static_cast<int>(r.hand)];
        const Vec2 end = HandVector(SweepEndAngle(c), len);
        const Vec2& tip = r.hand == Hand::Hour ? st().hands.hourTip
                          : r.hand == Hand::Minute ? st().hands.minuteTip : st().hands.secondTip;
        EXPECT_EQ(tip, end);
        if (r.frames > 0) {
            const Surface& firstFrame = pf->frames[from].image;
            const Surface& lastFrame = pf->frames[pf->frames.size() - 1].image;
            EXPECT_TRUE(Contains(Ray(firstFrame, {56, 56}, SweepAngle(c, 90), 10, static_cast<int>(len) - 2), kHandInk));
            EXPECT_TRUE(Contains(Ray(lastFrame, {56, 56}, SweepAngle(c, r.lastI), 10, static_cast<int>(len) - 2), kHandInk));
        }
        // The backdrop is plain white after every sweep.
        for (Colour p : surf(app).sweepBackdrop.pixels()) ASSERT_EQ(p, 0xFFFFFFu);
    }
}

// The thinnest a hand drawn from (56, 56) by `tip` is across, in `ink`, over the inner 20-80 %
// of its steps along the major axis: at each step the run of ink along the minor axis through
// the pixel nearest the line (pixels of other hands next to it only add).
int ThinnestAcross(const Surface& s, Vec2 tip, Colour ink) {
    const int ax = 56, ay = 56;
    const int bx = static_cast<int>(std::nearbyint(56 + tip.x)), by = static_cast<int>(std::nearbyint(56 + tip.y));
    const bool xMajor = std::abs(bx - ax) >= std::abs(by - ay);
    const int n = std::max(std::abs(bx - ax), std::abs(by - ay));
    const int step = (xMajor ? bx - ax : by - ay) < 0 ? -1 : 1;
    const int minorDelta = xMajor ? by - ay : bx - ax;
    if (n == 0) return 0;
    auto inked = [&](int major, int minor) { return (xMajor ? s.at(major, minor) : s.at(minor, major)) == ink; };
    int thinnest = 1 << 30;
    for (int i = (n + 4) / 5; i <= 4 * n / 5; ++i) {
        const int major = (xMajor ? ax : ay) + step * i;
        // The thin line's pixel: i * minorDelta / n rounded half away from the start.
        const int off = (2 * i * std::abs(minorDelta) + n) / (2 * n);
        const int centre = (xMajor ? ay : ax) + (minorDelta < 0 ? -off : off);
        int run = 0;
        if (inked(major, centre)) {
            int lo = centre, hi = centre;
            while (inked(major, lo - 1)) --lo;
            while (inked(major, hi + 1)) ++hi;
            run = hi - lo + 1;
        }
        thinnest = std::min(thinnest, run);
    }
    return thinnest;
}

TEST_F(DialFrames, SweepingHandsAreAsThickAsTheirPenAtEveryPosition) {
    // At 12:00:00 on FlybackB all three hands sweep in the first tick: the hour hand over the
    // backdrop of the second before, then minute and second over plain white.
    SettingsRecord r = UsedSettings();
    r.face = FlybackB;
    startWith(r, 11, 59, 50);
    runTo(11, 59, 59, 990);
    const int step = st().sweepStep;
    ASSERT_LT(step, 0);
    const std::uint64_t noon = desk.now + 10;
    runTo(12, 0, 0, 500);
    std::vector<const Surface*> shown;
    for (const auto& f : pf->frames)
        if (f.window == WindowId::Clock && f.t >= noon) shown.push_back(&f.image);

    const struct {
        const char* hand;
        double length;
        int pen;
        int lastI;
    } sweeps[] = {{"hour", 30, 3, 31}, {"minute", 40, 2, 31}, {"second", 45, 1, 34}};
    const CircleConstants c = MakeCircleConstants();
    std::size_t k = 0;
    for (const auto& sw : sweeps)
        for (int i = 90; i >= sw.lastI; i += step, ++k) {
            ASSERT_LT(k, shown.size()) << sw.hand << " sweep at " << i;
            const Vec2 tip = HandVector(SweepAngle(c, i), sw.length);
            EXPECT_GE(ThinnestAcross(*shown[k], tip, kHandInk), sw.pen) << sw.hand << " hand at sweep position " << i;
        }
    // Then the regular frame: hour, minute and second hands at 12 o'clock.
    ASSERT_LT(k, shown.size());
    const HandSet& h = st().hands;
    EXPECT_GE(ThinnestAcross(*shown[k], h.minuteTip, kHandInk), 2);
    EXPECT_GE(ThinnestAcross(*shown[k], h.secondTip, kHandInk), 1);
}

// Which pixels of the dial background the date marks changed, against a freshly loaded dial.
std::vector<std::pair<int, int>> Changed(const Surface& marked, const Surface& plain) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 112; ++x)
            if (marked.at(x, y) != plain.at(x, y)) out.push_back({x, y});
    return out;
}

struct Rect {
    int x, y, w, h;
    bool has(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

TEST_F(DialFrames, DateMarksInTheirCells) {
    struct Row {
        DialKind face;
        int month, day;
        std::vector<Rect> cells;  // weekday cell first
    } rows[] = {
        {Hours12, 3, 5, {{51, 67, 14, 12}, {63, 78, 16, 14}, {38, 78, 16, 14}}},
        {Hours24, 12, 25, {{51, 67, 14, 12}, {60, 78, 16, 14}, {35, 78, 16, 14}}},
        {FlybackA, 3, 5, {{51, 67, 14, 12}, {65, 81, 16, 14}, {29, 76, 19, 19}}},
        {FlybackB, 12, 25, {{51, 67, 14, 12}, {62, 81, 16, 14}, {29, 76, 19, 19}}},
    };
    for (const Row& r : rows) {
        st().settings.face = r.face;
        setTime(2026, r.month, r.day, 10, 0, 0);
        st().hands.monthTip = HandVector(MonthAngle(MakeCircleConstants(), r.month), DialOf(FlybackA).of(Hand::Month).length);
        ClockAppProbe::loadPicture(*app, surf(app).dialBackground, DialPicture(r.face));
        Surface plain = surf(app).dialBackground;
        ClockAppProbe::drawDateMarks(*app);
        const auto changed = Changed(surf(app).dialBackground, plain);
        std::vector<int> perCell(r.cells.size(), 0);
        for (auto [x, y] : changed) {
            bool inside = false;
            for (std::size_t k = 0; k < r.cells.size(); ++k)
                if (r.cells[k].has(x, y)) {
                    inside = true;
                    ++perCell[k];
                }
            EXPECT_TRUE(inside) << "face " << int(r.face) << " pixel " << x << "," << y << " outside every cell";
        }
        for (std::size_t k = 0; k < r.cells.size(); ++k)
            EXPECT_GT(perCell[k], 0) << "face " << int(r.face) << " cell " << k << " got no ink";
        // Drawing the same date again leaves the same picture.
        Surface once = surf(app).dialBackground;
        ClockAppProbe::drawDateMarks(*app);
        EXPECT_EQ(surf(app).dialBackground.pixels(), once.pixels());
    }
}

TEST_F(DialFrames, WeekendColours) {
    struct Row {
        int day;  // March 2026: the 1st is a Sunday, the 7th a Saturday
        Colour ink;
    } rows[] = {{1, 0xFF8080}, {7, 0x8080FF}, {4, 0x404040}};
    for (const Row& r : rows) {
        setTime(2026, 3, r.day, 10, 0, 0);
        ASSERT_EQ(desk.localTime().weekday, r.day == 1 ? 1 : r.day == 7 ? 7 : 4);
        surf(app).dialBackground.fill(0xFFFFFF);
        ClockAppProbe::drawDateMarks(*app);
        std::set<Colour> inks;
        for (int y = 67; y < 79; ++y)
            for (int x = 51; x < 65; ++x)
                if (surf(app).dialBackground.at(x, y) != 0xFFFFFF) inks.insert(surf(app).dialBackground.at(x, y));
        EXPECT_EQ(inks, std::set<Colour>{r.ink}) << "day " << r.day;
    }
}

TEST_F(DialFrames, OpeningTransitionTimeline) {
    SettingsRecord r = UsedSettings();
    r.music = 1;
    writeSettings(r);
    setTime(2026, 3, 5, 10, 0, 0);
    ASSERT_TRUE(app->start());
    const Surface desktop = surf(app).outgoingDial;
    const Surface dial = surf(app).dialBackground;
    // Clock and shadow start over each other, 3 pixels right of and below the saved place.
    EXPECT_EQ(win(WindowId::Clock).x, 103);
    EXPECT_EQ(win(WindowId::Clock).y, 103);
    EXPECT_EQ(win(WindowId::Shadow).x, 103);
    EXPECT_TRUE(win(WindowId::Clock).visible);
    EXPECT_FALSE(pf->timerEnabled(TimerId::Tick));
    ASSERT_TRUE(pf->timerEnabled(TimerId::Dissolve));

    const std::uint64_t t0 = desk.now;
    auto masks = surf(app).maskStrip;
    for (int tick = 1; tick <= 21; ++tick) {
        desk.runUntil(t0 + 100u * static_cast<std::uint64_t>(tick));
        const int n = tick - 1;
        if (n == 0) masks = surf(app).maskStrip;
        const Surface& shown = win(WindowId::Clock).image;
        // Old picture where this step's mask is white, new picture where it is black.
        for (int y = 0; y < 112; ++y) {
            for (int x = 0; x < 112; ++x) {
                const bool black = n >= 16 || masks.at(8 * n + x % 8, y % 8) == 0x000000;
                const Colour want = black ? dial.at(x, y) : desktop.at(x, y);
                ASSERT_EQ(shown.at(x, y), want) << "step " << n << " at " << x << "," << y;
            }
        }
        // The shadow shows the desktop until the 17th tick turns it plain grey.
        const Surface& shadow = win(WindowId::Shadow).image;
        if (tick >= 17) {
            for (Colour p : shadow.pixels()) ASSERT_EQ(p, 0x808080u) << "tick " << tick;
        } else {
            ASSERT_EQ(shadow.pixels(), desktop.pixels()) << "tick " << tick;
        }
        const int lift = tick >= 20 ? 3 : tick == 19 ? 1 : 0;
        EXPECT_EQ(win(WindowId::Clock).x, 103 - lift) << "tick " << tick;
        EXPECT_EQ(win(WindowId::Shadow).x, 103) << "tick " << tick;
        EXPECT_EQ(pf->timerEnabled(TimerId::Tick), tick == 21) << "tick " << tick;
    }
    EXPECT_FALSE(pf->timerEnabled(TimerId::Dissolve));
    EXPECT_TRUE(pf->timerEnabled(TimerId::Music));
    EXPECT_EQ(st().transitionStep, 0);
    for (Colour p : surf(app).outgoingDial.pixels()) ASSERT_EQ(p, 0x808080u) << "the old picture is emptied";
}

TEST_F(DialFrames, SecondEnableDoesNotRestartARunningTransition) {
    writeSettings(UsedSettings());
    setTime(2026, 3, 5, 10, 0, 0);
    ASSERT_TRUE(app->start());
    run(1050);
    EXPECT_EQ(st().transitionStep, 10);
    // About during the opening: the transition goes on from step 10 and ends without the lift.
    ClockAppProbe::showAbout(*app);
    run(1050);
    EXPECT_EQ(st().transitionStep, 0);
    EXPECT_FALSE(pf->timerEnabled(TimerId::Dissolve));
    EXPECT_FALSE(pf->timerEnabled(TimerId::Tick)) << "the about picture keeps the clock stopped";
    EXPECT_EQ(win(WindowId::Clock).x, 103) << "no lift";
}

TEST_F(DialFrames, AboutPictureEngravesTheVersion) {
    startWith(UsedSettings(), 10, 0, 0);
    ClockAppProbe::loadPicture(*app, surf(app).dialBackground, kPictureAbout);
    const Surface plain = surf(app).dialBackground;
    ClockAppProbe::showAbout(*app);
    EXPECT_EQ(st().aboutShown, 1);
    EXPECT_FALSE(pf->timerEnabled(TimerId::Tick));
    std::set<Colour> inks;
    for (auto [x, y] : Changed(surf(app).dialBackground, plain)) {
        EXPECT_TRUE((Rect{39, 92, 35, 13}.has(x, y))) << x << "," << y;
        inks.insert(surf(app).dialBackground.at(x, y));
    }
    EXPECT_TRUE(inks.count(0x000000)) << "dark copy";
    EXPECT_TRUE(inks.count(0xE0E0E0)) << "light copy";
    // A second About changes nothing and plays nothing.
    const Surface once = surf(app).dialBackground;
    const std::size_t sounds = desk.soundRequests.size();
    ClockAppProbe::showAbout(*app);
    EXPECT_EQ(surf(app).dialBackground.pixels(), once.pixels());
    EXPECT_EQ(desk.soundRequests.size(), sounds);
    EXPECT_EQ(VersionText(1, 1), "Ver 1.1");
}

}  // namespace
}  // namespace hv::test

namespace hv::test {
namespace {

// The dial background of a clock started at `t` after it has run `ms`.
Surface BackgroundAfterStart(const std::string& dir, const sim::CivilTime& t, std::uint64_t ms) {
    sim::SimDesktop d;
    d.setProgramDirectory(dir);
    sim::SimPlatform p(d);
    ClockApp a(p);
    d.setLocalTime(t);
    a.start();
    d.runFor(ms);
    return a.surfaces().dialBackground;
}

TEST_F(DialFrames, AJumpOverMidnightMarksTheNewDateAlone) {
    for (const DialKind face : {FlybackA, Hours12}) {
        SettingsRecord r = UsedSettings();
        r.face = face;
        writeSettings(r);
        // Tuesday evening, then a sleep until Wednesday morning.
        const sim::CivilTime evening{2026, 3, 17, 20, 0, 10, 0};
        const sim::CivilTime morning{2026, 3, 18, 4, 0, 10, 0};
        sim::SimDesktop d;
        d.setProgramDirectory(path(""));
        sim::SimPlatform p(d);
        ClockApp a(p);
        d.setLocalTime(evening);
        a.start();
        d.runFor(5000);
        d.setLocalTime(morning);
        d.runFor(5000);
        const Surface fresh = BackgroundAfterStart(path(""), morning, 5000);
        EXPECT_EQ(a.surfaces().dialBackground.pixels(), fresh.pixels()) << "dial " << int(face);
    }
}

TEST_F(DialFrames, AClockSetDuringASweepMarksOneDateAtATime) {
    // Fly-back B sweeps its second hand at second 0; the clock is set to the next morning while
    // the sweep of 20:01:00 runs. That tick marks the evening's date; the next one, seeing
    // another day, starts again from the plain dial.
    SettingsRecord r = UsedSettings();
    r.face = FlybackB;
    writeSettings(r);
    const sim::CivilTime morning{2026, 3, 18, 4, 0, 10, 0};
    sim::SimDesktop d;
    d.setProgramDirectory(path(""));
    sim::SimPlatform p(d);
    ClockApp a(p);
    d.setLocalTime(sim::CivilTime{2026, 3, 17, 20, 0, 50, 0});
    a.start();
    d.runFor(9990);
    d.schedule(150, [&d, &morning] { d.setLocalTime(morning); });
    d.runFor(5000);
    const Surface fresh = BackgroundAfterStart(path(""), morning, 5000);
    EXPECT_EQ(a.surfaces().dialBackground.pixels(), fresh.pixels());
}

}  // namespace
}  // namespace hv::test
