// The shipped pictures keep the layout the drawing code relies on: sizes, 8-bit palettes, the
// black-and-white keys of the masked sprites, the lamp cells, the plain places the program
// stamps text into, and fly-back scale marks lying on the rays the hands take. The 2x art keeps
// every rule at exactly twice the pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "engine/geometry.h"
#include "render/dib.h"
#include "render/surface.h"
#include "resources/embedded.h"
#include "settings/panel_layout.h"

namespace hv {
namespace {

constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kBlack = 0x000000;

// Both sets of art: the program's own pixels and twice those.
constexpr int kScales[] = {1, 2};

Picture Decode(int id, int scale = 1) {
    const int resource = scale == 2 ? id + kPicture2x : id;
    Picture p;
    std::string error;
    EXPECT_TRUE(DecodeDib(EmbeddedPicture(resource), p, &error)) << "picture " << resource << ": " << error;
    return p;
}

Colour At(const Picture& p, int x, int y) { return p.pixels[static_cast<std::size_t>(y) * p.width + x]; }

int Luma(Colour c) {
    const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return (299 * r + 587 * g + 114 * b) / 1000;
}

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) { return ReadLe32(b.data() + at); }

struct PictureShape {
    int id, width, height;
};
const PictureShape kPictures[] = {
    {2, 112, 112}, {3, 112, 112}, {4, 112, 112}, {5, 112, 112}, {6, 287, 76},
    {7, 112, 112}, {8, 269, 268}, {9, 16, 32},   {10, 18, 36},  {12, 128, 8},
};

TEST(Artwork, EveryPictureIsAnUncompressedEightBitBitmapWithItsPalette) {
    for (const int scale : kScales) {
        for (const PictureShape& s : kPictures) {
            // The dissolve masks have no 2x art: their 8 x 8 cells are laid on in 2 x 2 blocks.
            if (scale == 2 && s.id == 12) {
                EXPECT_TRUE(EmbeddedPicture(s.id + kPicture2x).empty());
                continue;
            }
            const int id = scale == 2 ? s.id + kPicture2x : s.id;
            const auto bytes = EmbeddedPicture(id);
            ASSERT_GE(bytes.size(), 54u) << "picture " << id;
            EXPECT_EQ(bytes[0], 'B');
            EXPECT_EQ(bytes[1], 'M');
            EXPECT_EQ(Le32(bytes, 14), 40u) << "picture " << id << ": info header size";
            EXPECT_EQ(Le32(bytes, 30), 0u) << "picture " << id << ": compression must be BI_RGB";
            const Picture p = Decode(s.id, scale);
            EXPECT_EQ(p.width, s.width * scale) << "picture " << id;
            EXPECT_EQ(p.height, s.height * scale) << "picture " << id;
            EXPECT_EQ(p.bitsPerPixel, 8) << "picture " << id;
            EXPECT_EQ(p.palette.size(), 256u) << "picture " << id << ": a 256-colour palette";
            EXPECT_EQ(Le32(bytes, 10), 14u + 40u + 4u * 256u) << "picture " << id << ": pixels after the palette";
        }
    }
}

// A masked sheet: frames of (w, h) side by side, images on top, masks below.
struct MaskedSheet {
    int id, frameWidth, frameHeight, frames;
};
const MaskedSheet kMaskedSheets[] = {{6, 41, 38, 7}, {9, 16, 16, 1}};

TEST(Artwork, MaskedSpritesArePureBlackAndWhiteWithWhiteImagesWhereTransparent) {
    for (const int scale : kScales) {
    for (MaskedSheet m : kMaskedSheets) {
        m.frameWidth *= scale;
        m.frameHeight *= scale;
        const Picture p = Decode(m.id, scale);
        ASSERT_EQ(p.width, m.frameWidth * m.frames);
        ASSERT_EQ(p.height, 2 * m.frameHeight);
        for (int f = 0; f < m.frames; ++f) {
            int opaque = 0, transparent = 0;
            for (int y = 0; y < m.frameHeight; ++y) {
                for (int x = f * m.frameWidth; x < (f + 1) * m.frameWidth; ++x) {
                    const Colour mask = At(p, x, y + m.frameHeight);
                    ASSERT_TRUE(mask == kBlack || mask == kWhite)
                        << "picture " << m.id << " frame " << f << " mask at " << x << "," << y;
                    if (mask == kWhite) {
                        ++transparent;
                        ASSERT_EQ(At(p, x, y), kWhite) << "picture " << m.id << " frame " << f << " image at " << x << "," << y;
                    } else {
                        ++opaque;
                    }
                }
            }
            EXPECT_GT(opaque, 0) << "picture " << m.id << " frame " << f << " draws nothing";
            EXPECT_GT(transparent, 0) << "picture " << m.id << " frame " << f << " hides everything";
        }
    }
    }
}

TEST(Artwork, SpriteFramesMoveAndKeepClearOfTheWeekdayAndTheDialEdge) {
    for (const int k : kScales) {
        const Picture p = Decode(6, k);
        const int w = 41 * k, h = 38 * k;
        // Sheet pixel (x, y) of a frame lands on dial pixel (36 + x, 35 + y). The weekday box is
        // (51, 67, 14, 12): its rows 67..72 lie under the sprite and must stay visible.
        for (int f = 0; f < 7; ++f) {
            for (int y = (67 - 35) * k; y < h; ++y)
                for (int x = (51 - 36) * k; x < (51 - 36 + 14) * k; ++x)
                    ASSERT_EQ(At(p, w * f + x, h + y), kWhite)
                        << "scale " << k << " frame " << f << " covers the weekday at " << x << "," << y;
            // The frame's border stays transparent, so the dial shows all round the mechanism.
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(At(p, w * f + x, h), kWhite);
                EXPECT_EQ(At(p, w * f + x, 2 * h - 1), kWhite);
            }
        }
        // Consecutive frames differ (the wheel swings), including the wrap from 6 back to 0.
        for (int f = 0; f < 7; ++f) {
            const int g = (f + 1) % 7;
            int changed = 0;
            for (int y = 0; y < 2 * h; ++y)
                for (int x = 0; x < w; ++x) changed += At(p, w * f + x, y) != At(p, w * g + x, y);
            EXPECT_GT(changed, 10 * k * k) << "scale " << k << " frames " << f << " and " << g;
        }
    }
}

