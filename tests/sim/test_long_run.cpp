// Long runs of the whole program on the simulator's real timers: 48 virtual hours on every dial,
// across a month end and the year end or the leap day, with music on and the chime setting
// changed through the panel every day. Checks the hands against the geometry every few minutes
// and at every sweep moment of the hour, every chime against its moment and the count of each
// day, the date marks at each midnight against a freshly started clock, and that memory stays
// flat. The sanitizer builds run the whole course on one dial and a shortened one over the same
// dates on the others.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/clock_app.h"
#include "engine/geometry.h"
#include "settings/panel_layout.h"
#include "settings/settings_file.h"
#include "shell/posix/posix_settings_file.h"
#include "shell/sim/sim_platform.h"
#include "tests/sim/scratch_folder.h"

namespace hv::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr std::int64_t kSecondMs = 1000;
constexpr std::int64_t kMinuteMs = 60 * kSecondMs;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// The course: hours run, and how long each chime setting stays before the next is chosen.
// Under the sanitizers (a debug build) a virtual hour costs about 18 times as much: one dial
// (the 24-hour dial, over the leap day and the month end) runs the whole 48 hours there too, the
// others are cut to the two hours around one midnight.
constexpr DialKind kFullUnderSanitizers = Hours24;
bool ShortCourse(DialKind face) { return kSanitized && face != kFullUnderSanitizers; }
int HoursOf(DialKind face) { return ShortCourse(face) ? 2 : 48; }
int ChimeHoursOf(DialKind face) { return ShortCourse(face) ? 1 : 24; }
// Samples of the hands come this often (coprime to a minute, so they meet every second of it)
// and at every full and half hour, where the fly-back hands sweep.
constexpr std::int64_t kSampleGapMs = 307 * kSecondMs;

constexpr ChimeMode kChimeCycle[4] = {ChimeOff, ChimeHourly, ChimeHalfHourly, ChimeQuarterly};

int ChimesPerHour(ChimeMode m) {
    switch (m) {
        case ChimeHourly: return 1;
        case ChimeHalfHourly: return 2;
        case ChimeQuarterly: return 4;
        default: return 0;
    }
}

// The chime's moments stated on their own: the first second of every hour, half or quarter.
bool IsChimeMoment(ChimeMode m, const LocalTime& t) {
    const int every = m == ChimeHourly ? 60 : m == ChimeHalfHourly ? 30 : m == ChimeQuarterly ? 15 : 0;
    return every != 0 && t.second == 0 && t.minute % every == 0;
}

// Where the run starts: the fly-back A and 12-hour dials cross the year end, the fly-back B and
// 24-hour dials the leap day and the month end after it.
sim::CivilTime StartOf(DialKind face) {
    const bool yearEnd = face == FlybackA || face == Hours12;
    if (ShortCourse(face)) return yearEnd ? sim::CivilTime{2027, 12, 31, 23, 0, 30} : sim::CivilTime{2028, 2, 29, 23, 0, 30};
    return yearEnd ? sim::CivilTime{2027, 12, 30, 12, 0, 30} : sim::CivilTime{2028, 2, 28, 12, 0, 30};
}

sim::CivilTime CivilAt(std::int64_t localMs) {
    const LocalTime t = sim::LocalTimeFromMs(localMs);
    return sim::CivilTime{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
}

// The hands the geometry gives for a moment; a hand at its sweep moment ends at the sweep's end.
HandSet HandsAt(const CircleConstants& c, DialKind face, const LocalTime& t) {
    return HandsAt(c, face, t.hour, t.minute, t.second, t.month);
}

std::string Describe(const HandSet& h) {
    std::ostringstream o;
    o.precision(17);
    auto v = [&o](const char* name, const Vec2& p) { o << name << "(" << p.x << ", " << p.y << ") "; };
    v("hour", h.hourTip), v("hourTail", h.hourTail), v("minute", h.minuteTip), v("minuteTail", h.minuteTail);
    v("second", h.secondTip), v("month", h.monthTip);
    return o.str();
}

std::size_t DifferingPixels(const Surface& a, const Surface& b) {
    if (a.width() != b.width() || a.height() != b.height()) return a.pixels().size() + b.pixels().size();
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.pixels().size(); ++i) n += a.pixels()[i] != b.pixels()[i] ? 1 : 0;
    return n;
}

