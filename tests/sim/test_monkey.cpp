// The monkey: seeded random use of the whole program on the simulator. Presses, moves, releases
// and clicks on the dial and the panel (with a real mouse's capture, so moves and releases may
// lie off the window), tray buttons, close requests, second starts, clock jumps, tick counts
// near the wrap and screen changes, some of them arriving in the middle of a sweep; after every
// step the program's invariants are checked, and after every exit the saved settings.
//
// By default a fixed list of seeds runs a fixed number of steps each, so the run is the same
// every time. HALVANE_MONKEY_SEED=N (or N-M) runs those seeds instead and HALVANE_MONKEY_STEPS
// sets the steps per seed; a failure names its seed and the last steps before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/clock_app.h"
#include "dial/dial.h"
#include "engine/geometry.h"
#include "settings/panel_layout.h"
#include "settings/settings_file.h"
#include "shell/sim/sim_platform.h"
#include "tests/sim/app_probe.h"
#include "tests/sim/scratch_folder.h"

namespace hv::test {
namespace {

constexpr int kDefaultSteps = 500;
constexpr std::uint64_t kDefaultSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// SplitMix64: tiny, and the same sequence on every platform and standard library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool percent(int p) { return below(100) < p; }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }

private:
    std::uint64_t s_;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

const char* ButtonName(MouseButton b) {
    switch (b) {
        case MouseButton::Left: return "left";
        case MouseButton::Right: return "right";
        case MouseButton::Middle: return "middle";
        default: return "none";
    }
}

const char* WindowNameOf(WindowId w) { return sim::WindowName(w); }

struct ScreenMode {
    int width, height, dpi;
};
constexpr ScreenMode kScreens[] = {
    {1024, 768, 96}, {640, 480, 96}, {800, 600, 120}, {1366, 768, 96}, {1920, 1080, 144},
    {2560, 1440, 192}, {1280, 1024, 72}, {1024, 768, 120}, {1600, 900, 91},
};

// The simulator's platform with a tap on the events it delivers: it tells the session when a
// tick ran (not one dropped during a sweep) and when a dissolve step (which may lift the clock)
// ran, in the order of everything the session itself delivers.
class TapPlatform : public sim::SimPlatform, private PlatformEvents {
public:
    TapPlatform(sim::SimDesktop& desk, std::uint64_t& sequence) : sim::SimPlatform(desk), sequence_(sequence) {}
    void setEvents(PlatformEvents* events) override {
        program_ = events;
        sim::SimPlatform::setEvents(events ? this : nullptr);
    }
    std::uint64_t lastTick = 0;   // in the sequence of the session's events
    std::uint64_t lastLift = 0;
    // Called after every tick that ran, with the time it sampled, the settings it began with,
    // and whether it took a new second and computed the hands.
    std::function<void(const LocalTime&, const SettingsRecord&, bool)> afterTick;
    // Called after every dissolve step with how far (twips) it lifted the clock.
    std::function<void(double)> afterDissolve;

private:
    void onTimer(TimerId t) override {
        auto* app = static_cast<ClockApp*>(program_);
        if (t == TimerId::Dissolve) {
            lastLift = ++sequence_;
            // The opening lifts the clock 1 and 2 start-up pixels at steps 19 and 20, unless a
            // dial change or the about picture cut it short.
            const ClockState& s = static_cast<ClockApp*>(program_)->state();
            const int next = s.transitionStep + 1;
            const int lift = (next == 19 || next == 20) && s.dialChangePending == 0 && s.aboutShown == 0 ? next - 18 : 0;
            const double tpp = s.twipsPerPixelX;
            program_->onTimer(t);
            if (afterDissolve) afterDissolve(lift * tpp);
            return;
        }
        if (t != TimerId::Tick || app->tickRunning()) return program_->onTimer(t);
        lastTick = ++sequence_;
        const ClockState& s = app->state();
        const LocalTime sample = localTime();
        const SettingsRecord before = s.settings;
        // A hidden clock's tick ends before the hands; so does one whose program ends in a sweep.
        const bool computes = sample.second != s.lastSecond && !(s.settings.autoHide == 1 && s.autoHideCounter == 31);
        program_->onTimer(t);
        if (!ended() && afterTick) afterTick(sample, before, computes);
    }
    void onPress(WindowId w, MouseButton b, double x, double y) override { program_->onPress(w, b, x, y); }
    void onMove(WindowId w, unsigned b, double x, double y) override { program_->onMove(w, b, x, y); }
    void onRelease(WindowId w, MouseButton b, double x, double y) override { program_->onRelease(w, b, x, y); }
    void onTrayButton(MouseButton b) override { program_->onTrayButton(b); }
    void onMenuKey() override { program_->onMenuKey(); }
    void onCloseRequest() override { program_->onCloseRequest(); }
    void onPanelCloseRequest() override { program_->onPanelCloseRequest(); }
    void onPanelActivated() override { program_->onPanelActivated(); }

