// The whole program on the simulator: first run and exit, single instance, every choice of the
// settings panel, dial change and about by dissolve, dragging, the tray icon and the sounds.
#include <cmath>
#include <cstring>

#include "platform/win32_args.h"
#include "shell/posix/posix_settings_file.h"
#include "tests/sim/clock_fixture.h"

namespace hv::test {
namespace {

std::vector<std::uint8_t> ReadFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

class Program : public ClockFixture {
protected:
    void panelClick(double x, double y, MouseButton b = MouseButton::Left) {
        app->onPress(WindowId::Panel, b, x, y);
        app->onRelease(WindowId::Panel, b, x, y);
    }
    void openPanel() { app->onTrayButton(MouseButton::Right); }
    std::vector<std::string> accepted(std::size_t from = 0) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < desk.soundRequests.size(); ++i)
            if (desk.soundRequests[i].accepted && !desk.soundRequests[i].file.empty())
                out.push_back(desk.soundRequests[i].file);
        return out;
    }
};

TEST_F(Program, FirstRunOpensTopRightAndExitWritesTheRecord) {
    setTime(2026, 3, 5, 10, 0, 0);
    ASSERT_FALSE(std::filesystem::exists(path("halvane.ini")));
    ASSERT_TRUE(app->start());
    EXPECT_TRUE(std::filesystem::exists(path("halvane.ini"))) << "loading creates the file";
    EXPECT_EQ(ReadFile(path("halvane.ini")).size(), 0u);
    // 3 pixels right of and below the top right corner, over its shadow.
    EXPECT_EQ(win(WindowId::Clock).x, 1024 - 112 + 3);
    EXPECT_EQ(win(WindowId::Clock).y, 3);
    EXPECT_EQ(win(WindowId::Clock).width, 112);
    EXPECT_EQ(win(WindowId::Shadow).x, 1024 - 112 + 3);
    EXPECT_FALSE(win(WindowId::Panel).visible);
    EXPECT_EQ(win(WindowId::Clock).surfaceX, -1) << "NT family";
    // The tray record.
    ASSERT_TRUE(pf->trayIconPresent());
    const auto bytes = pf->trayRecord();
    auto u32 = [&bytes](int at) { std::uint32_t v; std::memcpy(&v, bytes.data() + at, 4); return v; };
    EXPECT_EQ(u32(0), 88u);
    EXPECT_EQ(u32(8), 1u);
    EXPECT_EQ(u32(12), 7u);
    EXPECT_EQ(u32(16), 512u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 24)), "Halvane");
    for (int i = 24 + 8; i < 88; ++i) EXPECT_EQ(bytes[i], ' ') << i;

    run(2200);
    EXPECT_EQ(win(WindowId::Clock).x, 1024 - 112);
    EXPECT_EQ(win(WindowId::Clock).y, 0);
    EXPECT_EQ(win(WindowId::Shadow).x, 1024 - 112 + 3);
    EXPECT_TRUE(pf->timerEnabled(TimerId::Tick));
    EXPECT_TRUE(pf->timerEnabled(TimerId::Music)) << "music is on after a first run";
    run(3000);

    openPanel();
    ASSERT_TRUE(win(WindowId::Panel).visible);
    panelClick(210, 238);  // Exit
    EXPECT_TRUE(pf->ended());
    EXPECT_FALSE(pf->trayIconPresent());
    SettingsRecord saved;
    ASSERT_TRUE(posix::LoadSettings(path("halvane.ini"), saved));
    EXPECT_EQ(saved.initialised, 1);
    EXPECT_EQ(saved.left, 13680) << "the place it stood, top right";
    EXPECT_EQ(saved.top, 0);
}

TEST_F(Program, SecondStartLeavesEverythingAsItWas) {
    startWith(UsedSettings(), 10, 0, 0);
    const auto file = ReadFile(path("halvane.ini"));
    const std::size_t logLines = desk.log.size();
    CapturingPlatform second(desk);
    ClockApp other(second);
    EXPECT_FALSE(other.start());
    EXPECT_FALSE(second.window(WindowId::Clock).exists);
    EXPECT_FALSE(second.trayIconPresent());
    EXPECT_EQ(ReadFile(path("halvane.ini")), file);
    EXPECT_TRUE(win(WindowId::Clock).visible);
    EXPECT_TRUE(pf->timerEnabled(TimerId::Tick));
    EXPECT_LE(desk.log.size(), logLines + 2) << "at most the search and the activation are recorded";
}