TEST(Artwork, OptionStampsFillTheirCellsAndOnDiffersFromOff) {
    for (const int s : kScales) {
        const Picture p = Decode(10, s);
        const int cell = 17 * s;
        int different = 0;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) different += At(p, x, y) != At(p, x, y + cell);
        EXPECT_GT(different, 40 * s * s);
        // The lamps sit inside their cells: each cell's border is the card colour of the panel
        // (the stamps are copied opaque, so a drawn edge would show as a box).
        const Picture panel = Decode(8, s);
        const Colour card = At(panel, 225 * s, 19 * s);
        for (int top : {0, cell}) {
            for (int k = 0; k < cell; ++k) {
                EXPECT_EQ(At(p, k, top), card) << "scale " << s << " top edge of cell " << top;
                EXPECT_EQ(At(p, 0, top + k), card) << "scale " << s << " left edge of cell " << top;
            }
        }
    }
}

TEST(Artwork, PanelLeavesTheMarkAndStampPlacesPlain) {
    struct Box {
        int x, y, w, h;
    };
    std::vector<Box> boxes;
    for (const DialStyle& d : kDials) boxes.push_back({kPanelMarkX, DialMarkY(d.kind), kPanelMarkSize, kPanelMarkSize});
    for (ChimeMode c = ChimeOff; c <= ChimeQuarterly; ++c)
        boxes.push_back({kPanelMarkX, ChimeMarkY(c), kPanelMarkSize, kPanelMarkSize});
    for (const PanelChoice option : {PanelChoice::InFront, PanelChoice::Animation, PanelChoice::Music,
                                     PanelChoice::Effects, PanelChoice::AutoHide})
        boxes.push_back({kPanelLampX, LampY(option), kPanelLampSize, kPanelLampSize});
    for (const int s : kScales) {
        const Picture p = Decode(8, s);
        const Colour card = At(p, 23 * s, 59 * s);
        EXPECT_GT(Luma(card), 220);
        for (const Box& b : boxes)
            for (int y = b.y * s; y < (b.y + b.h) * s; ++y)
                for (int x = b.x * s; x < (b.x + b.w) * s; ++x)
                    ASSERT_EQ(At(p, x, y), card)
                        << "scale " << s << " mark place " << b.x << "," << b.y << " at " << x << "," << y;
    }
}

TEST(Artwork, AboutPictureKeepsTheVersionPlaceOneLightFlatColour) {
    for (const int s : kScales) {
        const Picture p = Decode(7, s);
        const Colour plain = At(p, 39 * s, 92 * s);
        EXPECT_GT(Luma(plain), 200);
        for (int y = 92 * s; y < 106 * s; ++y)
            for (int x = 39 * s; x < 75 * s; ++x) ASSERT_EQ(At(p, x, y), plain) << "scale " << s << " " << x << "," << y;
    }
}

