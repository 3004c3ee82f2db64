// The simulated sound player: how long a file plays by the one WAV reader (durations, odd
// layouts, lying or broken headers) and the single-sound rules of the system player on
// virtual time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/sim/sim_platform.h"
#include "sound/wav.h"
#include "tests/support/scratch_dir.h"

namespace hv::sim {
namespace {

using Bytes = std::string;

// Bytes go out lowest first and the cast keeps just the low eight bits of each shift, so 8000
// (0x1F40) is written as 40 1F 00 00.
void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
}

// The default for declared stands for "use the real body size", so a lying chunk can claim any
// size except 0xFFFFFFFF itself. The id must have four characters, which is why "fmt " carries its
// trailing space.
Bytes Chunk(const char* id, const Bytes& body, std::uint32_t declared = 0xFFFFFFFFu) {
    Bytes b(id, 4);
    Put32(b, declared == 0xFFFFFFFFu ? static_cast<std::uint32_t>(body.size()) : declared);
    b += body;
    // RIFF chunks start on even offsets. The pad byte is not counted in the size field: a body of
    // "abc" declares 3 but takes 4 bytes, and a reader that skips just 3 would look for the next
    // chunk one byte too early.
    if (body.size() % 2) b += '\0';
    return b;
}

Bytes Format(std::uint32_t byteRate, std::size_t size = 16) {
    Bytes f;
    // The explicit length keeps the zero bytes; built from the bare literal, the string would end
    // after the first \x01.
    f += std::string("\x01\x00\x01\x00", 4);  // PCM, mono
    Put32(f, byteRate);                        // sample rate (8-bit mono: the same)
    Put32(f, byteRate);                        // byte rate
    f += std::string("\x01\x00\x08\x00", 4);   // block align 1, 8 bits
    // The fields above fill 16 bytes. Size 18 adds two zero bytes at the end, and size 12 cuts off
    // the block align and the sample bits.
    f.resize(size, '\0');
    return f;
}

Bytes Riff(const Bytes& chunks) {
    Bytes b = "RIFF";
    // The RIFF size leaves out the tag and the size field themselves but counts the four bytes of
    // "WAVE", hence the 4.
    Put32(b, static_cast<std::uint32_t>(4 + chunks.size()));
    return b + "WAVE" + chunks;
}

// What the player makes of a file: whether it plays, and for how long.
struct Heard {
    bool ok = false;
    std::string error;
    std::uint64_t durationMs = 0;
};

Heard Read(const Bytes& b) {
    WavInfo w;
    Heard h;
    h.ok = ParseWavHeader(std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()), w, &h.error);
    // The duration is taken from the parsed header just after a success, so a refused file reports
    // 0 instead of a value from half-filled fields.
    h.durationMs = h.ok ? w.playingMs() : 0;
    return h;
}

struct WavCase {
    const char* name;
    Bytes file;
    bool ok;
    std::uint64_t durationMs;
};

TEST(SimWav, DurationComesFromTheDataChunkAndTheByteRate) {
    // The expected time is data bytes * 1000 / byte rate, rounded up: 800 bytes at 8000 a second
    // give 100 ms, and 801 give 100.125, so 101. The LIST case has 22050 bytes at 22050 a second,
    // so 1000 ms.
    const WavCase cases[] = {
        {"plain", Riff(Chunk("fmt ", Format(8000)) + Chunk("data", Bytes(800, '\x80'))), true, 100},
        {"rounds up to whole ms", Riff(Chunk("fmt ", Format(8000)) + Chunk("data", Bytes(801, '\x80'))), true, 101},
        {"empty data", Riff(Chunk("fmt ", Format(8000)) + Chunk("data", "")), true, 0},
        {"list chunk first, odd size padded",
         Riff(Chunk("LIST", "abc") + Chunk("fmt ", Format(22050)) + Chunk("data", Bytes(22050, '\0'))), true, 1000},
        {"data before format", Riff(Chunk("data", Bytes(4000, '\0')) + Chunk("fmt ", Format(8000))), true, 500},
        {"long format chunk", Riff(Chunk("fmt ", Format(8000, 18)) + Chunk("data", Bytes(80, '\0'))), true, 10},
    };
    for (const auto& c : cases) {
        const Heard info = Read(c.file);
        EXPECT_EQ(info.ok, c.ok) << c.name << ": " << info.error;
        EXPECT_EQ(info.durationMs, c.durationMs) << c.name;
    }
}

TEST(SimWav, MalformedHeadersAreRefusedWithoutReadingPastTheEnd) {
    // This file is 844 bytes long: 12 of RIFF header, 24 of format chunk, 8 of data header and 800
    // samples. Cutting it to 10 ends inside "WAVE", and dropping the last byte leaves 799 samples
    // where 800 are declared.
    const Bytes good = Riff(Chunk("fmt ", Format(8000)) + Chunk("data", Bytes(800, '\0')));
    Bytes notWave = "RIFF";
    Put32(notWave, 4);
    notWave += "AVI ";
    // The two huge sizes probe the bounds check. The format body starts at offset 20, and 20 +
    // 0xFFFFFFF0 wraps to 4 in 32 bits, so a check on a 32-bit sum would take that chunk as
    // fitting.
    const WavCase cases[] = {
        {"empty file", "", false, 0},
        {"RIFF header cut short", good.substr(0, 10), false, 0},
        {"not WAVE", notWave, false, 0},
        {"no data chunk", Riff(Chunk("fmt ", Format(8000))), false, 0},
        {"no format chunk", Riff(Chunk("data", Bytes(10, '\0'))), false, 0},
        {"format chunk too short", Riff(Chunk("fmt ", Format(8000, 12)) + Chunk("data", "ab")), false, 0},
        {"byte rate zero", Riff(Chunk("fmt ", Format(0)) + Chunk("data", "ab")), false, 0},
        {"data size past the end", Riff(Chunk("fmt ", Format(8000)) + Chunk("data", "abcd", 0x7FFFFFF0u)), false, 0},
        {"format size past the end", Riff(Chunk("fmt ", Format(8000), 0xFFFFFFF0u)), false, 0},
        {"file cut inside the samples", good.substr(0, good.size() - 1), false, 0},
    };
    for (const auto& c : cases) {
        const Heard info = Read(c.file);
        EXPECT_FALSE(info.ok) << c.name;
        EXPECT_FALSE(info.error.empty()) << c.name;
    }
}