TEST_F(Program, EveryHitRowAndItsBounds) {
    SettingsRecord base = UsedSettings();
    base.effects = 1;
    startWith(base, 10, 0, 0);
    openPanel();
    struct Row {
        double x, y;
        const char* what;
    };
    // Centres of the rows, then one point on each row's bounds (strict: they hit nothing).
    const Row hits[] = {
        {70, 67, "dial 0"},   {70, 85, "dial 1"},  {50, 103, "dial 2"}, {50, 122, "dial 3"},
        {50, 181, "chime 1"}, {50, 200, "chime 2"}, {50, 218, "chime 3"}, {50, 235, "chime 0"},
    };
    const std::uint8_t faces[] = {0, 1, 2, 3};
    for (int k = 0; k < 4; ++k) {
        panelClick(hits[k].x, hits[k].y);
        EXPECT_EQ(st().settings.face, faces[k]) << hits[k].what;
        EXPECT_EQ(st().panelDrag, 0);
    }
    const ChimeMode chimes[] = {1, 2, 3, 0};
    for (int k = 0; k < 4; ++k) {
        panelClick(hits[4 + k].x, hits[4 + k].y);
        EXPECT_EQ(st().settings.chime, chimes[k]) << hits[4 + k].what;
    }
    const Row bounds[] = {
        {130, 60, "dial 0 right"}, {23, 67, "dial 0 left"}, {70, 59, "dial 0 top"}, {70, 75, "dial 0 bottom"},
        {91, 103, "dial 2 right"}, {50, 113, "between dial 2 and 3"}, {76, 181, "chime right"},
        {149, 28, "in front left"}, {242, 28, "in front right"}, {200, 37, "between options"},
        {224, 187, "help right"}, {192, 220, "close left"}, {237, 238, "exit right"}, {5, 5, "corner"},
    };
    for (const Row& b : bounds) {
        const SettingsRecord before = st().settings;
        panelClick(b.x, b.y);
        EXPECT_EQ(st().panelDrag, 1) << b.what;
        EXPECT_EQ(st().pressPoint, (PointI{static_cast<int>(b.x), static_cast<int>(b.y)})) << b.what;
        EXPECT_EQ(st().settings, before) << b.what;
        EXPECT_TRUE(win(WindowId::Panel).visible) << b.what;
    }
}

TEST_F(Program, OptionRowsToggleAndStamp) {
    SettingsRecord base = UsedSettings();
    base.effects = 1;
    base.animation = 7;  // any non-zero byte shows the on stamp and toggles to 0
    startWith(base, 10, 0, 0);
    openPanel();
    const Surface& stamps = surf(app).lampSheet;
    auto stampIs = [&](int y, bool on) {
        for (int dy = 0; dy < 17; ++dy)
            for (int dx = 0; dx < 17; ++dx)
                if (win(WindowId::Panel).image.at(225 + dx, y + dy) != stamps.at(dx, (on ? 0 : 17) + dy)) return false;
        return true;
    };
    EXPECT_TRUE(stampIs(19, false)) << "not-topmost 1: in front off";
    EXPECT_TRUE(stampIs(38, true)) << "animation 7 shows on";
    EXPECT_TRUE(stampIs(74, true));
    struct Row {
        double x, y;
        int stampY;
        std::uint8_t SettingsRecord::*field;
        std::uint8_t after;
    } rows[] = {
        {190, 28, 19, &SettingsRecord::notTopmost, 0}, {190, 47, 38, &SettingsRecord::animation, 0},
        {190, 65, 56, &SettingsRecord::music, 1},      {190, 100, 91, &SettingsRecord::autoHide, 1},
        {190, 83, 74, &SettingsRecord::effects, 0},
    };
    for (const Row& r : rows) {
        const std::size_t sounds = desk.soundRequests.size();
        const bool effectsBefore = st().settings.effects == 1;
        panelClick(r.x, r.y);
        EXPECT_EQ(st().settings.*r.field, r.after) << r.stampY;
        const bool on = r.field == &SettingsRecord::notTopmost ? r.after != 1 : r.after != 0;
        EXPECT_TRUE(stampIs(r.stampY, on)) << r.stampY;
        // Feedback sound with effects on after the click (so switching effects off plays none).
        const auto played = soundsPlayed(sounds);
        const bool push = std::find(played.begin(), played.end(), "push.wav") != played.end();
        EXPECT_EQ(push, st().settings.effects == 1) << r.stampY << " effects before " << effectsBefore;
    }
    EXPECT_TRUE(win(WindowId::Clock).topmost);
    EXPECT_TRUE(win(WindowId::Shadow).topmost);
    EXPECT_TRUE(pf->timerEnabled(TimerId::Music));
    // Switching effects on plays the push sound for that very click.
    const std::size_t sounds = desk.soundRequests.size();
    panelClick(190, 83);
    EXPECT_EQ(soundsPlayed(sounds), std::vector<std::string>{"push.wav"});
    // In front again: both ordinary windows.
    panelClick(190, 28);
    EXPECT_FALSE(win(WindowId::Clock).topmost);
    EXPECT_FALSE(win(WindowId::Shadow).topmost);
    // Music off disables the music timer.
    panelClick(190, 65);
    EXPECT_FALSE(pf->timerEnabled(TimerId::Music));
}

