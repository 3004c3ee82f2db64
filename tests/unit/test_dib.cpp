// The bitmap decoder: what it accepts (file header or not, info header sizes, row order, palette
// sizes, row padding) and what it refuses (every truncation, bad fields, out-of-palette indices).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "render/dib.h"

namespace hv {
namespace {

// A bitmap described field by field, so that tests can write valid and damaged ones.
struct DibFields {
    bool fileHeader = true;
    // This value is written as claimed, but it sets the real header length only between 40 and
    // 124: Build writes at least 40 bytes and pads to at most 124. A claim of 12 or 0x7FFFFFF0 is
    // therefore a lie about the bytes that follow.
    std::uint32_t infoSize = 40;
    std::int32_t width = 5;
    // A negative height means the top row is stored first.
    std::int32_t height = 3;  // positive: bottom row first
    std::uint16_t planes = 1;
    std::uint16_t bpp = 8;
    std::uint32_t compression = 0;
    // The count claimed in the header; 0 means 256. It is separate from paletteEntries so that a
    // test can claim more entries than it writes.
    std::uint32_t clrUsed = 3;
    std::uint32_t paletteEntries = 3;  // entries actually written
    // A negative value makes the offset point back into the headers without removing any bytes; a
    // positive one also inserts that many zero bytes before the rows.
    long long dataOffsetDelta = 0;     // added to the true pixel offset in the file header
    std::uint8_t indexOverride = 0;    // when not 0, written as pixel (0, 0)
};

// Writes the lowest bytes of the value, least significant first, as bitmap fields are stored; a
// count of 2 drops the upper half.
void Put(std::vector<std::uint8_t>& v, std::uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// Pixel (x, y) of the fixture, top row y = 0, uses palette entry (x + y) % 3.
std::uint8_t FixtureIndex(int x, int y) { return static_cast<std::uint8_t>((x + y) % 3); }
// The first colour has three different channels, so a decoder that swapped red and blue would
// fail; white and black alone would hide it.
const Colour kFixturePalette[3] = {0x102030, 0xFFFFFF, 0x000000};

// Info header, palette and rows are put together first and the file header last, because its size
// and offset fields depend on their lengths. Nothing is checked here: contradictory fields are
// written as given, which is what the refusal tests need.
std::vector<std::uint8_t> Build(const DibFields& f) {
    std::vector<std::uint8_t> info;
    Put(info, f.infoSize, 4);
    Put(info, static_cast<std::uint32_t>(f.width), 4);
    Put(info, static_cast<std::uint32_t>(f.height), 4);
    Put(info, f.planes, 2);
    Put(info, f.bpp, 2);
    Put(info, f.compression, 4);
    // The image size stays 0, which the format allows for uncompressed rows.
    Put(info, 0, 4);
    Put(info, 3780, 4);
    Put(info, 3780, 4);
    Put(info, f.clrUsed, 4);
    Put(info, 0, 4);
    while (info.size() < std::min<std::uint32_t>(f.infoSize, 124)) info.push_back(0);  // V4/V5 fields
    // Entries after the third are grey filler that no fixture pixel refers to.
    for (std::uint32_t i = 0; i < f.paletteEntries; ++i) {
        const Colour c = i < 3 ? kFixturePalette[i] : 0x777777;
        Put(info, c, 4);  // little-endian 0x00RRGGBB is the stored B, G, R, 0
    }
    const int w = f.width > 0 ? f.width : 0;
    // The height is widened before it is negated, since the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    const long long rows = f.height < 0 ? -static_cast<long long>(f.height) : f.height;
    // Each stored row is padded to a multiple of four bytes: width 5 gives (5 + 3) & ~3 = 8, and
    // width 8 stays 8.
    const long long stride = (static_cast<long long>(w) + 3) & ~3LL;
    std::vector<std::uint8_t> pixels;
    // Beyond 64 pixels a side no rows are written at all, so the cases with huge sizes cost a
    // header and not gigabytes.
    for (int stored = 0; stored < rows && rows <= 64 && w <= 64; ++stored) {
        // With a positive height the first stored row is the bottom one: for three rows, stored 0
        // is y = 2.
        const int y = static_cast<int>(f.height > 0 ? rows - 1 - stored : stored);
        for (long long x = 0; x < stride; ++x) {
            std::uint8_t v = x < w ? FixtureIndex(static_cast<int>(x), y) : 0xEE;  // padding bytes are ignored
            // Pixel (0, 0) is index 0 by default, so 0 can serve as "no override".
            if (x == 0 && y == 0 && f.indexOverride) v = f.indexOverride;
            pixels.push_back(v);
        }
    }
    std::vector<std::uint8_t> out;
    if (f.fileHeader) {
        // info already holds the palette, so the default offset is 14 + 40 + 12 = 66. A delta of
        // -4 gives 62, inside the last palette entry.
        const long long offset = 14 + static_cast<long long>(info.size()) + f.dataOffsetDelta;
        out.push_back('B');
        out.push_back('M');
        Put(out, static_cast<std::uint32_t>(14 + info.size() + pixels.size()), 4);
        Put(out, 0, 4);
        Put(out, static_cast<std::uint32_t>(offset), 4);
    }
    out.insert(out.end(), info.begin(), info.end());
    // The gap is written only with a file header, because without one there is no offset field to
    // tell the decoder where the rows start.
    if (f.fileHeader && f.dataOffsetDelta > 0) out.insert(out.end(), static_cast<std::size_t>(f.dataOffsetDelta), 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// The decoded picture must have its top row first whichever way the rows were stored, so one
// formula checks both orders. A failed ASSERT leaves just this helper, and the calling test goes
// on with its next case.
void ExpectFixture(const Picture& p, const DibFields& f) {
    ASSERT_EQ(p.width, f.width);
    ASSERT_EQ(p.height, f.height < 0 ? -f.height : f.height);
    EXPECT_EQ(p.bitsPerPixel, 8);
    ASSERT_EQ(p.palette.size(), f.clrUsed ? f.clrUsed : 256u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.palette[static_cast<std::size_t>(i)], kFixturePalette[i]);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * p.width + x);
            ASSERT_EQ(p.indices[at], FixtureIndex(x, y)) << x << "," << y;
            ASSERT_EQ(p.pixels[at], kFixturePalette[FixtureIndex(x, y)]) << x << "," << y;
        }
}

// Takes a plain function pointer, so the lambdas passed in must not capture anything.
DibFields With(void (*change)(DibFields&)) {
    DibFields f;
    change(f);
    return f;
}

TEST(Dib, AcceptsTheBitmapsThePicturesComeAs) {
    // Each case departs from the valid 5 x 3 default in the named respect. The V4 and V5 headers
    // put 68 and 84 zero bytes between the first 40 and the palette, so a decoder that looked for
    // the palette at a fixed 40 would read black.
    const struct {
        const char* name;
        DibFields fields;
    } cases[] = {
        {"file header, bottom-up", DibFields{}},
        {"no file header", With([](DibFields& f) { f.fileHeader = false; })},
        {"top-down rows", With([](DibFields& f) { f.height = -3; })},
        {"V4 header", With([](DibFields& f) { f.infoSize = 108; })},
        {"V5 header, no file header", With([](DibFields& f) { f.infoSize = 124; f.fileHeader = false; })},
        {"256 entries given as 0", With([](DibFields& f) { f.clrUsed = 0; f.paletteEntries = 256; })},
        {"width a multiple of 4", With([](DibFields& f) { f.width = 8; })},
        {"one pixel", With([](DibFields& f) { f.width = 1; f.height = 1; })},
        {"gap before the pixels", With([](DibFields& f) { f.dataOffsetDelta = 6; })},
    };
    for (const auto& c : cases) {
        Picture p;
        std::string error;
        const std::vector<std::uint8_t> bytes = Build(c.fields);
        ASSERT_TRUE(DecodeDib(bytes, p, &error)) << c.name << ": " << error;
        ExpectFixture(p, c.fields);
    }
}

TEST(Dib, RefusesDamagedOrUnsupportedBitmaps) {
    // The word to look for proves that the refusal came from the intended check. A palette one
    // entry short shows why: with a file header the offset is 62 where the claimed palette ends at
    // 66, so the offset is blamed. Without one the rows are expected at 52, and the file is 4
    // bytes too short for them.
    const struct {
        const char* name;
        DibFields fields;
        const char* says;  // a word the message must contain
    } cases[] = {
        {"24 bpp", With([](DibFields& f) { f.bpp = 24; }), "bits per pixel"},
        {"4 bpp", With([](DibFields& f) { f.bpp = 4; }), "bits per pixel"},
        {"run-length", With([](DibFields& f) { f.compression = 1; }), "compression"},
        {"bit fields", With([](DibFields& f) { f.compression = 3; }), "compression"},
        {"two planes", With([](DibFields& f) { f.planes = 2; }), "planes"},
        {"core header", With([](DibFields& f) { f.infoSize = 12; }), "info header"},
        {"absurd header size", With([](DibFields& f) { f.infoSize = 0x7FFFFFF0; }), "info header"},
        {"zero width", With([](DibFields& f) { f.width = 0; }), "size"},
        {"negative width", With([](DibFields& f) { f.width = -5; }), "size"},
        {"zero height", With([](DibFields& f) { f.height = 0; }), "size"},
        {"huge width", With([](DibFields& f) { f.width = 0x7FFFFFFF; }), "too large"},
        {"huge height", With([](DibFields& f) { f.height = -2147483647 - 1; }), "too large"},
        {"palette of 300", With([](DibFields& f) { f.clrUsed = 300; }), "palette"},
        {"palette cut short", With([](DibFields& f) { f.paletteEntries = 2; }), "offset"},
        {"palette cut short, no file header", With([](DibFields& f) { f.paletteEntries = 2; f.fileHeader = false; }),
         "truncated"},
        {"index beyond the palette", With([](DibFields& f) { f.indexOverride = 3; }), "palette entry"},
        {"pixels inside the headers", With([](DibFields& f) { f.dataOffsetDelta = -4; }), "offset"},
        {"pixels past the end", With([](DibFields& f) { f.dataOffsetDelta = 1000000; f.fileHeader = true; }),
         "truncated"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes = Build(c.fields);
        // Build made 14 + 52 + 1000000 + 24 bytes. This leaves 100 of them, while the offset field
        // still says 1000066, far past the end.
        if (c.fields.dataOffsetDelta == 1000000) bytes.resize(bytes.size() - 1000000 + 10);
        Picture p;
        // A marker value: a decoder that filled in the size before finding the fault would
        // overwrite it.
        p.width = 77;
        std::string error;
        EXPECT_FALSE(DecodeDib(bytes, p, &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(p.width, 77) << c.name << ": output touched on failure";
    }
}

TEST(Dib, RefusesEveryTruncation) {
    // Cut at every byte: inside the file header, each info header field, the palette, the rows.
    for (bool fileHeader : {true, false}) {
        DibFields f;
        f.fileHeader = fileHeader;
        const std::vector<std::uint8_t> whole = Build(f);
        // The whole bitmap itself is left out of the loop. The longest cut lacks one padding byte
        // of the last row, so even a row with all its visible pixels is refused when its padding
        // is incomplete.
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
            Picture p;
            std::string error;
            ASSERT_FALSE(DecodeDib(cut, p, &error)) << "cut at " << n;
            ASSERT_FALSE(error.empty()) << "cut at " << n;
        }
    }
}

TEST(Dib, WorksWithoutAnErrorString) {
    Picture p;
    // The right signature with nothing usable behind it, so the decoder reaches a refusal and has
    // a message it must not write through the null pointer.
    const std::vector<std::uint8_t> junk = {'B', 'M', 1, 2};
    EXPECT_FALSE(DecodeDib(junk, p, nullptr));
    EXPECT_FALSE(DecodeDib({}, p, nullptr));
}

TEST(Dib, EncoderRoundTripsThroughTheDecoder) {
    Picture pic;
    // Width 7 is not a multiple of four, so the encoder has to add a padding byte to each row and
    // the decoder has to skip it.
    pic.width = 7;
    pic.height = 3;
    pic.palette = {0x000000, 0xFFFFFF, 0xC08040};
    for (int i = 0; i < 21; ++i) {
        pic.indices.push_back(static_cast<std::uint8_t>(i % 3));
        pic.pixels.push_back(pic.palette[static_cast<std::size_t>(i % 3)]);
    }
    for (bool fileHeader : {true, false}) {
        const std::vector<std::uint8_t> bytes = EncodeDib8(pic, fileHeader);
        // Without the file header the first byte is the low byte of the info header's size, not
        // 'B'.
        ASSERT_EQ(bytes.size() > 1 && bytes[0] == 'B' && bytes[1] == 'M', fileHeader);
        Picture back;
        std::string error;
        ASSERT_TRUE(DecodeDib(bytes, back, &error)) << error;
        EXPECT_EQ(back.width, 7);
        EXPECT_EQ(back.height, 3);
        // The palette must come back with three entries, so the encoder has to store the real
        // count and not fill up to 256.
        EXPECT_EQ(back.palette, pic.palette);
        EXPECT_EQ(back.indices, pic.indices);
        EXPECT_EQ(back.pixels, pic.pixels);
    }
}

TEST(Dib, EncoderBuildsAPaletteFromPixelsAndRefusesTooManyColours) {
    Picture pic;
    pic.width = 16;
    pic.height = 16;
    // Neither palette nor indices are given, so the encoder must collect the colours itself. The
    // 256 greys fill a palette exactly; only the pixels are compared, which leaves the order of
    // the entries free.
    for (int i = 0; i < 256; ++i) pic.pixels.push_back(static_cast<Colour>(i * 0x010101));
    Picture back;
    ASSERT_TRUE(DecodeDib(EncodeDib8(pic, true), back, nullptr));
    EXPECT_EQ(back.pixels, pic.pixels);
    pic.pixels[0] = 0x123456;  // the 257th colour
    // The line above replaced the only black pixel, so black is added again: 255 greys, the new
    // colour and black make 257. The size becomes 257 x 1 to match the pixel count, so that the
    // number of colours is the sole reason to refuse.
    pic.pixels.push_back(0);
    pic.width = 257;
    pic.height = 1;
    EXPECT_TRUE(EncodeDib8(pic, true).empty());
    Picture empty;
    EXPECT_TRUE(EncodeDib8(empty, true).empty());
}

// A one-colour bitmap of any size, without the file header; `withPixels` false leaves the rows
// out (a header that claims a size the file does not hold).
std::vector<std::uint8_t> Plain(std::int32_t width, std::int32_t height, bool withPixels = true) {
    DibFields f;
    f.fileHeader = false;
    f.width = width;
    f.height = height;
    f.clrUsed = 1;
    f.paletteEntries = 1;
    std::vector<std::uint8_t> bytes = Build(f);  // writes no rows beyond 64 pixels a side
    // Keeps the 40 header bytes and the single palette entry and drops any rows Build wrote for
    // small sizes, so both variants start from the same 44 bytes.
    bytes.resize(40 + 4);
    if (withPixels) {
        const long long rows = height < 0 ? -static_cast<long long>(height) : height;
        // The size is worked out in 64 bits from the padded width. The rows are zeros, and index 0
        // is the only one a one-entry palette allows.
        bytes.resize(bytes.size() + static_cast<std::size_t>(((width + 3LL) & ~3LL) * rows), 0);
    }
    return bytes;
}

TEST(Dib, AcceptsPicturesUpToTheSizeLimitsAndNoLarger) {
    // Two limits are tested, on each side and on the total. 2048 x 2049 keeps both sides within
    // bounds but has 2048 pixels too many, and the negative heights show that the limits apply to
    // the row count and not to the signed field.
    const struct {
        std::int32_t width, height;
        bool accepted;
    } cases[] = {
        {kDibMaxSide, 1, true},       {kDibMaxSide + 1, 1, false}, {1, kDibMaxSide, true},
        {1, -kDibMaxSide - 1, false}, {4096, 1024, true},          {4096, -1025, false},
        {2048, 2049, false},          {2049, 2048, false},
    };
    // Ties the literal sizes in the table to the limit: if kDibMaxPixels changes, the build stops
    // here until the cases are adapted.
    static_assert(4096LL * 1024 == kDibMaxPixels);
    for (const auto& c : cases) {
        Picture p;
        std::string error;
        EXPECT_EQ(DecodeDib(Plain(c.width, c.height), p, &error), c.accepted) << c.width << " x " << c.height << ": " << error;
        if (c.accepted) {
            EXPECT_EQ(p.pixels.size(), static_cast<std::size_t>(c.width) * static_cast<std::size_t>(std::abs(c.height)));
            continue;
        }
        EXPECT_NE(error.find("too large"), std::string::npos) << c.width << " x " << c.height << ": " << error;
        // The size is refused before anything else is looked at or allocated.
        error.clear();
        // The same header without its rows must still be called too large; "truncated" would mean
        // the decoder had looked at the data first.
        EXPECT_FALSE(DecodeDib(Plain(c.width, c.height, false), p, &error));
        EXPECT_NE(error.find("too large"), std::string::npos) << c.width << " x " << c.height << ": " << error;
    }
}

TEST(Dib, EncoderRefusesWhatTheDecoderWouldRefuse) {
    for (const auto& [w, h] : {std::pair{kDibMaxSide + 1, 1}, std::pair{4096, 1025}, std::pair{2048, 2049}}) {
        Picture pic;
        pic.width = w;
        pic.height = h;
        // The pixel count matches the size and there is one colour, so neither a mismatch nor a
        // full palette can be the cause of the empty result.
        pic.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0x808080);
        EXPECT_TRUE(EncodeDib8(pic, false).empty()) << w << " x " << h;
    }
}

}  // namespace
}  // namespace hv
