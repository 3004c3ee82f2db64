// Device-independent bitmap decoding and encoding (8 bits per pixel, uncompressed). Every
// length and offset is checked in 64-bit arithmetic before a byte is read.
#include "render/dib.h"

#include "base/bytes.h"

#include <algorithm>
#include <map>

namespace hv {

namespace {

// Converts between bitmap bytes and a Picture in both directions. The decoder walks the headers in
// order, each check making the next read legal, and builds its result in a local picture that is
// handed over only once the last pixel has passed. The encoder settles on a palette and indices
// first, then appends headers, palette and padded rows to one byte vector. Both sides share the
// little-endian field layout, the 4-byte row alignment and the size limits, so what the encoder
// writes falls within what the decoder accepts.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kMaxInfoHeaderSize = 1024;
constexpr std::uint32_t kBiRgb = 0;

// Callers check that the field lies inside the bytes.
std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) { return ReadLe16(b.data() + at); }
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) { return ReadLe32(b.data() + at); }
// The cast keeps the bit pattern, so stored 0xFFFFFFFD reads as -3; a negative height is how a
// top-down bitmap is marked.
std::int32_t S32(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)); }

// Returns false in every case so that a check can report and leave in one statement; a null
// `error` just drops the message.
bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Low byte first, whatever the host's byte order; bits above the low 16 are dropped.
void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x & 0xFF));
    v.push_back(static_cast<std::uint8_t>((x >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

}  // namespace

bool DecodeDib(std::span<const std::uint8_t> bytes, Picture& out, std::string* error) {
    const std::size_t size = bytes.size();
    std::size_t info = 0;
    bool hasFileHeader = false;
    std::uint32_t dataOffset = 0;
    // A bare info header cannot be mistaken for this signature: "BM" read as the start of a header
    // size would be at least 0x4D42 = 19778, far over kMaxInfoHeaderSize.
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        if (size < kFileHeaderSize) return Fail(error, "bitmap truncated: the file header needs 14 bytes");
        hasFileHeader = true;
        dataOffset = U32(bytes, 10);
        info = kFileHeaderSize;
    }
    // The subtraction cannot wrap: `info` is 14 only after the size was found to be at least 14,
    // and 0 otherwise.
    if (size - info < 4) return Fail(error, "bitmap truncated: no info header size");
    const std::uint32_t infoSize = U32(bytes, info);
    if (infoSize < kInfoHeaderSize)
        return Fail(error, "unsupported bitmap: info header of " + std::to_string(infoSize) +
                               " bytes (needs at least 40)");
    if (infoSize > kMaxInfoHeaderSize)
        return Fail(error, "malformed bitmap: info header size " + std::to_string(infoSize) + " is implausible");
    // From here at least 40 bytes follow `info`, which covers every fixed field read below; the
    // last one ends at offset 36. Anything a larger header adds is skipped, since the palette is
    // located by infoSize.
    if (size - info < infoSize) return Fail(error, "bitmap truncated inside the info header");

    const std::int32_t width = S32(bytes, info + 4);
    const std::int32_t height = S32(bytes, info + 8);
    const std::uint32_t planes = U16(bytes, info + 12);
    const std::uint32_t bpp = U16(bytes, info + 14);
    const std::uint32_t compression = U32(bytes, info + 16);
    std::uint32_t colours = U32(bytes, info + 32);

    if (planes != 1) return Fail(error, "malformed bitmap: " + std::to_string(planes) + " planes (must be 1)");
    if (bpp != 8)
        return Fail(error, "unsupported bitmap: " + std::to_string(bpp) + " bits per pixel (only 8 is read)");
    if (compression != kBiRgb)
        return Fail(error, "unsupported bitmap: compression " + std::to_string(compression) +
                               " (only uncompressed is read)");
    if (width <= 0 || height == 0)
        return Fail(error, "malformed bitmap: size " + std::to_string(width) + " x " + std::to_string(height));
    // Widened before negating, because the lowest 32-bit height has no positive 32-bit
    // counterpart.
    const long long rows = height < 0 ? -static_cast<long long>(height) : height;
    if (width > kDibMaxSide || rows > kDibMaxSide)
        return Fail(error, "bitmap too large: " + std::to_string(width) + " x " + std::to_string(rows) +
                               " (at most " + std::to_string(kDibMaxSide) + " a side)");
    // The side limit alone is not enough: 4096 x 4096 passes it but is 16777216 pixels, four times
    // the total allowed.
    if (width * rows > kDibMaxPixels)
        return Fail(error, "bitmap too large: " + std::to_string(width) + " x " + std::to_string(rows) + " is " +
                               std::to_string(width * rows) + " pixels (at most " + std::to_string(kDibMaxPixels) + ")");
    // Zero in this field stands for the full palette of the bit depth, 256 entries at 8 bits.
    if (colours == 0) colours = 256;
    if (colours > 256)
        return Fail(error, "malformed bitmap: " + std::to_string(colours) + " palette entries for 8 bits per pixel");

    const unsigned long long paletteAt = info + infoSize;
    const unsigned long long paletteEnd = paletteAt + 4ULL * colours;
    if (paletteEnd > size) return Fail(error, "bitmap truncated inside the palette");
    // Rows are padded to a multiple of 4 bytes: width 5 gives (5 + 3) & ~3 = 8, width 8 stays 8.
    const unsigned long long stride = (static_cast<unsigned long long>(width) + 3ULL) & ~3ULL;
    // With a file header the pixels may start later than the palette's end, leaving a gap that is
    // ignored; without one they follow the palette directly.
    const unsigned long long pixelAt = hasFileHeader ? dataOffset : paletteEnd;
    if (hasFileHeader && pixelAt < paletteEnd)
        return Fail(error, "malformed bitmap: pixel data offset " + std::to_string(dataOffset) +
                               " lies inside the headers");
    // The side limits keep this sum far from 64-bit overflow. The last row's padding counts too,
    // so a file that omits it is rejected.
    const unsigned long long pixelEnd = pixelAt + stride * static_cast<unsigned long long>(rows);
    if (pixelEnd > size) return Fail(error, "bitmap truncated inside the pixel rows");

    Picture pic;
    pic.width = width;
    pic.height = static_cast<int>(rows);
    pic.bitsPerPixel = 8;
    pic.palette.resize(colours);
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::size_t at = static_cast<std::size_t>(paletteAt) + 4 * static_cast<std::size_t>(i);
        // Entries are stored blue, green, red, unused: bytes 10 20 30 00 in hex become 0x302010.
        pic.palette[i] = static_cast<Colour>(bytes[at + 2]) << 16 | static_cast<Colour>(bytes[at + 1]) << 8 |
                         static_cast<Colour>(bytes[at]);
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
    pic.indices.resize(count);
    pic.pixels.resize(count);
    for (long long y = 0; y < rows; ++y) {
        // With 3 rows stored bottom-up, output row 0 comes from stored row 2 and row 2 from stored
        // row 0.
        const long long stored = height > 0 ? rows - 1 - y : y;  // positive height: bottom row first
        const std::size_t from = static_cast<std::size_t>(pixelAt + stride * static_cast<unsigned long long>(stored));
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t index = bytes[from + static_cast<std::size_t>(x)];
            // Can only fail with a palette shorter than 256. Returning midway is harmless to the
            // caller, as only the local `pic` has been written.
            if (index >= colours)
                return Fail(error, "malformed bitmap: pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                       ") uses palette entry " + std::to_string(index) + " of " +
                                       std::to_string(colours));
            const std::size_t to = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
            pic.indices[to] = index;
            pic.pixels[to] = pic.palette[index];
        }
    }
    out = std::move(pic);
    return true;
}

