// The one reader of WAV file headers: walks the RIFF chunks of a file through a byte source
// and tells where the samples lie and in what format, so a player can stream them from the
// file. Every size is checked against the file's length before it is used; nothing is read or
// kept beyond a chunk header and the format chunk's fixed fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace hv {

inline constexpr std::uint16_t kWavFormatPcm = 1;
inline constexpr std::uint16_t kWavFormatExtensible = 0xFFFE;

struct WavInfo {
    std::uint16_t formatTag = 0;  // the sub-format's tag for an extensible file
    unsigned channels = 0;
    unsigned sampleRate = 0;
    unsigned byteRate = 0;        // as the format chunk states it
    unsigned blockAlign = 0;
    unsigned bitsPerSample = 0;
    std::uint64_t dataOffset = 0;  // where the first sample lies in the file
    std::uint64_t dataBytes = 0;   // the data chunk's length as stored

    // One frame of samples (every channel once), from the sample size.
    unsigned frameBytes() const { return channels * ((bitsPerSample + 7) / 8); }
    // The stored bytes cut to whole frames.
    std::uint64_t playableBytes() const { return frameBytes() ? dataBytes / frameBytes() * frameBytes() : 0; }
    std::uint64_t frames() const { return frameBytes() ? dataBytes / frameBytes() : 0; }
    std::uint64_t durationMs() const { return sampleRate ? (frames() * 1000 + sampleRate - 1) / sampleRate : 0; }
    // How long the system's player takes over the samples: the stored bytes at the stated byte
    // rate, rounded up to a whole millisecond.
    std::uint64_t playingMs() const { return byteRate ? (dataBytes * 1000 + byteRate - 1) / byteRate : 0; }
};

// Where the header reader gets its bytes.
class WavSource {
public:
    virtual ~WavSource() = default;
    // Fills `out` from `offset` on; false when that many bytes cannot be read there.
    virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// Reads the header of a file of `fileSize` bytes: it must be RIFF WAVE with a format chunk of
// at least 16 bytes before or after a data chunk, and every chunk up to the last one needed
// must lie inside the file. False with a reason in *error otherwise (damaged, cut short, not a
// WAV file, no channels or a zero byte rate).
bool ReadWavHeader(WavSource& source, std::uint64_t fileSize, WavInfo& out, std::string* error);
// The same for a file held in memory.
bool ParseWavHeader(std::span<const std::uint8_t> file, WavInfo& out, std::string* error);

// Whether a plain PCM player takes it: PCM, mono or stereo, 8-bit unsigned or 16-bit signed
// samples, 1 000 to 384 000 frames a second. False with a reason in *why otherwise.
bool PlayablePcm(const WavInfo& info, std::string* why);

}  // namespace hv