TEST_F(Program, MarksFollowTheChoices) {
    startWith(UsedSettings(), 10, 0, 0);
    openPanel();
    const Surface& mark = surf(app).selectionMark;
    auto markAt = [&](int y) {
        for (int dy = 0; dy < 16; ++dy)
            for (int dx = 0; dx < 16; ++dx)
                if (mark.at(dx, 16 + dy) == 0x000000 && win(WindowId::Panel).image.at(23 + dx, y + dy) != mark.at(dx, dy))
                    return false;
        return true;
    };
    panelClick(50, 122);  // 24 hours: its mark sits at y = 112
    EXPECT_TRUE(markAt(112));
    panelClick(50, 218);  // quarterly
    EXPECT_TRUE(markAt(210));
    // Drawing the marks again leaves the same picture.
    const auto before = win(WindowId::Panel).image.pixels();
    ClockAppProbe::refreshPanel(*app);
    EXPECT_EQ(win(WindowId::Panel).image.pixels(), before);
}

TEST_F(Program, DialChangeStopsTheClockUntilCloseDissolves) {
    startWith(UsedSettings(), 10, 0, 0);
    openPanel();
    panelClick(50, 103);  // 12 hours
    EXPECT_EQ(st().dialChangePending, 1);
    EXPECT_FALSE(pf->timerEnabled(TimerId::Tick));
    const int second = st().lastSecond;
    run(3000);
    EXPECT_EQ(st().lastSecond, second) << "the hands stand still";
    panelClick(50, 85);  // back to fly-back B and on to fly-back A: still a change
    panelClick(70, 67);
    EXPECT_EQ(st().dialChangePending, 1);
    panelClick(215, 220);  // Close
    EXPECT_FALSE(win(WindowId::Panel).visible);
    EXPECT_TRUE(pf->timerEnabled(TimerId::Dissolve));
    run(2000);
    EXPECT_FALSE(pf->timerEnabled(TimerId::Dissolve));
    EXPECT_TRUE(pf->timerEnabled(TimerId::Tick));
    EXPECT_EQ(st().dialChangePending, 0);
    EXPECT_EQ(win(WindowId::Clock).x, 100) << "no lift on a dial change";
}

TEST_F(Program, DialChosenDuringTheOpeningComesInAtClose) {
    // The opening takes a waiting dial change's flag at its 19th step (and so ends without the
    // lift); the choice itself still waits, the clock standing still, for Close's dissolve.
    writeSettings(UsedSettings());  // fly-back A
    setTime(2026, 3, 5, 10, 0, 0);
    ASSERT_TRUE(app->start());
    run(500);
    openPanel();
    panelClick(50, 120);  // 24 hours
    run(3000);
    EXPECT_FALSE(pf->timerEnabled(TimerId::Dissolve)) << "the opening has ended";
    EXPECT_FALSE(pf->timerEnabled(TimerId::Tick)) << "the clock stands still while the choice waits";
    panelClick(215, 220);  // Close
    EXPECT_TRUE(pf->timerEnabled(TimerId::Dissolve)) << "the new dial comes in by a dissolve";
    run(2500);
    EXPECT_TRUE(pf->timerEnabled(TimerId::Tick));
    EXPECT_EQ(win(WindowId::Clock).x, 103) << "neither transition lifted the clock";
    // Outside the date marks the dial background is the 24-hour dial's picture.
    Surface want(112, 112, 0xFFFFC0);
    ClockAppProbe::loadPicture(*app, want, DialPicture(Hours24));
    std::size_t differ = 0;
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 112; ++x)
            if (!(x >= 26 && x <= 82 && y >= 64 && y <= 97)) differ += surf(app).dialBackground.at(x, y) != want.at(x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0u);
}

