// The WAV header reader: the formats and layouts it takes, the damaged files it refuses, and
// that it reads nothing but headers and never outside the file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/wav.h"

namespace hv {
namespace {

// The defaults describe a plain 16-bit mono file with tag 1. Tests override fields with designated
// initializers, which must follow declaration order, so moving a field here can stop the cases
// below from compiling.
struct WavSpec {
    unsigned tag = 1, channels = 1, rate = 22050, bits = 16;
    std::size_t dataBytes = 100;
    bool withFormat = true, withData = true, dataFirst = false, extensible = false;
};

// Builds the file in memory: a 12-byte RIFF header, a 12-byte LIST chunk, then the format and data
// chunks in the order the spec asks for. With the default spec the format chunk takes 8 + 16 bytes
// from offset 24, the data header starts at 48 and the samples at 56.
std::vector<std::uint8_t> MakeWav(const WavSpec& s) {
    std::vector<std::uint8_t> b;
    // Appends the low n bytes of v, lowest first, as WAV stores numbers: put(16, 4) gives 10 00 00
    // 00 in hex. n must not exceed 4, the width of v.
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // Chunk names are exactly four characters and are written without a terminating NUL.
    auto text = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
    };
    auto format = [&] {
        text("fmt ");
        // The extensible body is the 16 basic bytes, a 2-byte extension size and 22 bytes of
        // extension, 40 in all.
        put(s.extensible ? 40 : 16, 4);
        put(s.extensible ? kWavFormatExtensible : s.tag, 2);
        put(s.channels, 2);
        put(s.rate, 4);
        // Bytes per second, then bytes per frame: 22050 Hz mono at 16 bits gives 44100 and 2.
        put(s.rate * s.channels * s.bits / 8, 4);
        put(s.channels * s.bits / 8, 2);
        put(s.bits, 2);
        if (s.extensible) {
            put(22, 2);
            put(s.bits, 2);
            put(0, 4);
            put(s.tag, 2);  // the sub-format GUID starts with the tag
            // Two tag bytes and 14 zeros fill the 16-byte GUID.
            b.resize(b.size() + 14, 0);
        }
    };
    auto data = [&] {
        text("data");
        put(static_cast<std::uint32_t>(s.dataBytes), 4);
        b.resize(b.size() + s.dataBytes, 0x80);
        // Chunks start on even offsets, so an odd one gets a pad byte that its stored length
        // leaves out.
        if (s.dataBytes & 1) b.push_back(0);
    };
    text("RIFF");
    // The RIFF length stays 0, yet these files are expected to parse, so the reader must not
    // depend on it.
    put(0, 4);
    text("WAVE");
    text("LIST");  // a chunk to step over, odd-sized with its pad byte
    put(3, 4);
    put(0, 4);
    if (s.dataFirst && s.withData) data();
    if (s.withFormat) format();
    if (!s.dataFirst && s.withData) data();
    return b;
}

// Counts what is read and refuses reads outside the bytes.
class CountingSource final : public WavSource {
public:
    explicit CountingSource(const std::vector<std::uint8_t>& b) : bytes(b) {}
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // EXPECT_LE records the failure but carries on, so the return below is what keeps memcpy
        // inside the vector.
        EXPECT_LE(offset + out.size(), bytes.size()) << "read past the end";
        if (offset + out.size() > bytes.size()) return false;
        std::memcpy(out.data(), bytes.data() + offset, out.size());
        total += out.size();
        ++calls;
        return true;
    }
    // Held by reference: the vector must outlive the source.
    const std::vector<std::uint8_t>& bytes;
    // Only successful reads are counted.
    std::size_t total = 0, calls = 0;
};

