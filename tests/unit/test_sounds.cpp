// The shipped sounds are plain PCM the single-sound player takes: 16-bit mono at 22050 or
// 44100 Hz, of the lengths their cues need, unclipped, and the music starts and ends silent so
// its restart does not click.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "sound/wav.h"

namespace {

struct Wav {
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples;
    std::size_t fileSize = 0;
    double seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0.0; }
};

// The header through the program's own reader; the samples from where it says they lie.
bool ReadWav(const std::string& path, Wav& w, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open";
        return false;
    }
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    w.fileSize = b.size();
    hv::WavInfo info;
    if (!hv::ParseWavHeader(b, info, &why)) return false;
    w.format = info.formatTag;
    w.channels = static_cast<int>(info.channels);
    w.rate = static_cast<int>(info.sampleRate);
    w.bits = static_cast<int>(info.bitsPerSample);
    for (std::uint64_t k = 0; k + 1 < info.dataBytes; k += 2)
        w.samples.push_back(static_cast<std::int16_t>(hv::ReadLe16(b.data() + info.dataOffset + k)));
    return true;
}

struct SoundRule {
    const char* file;
    double minSeconds, maxSeconds;
};
const SoundRule kSounds[] = {
    {"chime01.wav", 2.0, 8.0}, {"open.wav", 0.05, 0.5}, {"change.wav", 0.05, 0.5},
    {"push.wav", 0.03, 0.5},   {"bgm.wav", 30.0, 90.0},
};

TEST(Sounds, EachIsSixteenBitMonoPcmOfItsLengthAndUnclipped) {
    std::size_t total = 0;
    for (const SoundRule& r : kSounds) {
        Wav w;
        std::string why;
        ASSERT_TRUE(ReadWav(std::string(HALVANE_SOURCE_DIR "/resources/") + r.file, w, why)) << r.file << ": " << why;
        total += w.fileSize;
        EXPECT_EQ(w.format, 1) << r.file << " is not PCM";
        EXPECT_EQ(w.channels, 1) << r.file;
        EXPECT_EQ(w.bits, 16) << r.file;
        EXPECT_TRUE(w.rate == 22050 || w.rate == 44100) << r.file << " rate " << w.rate;
        EXPECT_GE(w.seconds(), r.minSeconds) << r.file;
        EXPECT_LE(w.seconds(), r.maxSeconds) << r.file;
        int peak = 0;
        for (std::int16_t s : w.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_LT(peak, 32767) << r.file << " clips";
        EXPECT_GT(peak, 3000) << r.file << " is nearly silent";
        // Starts and ends on silence: no click when a cue starts or the music restarts.
        ASSERT_FALSE(w.samples.empty());
        EXPECT_LT(std::abs(static_cast<int>(w.samples.front())), 64) << r.file;
        EXPECT_LT(std::abs(static_cast<int>(w.samples.back())), 64) << r.file;
    }
    EXPECT_LT(total, 5u * 1024 * 1024);
}

TEST(Sounds, MusicFadesToSilenceAtItsEnd) {
    Wav w;
    std::string why;
    ASSERT_TRUE(ReadWav(HALVANE_SOURCE_DIR "/resources/bgm.wav", w, why)) << why;
    const std::size_t tail = static_cast<std::size_t>(w.rate / 20);  // the last 50 ms
    int peak = 0;
    for (std::size_t k = w.samples.size() - tail; k < w.samples.size(); ++k)
        peak = std::max(peak, std::abs(static_cast<int>(w.samples[k])));
    EXPECT_LT(peak, 300);
}

}  // namespace