TEST_F(Program, APressReachingTheClosedPanelChangesNothing) {
    // A button held on the panel keeps the mouse there while the panel is closed from the
    // keyboard; the next press still goes to the panel, now hidden.
    startWith(UsedSettings(), 10, 0, 0);
    openPanel();
    app->onPress(WindowId::Panel, MouseButton::Middle, 150, 150);
    app->onPanelCloseRequest();
    ASSERT_FALSE(win(WindowId::Panel).visible);
    app->onPress(WindowId::Panel, MouseButton::Left, 50, 103);  // where 12 hours is
    app->onRelease(WindowId::Panel, MouseButton::Left, 50, 103);
    app->onPress(WindowId::Panel, MouseButton::Left, 210, 238);  // where Exit is
    EXPECT_EQ(st().settings.face, FlybackA);
    EXPECT_EQ(st().dialChangePending, 0);
    EXPECT_TRUE(pf->timerEnabled(TimerId::Tick)) << "the clock runs on";
    EXPECT_FALSE(pf->ended());
}

TEST_F(Program, AboutThenClose) {
    startWith(UsedSettings(), 10, 0, 0);
    openPanel();
    panelClick(210, 202);  // About
    EXPECT_EQ(st().aboutShown, 1);
    run(2500);
    EXPECT_FALSE(pf->timerEnabled(TimerId::Tick));
    EXPECT_EQ(win(WindowId::Clock).image.pixels(), surf(app).dialBackground.pixels()) << "the about picture shows";
    // Press and release on the clock does not restart it while the about picture shows.
    app->onPress(WindowId::Clock, MouseButton::Left, 50, 50);
    app->onRelease(WindowId::Clock, MouseButton::Left, 50, 50);
    EXPECT_FALSE(pf->timerEnabled(TimerId::Tick));
    panelClick(215, 220);  // Close
    EXPECT_EQ(st().aboutShown, 0);
    run(2500);
    EXPECT_TRUE(pf->timerEnabled(TimerId::Tick));
    EXPECT_EQ(win(WindowId::Clock).x, 100);
}

TEST_F(Program, DragSinksFollowsAndLifts) {
    startWith(UsedSettings(), 10, 0, 0);
    // Press and release without moving: sink 3, rise 3; the tick is off in between.
    app->onPress(WindowId::Clock, MouseButton::Left, 40.4, 60.6);
    EXPECT_EQ(st().pressPoint, (PointI{40, 61}));
    EXPECT_EQ(win(WindowId::Clock).x, 103);
    EXPECT_FALSE(win(WindowId::Shadow).visible);
    EXPECT_FALSE(pf->timerEnabled(TimerId::Tick));
    app->onRelease(WindowId::Clock, MouseButton::Left, 40, 61);
    EXPECT_EQ(win(WindowId::Clock).x, 100);
    EXPECT_TRUE(win(WindowId::Shadow).visible);
    EXPECT_EQ(win(WindowId::Shadow).x, 103);
    EXPECT_TRUE(pf->timerEnabled(TimerId::Tick));
    EXPECT_EQ(st().dragFlag, 0);

    // Held 30 pixels right of the press point: each move creeps 2 pixels (30 twips).
    app->onPress(WindowId::Clock, MouseButton::Left, 40, 61);
    app->onMove(WindowId::Clock, 1, 70, 61);
    EXPECT_EQ(win(WindowId::Clock).x, 105);
    app->onMove(WindowId::Clock, 1, 70, 61);
    EXPECT_EQ(win(WindowId::Clock).x, 107);
    app->onMove(WindowId::Clock, 0, 70, 61);
    EXPECT_EQ(win(WindowId::Clock).x, 107) << "moves without the left button do nothing";
    app->onRelease(WindowId::Clock, MouseButton::Left, 70, 61);
    EXPECT_EQ(win(WindowId::Clock).x, 104);
    EXPECT_EQ(win(WindowId::Shadow).x, 107);

    // That release lifted the clock whatever lay under the pointer: a press and release
    // without a move now sinks and lifts it in place.
    app->onPress(WindowId::Clock, MouseButton::Left, 40, 61);
    EXPECT_EQ(win(WindowId::Clock).x, 107);
    EXPECT_FALSE(win(WindowId::Shadow).visible);
    app->onRelease(WindowId::Clock, MouseButton::Left, 200, 200);  // off the dial
    EXPECT_EQ(win(WindowId::Clock).x, 104);
    EXPECT_EQ(st().dragFlag, 0);
    run(100);
    EXPECT_EQ(win(WindowId::Shadow).x, 107);
    EXPECT_TRUE(win(WindowId::Shadow).visible);
}

