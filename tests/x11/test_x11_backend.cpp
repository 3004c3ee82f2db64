// The X11 backend's parts that need no display: window shapes against the simulator's regions,
// the tray icon's decoding, opening WAV files and streaming them, and the sound player's rules.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <iterator>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "resources/embedded.h"
#include "shell/sim/sim_platform.h"
#include "shell/linux/linux_icon.h"
#include "shell/x11/x11_platform.h"
#include "shell/linux/linux_shape.h"
#include "shell/linux/linux_sound.h"

namespace hv::x11 {
namespace {

// --- shapes ---------------------------------------------------------------------------------------

// Paints the runs into a grid and checks every pixel of the area (and a margin round it) against
// the simulator's region, which is the rule the program's pictures were drawn for.
void ExpectSameAsSim(const std::vector<ShapeRect>& rects, const sim::SimRegion& region, int w, int h) {
    constexpr int kMargin = 4;
    std::vector<int> cover(static_cast<std::size_t>((w + 2 * kMargin) * (h + 2 * kMargin)), 0);
    for (const ShapeRect& r : rects) {
        ASSERT_EQ(r.height, 1);
        ASSERT_GT(r.width, 0);
        for (int x = r.x; x < r.x + r.width; ++x) {
            ASSERT_TRUE(x >= -kMargin && x < w + kMargin && r.y >= -kMargin && r.y < h + kMargin);
            ++cover[static_cast<std::size_t>((r.y + kMargin) * (w + 2 * kMargin) + x + kMargin)];
        }
    }
    for (int y = -kMargin; y < h + kMargin; ++y)
        for (int x = -kMargin; x < w + kMargin; ++x) {
            const int c = cover[static_cast<std::size_t>((y + kMargin) * (w + 2 * kMargin) + x + kMargin)];
            ASSERT_LE(c, 1) << "pixel covered twice at " << x << "," << y;
            ASSERT_EQ(c == 1, region.contains(x, y)) << "pixel " << x << "," << y;
        }
}

TEST(X11Shape, EllipsesMatchTheSimulatorPixelForPixel) {
    const std::array<std::array<int, 4>, 5> cases{{
        {0, 0, 111, 111},  // the clock and its shadow
        {0, 0, 1, 1},
        {2, 3, 40, 11},    // flat, off the origin
        {0, 0, 7, 30},     // tall, odd width
        {5, 5, 5, 9},      // empty
    }};
    for (const auto& c : cases) {
        sim::SimRegion region;
        region.kind = sim::SimRegion::Kind::Ellipse;
        region.left = c[0];
        region.top = c[1];
        region.right = c[2];
        region.bottom = c[3];
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << "," << c[2] << "," << c[3]);
        ExpectSameAsSim(EllipseShape(c[0], c[1], c[2], c[3]), region, 112, 112);
    }
}

TEST(X11Shape, PolygonsFillByWindingLikeTheSimulator) {
    const std::vector<std::vector<PointI>> cases{
        // The settings panel's outline.
        {{0, 0}, {128, 3}, {266, 0}, {266, 13}, {267, 13}, {267, 269}, {17, 269}, {17, 262}, {4, 262}, {4, 143}},
        // A star drawn in one stroke: its centre is wound twice and still inside.
        {{50, 0}, {80, 100}, {0, 35}, {100, 35}, {20, 100}},
        // A bow tie, the two halves turning opposite ways.
        {{0, 0}, {60, 40}, {60, 0}, {0, 40}},
        // Too few points for an area.
        {{0, 0}, {10, 10}},
    };
    for (const auto& pts : cases) {
        sim::SimRegion region;
        region.kind = sim::SimRegion::Kind::Polygon;
        region.points = pts;
        SCOPED_TRACE(testing::Message() << pts.size() << " points");
        if (pts.size() < 3) {
            EXPECT_TRUE(PolygonShape(pts).empty());
            continue;
        }
        ExpectSameAsSim(PolygonShape(pts), region, 270, 270);
    }
}

TEST(X11Shape, StarCentreIsInsideAndRowsAreBanded) {
    const std::vector<PointI> star{{50, 0}, {80, 100}, {0, 35}, {100, 35}, {20, 100}};
    const std::vector<ShapeRect> rects = PolygonShape(star);
    bool centre = false;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const ShapeRect& r = rects[i];
        if (r.y == 50 && r.x <= 50 && 50 < r.x + r.width) centre = true;
        // YX-banded: rows in order, runs of a row left to right and apart.
        if (i > 0) {
            const ShapeRect& p = rects[i - 1];
            EXPECT_TRUE(p.y < r.y || (p.y == r.y && p.x + p.width < r.x)) << i;
        }
    }
    EXPECT_TRUE(centre);
}

