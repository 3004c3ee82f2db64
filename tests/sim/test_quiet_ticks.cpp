// Sleeping between changes gives what firing every timer gives: for every dial, with the
// animation on and off, over an hour with sweeps, the hourly reload, midnight, auto-hide hiding
// and showing, music and chimes, a drag, the panel, a screen change and clock jumps, the screen
// shows the same picture at every millisecond and the player is asked for the same sounds
// whether the simulator fires every tick or leaves out the ones the program calls quiet.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "render/fingerprint.h"
#include "tests/sim/clock_fixture.h"

namespace hv::test {

namespace {

// What the screen shows of the program, as one comparable line: the z-order and each window's
// place, shape and (while it is shown) picture.
std::string ScreenLine(sim::SimDesktop& desk, const sim::SimPlatform& pf) {
    std::ostringstream out;
    for (const sim::WindowKey& k : desk.zorder) out << static_cast<int>(k.id) << ',';
    for (int i = 0; i < 3; ++i) {
        const sim::SimWindow& w = pf.window(static_cast<WindowId>(i));
        out << '|' << w.exists << w.visible << w.topmost << ' ' << w.x << ',' << w.y << ' ' << w.width << 'x' << w.height
            << ' ' << static_cast<int>(w.region.kind) << ':' << w.region.left << ',' << w.region.top << ','
            << w.region.right << ',' << w.region.bottom << ',' << w.region.points.size() << ' ' << w.surfaceX << ','
            << w.surfaceY;
        if (w.visible && w.presented) out << " #" << std::hex << PixelFingerprint(w.image) << std::dec;
    }
    return out.str();
}

struct ScreenChange {
    std::uint64_t t;
    std::string screen;
    friend bool operator==(const ScreenChange&, const ScreenChange&) = default;
};

struct SoundAsked {
    std::uint64_t t;
    std::string path;  // the file's name; empty: stop
    int mode;
    bool result;
    friend bool operator==(const SoundAsked&, const SoundAsked&) = default;
};

// Keeps the screen as it changes (the last picture of each millisecond) and every sound request
// that was not refused for a sound already playing (those are not heard either way).
class WatchedPlatform : public sim::SimPlatform {
public:
    using sim::SimPlatform::SimPlatform;

    void present(WindowId w, const Surface& s) override {
        if (w == WindowId::Clock) ++clockPresents;
        sim::SimPlatform::present(w, s);
        note();
    }
    void moveWindow(WindowId w, double l, double t) override { sim::SimPlatform::moveWindow(w, l, t); note(); }
    void moveResizeWindow(WindowId w, double l, double t, double wd, double h) override {
        sim::SimPlatform::moveResizeWindow(w, l, t, wd, h);
        note();
    }
    void showWindow(WindowId w) override { sim::SimPlatform::showWindow(w); note(); }
    void hideWindow(WindowId w) override { sim::SimPlatform::hideWindow(w); note(); }
    void setTopmost(WindowId w, bool top, Activation a) override { sim::SimPlatform::setTopmost(w, top, a); note(); }
    void setEllipseRegion(WindowId w, int l, int t, int r, int b) override {
        sim::SimPlatform::setEllipseRegion(w, l, t, r, b);
        note();
    }
    void setPolygonRegion(WindowId w, std::span<const PointI> p) override {
        sim::SimPlatform::setPolygonRegion(w, p);
        note();
    }
    void setSurfaceOffset(WindowId w, int x, int y) override { sim::SimPlatform::setSurfaceOffset(w, x, y); note(); }
    bool playSound(const std::string& path, SoundMode mode) override {
        const bool ok = sim::SimPlatform::playSound(path, mode);
        const std::string file = path.substr(path.find_last_of('/') + 1);
        if (ok || mode != SoundMode::OnlyIfSilent) sounds.push_back({desktop().now, file, static_cast<int>(mode), ok});
        return ok;
    }
    void stopSound() override {
        sim::SimPlatform::stopSound();
        sounds.push_back({desktop().now, "", -1, true});
    }

    void note() {
        std::string line = ScreenLine(desktop(), *this);
        const std::uint64_t t = desktop().now;
        if (!screen.empty() && screen.back().t == t) {
            screen.back().screen = std::move(line);
            // A change taken back within the millisecond was never seen.
            if (screen.size() >= 2 && screen[screen.size() - 2].screen == screen.back().screen) screen.pop_back();
            return;
        }
        if (!screen.empty() && screen.back().screen == line) return;
        screen.push_back({t, std::move(line)});
    }