TEST_F(Program, RightButtonDuringTheOpening) {
    writeSettings(UsedSettings());
    setTime(2026, 3, 5, 10, 0, 0);
    ASSERT_TRUE(app->start());
    run(500);
    app->onPress(WindowId::Clock, MouseButton::Right, 50, 50);
    EXPECT_FALSE(win(WindowId::Panel).visible) << "ignored while the dissolve runs";
    openPanel();
    EXPECT_TRUE(win(WindowId::Panel).visible) << "the tray's right button works";
    // Centred on the screen.
    EXPECT_EQ(win(WindowId::Panel).x, (1024 - 274) / 2);
    // Exit before the lift saves the place the clock has when lifted: where it started.
    panelClick(210, 238);
    SettingsRecord saved;
    posix::LoadSettings(path("halvane.ini"), saved);
    EXPECT_EQ(saved.left, 1500);
    EXPECT_EQ(saved.top, 1500);
}

TEST_F(Program, AClockClosedWhileSunkIsSavedWhereItStandsLifted) {
    // Closed at every moment of the opening (sunk 3, then 2 after step 19, lifted after 20), and
    // while held with and without a drag: the place saved is the lifted one, so quick restarts
    // never walk the clock down the screen.
    const struct {
        const char* when;
        std::uint64_t runMs;  // after the start
        bool hold;            // a left press, then moves of (dx, dy) pixels, before the close
        int dx, dy;
        std::int16_t left, top;
    } cases[] = {
        {"at once", 0, false, 0, 0, 1500, 1500},
        {"in the middle of the opening", 1000, false, 0, 0, 1500, 1500},
        {"after the first lift", 1950, false, 0, 0, 1500, 1500},
        {"after the opening", 2200, false, 0, 0, 1500, 1500},
        {"held without a move", 2200, true, 0, 0, 1500, 1500},
        // The clock creeps the pointer's offset in twips, on whole pixels: one right, one up.
        {"dragged 20 right and 10 up", 2200, true, 20, -10, 1515, 1485},
        {"held during the opening", 500, true, 0, 0, 1500, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        SettingsRecord r = UsedSettings();
        for (int restart = 0; restart < 5; ++restart) {
            writeSettings(r);
            sim::SimDesktop d;
            d.setProgramDirectory(path(""));
            d.setLocalTime(sim::CivilTime{2026, 3, 5, 10, 0, 0, 0});
            sim::SimPlatform p(d);
            ClockApp a(p);
            ASSERT_TRUE(a.start());
            d.runFor(c.runMs);
            if (c.hold) {
                a.onPress(WindowId::Clock, MouseButton::Left, 50, 50);
                if (c.dx || c.dy) a.onMove(WindowId::Clock, 1, 50 + c.dx, 50 + c.dy);
            }
            a.onCloseRequest();
            ASSERT_TRUE(p.ended());
            ASSERT_TRUE(posix::LoadSettings(path("halvane.ini"), r));
            if (c.dx || c.dy) break;  // a drag moves it once
        }
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
    }
}

TEST_F(Program, PanelDraggedByItsEmptyArea) {
    startWith(UsedSettings(), 10, 0, 0);
    openPanel();
    const int x0 = win(WindowId::Panel).x, y0 = win(WindowId::Panel).y;
    app->onPress(WindowId::Panel, MouseButton::Left, 10, 20);
    app->onMove(WindowId::Panel, 1, 25, 30);
    EXPECT_EQ(win(WindowId::Panel).x, x0 + 15);
    EXPECT_EQ(win(WindowId::Panel).y, y0 + 10);
    app->onRelease(WindowId::Panel, MouseButton::Left, 25, 30);
    app->onMove(WindowId::Panel, 0, 40, 40);
    EXPECT_EQ(win(WindowId::Panel).x, x0 + 15) << "the drag ends with the button";
    // A right click gives no feedback while the last left click started a drag.
    const std::size_t sounds = desk.soundRequests.size();
    st().settings.effects = 1;
    panelClick(100, 100, MouseButton::Right);
    EXPECT_TRUE(soundsPlayed(sounds).empty());
}

TEST_F(Program, HelpOpensTheHelpFileElseTheWebPageElseSaysSo) {
    startWith(UsedSettings(), 10, 0, 0);
    openPanel();
    const std::string folder = st().appPath;
    const struct {
        bool hlp, html;
        const char* opened;  // what the platform was asked to show last
        bool message;
    } cases[] = {
        {true, true, "halvane.hlp", false},
        {true, false, "halvane.hlp", false},
        {false, true, "halvane.html", false},
        {false, false, "halvane.html", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hlp ? "help file" : "no help file") + (c.html ? ", page" : ", no page"));
        std::filesystem::remove(path("halvane.hlp"));
        std::filesystem::remove(path("halvane.html"));
        if (c.hlp) std::ofstream(path("halvane.hlp")) << "?";
        if (c.html) std::ofstream(path("halvane.html")) << "<html></html>";
        const std::size_t from = desk.log.size();
        panelClick(205, 187);
        EXPECT_EQ(pf->lastHelpPath(), path(c.opened));
        std::vector<std::string> ops;
        for (std::size_t i = from; i < desk.log.size(); ++i) {
            Json line;
            ASSERT_TRUE(Json::parse(desk.log[i], line));
            const std::string op = line.find("op")->asString();
            if (op == "openHelp" || op == "openDocument" || op == "showMessage") ops.push_back(op);
            if (op == "showMessage") {
                EXPECT_EQ(line.find("owner")->asString(), "Panel");
                EXPECT_EQ(line.find("text")->asString(), HelpMissingMessage(folder));
            }
        }
        std::vector<std::string> wanted{"openHelp"};
        if (!c.hlp) wanted.push_back("openDocument");
        if (c.message) wanted.push_back("showMessage");
        EXPECT_EQ(ops, wanted) << "the help file first, the page when that fails, the message when both do";
        EXPECT_TRUE(win(WindowId::Panel).visible) << "the panel stays open";
    }
    // The message names the folder the user can find the help in.
    EXPECT_NE(HelpMissingMessage(folder).find(folder), std::string::npos);
    ASSERT_TRUE(pf->lastMessage().has_value());
}