// Every glyph pixel the program stamps must fall on a light place, or dark text would vanish.
struct StampPlace {
    int face;       // dial picture id
    int x1, x2, y;  // x for one digit, x for two digits, y
    bool month;
};
const StampPlace kNumberPlaces[] = {
    {2, 65, 62, 81, false}, {3, 65, 62, 81, false}, {4, 63, 60, 78, false},
    {5, 63, 60, 78, false}, {4, 38, 35, 78, true},  {5, 38, 35, 78, true},
};

// At scale s the cell, the rectangle and the art are all s times the logical pixels. At 2x one
// device pixel of the two-digit days of the 12- and 24-hour dials touches the weekday plaque's
// pale gold frame (luma 226), which the coarser 1x edge leaves lighter: still light enough to
// read dark text on.
void ExpectGlyphsOnLight(const Picture& dial, const Surface& cell, int x0, int y0, int w, int h, const std::string& what) {
    const int s = cell.scale();
    const int light = s == 1 ? 235 : 220;
    for (int y = 0; y < h * s; ++y) {
        for (int x = 0; x < w * s; ++x) {
            if (cell.at(x, y) != kWhite) {
                ASSERT_GE(Luma(At(dial, x0 * s + x, y0 * s + y)), light)
                    << what << " at scale " << s << ": glyph pixel at " << x0 * s + x << "," << y0 * s + y;
            }
        }
    }
}

// The program's date text (the built-in font, at 2x its glyphs for twice the pixels) falls on
// the light windows of the art of its scale.
TEST(Artwork, DateTextLandsOnLightWindows) {
    for (const int scale : kScales) {
        Surface cell(38, 19, kWhite);
        cell.setScale(scale);
        cell.foreground = 0x404040;
        for (const StampPlace& s : kNumberPlaces) {
            const Picture dial = Decode(s.face, scale);
            for (int n = 1; n <= (s.month ? 12 : 31); ++n) {
                ClearDrawing(cell);
                PrintNumber(cell, n);
                ExpectGlyphsOnLight(dial, cell, n < 10 ? s.x1 : s.x2, s.y, 16, 14,
                                    "picture " + std::to_string(s.face) + (s.month ? " month " : " day ") + std::to_string(n));
            }
        }
        for (int face = 2; face <= 5; ++face) {
            const Picture dial = Decode(face, scale);
            for (const char* wd : {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"}) {
                ClearDrawing(cell);
                Print(cell, wd);
                ExpectGlyphsOnLight(dial, cell, 51, 67, 14, 12, "picture " + std::to_string(face) + " weekday " + wd);
            }
            // The weekday box itself is one plain colour.
            const Colour plain = At(dial, 51 * scale, 67 * scale);
            for (int y = 67 * scale; y < 79 * scale; ++y)
                for (int x = 51 * scale; x < 65 * scale; ++x)
                    ASSERT_EQ(At(dial, x, y), plain) << "scale " << scale << " picture " << face << " at " << x << "," << y;
        }
    }
}

// Fly-back scale marks: at the radius of the minute track, the pixel on each minute value's
// hand ray is dark, and the pixel half-way between two neighbouring values is not.
TEST(Artwork, FlybackScaleMarksLieOnTheHandRays) {
    const CircleConstants c = MakeCircleConstants();
    constexpr double kTrack = 47.0;
    for (const int s : kScales)
    for (DialKind face : {FlybackA, FlybackB}) {
        const Picture dial = Decode(face + 2, s);
        // The rays in scale order, start (8 o'clock) to end (4 o'clock), as the hand takes them.
        std::vector<double> rays{SweepEndAngle(c)};
        const int first = face == FlybackA ? 31 : 1;
        for (int k = 0; k < 59; ++k) rays.push_back(*MinuteAngle(c, face, (first + k) % 60, 0));
        rays.push_back(SweepAngle(c, 90));
        ASSERT_EQ(rays.size(), 61u);
        // The pixel whose centre lies nearest the point, in the picture's own pixels.
        auto pixel = [&](double a) {
            const int x = static_cast<int>(std::lround(s * (56.5 + kTrack * std::cos(a)) - 0.5));
            const int y = static_cast<int>(std::lround(s * (56.5 + kTrack * std::sin(a)) - 0.5));
            return Luma(At(dial, x, y));
        };
        for (std::size_t k = 0; k < rays.size(); ++k) {
            EXPECT_LT(pixel(rays[k]), 200) << "scale " << s << " face " << int(face) << " scale value " << k << ": no mark on the ray";
            if (k + 1 < rays.size()) {
                double next = rays[k + 1];
                if (next < rays[k]) next += c.TWO_PI;
                EXPECT_GT(pixel((rays[k] + next) / 2), 215)
                    << "scale " << s << " face " << int(face) << " between values " << k << " and " << k + 1;
            }
        }
    }
}

}  // namespace
}  // namespace hv
