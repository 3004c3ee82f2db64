// The clock at device scale 2 beside the same clock at 1x, moment for moment: every picture it
// shows (a regular frame and each drawing order of every dial, a sweep's frames, the date marks,
// the opening dissolve, the about picture, the panel with its marks and lamps) is twice the
// pixels and, reduced by 2 x 2 averaging, close to the 1x picture; the hands stand at the same
// angles with pens twice as wide; the program's rules stay in logical pixels.
#include <cmath>
#include <string>

#include "engine/clock_rules.h"
#include "shell/posix/posix_settings_file.h"
#include "settings/panel_layout.h"
#include "tests/sim/clock_fixture.h"

namespace hv::test {
namespace {

// One clock on a 96-dpi screen at 1x and one on the same screen at 192 dpi and 2x, driven alike.
struct Twin {
    explicit Twin(int scale) {
        desk.setProgramDirectory(dir.path().string());
        desk.keepLog = false;
        if (scale == 2) {
            desk.setScreen(2048, 1536, 192);
            desk.setScale(2);
        }
        pf = std::make_unique<CapturingPlatform>(desk);
        app = std::make_unique<ClockApp>(*pf);
    }
    ~Twin() {
        app.reset();
        pf.reset();
    }
    ScratchDir dir{"halvane-scale"};
    sim::SimDesktop desk;
    std::unique_ptr<CapturingPlatform> pf;
    std::unique_ptr<ClockApp> app;
};

// How far the 2 x 2 average of a 2x picture lies from the 1x one: the mean absolute difference
// over every channel of every pixel, and the share of pixels that differ by more than a quarter
// of the range in some channel (an edge a pixel off, a mark missing). The two sets of art are
// drawn apart, antialiased at their own pixels and quantised to palettes of their own, so they
// never agree exactly; a picture drawn in the wrong place, at the wrong size or without a part
// lies far beyond both bounds.
struct Closeness {
    double meanDifference = 0;
    double farShare = 0;
};

Closeness Compare(const Surface& one, const Surface& two) {
    EXPECT_EQ(two.width(), 2 * one.width());
    EXPECT_EQ(two.height(), 2 * one.height());
    double sum = 0;
    long far = 0;
    const long pixels = static_cast<long>(one.width()) * one.height();
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            int worst = 0;
            for (int shift : {16, 8, 0}) {
                int avg = 0;
                for (int q = 0; q < 4; ++q) avg += (two.at(2 * x + (q & 1), 2 * y + (q >> 1)) >> shift) & 255;
                const int d = std::abs((avg + 2) / 4 - static_cast<int>((one.at(x, y) >> shift) & 255));
                sum += d;
                worst = std::max(worst, d);
            }
            far += worst > 64;
        }
    return {static_cast<double>(sum) / (3.0 * static_cast<double>(pixels)), static_cast<double>(far) / static_cast<double>(pixels)};
}

// The bounds: measured about 3 (mean) and 1 to 3 % (far) for the dials, less for the
// panel; a hand a pixel off or a missing date mark alone passes 5 % far.
constexpr double kMeanBound = 6.0;
constexpr double kFarBound = 0.06;

void ExpectClose(const Surface& one, const Surface& two, const std::string& what) {
    const Closeness c = Compare(one, two);
    EXPECT_LE(c.meanDifference, kMeanBound) << what;
    EXPECT_LE(c.farShare, kFarBound) << what;
}

SettingsRecord Settings(DialKind face) {
    SettingsRecord r = UsedSettings();
    r.face = face;
    r.animation = 0;  // the sprite stands, so both show the same frame
    return r;
}

void StartBoth(Twin& a, Twin& b, const SettingsRecord& r, int h, int mi, int s) {
    for (Twin* t : {&a, &b}) {
        const auto bytes = SerializeSettings(r);
        std::ofstream(t->dir.file("halvane.ini"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        t->desk.setLocalTime(sim::CivilTime{2026, 3, 5, h, mi, s, 0});
        ASSERT_TRUE(t->app->start());
    }
}

void RunBoth(Twin& a, Twin& b, std::uint64_t ms) {
    a.desk.runFor(ms);
    b.desk.runFor(ms);
}

TEST(ScaledFrames, WindowsAreTwiceThePixelsAtTheSameLogicalPlace) {
    Twin one(1), two(2);
    StartBoth(one, two, Settings(Hours12), 10, 9, 30);
    RunBoth(one, two, 2500);
    EXPECT_EQ(one.app->deviceScale(), 1);
    EXPECT_EQ(two.app->deviceScale(), 2);
    const sim::SimWindow& c1 = one.pf->window(WindowId::Clock);
    const sim::SimWindow& c2 = two.pf->window(WindowId::Clock);
    EXPECT_EQ(c2.width, 224);
    EXPECT_EQ(c2.height, 224);
    EXPECT_EQ(c2.x, 2 * c1.x);
    EXPECT_EQ(c2.y, 2 * c1.y);
    // The shadow 3 logical pixels off: 6 device pixels.
    const sim::SimWindow& s2 = two.pf->window(WindowId::Shadow);
    EXPECT_EQ(s2.x - c2.x, 6);
    EXPECT_EQ(s2.y - c2.y, 6);
    EXPECT_EQ(s2.image.width(), 224);
    // The round window cut at 2x: a device pixel just inside the 1x circle's staircase is in,
    // the corners are out.
    EXPECT_TRUE(c2.region.contains(112, 112));
    EXPECT_FALSE(c2.region.contains(0, 0));
    EXPECT_FALSE(c2.region.contains(223, 223));
    int inside1 = 0, inside2 = 0;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 224; ++x) {
            inside2 += c2.region.contains(x, y);
            if (x < 112 && y < 112) inside1 += c1.region.contains(x, y);
        }
    EXPECT_NEAR(inside2, 4 * inside1, 4 * inside1 / 100);
    // The program's own numbers are logical: the same twips per pixel and place.
    EXPECT_EQ(ClockAppProbe::state(*two.app).twipsPerPixelX, 15);
    EXPECT_EQ(two.pf->windowRect(WindowId::Clock).left, one.pf->windowRect(WindowId::Clock).left);
}

// Every dial at the moments that draw it differently: a regular frame, the second before a
// fly-back's minute sweep (order M), the second before the hour sweep (order H), with the date
// marks of the day.
TEST(ScaledFrames, EveryDialAtEveryDrawingOrderIsCloseToItsOneTimesFrame) {
    struct Moment {
        int h, mi, s;
    };
    const Moment moments[] = {{10, 9, 30}, {10, 29, 59}, {17, 59, 59}, {23, 59, 29}};
    for (DialKind face : {FlybackA, FlybackB, Hours12, Hours24}) {
        for (const Moment& m : moments) {
            Twin one(1), two(2);
            StartBoth(one, two, Settings(face), m.h, m.mi, m.s - 3 < 0 ? 0 : m.s - 3);
            RunBoth(one, two, 2400);
            RunBoth(one, two, 600 + 100);  // into the second of the moment
            const std::string what = "face " + std::to_string(face) + " at " + std::to_string(m.h) + ":" +
                                     std::to_string(m.mi) + ":" + std::to_string(m.s);
            const Surface& f1 = one.pf->window(WindowId::Clock).image;
            const Surface& f2 = two.pf->window(WindowId::Clock).image;
            ExpectClose(f1, f2, what);
            // The hands at the same angles: the program computed the same vectors, and where the
            // 1x picture has hand ink along a hand, the 2x one has it at that pixel's 2 x 2 block.
            const HandSet& h1 = ClockAppProbe::state(*one.app).hands;
            const HandSet& h2 = ClockAppProbe::state(*two.app).hands;
            EXPECT_EQ(h1, h2) << what;
            for (const Vec2& tip : {h2.hourTip, h2.minuteTip, h2.secondTip}) {
                int ink1 = 0, ink2 = 0;
                for (double r = 0.45; r <= 0.85; r += 0.05) {
                    const int x = static_cast<int>(std::lround(56 + r * tip.x));
                    const int y = static_cast<int>(std::lround(56 + r * tip.y));
                    if ((f1.at(x, y) & 0xF0F0F0) != 0x404040) continue;
                    ++ink1;
                    // The block and a device pixel round it: the 1x line steps from end points
                    // rounded to whole pixels, the 2x one from the exact ones.
                    bool inBlock = false;
                    for (int dy = -1; dy <= 2; ++dy)
                        for (int dx = -1; dx <= 2; ++dx)
                            inBlock |= (f2.at(2 * x + dx, 2 * y + dy) & 0xF0F0F0) == 0x404040;
                    ink2 += inBlock;
                }
                EXPECT_EQ(ink2, ink1) << what << " hand to " << tip.x << "," << tip.y;
            }
        }
    }
}

// Pens of width w are 2w device pixels across: the hands of a 12-hour dial at 3:00:15, the
// hour and second hands level to the right, the minute hand upright, measured across the run of
// hand ink through a pixel on each one's middle.
TEST(ScaledFrames, HandPensAreTwiceAsWide) {
    Twin one(1), two(2);
    StartBoth(one, two, Settings(Hours12), 3, 0, 13);
    RunBoth(one, two, 2400);
    const Surface& f1 = one.pf->window(WindowId::Clock).image;
    const Surface& f2 = two.pf->window(WindowId::Clock).image;
    auto isHand = [](Colour p) { return (p & 0xF0F0F0) == 0x404040 || (p & 0xF0F0F0) == 0x808080; };
    // The hand-ink run through (x, y) down the column (level hands) or along the row.
    auto across = [&](const Surface& f, int x, int y, bool level) {
        if (!isHand(f.at(x, y))) return 0;
        int n = 1;
        for (int d = 1; isHand(level ? f.at(x, y - d) : f.at(x - d, y)); ++d) ++n;
        for (int d = 1; isHand(level ? f.at(x, y + d) : f.at(x + d, y)); ++d) ++n;
        return n;
    };
    struct Case {
        int x, y;    // a 1x pixel on the hand's middle
        bool level;  // the hand runs along a row
        int pen;
        const char* hand;
    };
    const Case cases[] = {
        {68, 56, true, 3, "hour"},
        {56, 36, false, 2, "minute"},
        {56 + 38, 56, true, 1, "second"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(across(f1, c.x, c.y, c.level), c.pen) << c.hand;
        EXPECT_EQ(across(f2, 2 * c.x, 2 * c.y, c.level), 2 * c.pen) << c.hand;
    }
}

// A fly-back sweep shows the same number of frames at either scale, each close to its 1x one.
TEST(ScaledFrames, SweepFramesMatchFrameForFrame) {
    Twin one(1), two(2);
    StartBoth(one, two, Settings(FlybackA), 10, 29, 50);
    RunBoth(one, two, 2400);
    const std::size_t from1 = one.pf->frames.size(), from2 = two.pf->frames.size();
    RunBoth(one, two, 8000);  // through 10:30:00, the minute hand's sweep
    std::vector<const Surface*> s1, s2;
    for (std::size_t i = from1; i < one.pf->frames.size(); ++i)
        if (one.pf->frames[i].window == WindowId::Clock) s1.push_back(&one.pf->frames[i].image);
    for (std::size_t i = from2; i < two.pf->frames.size(); ++i)
        if (two.pf->frames[i].window == WindowId::Clock) s2.push_back(&two.pf->frames[i].image);
    ASSERT_EQ(s1.size(), s2.size());
    ASSERT_GT(s1.size(), 20u);
    for (std::size_t i = 0; i < s1.size(); i += 3) ExpectClose(*s1[i], *s2[i], "sweep frame " + std::to_string(i));
}

// The opening dissolve, step by step: its 8 x 8 dither cells are 16 x 16 blocks at 2x, so the
// 2 x 2 average is the 1x step up to the art's own differences.
TEST(ScaledFrames, DissolveStepsAreTheOneTimesStepsInBlocks) {
    Twin one(1), two(2);
    StartBoth(one, two, Settings(Hours24), 8, 0, 10);
    const std::size_t from1 = one.pf->frames.size(), from2 = two.pf->frames.size();
    RunBoth(one, two, 2100);
    std::vector<const Surface*> s1, s2;
    for (std::size_t i = from1; i < one.pf->frames.size(); ++i)
        if (one.pf->frames[i].window == WindowId::Clock) s1.push_back(&one.pf->frames[i].image);
    for (std::size_t i = from2; i < two.pf->frames.size(); ++i)
        if (two.pf->frames[i].window == WindowId::Clock) s2.push_back(&two.pf->frames[i].image);
    ASSERT_EQ(s1.size(), s2.size());
    ASSERT_GE(s1.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) ExpectClose(*s1[i], *s2[i], "dissolve step " + std::to_string(i));
}

// The about picture with its engraved version, and the panel with its marks and lamps.
TEST(ScaledFrames, AboutPictureAndPanelAreCloseToTheirOneTimesPictures) {
    Twin one(1), two(2);
    SettingsRecord r = Settings(Hours24);
    r.chime = ChimeQuarterly;
    r.music = 0;
    r.autoHide = 0;
    r.notTopmost = 0;
    StartBoth(one, two, r, 9, 15, 0);
    RunBoth(one, two, 2500);
    for (Twin* t : {&one, &two}) t->app->onTrayButton(MouseButton::Right);
    RunBoth(one, two, 100);
    const Surface& p1 = one.pf->window(WindowId::Panel).image;
    const Surface& p2 = two.pf->window(WindowId::Panel).image;
    ExpectClose(p1, p2, "panel");
    EXPECT_EQ(two.pf->window(WindowId::Panel).width, 2 * kPanelWindowWidth);
    EXPECT_EQ(two.pf->window(WindowId::Panel).height, 2 * kPanelWindowHeight);
    // The selection marks (24 hours, 15 min) and the lamps, each on its own, at twice the pixels.
    struct Place {
        int x, y, size;
        const char* what;
    };
    const Place places[] = {
        {kPanelMarkX, DialMarkY(Hours24), kPanelMarkSize, "dial mark"},
        {kPanelMarkX, ChimeMarkY(ChimeQuarterly), kPanelMarkSize, "chime mark"},
        {kPanelLampX, LampY(PanelChoice::InFront), kPanelLampSize, "lit lamp"},
        {kPanelLampX, LampY(PanelChoice::Music), kPanelLampSize, "dark lamp"},
    };
    for (const Place& p : places) {
        Surface a(p.size, p.size, 0), b(p.size, p.size, 0);
        b.setScale(2);
        Blit(a, 0, 0, p.size, p.size, p1, p.x, p.y, RasterOp::Copy);
        Blit(b, 0, 0, p.size, p.size, p2, p.x, p.y, RasterOp::Copy);
        ExpectClose(a, b, p.what);
    }

    // About: its row on the panel, at the same logical place on both.
    const PanelRow* about = nullptr;
    for (const PanelRow& row : kPanelRows)
        if (row.choice == PanelChoice::About) about = &row;
    ASSERT_NE(about, nullptr);
    for (Twin* t : {&one, &two}) t->app->onPress(WindowId::Panel, MouseButton::Left, about->x0 + 5, about->y0 + 5);
    RunBoth(one, two, 2500);
    EXPECT_EQ(ClockAppProbe::state(*two.app).aboutShown, 1);
    ExpectClose(one.pf->window(WindowId::Clock).image, two.pf->window(WindowId::Clock).image, "about picture");
}

// A drag in logical pixels: the clock sinks onto its shadow (3 logical pixels, 6 device), creeps
// after the held pointer and lifts where it went, at twice the device pixels of the 1x drag; the
// place saved is the same in twips.
TEST(ScaledFrames, DragsAreInLogicalPixels) {
    Twin one(1), two(2);
    StartBoth(one, two, Settings(Hours12), 9, 0, 0);
    RunBoth(one, two, 2500);
    const int x1 = one.pf->window(WindowId::Clock).x, x2 = two.pf->window(WindowId::Clock).x;
    const int y1 = one.pf->window(WindowId::Clock).y;
    ASSERT_EQ(x2, 2 * x1);
    for (Twin* t : {&one, &two}) t->app->onPress(WindowId::Clock, MouseButton::Left, 56, 56);
    EXPECT_EQ(one.pf->window(WindowId::Clock).x, x1 + 3);
    EXPECT_EQ(two.pf->window(WindowId::Clock).x, x2 + 6);
    for (int k = 0; k < 40; ++k) {
        for (Twin* t : {&one, &two}) t->app->onMove(WindowId::Clock, static_cast<unsigned>(MouseButton::Left), 86, 71);
        RunBoth(one, two, 60);
    }
    for (Twin* t : {&one, &two}) t->app->onRelease(WindowId::Clock, MouseButton::Left, 86, 71);
    RunBoth(one, two, 200);
    const sim::SimWindow& c1 = one.pf->window(WindowId::Clock);
    const sim::SimWindow& c2 = two.pf->window(WindowId::Clock);
    EXPECT_GT(c1.x, x1 + 20) << "the 1x clock crept after the pointer";
    EXPECT_GT(c1.y, y1 + 10);
    EXPECT_NEAR(c2.x, 2 * c1.x, 1);
    EXPECT_NEAR(c2.y, 2 * c1.y, 1);
    EXPECT_EQ(two.pf->window(WindowId::Shadow).x - c2.x, 6);
    // Saved: the same twips at either scale.
    for (Twin* t : {&one, &two}) t->app->saveSettings();
    SettingsRecord r1, r2;
    ASSERT_TRUE(posix::LoadSettings(one.dir.file("halvane.ini"), r1));
    ASSERT_TRUE(posix::LoadSettings(two.dir.file("halvane.ini"), r2));
    EXPECT_NEAR(r2.left, r1.left, 15);
    EXPECT_NEAR(r2.top, r1.top, 15);
}

// The scale changes while the clock runs: it draws everything again at the new scale and keeps
// its logical place.
TEST(ScaledFrames, ScaleChangeWhileRunningRedrawsAtTheNewScale) {
    Twin one(1), two(1);
    StartBoth(one, two, Settings(FlybackB), 11, 40, 0);
    RunBoth(one, two, 2500);
    const TwipsRect before = two.pf->windowRect(WindowId::Clock);
    two.desk.setScreen(2048, 1536, 192);
    two.desk.setScale(2);
    EXPECT_EQ(two.app->deviceScale(), 2);
    EXPECT_EQ(two.pf->window(WindowId::Clock).image.width(), 224);
    RunBoth(one, two, 1000);
    ExpectClose(one.pf->window(WindowId::Clock).image, two.pf->window(WindowId::Clock).image, "after the change");
    EXPECT_EQ(two.pf->windowRect(WindowId::Clock).left, before.left);
    EXPECT_EQ(two.pf->window(WindowId::Shadow).x - two.pf->window(WindowId::Clock).x, 6);
    // And back.
    two.desk.setScreen(1024, 768, 96);
    two.desk.setScale(1);
    RunBoth(one, two, 1000);
    EXPECT_EQ(two.pf->window(WindowId::Clock).image.pixels(), one.pf->window(WindowId::Clock).image.pixels());
}

}  // namespace
}  // namespace hv::test