    std::uint64_t& sequence_;
    PlatformEvents* program_ = nullptr;
};

class Session {
public:
    // `quiet`: the simulator leaves out the firings the program calls quiet, as the Linux loop does.
    Session(std::uint64_t seed, int steps, bool quiet = false) : seed_(seed), steps_(steps), rng_(seed) {
        desk_.setSkipQuiet(quiet);
    }

    void run() {
        desk_.keepLog = false;
        desk_.setProgramDirectory(folder_.path().string());
        for (const char* s : {"chime01.wav", "bgm.wav", "open.wav", "push.wav", "change.wav"}) folder_.installSound(s);
        const ScreenMode& screen = rng_.pick(kScreens);
        desk_.setScreen(screen.width, screen.height, screen.dpi);
        desk_.setLocalTime(randomMoment());
        writeRandomSettings();
        if (!startInstance()) return;

        for (step_ = 0; step_ < steps_; ++step_) {
            act();
            if (!::testing::Test::HasFailure()) checkInvariants();
            if (::testing::Test::HasFailure()) return report();
        }
        // The mouse lets go, the clock runs a little and closes; what it saved is checked.
        releaseEverything();
        runFor(3000);
        if (!pf_->ended()) {
            note("close at the end");
            app_->onCloseRequest();
        }
        checkInvariants();
        if (::testing::Test::HasFailure()) report();
        // How much the seed exercised, in the test's properties.
        ::testing::Test::RecordProperty("starts", starts_);
        ::testing::Test::RecordProperty("virtual_seconds", static_cast<int>(desk_.now / 1000));
        ::testing::Test::RecordProperty("hand_checks", handChecks_);
        ::testing::Test::RecordProperty("shadow_checks", shadowChecks_);
    }

private:
    // ---- the machine -----------------------------------------------------------------------

    std::int64_t localMs() const { return desk_.localAtZero + static_cast<std::int64_t>(desk_.now); }