// --- the tray icon ----------------------------------------------------------------------------------

TEST(X11Icon, ProgramIconHasBothSizesWithClearCorners) {
    const std::vector<IconImage> images = DecodeIco(EmbeddedFile("halvane.ico"));
    ASSERT_EQ(images.size(), 2u);
    for (const IconImage& img : images) {
        SCOPED_TRACE(img.width);
        ASSERT_EQ(img.pixels.size(), static_cast<std::size_t>(img.width * img.height));
        EXPECT_EQ(img.opaque[0], 0) << "the round icon's corner is clear";
        EXPECT_EQ(img.opaque[static_cast<std::size_t>(img.height / 2 * img.width + img.width / 2)], 1);
    }
    EXPECT_EQ(PickIcon(images, 22, 22)->width, 16);
    EXPECT_EQ(PickIcon(images, 48, 48)->width, 32);
    EXPECT_EQ(PickIcon(images, 8, 8)->width, 16);  // nothing fits: the smallest
    EXPECT_EQ(PickIcon({}, 22, 22), nullptr);
}

std::vector<std::uint8_t> TinyIcon(int bits) {
    // One 2 x 2 entry; the AND mask clears the top-left pixel.
    std::vector<std::uint8_t> b(6 + 16);
    b[2] = 1;
    b[4] = 1;
    b[6] = 2;
    b[7] = 2;
    const std::size_t colourStride = ((2 * static_cast<std::size_t>(bits) + 31) / 32) * 4;
    const std::size_t palette = bits <= 8 ? (1u << bits) * 4 : 0;
    std::vector<std::uint8_t> dib(40 + palette + colourStride * 2 + 4 * 2, 0);
    dib[0] = 40;
    dib[4] = 2;
    dib[8] = 4;
    dib[12] = 1;
    dib[14] = static_cast<std::uint8_t>(bits);
    if (bits <= 8) {
        dib[40 + 4 + 2] = 0xFF;  // palette[1] = red
    }
    const std::size_t rows = 40 + palette;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            std::uint8_t* p = dib.data() + rows + colourStride * static_cast<std::size_t>(y);
            if (bits == 4) p[0] = 0x11;
            else if (bits == 8) p[x] = 1;
            else if (bits == 1) p[0] = 0xC0;
            else {
                p[x * (bits / 8) + 2] = 0xFF;  // red
                if (bits == 32) p[x * 4 + 3] = 0xFF;
            }
        }
    // Stored bottom-up: the mask row of the top line is the second one.
    dib[rows + colourStride * 2 + 4] = 0x80;
    if (bits == 32) dib[rows + colourStride + 3] = 0;  // alpha clears the top-left pixel
    const auto size = static_cast<std::uint32_t>(dib.size());
    std::memcpy(b.data() + 6 + 8, &size, 4);
    const std::uint32_t offset = 22;
    std::memcpy(b.data() + 6 + 12, &offset, 4);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

TEST(X11Icon, EveryDepthDecodesWithItsMask) {
    for (const int bits : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bits);
        const std::vector<IconImage> images = DecodeIco(TinyIcon(bits));
        ASSERT_EQ(images.size(), 1u);
        const IconImage& img = images[0];
        EXPECT_EQ(img.opaque, (std::vector<std::uint8_t>{0, 1, 1, 1}));
        EXPECT_EQ(img.pixels[3], 0xFF0000u);
    }
}

TEST(X11Icon, DamagedFilesGiveNoImagesAndReadNothingOutside) {
    const std::vector<std::uint8_t> good = TinyIcon(4);
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const std::vector<std::uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_TRUE(DecodeIco(part).empty()) << cut;
    }
    std::vector<std::uint8_t> huge = good;
    huge[22 + 4] = 0xFF;  // width 255 + a lying size
    huge[22 + 5] = 0x7F;
    EXPECT_TRUE(DecodeIco(huge).empty());
}

// --- pixel layouts ------------------------------------------------------------------------------

