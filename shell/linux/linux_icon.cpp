// Decoding the icon file's images: a directory of entries, each a DIB whose height counts the
// colour rows and the 1-bit AND mask rows together.
#include "shell/linux/linux_icon.h"

#include "base/bytes.h"

#include <limits>

namespace hv::lnx {

namespace {

// Turns the bytes of an icon file into images of colours plus a per-pixel opaque flag, and picks
// one for a wanted size. DecodeIco walks the directory and hands each entry's slice to
// DecodeEntry, which checks the header and the extent of its tables before it reads pixels. An
// entry that fails is left out and the others are kept, so the result may be empty. PickIcon then
// chooses among the decoded images.
constexpr int kMaxSide = 256;

// Bytes in a row, padded to a multiple of four: 17 pixels at 1 bit take 4 bytes, 33 take 8.
std::size_t Stride(int width, int bits) { return ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4; }

bool DecodeEntry(std::span<const std::uint8_t> dib, IconImage& out) {
    if (dib.size() < 40) return false;
    const std::uint8_t* h = dib.data();
    const std::uint32_t headerSize = ReadLe32(h);
    const auto width = static_cast<std::int32_t>(ReadLe32(h + 4));
    const auto doubleHeight = static_cast<std::int32_t>(ReadLe32(h + 8));
    const std::uint32_t bits = ReadLe16(h + 14);
    const std::uint32_t compression = ReadLe32(h + 16);
    std::uint32_t colours = ReadLe32(h + 32);
    if (headerSize < 40 || headerSize > dib.size() || compression != 0) return false;
    if (width <= 0 || width > kMaxSide || doubleHeight <= 0 || doubleHeight > 2 * kMaxSide || doubleHeight % 2)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    const int height = doubleHeight / 2;
    // A palette count of zero or one too large means the full palette, 16 colours at 4 bits.
    if (bits <= 8 && (colours == 0 || colours > (1u << bits))) colours = 1u << bits;
    if (bits > 8) colours = 0;

    const std::size_t paletteAt = headerSize;
    const std::size_t colourAt = paletteAt + static_cast<std::size_t>(colours) * 4;
    const std::size_t colourStride = Stride(width, static_cast<int>(bits));
    const std::size_t maskAt = colourAt + colourStride * static_cast<std::size_t>(height);
    const std::size_t maskStride = Stride(width, 1);
    const bool hasMask = maskAt + maskStride * static_cast<std::size_t>(height) <= dib.size();
    if (maskAt > dib.size()) return false;
    // Only 32-bit images may lack the mask, since their transparency comes from the alpha byte.
    if (!hasMask && bits != 32) return false;

    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    out.opaque.assign(out.pixels.size(), 1);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up.
        const std::uint8_t* row = dib.data() + colourAt + colourStride * static_cast<std::size_t>(height - 1 - y);
        const std::uint8_t* mask = dib.data() + maskAt + maskStride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            Colour c = 0;
            if (bits <= 8) {
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                const unsigned byte = row[bit / 8];
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 2 reads byte 1
                // shifted by 4, and x = 3 the same byte shifted by 0.
                const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index past a short palette takes its last colour, which keeps the read inside
                // the table.
                const std::uint8_t* p = dib.data() + paletteAt + std::min<std::size_t>(index, colours - 1) * 4;
                c = static_cast<Colour>(p[2]) << 16 | static_cast<Colour>(p[1]) << 8 | p[0];
            } else {
                const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
                c = static_cast<Colour>(p[2]) << 16 | static_cast<Colour>(p[1]) << 8 | p[0];
                // Alpha is reduced to two levels: 127 is transparent, 128 opaque.
                if (bits == 32) out.opaque[at] = p[3] >= 128 ? 1 : 0;
            }
            out.pixels[at] = c;
            // A set mask bit makes the pixel transparent.
            if (hasMask && bits != 32 && ((mask[x / 8] >> (7 - x % 8)) & 1)) out.opaque[at] = 0;
        }
    }
    return true;
}

}  // namespace

std::vector<IconImage> DecodeIco(std::span<const std::uint8_t> bytes) {
    std::vector<IconImage> images;
    if (bytes.size() < 6 || ReadLe16(bytes.data()) != 0 || ReadLe16(bytes.data() + 2) != 1) return images;
    const std::uint32_t count = ReadLe16(bytes.data() + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + static_cast<std::size_t>(i) * 16;
        // A directory cut short ends the walk, keeping the images decoded so far.
        if (entry + 16 > bytes.size()) break;
        const std::uint32_t size = ReadLe32(bytes.data() + entry + 8);
        const std::uint32_t offset = ReadLe32(bytes.data() + entry + 12);
        // The offset is tested first so that the subtraction cannot wrap below zero.
        if (offset > bytes.size() || size > bytes.size() - offset) continue;
        IconImage img;
        if (DecodeEntry(bytes.subspan(offset, size), img)) images.push_back(std::move(img));
    }
    return images;
}

// Returns the largest image by area that fits within w by h, else the smallest one, or null for an
// empty list. With sides 16, 32 and 48, a 40 by 40 request gets 32 and an 8 by 8 one gets 16. The
// pointer refers into the caller's vector, so it lasts only while that is unchanged.
const IconImage* PickIcon(const std::vector<IconImage>& images, int w, int h) {
    const IconImage* best = nullptr;
    const IconImage* smallest = nullptr;
    for (const IconImage& img : images) {
        if (!smallest || img.width * img.height < smallest->width * smallest->height) smallest = &img;
        if (img.width <= w && img.height <= h && (!best || img.width * img.height > best->width * best->height))
            best = &img;
    }
    return best ? best : smallest;
}

}  // namespace hv::lnx