// The process's resident memory in bytes.
std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

const PanelRow& RowOf(PanelChoice choice, std::uint8_t value) {
    for (const PanelRow& r : kPanelRows)
        if (r.choice == choice && r.value == value) return r;
    throw std::logic_error("no such panel row");
}

// The simulator's platform with the chime requests kept as the program makes them, stamped with
// the local time; the other sound requests (music, once a second) are only counted.
class ListeningPlatform : public sim::SimPlatform {
public:
    using sim::SimPlatform::SimPlatform;
    bool playSound(const std::string& path, SoundMode mode) override {
        if (path.ends_with("chime01.wav")) chimes.push_back(desktop().localTime());
        else ++otherSounds;
        return sim::SimPlatform::playSound(path, mode);
    }
    std::vector<LocalTime> chimes;
    std::size_t otherSounds = 0;
};

class LongRun : public ::testing::TestWithParam<DialKind> {
protected:
    LongRun() {
        desk.setProgramDirectory(folder.path().string());
        // The record is not read here; kept, it would triple the run's cost.
        desk.keepLog = false;
        folder.installSound("chime01.wav");
        folder.installSound("bgm.wav");
        pf = std::make_unique<ListeningPlatform>(desk);
        app = std::make_unique<ClockApp>(*pf);
    }

    SettingsRecord settings(ChimeMode chime) const {
        SettingsRecord r;
        r.initialised = 1;
        r.left = 1500;
        r.top = 1500;
        r.face = GetParam();
        r.chime = chime;
        r.notTopmost = 1;
        r.music = 1;
        r.animation = 1;
        return r;
    }
    std::int64_t localMs() const { return desk.localAtZero + static_cast<std::int64_t>(desk.now); }
    // A sweep may carry the clock a little past the moment asked for.
    void runToLocal(std::int64_t at) {
        if (at > localMs()) desk.runUntil(static_cast<std::uint64_t>(at - desk.localAtZero));
    }
    ChimeMode chimeOfPeriod(int period) const { return kChimeCycle[(GetParam() + period) % 4]; }

    void clickPanel(const PanelRow& row) {
        const double x = (row.x0 + row.x1) / 2, y = (row.y0 + row.y1) / 2;
        app->onPress(WindowId::Panel, MouseButton::Left, x, y);
        app->onRelease(WindowId::Panel, MouseButton::Left, x, y);
    }
    void chooseChime(ChimeMode m) {
        app->onTrayButton(MouseButton::Right);
        desk.runFor(100);
        ASSERT_TRUE(pf->window(WindowId::Panel).visible);
        clickPanel(RowOf(PanelChoice::Chime, m));
        ASSERT_EQ(app->state().settings.chime, m);
        clickPanel(RowOf(PanelChoice::Close, 0));
        ASSERT_FALSE(pf->window(WindowId::Panel).visible);
    }

    // Every chime since the last look: at a moment of the setting in force, at the first tick of
    // its second.
    void takeChimes(ChimeMode mode, int& count) {
        for (const LocalTime& t : pf->chimes) {
            EXPECT_TRUE(IsChimeMoment(mode, t)) << "chime " << int{mode} << " at " << sim::FormatLocalTime(t);
            EXPECT_LT(t.millisecond, 60) << "late chime at " << sim::FormatLocalTime(t);
            ++count;
        }
        pf->chimes.clear();
    }

    void checkHands(std::int64_t at) {
        const LocalTime t = sim::LocalTimeFromMs(at);
        SCOPED_TRACE(sim::FormatLocalTime(t));
        const ClockState& s = app->state();
        ASSERT_EQ(s.lastSecond, t.second);
        ASSERT_EQ(s.minute, t.minute);
        ASSERT_EQ(s.hour, t.hour);
        const HandSet want = HandsAt(app->circle(), GetParam(), t);
        EXPECT_EQ(s.hands, want) << "got  " << Describe(s.hands) << "\nwant " << Describe(want);
        ++samples;

        // The clock runs and shows a frame at every tick.
        const sim::SimWindow& clock = pf->window(WindowId::Clock);
        const sim::SimWindow& shadow = pf->window(WindowId::Shadow);
        EXPECT_GE(static_cast<std::int64_t>(clock.presents - lastPresents), (at - lastSampleAt) / 60 - 1);
        lastPresents = clock.presents;
        lastSampleAt = at;
        EXPECT_TRUE(clock.visible && shadow.visible);
        EXPECT_EQ(shadow.x, clock.x + 3);
        EXPECT_EQ(shadow.y, clock.y + 3);
    }