TEST(X11PixelFormat, RowsEncodeAsEachPixelWouldInEveryLayout) {
    struct Layout {
        const char* name;
        unsigned long r, g, b;
    };
    const std::vector<Layout> layouts{
        {"RGB, 24 bits", 0xFF0000, 0x00FF00, 0x0000FF},
        {"BGR, 24 bits", 0x0000FF, 0x00FF00, 0xFF0000},
        {"RGB in the top bytes", 0xFF000000, 0x00FF0000, 0x0000FF00},
        {"565", 0xF800, 0x07E0, 0x001F},
        {"10 bits a channel", 0x3FF00000, 0x000FFC00, 0x000003FF},
    };
    std::vector<Colour> row;
    for (Colour c = 0; c < 0x1000000; c += 0x010305) row.push_back(c);
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        PixelFormat f;
        f.setMasks(l.r, l.g, l.b);
        std::vector<std::uint32_t> out(row.size());
        f.encodeRow(row.data(), out.data(), static_cast<int>(row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) ASSERT_EQ(out[i], f.encode(row[i])) << i;
        // Byte-wide channels come back exactly.
        if (f.bytes) {
            for (std::size_t i = 0; i < row.size(); ++i) ASSERT_EQ(f.decode(out[i]), row[i]) << i;
        }
    }
}

// --- the test clock -----------------------------------------------------------------------------

