// libFuzzer target for the WAV header reader: any bytes give either a header whose samples lie
// inside the file, in a format a player can size, or a refusal with a reason; never a crash or
// a read past the end. The same bytes read through a source that counts its reads never read
// outside the file and stay few.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "sound/wav.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

class CountingSource final : public hv::WavSource {
public:
    explicit CountingSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        ++reads;
        Check(out.size() <= 64);  // headers only: no sample data is ever read
        if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
        return true;
    }
    int reads = 0;

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    hv::WavInfo info;
    std::string error;
    const bool ok = hv::ParseWavHeader(bytes, info, &error);
    if (!ok) {
        Check(!error.empty());
    } else {
        Check(info.dataOffset <= size && info.dataBytes <= size - info.dataOffset);
        Check(info.channels > 0 && info.byteRate > 0);
        Check(info.playableBytes() <= info.dataBytes);
        (void)info.durationMs();
        (void)info.playingMs();
        std::string why;
        if (hv::PlayablePcm(info, &why)) Check(info.frameBytes() > 0);
        else Check(!why.empty());
    }
    // The same walk through a source: the same answer, a bounded number of small reads.
    CountingSource source(bytes);
    hv::WavInfo again;
    Check(hv::ReadWavHeader(source, size, again, nullptr) == ok);
    if (ok) Check(again.dataOffset == info.dataOffset && again.dataBytes == info.dataBytes);
    Check(source.reads <= 2 * 4096 + 8);
    return 0;
}
