// The RIFF walk: chunk headers are read one at a time at their offsets, the format chunk's
// first 40 bytes at most, and no chunk body is read at all, so a huge or lying length costs
// nothing but its check.
#include "sound/wav.h"

#include "base/bytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace hv {

namespace {

// The constant false lets a failed check record its reason and leave in one return statement; with
// a null error pointer the reason is dropped.
bool Refuse(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// A walk through a file of many tiny chunks ends here rather than reading on for ever.
constexpr int kMaxChunks = 4096;

class MemorySource final : public WavSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // Testing the offset first keeps the subtraction from wrapping, and no sum of offset and
        // size is formed that could overflow.
        if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
};


}  // namespace

// Takes the format and data chunks in either order and stops once it has both, so chunks after
// them are not looked at. The result is built in a local and copied to out last, so a refusal
// leaves the caller's struct as it was.
bool ReadWavHeader(WavSource& source, std::uint64_t fileSize, WavInfo& out, std::string* error) {
    std::array<std::uint8_t, 12> riff{};
    if (fileSize < riff.size() || !source.read(0, riff)) return Refuse(error, "shorter than a RIFF header");
    if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return Refuse(error, "not a RIFF WAVE file");
    WavInfo w;
    bool haveFormat = false, haveData = false;
    std::uint64_t at = 12;
    for (int chunks = 0; !(haveFormat && haveData); ++chunks) {
        // Fewer than 8 bytes left cannot hold a chunk header, so the walk ends and the checks
        // after the loop name the missing chunk. Passing this also means body is at most fileSize,
        // so the subtraction in the length check cannot wrap.
        if (at + 8 > fileSize) break;
        if (chunks == kMaxChunks) return Refuse(error, "too many chunks before the samples");
        std::array<std::uint8_t, 8> head{};
        if (!source.read(at, head)) return Refuse(error, "unreadable");
        const std::uint64_t length = ReadLe32(head.data() + 4);
        const std::uint64_t body = at + 8;
        if (length > fileSize - body) return Refuse(error, "chunk runs past the end of the file");
        const std::string_view id(reinterpret_cast<const char*>(head.data()), 4);
        // Only the first format chunk counts; a repeat is stepped over like an unknown chunk.
        if (id == "fmt " && !haveFormat) {
            if (length < 16) return Refuse(error, "format chunk too short");
            std::array<std::uint8_t, 40> f{};
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, f.size()));
            if (!source.read(body, std::span(f).first(n))) return Refuse(error, "unreadable");
            std::uint32_t tag = ReadLe16(f.data());
            // The sub-format's two bytes sit at 24 and 25, hence the minimum of 26; a shorter
            // chunk keeps the extensible tag, which PlayablePcm refuses.
            if (tag == kWavFormatExtensible && n >= 26) tag = ReadLe16(f.data() + 24);  // the sub-format's tag
            w.formatTag = static_cast<std::uint16_t>(tag);
            w.channels = ReadLe16(f.data() + 2);
            w.sampleRate = ReadLe32(f.data() + 4);
            w.byteRate = ReadLe32(f.data() + 8);
            w.blockAlign = ReadLe16(f.data() + 12);
            w.bitsPerSample = ReadLe16(f.data() + 14);
            haveFormat = true;
        } else if (id == "data" && !haveData) {
            w.dataOffset = body;
            w.dataBytes = length;
            haveData = true;
        }
        // A chunk at 12 with length 5 has its body at 20, so the next header is at 20 + 5 + 1 =
        // 26.
        at = body + length + (length & 1);  // chunks are padded to an even size
    }
    if (!haveFormat) return Refuse(error, "no format chunk");
    if (!haveData) return Refuse(error, "no data chunk");
    if (w.channels == 0) return Refuse(error, "no channels");
    if (w.byteRate == 0) return Refuse(error, "byte rate zero");
    out = w;
    return true;
}

bool ParseWavHeader(std::span<const std::uint8_t> file, WavInfo& out, std::string* error) {
    MemorySource source(file);
    return ReadWavHeader(source, file.size(), out, error);
}

// ReadWavHeader accepts other format tags, so a file can parse and still be refused here; the
// first failing test gives the reason.
bool PlayablePcm(const WavInfo& w, std::string* why) {
    if (w.formatTag != kWavFormatPcm) return Refuse(why, "not PCM");
    if (w.channels != 1 && w.channels != 2) return Refuse(why, "not mono or stereo");
    if (w.bitsPerSample != 8 && w.bitsPerSample != 16) return Refuse(why, "not 8 or 16 bits per sample");
    if (w.sampleRate < 1000 || w.sampleRate > 384000) return Refuse(why, "sample rate out of range");
    return true;
}

}  // namespace hv