TEST(X11TestClock, ReadsAMomentAndARunAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        std::int64_t runMs;
    };
    const std::vector<Case> cases{
        {"2026-03-05 11:59:25 70", true, 70'000},
        {"2024-02-29 00:00:00 0", true, 0},
        {"1970-01-01 00:00:00 1234567", true, 1'234'567'000},
        {"2026-03-05 11:59:25", false, 0},
        {"2026-03-05 11:59:25 ", false, 0},
        {"2026-03-05 11:59:25 -1", false, 0},
        {"2026-03-05 11:59:25 12345678", false, 0},
        {"2026-3-05 11:59:25 70", false, 0},
        {"2026-03-05T11:59:25 70", false, 0},
        {"2025-02-29 00:00:00 5", false, 0},
        {"2026-13-01 00:00:00 5", false, 0},
        {"2026-03-05 24:00:00 5", false, 0},
        {"1969-12-31 23:59:59 5", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        TestClock clock;
        std::string error;
        EXPECT_EQ(ParseTestClock(c.text, clock, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_TRUE(clock.on);
            EXPECT_EQ(clock.runMs, c.runMs) << c.text;
        } else {
            EXPECT_NE(error.find("HALVANE_TEST_CLOCK"), std::string::npos) << c.text;
        }
    }
    TestClock clock;
    std::string error;
    ASSERT_TRUE(ParseTestClock("2026-03-05 11:59:25 70", clock, error));
    EXPECT_EQ(clock.startMs, 1'772'711'965'000);  // 2026-03-05 11:59:25 counted from 1970-01-01
}

// --- WAV files ------------------------------------------------------------------------------------

// A folder of its own for the files a test writes.
class TempDir {
public:
    TempDir() : path_(std::filesystem::temp_directory_path() / ("halvane-x11-" + std::to_string(::getpid()) + "-" +
                                                              std::to_string(counter_++))) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string p = (path_ / name).string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

// 8-bit mono at `rate` frames a second, `ms` long, with the given format tag.
std::vector<std::uint8_t> SilentWav(unsigned ms, unsigned rate = 1000, unsigned tag = 1) {
    std::vector<std::uint8_t> b;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto text = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
    };
    const std::uint32_t bytes = rate * ms / 1000;
    text("RIFF");
    put(36 + bytes, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(tag, 2);
    put(1, 2);
    put(rate, 4);
    put(rate, 4);
    put(1, 2);
    put(8, 2);
    text("data");
    put(bytes, 4);
    b.resize(b.size() + bytes, 0x80);
    return b;
}

TEST(X11Wav, OpensPlayableFilesAndRefusesTheRest) {
    TempDir dir;
    std::vector<std::uint8_t> cut = SilentWav(500);
    cut.resize(cut.size() - 10);
    struct Case {
        const char* name;
        std::string path;
        const char* error;  // nullptr: opens
        std::uint64_t ms;
    };
    const std::vector<Case> cases{
        {"half a second", dir.file("a.wav", SilentWav(500)), nullptr, 500},
        {"no samples", dir.file("b.wav", SilentWav(0)), nullptr, 0},
        {"missing", dir.path("none.wav"), "missing", 0},
        {"a folder", dir.path(""), "not a file", 0},
        {"a FIFO, refused without waiting for a writer", [&dir] {
             const std::string fifo = dir.path("fifo.wav");
             mkfifo(fifo.c_str(), 0600);
             return fifo;
         }(), "not a file", 0},
        {"cut short", dir.file("c.wav", cut), "chunk runs past the end of the file", 0},
        {"not PCM", dir.file("d.wav", SilentWav(500, 1000, 3)), "not PCM", 0},
        {"empty", dir.file("e.wav", {}), "shorter than a RIFF header", 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto sound = OpenWav(c.path, &error);
        if (!c.error) {
            ASSERT_TRUE(sound) << c.name << ": " << error;
            EXPECT_EQ(sound->durationMs(), c.ms) << c.name;
        } else {
            EXPECT_FALSE(sound) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

TEST(X11Wav, ReadsTheSamplesFromTheFileInBlocks) {
    TempDir dir;
    std::vector<std::uint8_t> bytes = SilentWav(100);  // 100 samples
    for (std::size_t i = 0; i < 100; ++i) bytes[44 + i] = static_cast<std::uint8_t>(i);
    const auto sound = OpenWav(dir.file("ramp.wav", bytes), nullptr);
    ASSERT_TRUE(sound);
    std::vector<std::uint8_t> block(30);
    std::vector<std::uint8_t> all;
    for (std::uint64_t at = 0;;) {
        const std::size_t n = sound->read(at, block);
        if (n == 0) break;
        all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        at += n;
    }
    ASSERT_EQ(all.size(), 100u);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], i);
}

TEST(X11Wav, ShippedSoundsAllOpen) {
    for (const char* name : {"bgm.wav", "open.wav", "change.wav", "push.wav", "chime01.wav"}) {
        std::string error;
        const auto sound = OpenWav(std::string(HALVANE_SOURCE_DIR) + "/resources/" + name, &error);
        ASSERT_TRUE(sound) << name << ": " << error;
        EXPECT_GT(sound->durationMs(), 0u) << name;
    }
}

// --- the loop's quiet firings ---------------------------------------------------------------------

// A program that says every tick is quiet for the given time.
struct QuietFor : PlatformEvents {
    std::int64_t ms = 0;
    void onTimer(TimerId) override {}
    void onPress(WindowId, MouseButton, double, double) override {}
    void onMove(WindowId, unsigned, double, double) override {}
    void onRelease(WindowId, MouseButton, double, double) override {}
    void onTrayButton(MouseButton) override {}
    void onMenuKey() override {}
    void onCloseRequest() override {}
    void onPanelCloseRequest() override {}
    void onPanelActivated() override {}
    std::int64_t quietMs(TimerId t) override { return t == TimerId::Tick ? ms : 0; }
};

TEST(LinuxLoop, SleepsPastQuietFiringsAndReportsThemOnce) {
    struct Case {
        std::int64_t quiet;      // what the program answers at 1000
        std::int64_t nextFiring; // when the loop then wakes for the tick
        std::int64_t lookAt;     // the loop looks at the timers then
        std::uint32_t skipped;   // firings reported
        std::int64_t lastDue;
    };
    // The tick is due at 1060, 1120, ... (enabled at 1000).
    const Case cases[] = {
        {0, 1060, 1060, 0, 0},                  // not quiet: the next firing counts
        {940, 1960, 1960, 15, 1900},            // quiet to the next second: 1060..1900 left out
        {940, 1960, 1500, 8, 1480},             // woken early (input): what is due by then, no more
        {60, 1060, 1060, 0, 0},                 // the firing at exactly the quiet time's end counts
        {61, 1120, 1120, 1, 1060},
        {kQuietUntilWoken, INT64_MAX, 5000, 66, 4960},  // until an event
    };
    for (const Case& c : cases) {
        lnx::Timers timers{};
        lnx::EnableTimer(timers, TimerId::Tick, 1000);
        QuietFor program;
        program.ms = c.quiet;
        lnx::PlanTimers(timers, 1000, program);
        EXPECT_EQ(lnx::NextTimerDue(timers), c.nextFiring) << c.quiet;
        std::uint32_t count = 0;
        std::int64_t last = 0;
        int reports = 0;
        auto report = [&](TimerId, std::uint32_t n, std::int64_t lastDue, int interval) {
            ++reports;
            count = n;
            last = lastDue;
            EXPECT_EQ(interval, 60);
        };
        lnx::CatchUpTimers(timers, c.lookAt, report);
        EXPECT_EQ(count, c.skipped) << c.quiet << " at " << c.lookAt;
        if (c.skipped) {
            EXPECT_EQ(last, c.lastDue) << c.quiet;
        }
        lnx::CatchUpTimers(timers, c.lookAt, report);
        EXPECT_EQ(reports, c.skipped ? 1 : 0) << "reported once";
        // What is due now fires; nothing left out fires.
        const auto due = lnx::TakeDueTimer(timers, c.lookAt);
        EXPECT_EQ(due.has_value(), c.lookAt == c.nextFiring) << c.quiet;
    }
}

// --- the player ----------------------------------------------------------------------------------

class X11SoundPlayer : public ::testing::Test {
protected:
    std::shared_ptr<const WavStream> silence(unsigned ms) {
        auto sound = OpenWav(dir_.file("s" + std::to_string(ms) + ".wav", SilentWav(ms)), nullptr);
        EXPECT_TRUE(sound);
        return sound;
    }

private:
    TempDir dir_;
};

TEST_F(X11SoundPlayer, PlaysUntilItsEndOrAStop) {
    SoundPlayer player(false);
    EXPECT_FALSE(player.playing());
    player.start(silence(60'000));
    EXPECT_TRUE(player.playing());
    player.stop();
    EXPECT_FALSE(player.playing()) << "a stop is immediate";
    player.start(silence(30));
    player.waitUntilDone();
    EXPECT_FALSE(player.playing());
    EXPECT_FALSE(player.deviceUsed());
}

TEST_F(X11SoundPlayer, TheEndOfACutSoundDoesNotEndTheNextOne) {
    SoundPlayer player(false);
    player.start(silence(1));
    player.start(silence(60'000));
    // Let the first one's end pass: it belongs to a sound that was cut, not to the one playing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(player.playing());
    player.stop();
    EXPECT_FALSE(player.playing());
}

// The loop learns of a sound's end from the player's descriptor: readable once a sound played
// to its end, never for one that was cut or stopped.
TEST_F(X11SoundPlayer, TellsTheLoopWhenASoundPlayedOut) {
    SoundPlayer player(false);
    ASSERT_GE(player.endedFd(), 0);
    auto readable = [&](int timeoutMs) {
        pollfd p{player.endedFd(), POLLIN, 0};
        return poll(&p, 1, timeoutMs) == 1;
    };
    EXPECT_FALSE(readable(0));
    player.start(silence(60'000));
    player.stop();
    player.start(silence(400));
    player.start(silence(60'000));  // the first sound is cut
    EXPECT_FALSE(readable(600)) << "a cut or stopped sound did not end by itself";
    player.start(silence(30));
    ASSERT_TRUE(readable(2000)) << "the end of a sound that played out";
    EXPECT_TRUE(player.takeEnded()) << "silent now";
    EXPECT_FALSE(readable(0)) << "told once";
    player.start(silence(400));
    player.start(silence(30));  // the second cuts the first: one end only
    ASSERT_TRUE(readable(2000));
    EXPECT_TRUE(player.takeEnded());
    EXPECT_FALSE(readable(600));
}

// The device is ALSA's file plugin over its null device, set up for this process alone: every
// sample streamed from the file arrives there in order.
TEST_F(X11SoundPlayer, StreamsEverySampleToTheDevice) {
    TempDir home;
    const std::string out = home.path("heard.raw");
    std::ofstream(home.path(".asoundrc")) << "pcm.!default { type file slave.pcm \"null\" file \"" << out
                                          << "\" format \"raw\" }\n";
    struct HomeFor {
        std::string old;
        bool had;
        explicit HomeFor(const std::string& dir) : had(std::getenv("HOME") != nullptr) {
            if (had) old = std::getenv("HOME");
            setenv("HOME", dir.c_str(), 1);
        }
        ~HomeFor() {
            if (had) setenv("HOME", old.c_str(), 1);
            else unsetenv("HOME");
        }
    } homeFor(home.path(""));
    std::vector<std::uint8_t> bytes = SilentWav(5'000, 8000);  // 40000 samples, a few blocks
    for (std::size_t i = 0; i < 40000; ++i) bytes[44 + i] = static_cast<std::uint8_t>(i * 7);
    const auto sound = OpenWav(home.file("ramp.wav", bytes), nullptr);
    ASSERT_TRUE(sound);
    {
        SoundPlayer player(true);
        player.start(sound);
        player.waitUntilDone();
        if (!player.deviceUsed()) GTEST_SKIP() << "ALSA's file plugin is not available here";
    }
    std::ifstream in(out, std::ios::binary);
    const std::vector<std::uint8_t> heard((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(heard.size(), 40000u);
    for (std::size_t i = 0; i < 40000; ++i) ASSERT_EQ(heard[i], static_cast<std::uint8_t>(i * 7)) << i;
}

}  // namespace
}  // namespace hv::x11