    // The dial background of a clock started a few seconds before `at` with the same dial.
    Surface freshDialBackground(std::int64_t at) const {
        const ScratchFolder dir("halvane-fresh");
        dir.writeSettings(settings(ChimeOff));
        sim::SimDesktop d;
        d.keepLog = false;
        d.setProgramDirectory(dir.path().string());
        d.setLocalTime(CivilAt(at - 4 * kSecondMs));
        sim::SimPlatform p(d);
        ClockApp a(p);
        EXPECT_TRUE(a.start());
        d.runFor(4 * kSecondMs);
        return a.surfaces().dialBackground;
    }

    // What the program and the simulator hold besides the pixels: these stay the same.
    std::string holdings() const {
        const ClockSurfaces& s = app->surfaces();
        std::size_t pixels = 0;
        for (const Surface* x : {&s.visibleDial, &s.dialBackground, &s.sweepBackdrop, &s.outgoingDial, &s.maskCell,
                                 &s.maskStrip, &s.textCell, &s.spriteSheet, &s.shadow, &s.panelPicture,
                                 &s.selectionMark, &s.lampSheet})
            pixels += x->pixels().size();
        std::ostringstream o;
        o << "surface pixels " << pixels << ", scheduled " << desk.scheduledCount() << ", z-order "
          << desk.zorder.size() << ", instances " << desk.instances.size() << ", log " << desk.log.size()
          << ", chimes unread " << pf->chimes.size() << ", program folder " << app->state().appPath.size();
        return o.str();
    }

    // Declared in this order so the program goes first and its folder last.
    ScratchFolder folder{"halvane-longrun"};
    sim::SimDesktop desk;
    std::unique_ptr<ListeningPlatform> pf;
    std::unique_ptr<ClockApp> app;

    int samples = 0;
    std::uint64_t lastPresents = 0;
    std::int64_t lastSampleAt = 0;
};

