// libFuzzer target for the bitmap decoder: any bytes give either a whole, consistent picture
// or a refusal with a message that leaves the caller's picture alone; never a crash, a read
// past the end, or an allocation out of proportion to the input. A decoded picture written
// back (with and without the file header) decodes to the same picture.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/dib.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool Same(const hv::Picture& a, const hv::Picture& b) {
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel && a.pixels == b.pixels &&
           a.palette == b.palette && a.indices == b.indices;
}

// What a caller had in its picture before; a refusal must leave exactly this.
hv::Picture Before() {
    hv::Picture p;
    p.width = 3;
    p.height = 1;
    p.bitsPerPixel = 8;
    p.palette = {0x010203};
    p.indices = {0, 0, 0};
    p.pixels = {0x010203, 0x010203, 0x010203};
    return p;
}

void CheckPicture(std::size_t inputSize, const hv::Picture& p) {
    Check(p.width >= 1 && p.width <= hv::kDibMaxSide && p.height >= 1 && p.height <= hv::kDibMaxSide);
    Check(p.bitsPerPixel == 8);
    const std::size_t count = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    Check(static_cast<long long>(count) <= hv::kDibMaxPixels);
    // Every pixel stands on one byte of the input: memory follows the input's size.
    Check(count <= inputSize);
    Check(p.pixels.size() == count && p.indices.size() == count);
    Check(!p.palette.empty() && p.palette.size() <= 256);
    for (const hv::Colour c : p.palette) Check((c & ~hv::kRgbMask) == 0);
    for (std::size_t i = 0; i < count; ++i) {
        Check(p.indices[i] < p.palette.size());
        Check(p.pixels[i] == p.palette[p.indices[i]]);
    }
}

void CheckRoundTrip(const hv::Picture& p) {
    for (const bool fileHeader : {true, false}) {
        const std::vector<std::uint8_t> bytes = hv::EncodeDib8(p, fileHeader);
        Check(!bytes.empty());
        hv::Picture again;
        std::string error;
        Check(hv::DecodeDib(bytes, again, &error));
        Check(Same(again, p));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    hv::Picture out = Before();
    std::string error;
    if (!hv::DecodeDib(in, out, &error)) {
        Check(!error.empty());
        Check(Same(out, Before()));
        Check(!hv::DecodeDib(in, out, nullptr));  // the same answer without a message to write
        return 0;
    }
    Check(error.empty());
    CheckPicture(size, out);
    CheckRoundTrip(out);
    return 0;
}