TEST_F(Program, TrayLeftButtonBringsTheHiddenClockBack) {
    SettingsRecord r = UsedSettings();
    r.autoHide = 1;
    r.music = 1;
    desk.cursor = {500, 400};
    startWith(r, 10, 0, 0);
    run(33'000);
    ASSERT_FALSE(win(WindowId::Clock).visible);
    EXPECT_FALSE(pf->timerEnabled(TimerId::Music));
    app->onTrayButton(MouseButton::Left);
    EXPECT_TRUE(win(WindowId::Clock).visible);
    EXPECT_TRUE(win(WindowId::Shadow).visible);
    EXPECT_TRUE(pf->timerEnabled(TimerId::Music));
    EXPECT_EQ(st().autoHideCounter, 0);
    // Other buttons do nothing.
    for (const MouseButton b : {MouseButton::None, MouseButton::Middle}) app->onTrayButton(b);
    EXPECT_FALSE(win(WindowId::Panel).visible);
}

TEST_F(Program, MusicCutByAChimeRestartsAtTheFirstFreeSecond) {
    WriteWav(path("bgm.wav"), 3000);
    WriteWav(path("chime01.wav"), 1500);
    SettingsRecord r = UsedSettings();
    r.music = 1;
    r.chime = ChimeHourly;
    startWith(r, 10, 59, 50);
    runTo(11, 0, 5);
    // Find the chime and the first music start after it.
    std::uint64_t chimeAt = 0, restart = 0;
    for (const auto& q : desk.soundRequests) {
        if (q.file == "chime01.wav" && q.accepted) {
            chimeAt = q.t;
            EXPECT_EQ(q.cut, "bgm.wav") << "the chime cuts the music";
        } else if (chimeAt && !restart && q.file == "bgm.wav" && q.accepted) {
            restart = q.t;
        }
    }
    ASSERT_NE(chimeAt, 0u);
    ASSERT_NE(restart, 0u);
    const LocalTime at = sim::LocalTimeFromMs(desk.localAtZero + static_cast<std::int64_t>(restart));
    EXPECT_EQ(at.second, 2) << "the chime ends at 11:00:01.5; the music starts in the next second";
}

TEST_F(Program, NoChimeWhileHiddenOrWaitingForADialChange) {
    SettingsRecord r = UsedSettings();
    r.chime = ChimeQuarterly;
    r.autoHide = 1;
    desk.cursor = {500, 400};
    startWith(r, 10, 14, 20);
    runTo(10, 14, 59);
    ASSERT_FALSE(win(WindowId::Clock).visible) << "hidden 31 s after it was shown";
    runTo(10, 15, 5);
    // A dial chosen in the panel stops the clock until Close: 10:30:00 passes in silence.
    app->onTrayButton(MouseButton::Left);
    openPanel();
    panelClick(50, 103);
    runTo(10, 30, 5);
    const auto played = soundsPlayed();
    EXPECT_EQ(std::count(played.begin(), played.end(), std::string("chime01.wav")), 0);
    // Nor is a passed moment made up afterwards.
    panelClick(215, 220);
    runTo(10, 30, 10);
    const auto after = soundsPlayed();
    EXPECT_EQ(std::count(after.begin(), after.end(), std::string("chime01.wav")), 0);
}

TEST_F(Program, NoChimeWhileHeldOrStopped) {
    SettingsRecord r = UsedSettings();
    r.chime = ChimeQuarterly;
    startWith(r, 10, 14, 55);
    app->onPress(WindowId::Clock, MouseButton::Left, 50, 50);  // held across 10:15:00
    runTo(10, 15, 3);
    app->onRelease(WindowId::Clock, MouseButton::Left, 50, 50);
    runTo(10, 15, 10);
    const auto played = soundsPlayed();
    EXPECT_EQ(std::count(played.begin(), played.end(), std::string("chime01.wav")), 0);
    // Shut-down silences the sound at once.
    app->onCloseRequest();
    ASSERT_FALSE(desk.soundRequests.empty());
    EXPECT_TRUE(desk.soundRequests.back().file.empty());
    EXPECT_EQ(desk.soundRequests.back().flags, win32args::kStopSoundFlags);
}

}  // namespace
}  // namespace hv::test

namespace hv::test {
namespace {

TEST_F(Program, PanelKeepsItsPixelSizeAndIsCentredAtEveryDpi) {
    for (const int dpi : {96, 120}) {
        sim::SimDesktop d;
        d.setProgramDirectory(path(""));
        d.setScreen(1024, 768, dpi);
        sim::SimPlatform p(d);
        ClockApp a(p);
        writeSettings(UsedSettings());
        d.setLocalTime(sim::CivilTime{2026, 3, 5, 10, 0, 0, 0});
        a.start();
        d.runFor(2500);
        a.onTrayButton(MouseButton::Right);
        const sim::SimWindow& panel = p.window(WindowId::Panel);
        ASSERT_TRUE(panel.visible);
        EXPECT_EQ(panel.width, 274) << dpi;
        EXPECT_EQ(panel.height, 267) << dpi;
        const double tpp = 1440.0 / dpi;
        EXPECT_EQ(panel.x, std::nearbyint((1024 * tpp - 274 * tpp) / 2 / tpp)) << dpi;
        EXPECT_EQ(panel.y, std::nearbyint((768 * tpp - 267 * tpp) / 2 / tpp)) << dpi;
    }
}

}  // namespace
}  // namespace hv::test