TEST(WavHeader, LayoutsAndFormats) {
    struct Case {
        const char* name;
        WavSpec spec;
        bool ok;
        // This and frames are checked only when ok is true; a refused file has to give an error
        // text instead.
        bool playable;
        // Whole frames only: 4002 bytes of 16-bit stereo are 4 bytes a frame, giving 1000 with 2
        // bytes left over.
        std::uint64_t frames;
    };
    const std::vector<Case> cases{
        {"16-bit mono", {.dataBytes = 44100}, true, true, 22050},
        {"8-bit stereo", {.channels = 2, .rate = 11025, .bits = 8, .dataBytes = 22050}, true, true, 11025},
        {"16-bit stereo, half a frame over", {.channels = 2, .rate = 8000, .dataBytes = 4002}, true, true, 1000},
        {"data before format", {.dataBytes = 400, .dataFirst = true}, true, true, 200},
        {"extensible PCM", {.dataBytes = 400, .extensible = true}, true, true, 200},
        {"no samples", {.dataBytes = 0}, true, true, 0},
        {"24-bit", {.bits = 24, .dataBytes = 300}, true, false, 100},
        {"three channels", {.channels = 3, .dataBytes = 600}, true, false, 100},
        {"float", {.tag = 3, .bits = 32, .dataBytes = 400}, true, false, 100},
        {"rate too low", {.rate = 999, .dataBytes = 400}, true, false, 200},
        {"no data chunk", {.withData = false}, false, false, 0},
        {"no format chunk", {.withFormat = false}, false, false, 0},
        {"rate zero", {.rate = 0, .dataBytes = 400}, false, false, 0},
        {"no channels", {.channels = 0, .dataBytes = 400}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> file = MakeWav(c.spec);
        WavInfo w;
        std::string error;
        ASSERT_EQ(ParseWavHeader(file, w, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(w.frames(), c.frames);
        EXPECT_EQ(w.dataBytes, c.spec.dataBytes);
        // A chunk's name and length take the 8 bytes before its contents, so stepping back 8 from
        // the samples must land on the name.
        EXPECT_EQ(std::memcmp(file.data() + w.dataOffset - 8, "data", 4), 0) << "the offset is the samples'";
        std::string why;
        EXPECT_EQ(PlayablePcm(w, &why), c.playable) << why;
        if (!c.playable) {
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST(WavHeader, DamagedFilesAreRefusedAtEveryCut) {
    const std::vector<std::uint8_t> good = MakeWav({.dataBytes = 64});
    WavInfo w;
    ASSERT_TRUE(ParseWavHeader(good, w, nullptr));
    // Cut anywhere before the last sample, the data chunk runs past the end (or a header is
    // missing): refused, never read outside.
    for (std::size_t cut = 0; cut < good.size() - 1; ++cut) {
        const std::vector<std::uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        // The source sees only the cut bytes, so a read beyond them fails the test even if the
        // header is refused afterwards.
        CountingSource source(part);
        std::string error;
        EXPECT_FALSE(ReadWavHeader(source, part.size(), w, &error)) << cut;
        EXPECT_FALSE(error.empty()) << cut;
    }
    struct Patch {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    };
    // Offsets follow MakeWav's layout: 0 is the RIFF name, 8 the WAVE name and 16 the length of
    // the LIST chunk, which becomes 0xFFFFFFF0 and reaches far past the end.
    const std::vector<Patch> patches{
        {"not RIFF", 0, {'X'}},
        {"not WAVE", 8, {'W', 'A', 'V', 'X'}},
        {"a huge length", 16, {0xF0, 0xFF, 0xFF, 0xFF}},
        {"format chunk too short", 24, {15, 0, 0, 0}},
    };
    for (const Patch& p : patches) {
        // A fresh copy for each patch keeps the damage from adding up.
        std::vector<std::uint8_t> bad = good;
        std::copy(p.bytes.begin(), p.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(p.at));
        std::string error;
        EXPECT_FALSE(ParseWavHeader(bad, w, &error)) << p.name;
        EXPECT_FALSE(error.empty()) << p.name;
    }
}

TEST(WavHeader, ReadsOnlyHeadersHoweverLongTheMusic) {
    const std::vector<std::uint8_t> file = MakeWav({.dataBytes = 3'000'000});
    CountingSource source(file);
    WavInfo w;
    ASSERT_TRUE(ReadWavHeader(source, file.size(), w, nullptr));
    EXPECT_EQ(w.dataBytes, 3'000'000u);
    // Reading each header once takes 12 + 8 + 8 + 16 + 8 = 52 bytes in five reads, which fits both
    // limits.
    EXPECT_LE(source.total, 64u) << "the samples stay in the file";
    EXPECT_LE(source.calls, 5u);
}

TEST(WavHeader, EndlessTinyChunksEndTheWalk) {
    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // Each chunk is a bare 8-byte header of length zero. The exact message matters: it shows that
    // the walk stopped at its chunk limit, not at the end of the file.
    for (int i = 0; i < 5000; ++i)
        for (const char c : {'j', 'u', 'n', 'k', '\0', '\0', '\0', '\0'}) file.push_back(static_cast<std::uint8_t>(c));
    std::string error;
    WavInfo w;
    EXPECT_FALSE(ParseWavHeader(file, w, &error));
    EXPECT_EQ(error, "too many chunks before the samples");
}

TEST(WavHeader, ShippedSoundsArePlayable) {
    for (const char* name : {"bgm.wav", "open.wav", "change.wav", "push.wav", "chime01.wav"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(HALVANE_SOURCE_DIR) + "/resources/" + name, std::ios::binary);
        ASSERT_TRUE(in) << "cannot read resources/" << name;
        // istreambuf_iterator passes every byte through, whitespace included, which formatted
        // extraction would skip.
        const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        WavInfo w;
        std::string error;
        ASSERT_TRUE(ParseWavHeader(file, w, &error)) << error;
        EXPECT_TRUE(PlayablePcm(w, &error)) << error;
        EXPECT_GT(w.durationMs(), 0u);
        // The samples must end inside the file; a truncated resource would fail here.
        EXPECT_LE(w.dataOffset + w.dataBytes, file.size());
    }
}

}  // namespace
}  // namespace hv