class SimSoundPlayer : public ::testing::Test {
protected:
    // The files are written anew for each test, as gtest builds a fresh fixture every time. The
    // constructor body runs after all members are initialised, so dir_ is usable here although it
    // is declared last.
    SimSoundPlayer() {
        write("bgm.wav", Riff(Chunk("fmt ", Format(8000)) + Chunk("data", Bytes(8000, '\x80'))));    // 1 s
        write("chime01.wav", Riff(Chunk("fmt ", Format(8000)) + Chunk("data", Bytes(2000, '\x80')))); // 250 ms
        write("broken.wav", "RIFF....WAVEjunk");
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test can play it.
    void write(const std::string& name, const Bytes& b) { std::ofstream(dir_.file(name), std::ios::binary) << b; }
    bool play(const char* name, SoundMode mode) { return pf.playSound(dir_.file(name), mode); }
    void stop() { pf.stopSound(); }
    std::string playing() {
        const SimSound* s = desk.playing();
        return s ? s->file : "none";
    }

    SimDesktop desk;
    // Members are initialised in the order of their declaration, and pf takes desk, so desk must
    // stay above it.
    SimPlatform pf{desk};
    static constexpr SoundMode kCue = SoundMode::Replace;
    static constexpr SoundMode kMusic = SoundMode::OnlyIfSilent;

    test::ScratchDir dir_{"halvane-sound"};
};

TEST_F(SimSoundPlayer, NoStopIsRefusedWhileASoundPlaysAndAcceptedAfterIt) {
    EXPECT_TRUE(play("chime01.wav", kCue));
    desk.runFor(100);
    EXPECT_FALSE(play("bgm.wav", kMusic));
    EXPECT_EQ(playing(), "chime01.wav");
    EXPECT_EQ(desk.soundRequests.back().outcome, "refused");
    // 100 + 149 puts the clock at 249 of the chime's 250 ms; the single millisecond that follows
    // the next refusal ends it exactly on time.
    desk.runFor(149);  // 1 ms before the chime ends
    EXPECT_FALSE(play("bgm.wav", kMusic));
    desk.runFor(1);
    EXPECT_EQ(playing(), "none");
    EXPECT_TRUE(play("bgm.wav", kMusic));
    EXPECT_FALSE(play("bgm.wav", kMusic));  // the music refuses to restart itself
    desk.runFor(999);
    EXPECT_EQ(playing(), "bgm.wav");
    desk.runFor(1);
    EXPECT_EQ(playing(), "none");
}

TEST_F(SimSoundPlayer, ANewSoundCutsTheOldOneAndStopEndsIt) {
    EXPECT_TRUE(play("bgm.wav", kMusic));
    desk.runFor(300);
    EXPECT_TRUE(play("chime01.wav", kCue));
    EXPECT_EQ(desk.soundRequests.back().cut, "bgm.wav");
    EXPECT_EQ(playing(), "chime01.wav");
    // Before this stop the last request named bgm.wav as cut, so the check below passes only if
    // the stop shows up in soundRequests as well.
    stop();
    EXPECT_EQ(desk.soundRequests.back().cut, "chime01.wav");
    EXPECT_EQ(playing(), "none");
    stop();  // stopping silence is fine too
    EXPECT_EQ(desk.soundRequests.back().cut, "");
}

TEST_F(SimSoundPlayer, AMissingOrBrokenFilePlaysNothing) {
    // Music has to be running first, or the failed request below would have nothing to cut and the
    // check of cut would prove nothing.
    EXPECT_TRUE(play("bgm.wav", kMusic));
    EXPECT_FALSE(play("push.wav", kCue));
    EXPECT_EQ(desk.soundRequests.back().outcome, "missing");
    EXPECT_EQ(desk.soundRequests.back().cut, "bgm.wav");  // the player let go of the old sound
    EXPECT_EQ(playing(), "none");
    EXPECT_FALSE(play("broken.wav", kCue));
    EXPECT_EQ(desk.soundRequests.back().outcome, "malformed");
    // A FIFO named like a sound is refused at once, not waited on for a writer.
    ASSERT_EQ(mkfifo(dir_.file("open.wav").c_str(), 0600), 0);
    EXPECT_FALSE(play("open.wav", kCue));
    EXPECT_EQ(desk.soundRequests.back().outcome, "missing");
}

TEST_F(SimSoundPlayer, ASoundStartedByAProgramStopsWhenItEnds) {
    EXPECT_TRUE(play("bgm.wav", kMusic));
    // No virtual time has passed since the start of the one-second sound, so it cannot have run
    // out by itself; the silence must come from endProgram().
    pf.endProgram();
    EXPECT_EQ(playing(), "none");
}

}  // namespace
}  // namespace hv::sim