    std::vector<ScreenChange> screen;
    std::vector<SoundAsked> sounds;
    std::uint64_t clockPresents = 0;
};

struct QuietCase {
    const char* name;
    DialKind face;
    std::uint8_t animation;
    std::uint8_t autoHide;
    int hour, minute;  // the run starts at this time on 2026-03-05
    int minutes;       // and lasts this long
};

// The 23:25 runs take in 23:29:59 (the minute sweep of Fly-back A), 23:59:59 (the hour and
// minute sweeps of Fly-back B), midnight with its new date marks, the reload at 00:00 and a
// second sweep every minute; the 17:55 runs the hour sweep of Fly-back A.
const QuietCase kCases[] = {
    {"FlybackA_still", FlybackA, 0, 0, 23, 25, 61},     {"FlybackA_animated", FlybackA, 1, 0, 23, 25, 61},
    {"FlybackB_still", FlybackB, 0, 0, 23, 25, 61},     {"FlybackB_animated", FlybackB, 1, 0, 23, 25, 61},
    {"Hours12_still", Hours12, 0, 0, 23, 25, 61},       {"Hours12_animated", Hours12, 1, 0, 23, 25, 61},
    {"Hours24_still", Hours24, 0, 0, 23, 25, 61},       {"Hours24_animated", Hours24, 1, 0, 23, 25, 61},
    {"FlybackA_hour_still", FlybackA, 0, 0, 17, 55, 12}, {"FlybackA_hour_animated", FlybackA, 1, 0, 17, 55, 12},
    {"FlybackA_hidden_still", FlybackA, 0, 1, 23, 25, 61}, {"FlybackA_hidden_animated", FlybackA, 1, 1, 23, 25, 61},
    {"FlybackB_hidden_animated", FlybackB, 1, 1, 23, 25, 61}, {"Hours12_hidden_still", Hours12, 0, 1, 23, 25, 61},
    {"Hours24_hidden_animated", Hours24, 1, 1, 23, 25, 61},
};

struct RunResult {
    std::vector<ScreenChange> screen;
    std::vector<SoundAsked> sounds;
    ClockState end;
    std::uint64_t clockPresents = 0;
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

// One run of the case, the same events at the same moments either way.
RunResult RunCase(const QuietCase& c, bool skip) {
    ScratchDir dir{"halvane-quiet"};
    sim::SimDesktop desk;
    desk.setProgramDirectory(dir.path().string());
    desk.keepLog = false;
    desk.soundRequests.setLimit(0);
    for (const char* wav : {"bgm.wav", "chime01.wav", "change.wav", "open.wav", "push.wav"})
        std::filesystem::copy_file(std::string(HALVANE_SOURCE_DIR) + "/resources/" + wav, dir.file(wav));
    auto pf = std::make_unique<WatchedPlatform>(desk);
    auto app = std::make_unique<ClockApp>(*pf);

    SettingsRecord r = UsedSettings();
    r.face = c.face;
    r.animation = c.animation;
    r.autoHide = c.autoHide;
    r.music = 1;
    r.effects = 1;
    r.chime = ChimeQuarterly;
    const auto bytes = SerializeSettings(r);
    std::ofstream(dir.file("halvane.ini"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    desk.setSkipQuiet(skip);
    desk.setLocalTime(sim::CivilTime{2026, 3, 5, c.hour, c.minute, 0, 0});
    EXPECT_TRUE(app->start());

    constexpr std::uint64_t kMin = 60'000;
    ClockApp* a = app.get();
    static constexpr unsigned left = static_cast<unsigned>(MouseButton::Left);
    // A drag of the clock, slower than a tick, part of it inside a second.
    desk.schedule(2 * kMin + 417, [a] { a->onPress(WindowId::Clock, MouseButton::Left, 56, 56); });
    desk.schedule(2 * kMin + 530, [a] { a->onMove(WindowId::Clock, left, 70, 61); });
    desk.schedule(2 * kMin + 1210, [a] { a->onMove(WindowId::Clock, left, 90, 40); });
    desk.schedule(2 * kMin + 1900, [a] { a->onRelease(WindowId::Clock, MouseButton::Left, 90, 40); });
    // The panel opened from the tray and closed again; the hidden clock brought back by the tray.
    desk.schedule(4 * kMin + 3333, [a] { a->onTrayButton(MouseButton::Right); });
    desk.schedule(4 * kMin + 7777, [a] { a->onPanelCloseRequest(); });
    desk.schedule(6 * kMin + 123, [a] { a->onTrayButton(MouseButton::Left); });
    // The pointer at the screen's left edge for a moment, twice.
    sim::SimDesktop* d = &desk;
    desk.schedule(9 * kMin + 250, [d] { d->cursor = {0, 300}; });
    desk.schedule(9 * kMin + 2600, [d] { d->cursor = {512, 384}; });
    desk.schedule(40 * kMin + 10, [d] { d->cursor = {1023, 767}; });
    desk.schedule(40 * kMin + 1500, [d] { d->cursor = {512, 384}; });
    // A screen change and back.
    desk.schedule(11 * kMin + 640, [d] { d->setScreen(1280, 1024, 120); });
    desk.schedule(13 * kMin + 50, [d] { d->setScreen(1024, 768, 96); });
    if (c.minutes > 50) {
        // The clock set forward and back again, off the tick's grid.
        desk.schedule(45 * kMin + 77, [d] {
            const std::int64_t ms = d->localAtZero + static_cast<std::int64_t>(d->now) + 137'500;
            d->localAtZero = ms - static_cast<std::int64_t>(d->now);
        });
        desk.schedule(50 * kMin + 33, [d] {
            const std::int64_t ms = d->localAtZero + static_cast<std::int64_t>(d->now) - 61'250;
            d->localAtZero = ms - static_cast<std::int64_t>(d->now);
        });
    }

    desk.runFor(static_cast<std::uint64_t>(c.minutes) * kMin);
    RunResult out{pf->screen, pf->sounds, ClockAppProbe::state(*app), pf->clockPresents};
    app.reset();
    pf.reset();
    return out;
}

std::string Describe(const std::vector<ScreenChange>& v, std::size_t i) {
    if (i >= v.size()) return "(nothing more)";
    return "t=" + std::to_string(v[i].t) + " " + v[i].screen;
}

class QuietTicks : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietTicks, SameScreenAndSounds) {
    const QuietCase& c = GetParam();
    const RunResult every = RunCase(c, false);
    const RunResult quiet = RunCase(c, true);

    // The screen, change by change.
    std::size_t i = 0;
    while (i < every.screen.size() && i < quiet.screen.size() && every.screen[i] == quiet.screen[i]) ++i;
    EXPECT_EQ(i, every.screen.size()) << "first difference at change " << i << "\n every tick: " << Describe(every.screen, i)
                                      << "\n      quiet: " << Describe(quiet.screen, i);
    EXPECT_EQ(every.screen.size(), quiet.screen.size());
    // A second hand that moved all along (a hidden clock is seen for a minute or so).
    EXPECT_GT(every.screen.size(), c.autoHide ? 100u : static_cast<std::size_t>(c.minutes) * 50);

    // The sounds.
    ASSERT_EQ(every.sounds.size(), quiet.sounds.size());
    for (std::size_t k = 0; k < every.sounds.size(); ++k) {
        EXPECT_EQ(every.sounds[k], quiet.sounds[k]) << "sound request " << k << " at " << every.sounds[k].t << " / "
                                                    << quiet.sounds[k].t << " " << every.sounds[k].path;
        if (every.sounds[k] != quiet.sounds[k]) break;
    }
    std::size_t music = 0;
    for (const SoundAsked& s : every.sounds) music += s.path.ends_with("bgm.wav") ? 1 : 0;
    EXPECT_GT(music, c.autoHide ? 2u : static_cast<std::size_t>(c.minutes) / 20);

    // What the replay keeps: the state at the end is the same.
    EXPECT_EQ(every.end.spriteFrame, quiet.end.spriteFrame);
    EXPECT_EQ(every.end.sweepStep, quiet.end.sweepStep);
    EXPECT_EQ(every.end.previousTick, quiet.end.previousTick);
    EXPECT_EQ(every.end.currentTick, quiet.end.currentTick);
    EXPECT_EQ(every.end.lastSecond, quiet.end.lastSecond);
    EXPECT_EQ(every.end.autoHideCounter, quiet.end.autoHideCounter);
    EXPECT_EQ(every.end.lastMusicSecond, quiet.end.lastMusicSecond);
    EXPECT_TRUE(every.end.hands == quiet.end.hands);

    // And the quiet run did leave ticks out where nothing changes.
    if (c.animation == 0 || c.autoHide == 1) {
        EXPECT_LT(quiet.clockPresents * 4, every.clockPresents);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDial, QuietTicks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QuietCase>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace hv::test