TEST_P(LongRun, HandsChimesDateMarksAndMemoryHold) {
    const sim::CivilTime start = StartOf(GetParam());
    const int hours = HoursOf(GetParam()), chimeHours = ChimeHoursOf(GetParam());
    const std::int64_t startMs = sim::CivilToMs(start);
    const std::int64_t endMs = startMs + hours * kHourMs;

    enum class Kind { Hands, BeforeMidnight, AfterMidnight, ChimeChange, MemoryAtOneHour };
    struct Checkpoint {
        std::int64_t at;
        Kind kind;
    };
    std::vector<Checkpoint> plan;
    for (std::int64_t at = startMs + kSampleGapMs + 500; at < endMs; at += kSampleGapMs) plan.push_back({at, Kind::Hands});
    for (std::int64_t at = startMs - startMs % (30 * kMinuteMs) + 30 * kMinuteMs; at < endMs; at += 30 * kMinuteMs)
        plan.push_back({at + 500, Kind::Hands});
    for (std::int64_t midnight = startMs - startMs % kDayMs + kDayMs; midnight + 10 * kSecondMs < endMs;
         midnight += kDayMs) {
        plan.push_back({midnight - 9500, Kind::BeforeMidnight});
        plan.push_back({midnight + 5500, Kind::AfterMidnight});
    }
    for (int h = chimeHours; h < hours; h += chimeHours) plan.push_back({startMs + h * kHourMs, Kind::ChimeChange});
    plan.push_back({startMs + kHourMs, Kind::MemoryAtOneHour});
    std::stable_sort(plan.begin(), plan.end(), [](const Checkpoint& a, const Checkpoint& b) { return a.at < b.at; });

    int period = 0;
    ChimeMode mode = chimeOfPeriod(period);
    folder.writeSettings(settings(mode));
    desk.setLocalTime(start);
    ASSERT_TRUE(app->start());
    desk.runFor(2200);  // the opening transition
    // The panel opened once (the chime kept) before memory is first looked at: its pictures take
    // their pixels when it first opens.
    chooseChime(mode);
    lastSampleAt = localMs();
    lastPresents = pf->window(WindowId::Clock).presents;

    int chimes = 0, midnights = 0;
    std::size_t residentAtOneHour = 0;
    std::string holdingsAtOneHour;
    Surface beforeMidnight;
    for (const Checkpoint& cp : plan) {
        runToLocal(cp.at);
        takeChimes(mode, chimes);
        switch (cp.kind) {
            case Kind::Hands:
                checkHands(cp.at);
                break;
            case Kind::BeforeMidnight:
                beforeMidnight = app->surfaces().dialBackground;
                EXPECT_EQ(DifferingPixels(beforeMidnight, freshDialBackground(cp.at)), 0u)
                    << "date marks at " << sim::FormatLocalTime(sim::LocalTimeFromMs(cp.at));
                break;
            case Kind::AfterMidnight: {
                const Surface& after = app->surfaces().dialBackground;
                EXPECT_EQ(DifferingPixels(after, freshDialBackground(cp.at)), 0u)
                    << "date marks at " << sim::FormatLocalTime(sim::LocalTimeFromMs(cp.at));
                EXPECT_GT(DifferingPixels(after, beforeMidnight), 0u) << "the marks changed at midnight";
                ++midnights;
                break;
            }
            case Kind::ChimeChange:
                EXPECT_EQ(chimes, chimeHours * ChimesPerHour(mode)) << "chime setting " << int{mode};
                chimes = 0;
                mode = chimeOfPeriod(++period);
                chooseChime(mode);
                break;
            case Kind::MemoryAtOneHour:
                residentAtOneHour = ResidentBytes();
                holdingsAtOneHour = holdings();
                break;
        }
        if (HasFatalFailure()) return;
    }
    runToLocal(endMs);
    takeChimes(mode, chimes);
    EXPECT_EQ(chimes, chimeHours * ChimesPerHour(mode)) << "chime setting " << int{mode};
    EXPECT_EQ(midnights, ShortCourse(GetParam()) ? 1 : 2);
    EXPECT_GT(pf->otherSounds, static_cast<std::size_t>(hours) * 3000u) << "the music asked once a second";

    // Memory: the same holdings as after the first hour, and (where the allocator is the plain
    // one) no more than a little more resident memory.
    EXPECT_EQ(holdings(), holdingsAtOneHour);
    if (!kSanitized) {
        const std::size_t resident = ResidentBytes();
        RecordProperty("resident_after_1h", std::to_string(residentAtOneHour));
        RecordProperty("resident_at_end", std::to_string(resident));
        EXPECT_LT(resident, residentAtOneHour + 8u * 1024 * 1024)
            << "resident " << resident << " bytes after " << hours << " h, " << residentAtOneHour << " after 1 h";
    }

    // The program still closes cleanly and saves the last choices.
    app->onCloseRequest();
    EXPECT_TRUE(pf->ended());
    SettingsRecord saved;
    ASSERT_TRUE(posix::LoadSettings(folder.file("halvane.ini"), saved));
    EXPECT_EQ(saved, [&] {
        SettingsRecord r = settings(mode);
        r.left = static_cast<std::int16_t>(pf->window(WindowId::Clock).x * 15);
        r.top = static_cast<std::int16_t>(pf->window(WindowId::Clock).y * 15);
        return r;
    }());
    RecordProperty("samples", samples);
}

std::string DialName(const ::testing::TestParamInfo<DialKind>& p) {
    static const char* kNames[4] = {"FlybackA", "FlybackB", "Hours12", "Hours24"};
    return kNames[p.param];
}

INSTANTIATE_TEST_SUITE_P(EveryDial, LongRun, ::testing::Values(FlybackA, FlybackB, Hours12, Hours24), DialName);

}  // namespace
}  // namespace hv::test