std::vector<std::uint8_t> EncodeDib8(const Picture& pic, bool withFileHeader) {
    // Applies the decoder's limits, which also keep the 32-bit size sums further down from
    // overflowing.
    if (pic.width <= 0 || pic.height <= 0 || pic.width > kDibMaxSide || pic.height > kDibMaxSide ||
        static_cast<long long>(pic.width) * pic.height > kDibMaxPixels)
        return {};
    const std::size_t count = static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height);

    std::vector<Colour> palette = pic.palette;
    std::vector<std::uint8_t> indices = pic.indices;
    bool consistent = indices.size() == count && !palette.empty() && palette.size() <= 256;
    if (consistent) {
        // Every index must name a palette entry and, when pixels of the right count exist, that
        // entry must match the pixel's colour with the bits outside kRgbMask ignored. Without such
        // pixels the indices are trusted alone.
        for (std::size_t i = 0; i < count && consistent; ++i)
            consistent = indices[i] < palette.size() &&
                         (pic.pixels.size() != count || (palette[indices[i]] & kRgbMask) == (pic.pixels[i] & kRgbMask));
    }
    // The pixels win over a palette that disagrees with them. Colours are numbered in order of
    // first appearance, so equal pixels give equal bytes.
    if (!consistent) {
        if (pic.pixels.size() != count) return {};
        palette.clear();
        indices.assign(count, 0);
        std::map<Colour, std::uint8_t> seen;
        for (std::size_t i = 0; i < count; ++i) {
            const Colour c = pic.pixels[i] & kRgbMask;
            auto it = seen.find(c);
            if (it == seen.end()) {
                // Reached only for a colour not yet seen, so exactly 256 colours still fit and the
                // 257th gives up. It also keeps the new index within a byte.
                if (palette.size() == 256) return {};
                it = seen.emplace(c, static_cast<std::uint8_t>(palette.size())).first;
                palette.push_back(c);
            }
            indices[i] = it->second;
        }
    }

    const std::uint32_t stride = (static_cast<std::uint32_t>(pic.width) + 3u) & ~3u;
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(pic.height);
    const std::uint32_t paletteSize = 4u * static_cast<std::uint32_t>(palette.size());
    // Doubles as the pixel data offset in the file header: with 256 colours it is 14 + 40 + 1024 =
    // 1078.
    const std::uint32_t headers = (withFileHeader ? 14u : 0u) + kInfoHeaderSize + paletteSize;
    std::vector<std::uint8_t> v;
    v.reserve(headers + imageSize);
    if (withFileHeader) {
        v.push_back('B');
        v.push_back('M');
        Put32(v, headers + imageSize);
        // One 32-bit zero fills the two 16-bit reserved fields.
        Put32(v, 0);
        Put32(v, headers);
    }
    // The fields must go out in exactly this order, since position alone identifies them; the
    // decoder finds planes at offset 12 and the colour count at 32.
    Put32(v, kInfoHeaderSize);
    Put32(v, static_cast<std::uint32_t>(pic.width));
    Put32(v, static_cast<std::uint32_t>(pic.height));  // positive: bottom row first
    Put16(v, 1);
    Put16(v, 8);
    Put32(v, kBiRgb);
    Put32(v, imageSize);
    Put32(v, 3780);  // 96 dpi in pixels per metre
    Put32(v, 3780);
    Put32(v, static_cast<std::uint32_t>(palette.size()));
    Put32(v, 0);
    for (Colour c : palette) {
        v.push_back(static_cast<std::uint8_t>(c & 0xFF));
        v.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        v.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
        v.push_back(0);
    }
    for (int y = pic.height - 1; y >= 0; --y) {
        const std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pic.width);
        v.insert(v.end(), row, row + pic.width);
        // Pads with 0 to 3 zero bytes to reach the stride, 3 for a width of 5.
        v.insert(v.end(), stride - static_cast<std::uint32_t>(pic.width), std::uint8_t{0});
    }
    return v;
}

}  // namespace hv