    sim::CivilTime civilAt(std::int64_t ms) const {
        const LocalTime t = sim::LocalTimeFromMs(ms);
        return sim::CivilTime{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
    }

    // A moment worth landing on: just before a chime, a sweep, a midnight, a month or year end,
    // a leap day, or anywhere.
    sim::CivilTime randomMoment() {
        static constexpr int kYears[] = {1999, 2000, 2024, 2026, 2027, 2028, 2038, 2100};
        const int year = rng_.percent(3) ? rng_.pick({1, 9999}) : rng_.pick(kYears);
        const int month = rng_.between(1, 12);
        sim::CivilTime t{year, month, rng_.between(1, sim::DaysInMonth(year, month)), rng_.between(0, 23),
                         rng_.between(0, 59), rng_.between(0, 59), rng_.between(0, 999)};
        switch (rng_.below(6)) {
            case 0:  // a moment of the hour: the chimes and the fly-back sweeps
                t.minute = rng_.pick({59, 14, 29, 44});
                t.second = 59;
                t.millisecond = rng_.between(700, 999);
                if (rng_.percent(40)) t.hour = rng_.pick({5, 11, 17, 23});
                break;
            case 1:  // before a midnight, often the last of a month or a year
                t.hour = 23;
                t.minute = 59;
                t.second = rng_.between(50, 59);
                if (rng_.percent(50)) t.day = sim::DaysInMonth(t.year, t.month);
                if (rng_.percent(30)) t.month = 12, t.day = 31;
                if (rng_.percent(20) && sim::IsLeapYear(t.year)) t.month = 2, t.day = rng_.pick({28, 29});
                break;
            case 2:  // before the second hand's sweep
                t.second = rng_.pick({29, 59});
                t.millisecond = rng_.between(900, 999);
                break;
            default:
                break;
        }
        return t;
    }

    void writeRandomSettings() {
        if (rng_.percent(15)) return;  // a first run
        SettingsRecord r;
        r.initialised = rng_.percent(90) ? 1 : 0;
        const int len = rng_.percent(70) ? 0 : rng_.between(1, 40);
        for (int i = 0; i < len; ++i) r.reservedText.push_back(static_cast<char>(rng_.below(256)));
        const double tpp = desk_.twipsPerPixel();
        r.left = ToTwips16(rng_.between(-200, desk_.screenWidth + 100) * tpp);
        r.top = ToTwips16(rng_.between(-200, desk_.screenHeight + 100) * tpp);
        r.face = static_cast<std::uint8_t>(rng_.below(4));
        r.reservedByte = static_cast<std::uint8_t>(rng_.below(256));
        r.chime = static_cast<ChimeMode>(rng_.below(4));
        auto bit = [this] { return static_cast<std::uint8_t>(rng_.below(2)); };
        r.notTopmost = bit();
        r.music = bit();
        r.effects = bit();
        r.animation = bit();
        r.autoHide = rng_.percent(30) ? 1 : 0;
        folder_.writeSettings(r);
    }

    bool startInstance() {
        app_.reset();
        pf_ = std::make_unique<TapPlatform>(desk_, sequence_);
        pf_->afterTick = [this](const LocalTime& t, const SettingsRecord& before, bool computes) {
            // Until the dial's picture is loaded again it may keep marks of more than the one
            // date: the old month's hand of a fly-back dial drawn with auto-hide on (hidden or
            // not), or the marks of a dial chosen but not yet brought in, which a clock restarted
            // by a drag draws in that dial's layout on the one shown. The tick drew by the
            // settings it began with; a click inside its sweep may have changed them since.
            const SettingsRecord& after = app_->state().settings;
            const auto mixes = [this](const SettingsRecord& set) {
                return (set.autoHide != 0 && IsFlyback(DialKindOf(set.face))) || ClockAppProbe::dialShown(*app_) != set.face;
            };
            if (mixes(before) || mixes(after)) mixedMarksMayShow_ = app_->surfaces().dialBackground.picture.get();
            if (computes) checkHandsAfterTick(t, before.face);
        };
        app_ = std::make_unique<ClockApp>(*pf_);
        presentsSeen_ = {};
        savedChecked_ = false;
        note("start");
        ++starts_;
        pf_->afterDissolve = [this](double lifted) { sunk_ -= lifted; };
        EXPECT_TRUE(app_->start()) << "no other clock runs";
        // It starts sunk onto its shadow, 3 pixels right of and below its place.
        sunk_ = 3.0 * app_->state().twipsPerPixelX;
        // Whatever place was saved, the clock comes up at least a quarter on the screen.
        const sim::SimWindow& clock = pf_->window(WindowId::Clock);
        const int w = std::max(0, std::min(clock.x + clock.width, desk_.screenWidth) - std::max(clock.x, 0));
        const int h = std::max(0, std::min(clock.y + clock.height, desk_.screenHeight) - std::max(clock.y, 0));
        EXPECT_GE(4 * w * h, clock.width * clock.height) << "the clock starts at " << clock.x << ", " << clock.y;
        return !::testing::Test::HasFailure();
    }

    void runFor(std::uint64_t ms) { desk_.runFor(ms); }

    // ---- the mouse ---------------------------------------------------------------------------

    // The topmost visible window under a screen pixel, as the system finds it for a press.
    std::optional<sim::WindowKey> windowAt(PointI p) const {
        for (auto it = desk_.zorder.rbegin(); it != desk_.zorder.rend(); ++it) {
            const sim::SimWindow* w = desk_.window(*it);
            if (!w || !w->visible) continue;
            const int wx = p.x - w->x, wy = p.y - w->y;
            if (wx >= 0 && wy >= 0 && wx < w->width && wy < w->height && w->region.contains(wx, wy)) return *it;
        }
        return std::nullopt;
    }

    PointI clampToScreen(PointI p) const {
        return {std::clamp(p.x, 0, desk_.screenWidth - 1), std::clamp(p.y, 0, desk_.screenHeight - 1)};
    }

    // Where the pointer goes next: mostly on or near the clock and the panel (often on one of
    // its choices), sometimes anywhere, the screen's edges included.
    PointI pickPoint() {
        const sim::SimWindow& clock = pf_->window(WindowId::Clock);
        const sim::SimWindow& panel = pf_->window(WindowId::Panel);
        const int r = rng_.below(100);
        if (r < 45) return clampToScreen({clock.x + rng_.between(-6, 117), clock.y + rng_.between(-6, 117)});
        if (r < 80 && panel.visible) {
            if (rng_.percent(65)) {
                const PanelRow& row = rng_.pick(kPanelRows);
                const int x = rng_.between(static_cast<int>(row.x0), static_cast<int>(row.x1));
                const int y = rng_.between(static_cast<int>(row.y0), static_cast<int>(row.y1));
                return clampToScreen({panel.x + panel.surfaceX + x, panel.y + panel.surfaceY + y});
            }
            return clampToScreen({panel.x + rng_.between(-6, panel.width + 6), panel.y + rng_.between(-6, panel.height + 6)});
        }
        if (rng_.percent(25)) {
            return {rng_.percent(50) ? 0 : desk_.screenWidth - 1, rng_.between(0, desk_.screenHeight - 1)};
        }
        return {rng_.between(0, desk_.screenWidth - 1), rng_.between(0, desk_.screenHeight - 1)};
    }

    // The pointer in surface pixels of window w, with now and then a fraction (a scaled display
    // reports those).
    std::pair<double, double> surfacePoint(WindowId w, PointI screen) {
        const sim::SimWindow& s = pf_->window(w);
        double x = screen.x - s.x - s.surfaceX, y = screen.y - s.y - s.surfaceY;
        if (rng_.percent(10)) x += 0.5, y -= 0.5;
        return {x, y};
    }

    MouseButton randomButton() {
        const int r = rng_.below(100);
        return r < 65 ? MouseButton::Left : r < 92 ? MouseButton::Right : MouseButton::Middle;
    }

    // The mouse goes through the simulator's own, which captures it on a press (see
    // SimPlatform::mousePress): the session only moves the pointer and names the window under it.
    void press(MouseButton b) {
        if (pf_->ended() || (held() & static_cast<unsigned>(b))) return;
        std::optional<WindowId> on = pf_->mouseCapture();
        if (!on) {
            const PointI p = pickPoint();
            desk_.cursor = p;
            const auto key = windowAt(p);
            // The desktop, the shadow (it takes no input) or another program's window.
            if (!key || key->instance != pf_->instance() || key->id == WindowId::Shadow) {
                note(std::string("press ") + ButtonName(b) + " on nothing at " + std::to_string(p.x) + "," +
                     std::to_string(p.y));
                return;
            }
            on = key->id;
        }
        const auto [x, y] = surfacePoint(*on, desk_.cursor);
        note(std::string("press ") + ButtonName(b) + " " + WindowNameOf(*on) + " " + std::to_string(x) + "," +
             std::to_string(y));
        const bool heldClock = app_->state().dragFlag == 1;
        if (pf_->mousePress(*on, b, x, y) != sim::SimPlatform::Mouse::Delivered) {
            note("  (not delivered)");
            return;
        }
        // A left press that takes hold of the clock sinks it onto its shadow.
        if (!heldClock && !pf_->ended() && app_->state().dragFlag == 1) sunk_ += 3 * desk_.twipsPerPixel();
    }

    void move() {
        if (pf_->ended()) return;
        if (const std::optional<WindowId> on = pf_->mouseCapture()) {
            const int reach = rng_.percent(80) ? 40 : 400;
            desk_.cursor = clampToScreen({desk_.cursor.x + rng_.between(-reach, reach),
                                          desk_.cursor.y + rng_.between(-reach, reach)});
            const auto [x, y] = surfacePoint(*on, desk_.cursor);
            note("move " + std::to_string(held()) + " " + WindowNameOf(*on) + " " + std::to_string(x) + "," +
                 std::to_string(y));
            pf_->mouseMove(*on, held(), x, y);
            return;
        }
        desk_.cursor = pickPoint();
        const auto key = windowAt(desk_.cursor);
        if (!key || key->instance != pf_->instance() || key->id == WindowId::Shadow) return;
        const auto [x, y] = surfacePoint(key->id, desk_.cursor);
        note(std::string("hover ") + WindowNameOf(key->id) + " " + std::to_string(x) + "," + std::to_string(y));
        pf_->mouseMove(key->id, 0, x, y);
    }

    void release(MouseButton b) {
        const std::optional<WindowId> on = pf_->mouseCapture();
        if (pf_->ended() || !on || !(held() & static_cast<unsigned>(b))) return;
        const WindowId w = *on;
        const auto [x, y] = surfacePoint(w, desk_.cursor);
        note(std::string("release ") + ButtonName(b) + " " + WindowNameOf(w) + " " + std::to_string(x) + "," +
             std::to_string(y));
        // The left button let go of a held clock lifts it off its shadow again.
        if (w == WindowId::Clock && b == MouseButton::Left && app_->state().dragFlag == 1)
            sunk_ -= 3 * desk_.twipsPerPixel();
        pf_->mouseRelease(w, b, x, y);
    }

    unsigned held() const { return pf_ ? pf_->mouseHeld() : 0; }

    void releaseEverything() {
        for (const MouseButton b : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) release(b);
        if (pf_) pf_->forgetMouse();
    }

    MouseButton heldButton() {
        for (const MouseButton b : {MouseButton::Left, MouseButton::Right, MouseButton::Middle})
            if (held() & static_cast<unsigned>(b)) return b;
        return MouseButton::None;
    }

    // ---- the steps ---------------------------------------------------------------------------

    // An event now, or (a third of the time) delivered by the event loop a little later, which
    // may be in the middle of a sweep.
    void deliver(std::function<void()> event) {
        if (rng_.percent(33)) {
            const auto delay = static_cast<std::uint64_t>(rng_.between(0, 400));
            note("(in " + std::to_string(delay) + " ms)");
            desk_.schedule(delay, [this, event = std::move(event)] {
                if (!pf_->ended()) event();
            }, pf_->instance());
            return;
        }
        event();
    }

    void act() {
        if (pf_->ended()) {
            checkSavedSettings();
            if (::testing::Test::HasFailure()) return;
            runFor(static_cast<std::uint64_t>(rng_.between(0, 3000)));
            startInstance();
            return;
        }
        // A held button comes up again soon, as a real one does.
        if (held() && rng_.percent(35)) {
            deliver([this, b = heldButton()] { release(b); });
            return;
        }
        const int r = rng_.below(1000);
        if (r < 110) {
            const MouseButton b = randomButton();
            deliver([this, b] { press(b); });
        } else if (r < 230) {
            deliver([this] { move(); });
        } else if (r < 320) {
            if (held()) deliver([this, b = heldButton()] { release(b); });
        } else if (r < 450) {
            // A click: press and release at one place, a moment apart.
            if (held()) return;
            const MouseButton b = randomButton();
            press(b);
            runFor(static_cast<std::uint64_t>(rng_.between(0, 150)));
            release(b);
        } else if (r < 520) {
            // A drag of the clock or the panel.
            if (held()) return;
            press(MouseButton::Left);
            for (int i = rng_.between(1, 12); i > 0 && held(); --i) {
                runFor(static_cast<std::uint64_t>(rng_.between(0, 120)));
                move();
            }
            release(MouseButton::Left);
        } else if (r < 580) {
            if (held()) return;
            static constexpr MouseButton kTray[] = {MouseButton::Left, MouseButton::Right, MouseButton::Middle};
            const MouseButton b = rng_.pick(kTray);
            deliver([this, b] {
                note(std::string("tray ") + ButtonName(b));
                app_->onTrayButton(b);
            });
        } else if (r < 592) {
            deliver([this] {
                note("close request");
                app_->onCloseRequest();
            });
        } else if (r < 622) {
            deliver([this] {
                note("panel close request");
                app_->onPanelCloseRequest();
            });
        } else if (r < 642) {
            secondStart();
        } else if (r < 687) {
            const sim::CivilTime t = jumpTarget();
            deliver([this, t] {
                note("clock to " + Describe(t));
                desk_.setLocalTime(t);
            });
        } else if (r < 717) {
            const std::uint32_t ticks = tickTarget();
            deliver([this, ticks] {
                note("tick count " + std::to_string(ticks));
                desk_.setTickCount(ticks);
            });
        } else if (r < 735) {
            const ScreenMode m = rng_.pick(kScreens);
            deliver([this, m] {
                note("screen " + std::to_string(m.width) + "x" + std::to_string(m.height) + " at " +
                     std::to_string(m.dpi));
                desk_.setScreen(m.width, m.height, m.dpi);
            });
        } else {
            const int k = rng_.below(100);
            const int ms = k < 40 ? rng_.between(1, 80) : k < 88 ? rng_.between(80, 1500) : rng_.between(1500, 40'000);
            note("run " + std::to_string(ms) + " ms");
            runFor(static_cast<std::uint64_t>(ms));
        }
    }

    static std::string Describe(const sim::CivilTime& t) {
        LocalTime l;
        l.year = t.year, l.month = t.month, l.day = t.day;
        l.hour = t.hour, l.minute = t.minute, l.second = t.second, l.millisecond = t.millisecond;
        return sim::FormatLocalTime(l);
    }

    sim::CivilTime jumpTarget() {
        if (rng_.percent(40)) return randomMoment();
        static constexpr std::int64_t kUnits[] = {1000, 60'000, 3'600'000, 86'400'000};
        const std::int64_t unit = rng_.pick(kUnits);
        const std::int64_t by = rng_.between(1, unit == 86'400'000 ? 400 : 59) * unit * (rng_.percent(50) ? 1 : -1);
        return civilAt(localMs() + by);
    }

    std::uint32_t tickTarget() {
        switch (rng_.below(4)) {
            case 0: return 0xFFFFFFFFu - static_cast<std::uint32_t>(rng_.between(0, 3000));
            case 1: return static_cast<std::uint32_t>(rng_.between(0, 200));
            case 2: return 0x7FFFFFFFu - static_cast<std::uint32_t>(rng_.between(0, 3000));
            default: return static_cast<std::uint32_t>(rng_.next());
        }
    }

    // A second start while the clock runs brings the running one forward and ends at once.
    void secondStart() {
        note("second start");
        const auto before = ReadBytes(folder_.file("halvane.ini"));
        {
            sim::SimPlatform other(desk_);
            ClockApp second(other);
            EXPECT_FALSE(second.start()) << "a clock runs already";
            EXPECT_FALSE(other.window(WindowId::Clock).exists);
            EXPECT_FALSE(other.trayIconPresent());
            ASSERT_TRUE(desk_.active.has_value());
            EXPECT_EQ(desk_.active->instance, pf_->instance()) << "the running clock comes forward";
        }
        EXPECT_EQ(ReadBytes(folder_.file("halvane.ini")), before) << "the settings file keeps its bytes";
    }

    // ---- the checks --------------------------------------------------------------------------

    static bool IsBit(std::uint8_t v) { return v == 0 || v == 1; }

    void checkHand(const char* name, const Vec2& v, double length) {
        const double r = std::hypot(v.x, v.y);
        // Zero before the first new second, else exactly its length: always inside the dial.
        EXPECT_TRUE(r == 0.0 || std::abs(r - length) < 1e-9) << name << " hand (" << v.x << ", " << v.y << ")";
    }

    // The hands of the second the tick took, as the geometry gives them, whatever came before.
    void checkHandsAfterTick(const LocalTime& t, std::uint8_t face) {
        const HandSet& h = app_->state().hands;
        const bool right = h == HandsAt(app_->circle(), DialKindOf(face), t.hour, t.minute, t.second, t.month);
        EXPECT_TRUE(right) << "hands after the tick of " << sim::FormatLocalTime(t) << " on dial " << int{face};
        ++handChecks_;
        checkDateMarks(t);
    }

    // The dial picture as loaded, for dial values 0..3.
    const Surface& dialPicture(std::uint8_t face) {
        Surface& p = dialPictures_[std::min<int>(face, Hours24)];
        if (p.width() == 0) {
            p = Surface(112, 112, 0xFFFFC0);
            ClockAppProbe::loadPicture(*app_, p, DialPicture(face));
        }
        return p;
    }

    // After a tick the dial background holds the chosen dial with the marks of the date the tick
    // took and nothing else (unless mixed marks may show, see afterTick).
    void checkDateMarks(const LocalTime& t) {
        const ClockState& s = app_->state();
        const auto shown = ClockAppProbe::dialShown(*app_);
        if (!shown || app_->surfaces().dialBackground.picture.get() == mixedMarksMayShow_) return;
        Surface want = dialPicture(*shown);
        Surface cell(38, 19, 0xFFFFFF);
        cell.font = app_->surfaces().textCell.font;
        DateMarks marks;
        marks.weekday = t.weekday;
        marks.day = t.day;
        marks.month = t.month;
        marks.kind = DialKindOf(s.settings.face);
        marks.monthTip = s.hands.monthTip;
        DrawDateMarks(want, cell, marks);
        const auto& got = app_->surfaces().dialBackground.pixels();
        std::size_t differ = 0;
        for (std::size_t i = 0; i < got.size() && i < want.pixels().size(); ++i) differ += got[i] != want.pixels()[i] ? 1 : 0;
        EXPECT_EQ(differ, 0u) << "the date marks after the tick of " << sim::FormatLocalTime(t) << " (dial "
                              << int{s.settings.face} << ")";
    }

    // The dial background holds the about picture or a dial's picture (with the date marks);
    // once the panel is closed, the chosen dial's.
    void checkDialPicture() {
        const ClockState& s = app_->state();
        const auto shown = ClockAppProbe::dialShown(*app_);
        EXPECT_EQ(shown.has_value(), s.aboutShown == 0);
        if (!shown) return;
        if (!pf_->window(WindowId::Panel).visible) {
            EXPECT_EQ(int{*shown}, int{s.settings.face}) << "the dial shown";
        }
        const Surface& want = dialPicture(*shown);
        const Surface& got = app_->surfaces().dialBackground;
        std::size_t differ = 0;
        for (int y = 0; y < 112; ++y)
            for (int x = 0; x < 112; ++x) {
                const bool dateMarks = x >= 26 && x <= 82 && y >= 64 && y <= 97;
                if (!dateMarks && got.at(x, y) != want.at(x, y)) ++differ;
            }
        EXPECT_EQ(differ, 0u) << "the dial background is not the picture of dial " << int{*shown};
    }

    void checkPicture(WindowId w, int width, int height) {
        const sim::SimWindow& s = pf_->window(w);
        auto& seen = presentsSeen_[static_cast<int>(w)];
        if (!s.presented || s.presents == seen) return;
        seen = s.presents;
        EXPECT_EQ(s.image.width(), width) << WindowNameOf(w);
        EXPECT_EQ(s.image.height(), height) << WindowNameOf(w);
        std::size_t bad = 0;
        for (const Colour c : s.image.pixels()) bad += (c & ~kRgbMask) != 0 ? 1 : 0;
        EXPECT_EQ(bad, 0u) << WindowNameOf(w) << " pixels outside 24-bit RGB";
    }

    void checkInvariants() {
        if (pf_->ended()) return checkSavedSettings();
        const ClockState& s = app_->state();
        for (const WindowId w : {WindowId::Clock, WindowId::Shadow, WindowId::Panel})
            EXPECT_TRUE(pf_->window(w).exists) << WindowNameOf(w) << " window while the clock runs";
        EXPECT_TRUE(pf_->trayIconPresent());

        const SettingsRecord& set = s.settings;
        EXPECT_LE(set.face, Hours24);
        EXPECT_LE(set.chime, ChimeQuarterly);
        EXPECT_TRUE(IsBit(set.notTopmost) && IsBit(set.music) && IsBit(set.effects) && IsBit(set.animation) &&
                    IsBit(set.autoHide));
        EXPECT_TRUE(IsBit(s.dragFlag) && IsBit(s.settingsOpen) && IsBit(s.dialChangePending) && IsBit(s.panelDrag) &&
                    IsBit(s.aboutShown));
        EXPECT_LE(s.autoHideCounter, 31);
        EXPECT_LT(s.spriteFrame, 7);
        EXPECT_TRUE(s.lastSecond >= 0 && s.lastSecond < 60 && s.minute < 60 && s.hour < 24);
        EXPECT_TRUE(s.transitionStep >= 0 && s.transitionStep <= 21);
        if (set.music == 0) {
            EXPECT_FALSE(pf_->timerEnabled(TimerId::Music)) << "music off";
        }
        if (!pf_->timerEnabled(TimerId::Dissolve)) {
            EXPECT_EQ(s.transitionStep, 0) << "no dissolve runs";
        }

        const DialStyle& dial = DialOf(DialKindOf(set.face));
        checkHand("hour", s.hands.hourTip, dial.of(Hand::Hour).length);
        checkHand("hour tail", s.hands.hourTail, dial.of(Hand::Hour).tail);
        checkHand("minute", s.hands.minuteTip, dial.of(Hand::Minute).length);
        checkHand("minute tail", s.hands.minuteTail, dial.of(Hand::Minute).tail);
        checkHand("second", s.hands.secondTip, dial.of(Hand::Second).length);
        checkHand("month", s.hands.monthTip, dial.of(Hand::Month).length);

        checkDialPicture();
        checkPicture(WindowId::Clock, 112, 112);
        checkPicture(WindowId::Shadow, 112, 112);
        checkPicture(WindowId::Panel, kPanelPictureWidth, kPanelPictureHeight);

        // A tick that ran after everything that can move the clock has put the shadow back.
        if (pf_->lastTick > std::max(lastEvent_, pf_->lastLift)) {
            ++shadowChecks_;
            const sim::SimWindow& clock = pf_->window(WindowId::Clock);
            const sim::SimWindow& shadow = pf_->window(WindowId::Shadow);
            EXPECT_EQ(shadow.x, clock.x + 3) << "the shadow follows the clock";
            EXPECT_EQ(shadow.y, clock.y + 3) << "the shadow follows the clock";
        }
    }

    // After an exit: nothing of the clock is left but its settings, saved with its last place.
    void checkSavedSettings() {
        if (savedChecked_) return;
        savedChecked_ = true;
        EXPECT_FALSE(pf_->window(WindowId::Clock).exists);
        EXPECT_FALSE(pf_->trayIconPresent());
        for (const TimerId t : {TimerId::Tick, TimerId::Dissolve, TimerId::Music}) EXPECT_FALSE(pf_->timerEnabled(t));
        if (const sim::SimSound* playing = desk_.playing()) {
            EXPECT_NE(playing->owner, pf_->instance()) << "its sound stopped with it";
        }

        const auto bytes = ReadBytes(folder_.file("halvane.ini"));
        SettingsRecord want = app_->state().settings;
        const double tpp = desk_.twipsPerPixel();
        // The place the clock has when lifted, though it was closed while held or before the
        // opening lifted it.
        SetSettingsPlace(want, pf_->window(WindowId::Clock).x * tpp - sunk_, pf_->window(WindowId::Clock).y * tpp - sunk_);
        // The record, then the place extension when the place is beyond the record's fields (or
        // an earlier save of the session wrote one).
        const std::vector<std::uint8_t> record = SerializeSettings(want);
        ASSERT_GE(bytes.size(), record.size()) << "the saved record";
        EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.begin())) << "the saved record";
        EXPECT_EQ(bytes, SettingsFileHead(want, std::span(bytes).subspan(record.size())))
            << "nothing but the record and its place extension";
        EXPECT_EQ(ParseSettings(bytes), want) << "the saved place";
        EXPECT_LE(want.face, Hours24);
        EXPECT_LE(want.chime, ChimeQuarterly);
        EXPECT_EQ(want.initialised, 1);
    }

    // ---- the story of a failure --------------------------------------------------------------

    // Every event the session delivers is noted, and counts as one that may move the clock.
    void note(std::string what) {
        lastEvent_ = ++sequence_;
        history_.push_back("step " + std::to_string(step_) + " t=" + std::to_string(desk_.now) + ": " + what);
        if (history_.size() > 24) history_.pop_front();
    }

    void report() {
        std::ostringstream o;
        o << "monkey seed " << seed_ << " failed at step " << step_ << " of " << steps_
          << "; replay: HALVANE_MONKEY_SEED=" << seed_ << " HALVANE_MONKEY_STEPS=" << steps_
          << " halvane_sim_tests --gtest_filter='*Monkey*'\nlast steps:\n";
        for (const auto& h : history_) o << "  " << h << "\n";
        ADD_FAILURE() << o.str();
    }

    std::uint64_t seed_;
    int steps_;
    int step_ = 0;
    Rng rng_;
    std::deque<std::string> history_;

    // Declared in this order so the program goes first and its folder last.
    ScratchFolder folder_{"halvane-monkey"};
    sim::SimDesktop desk_;
    std::unique_ptr<TapPlatform> pf_;
    std::unique_ptr<ClockApp> app_;

    std::uint64_t sequence_ = 0;
    Surface dialPictures_[4];
    const Picture* mixedMarksMayShow_ = nullptr;
    std::uint64_t lastEvent_ = 0;
    std::array<std::uint64_t, 3> presentsSeen_{};
    bool savedChecked_ = false;
    double sunk_ = 0;  // how far (twips) the running clock stands sunk onto its shadow
    int starts_ = 0, handChecks_ = 0, shadowChecks_ = 0;
};

// The seeds to run: from HALVANE_MONKEY_SEED ("N" or "N-M") when set, else the fixed list.
std::vector<std::uint64_t> MonkeySeeds() {
    const char* env = std::getenv("HALVANE_MONKEY_SEED");
    if (!env || !*env) return {std::begin(kDefaultSeeds), std::end(kDefaultSeeds)};
    const std::string text(env);
    const auto dash = text.find('-');
    const std::uint64_t first = std::stoull(text.substr(0, dash));
    const std::uint64_t last = dash == std::string::npos ? first : std::stoull(text.substr(dash + 1));
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t s = first; s <= last; ++s) seeds.push_back(s);
    return seeds;
}

int MonkeySteps() {
    const char* env = std::getenv("HALVANE_MONKEY_STEPS");
    return env && *env ? std::stoi(env) : kDefaultSteps;
}

class Monkey : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(Monkey, Session) { Session(GetParam(), MonkeySteps()).run(); }

// The same sessions with the quiet firings left out: the invariants hold as well.
class QuietMonkey : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(QuietMonkey, Session) { Session(GetParam(), MonkeySteps(), true).run(); }

std::string SeedName(const ::testing::TestParamInfo<std::uint64_t>& p) { return "seed" + std::to_string(p.param); }

INSTANTIATE_TEST_SUITE_P(Seeds, Monkey, ::testing::ValuesIn(MonkeySeeds()), SeedName);
INSTANTIATE_TEST_SUITE_P(Seeds, QuietMonkey, ::testing::ValuesIn(MonkeySeeds()), SeedName);

}  // namespace
}  // namespace hv::test
