// The built-in bitmap font (a small proportional sans in the manner of a Japanese Gothic system
// font at 8 points, 96 dpi) and text printing on surfaces.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "render/font_builtin.h"
#include "render/surface.h"

namespace hv {

namespace {

struct GlyphSource {
    char ch;
    int width;
    int firstRow;
    const char* rows;  // rows from firstRow on, '#' ink, separated by blanks
};

constexpr GlyphSource kGlyphs[] = {
#include "render/font_glyphs.inc"
};

constexpr int kCellHeight = 11;
// The pixel size the glyphs are drawn for: 8 points at 1440 / 15 pixels per inch.
constexpr double kDesignPixels = 8.0 * 96.0 / 72.0;

struct Glyph {
    int width = 0;
    int advance = 0;
    std::vector<std::uint8_t> ink;  // height * width, 1 = ink
};

class BitmapFont final : public Font {
public:
    BitmapFont(std::vector<Glyph> glyphs, Glyph missing, int cellHeight)
        : glyphs_(std::move(glyphs)), missing_(std::move(missing)), height_(cellHeight) {}

    int draw(Surface& s, int x, int y, std::string_view text, Colour colour) const override {
        const Colour c = colour & kRgbMask;
        long long pen = x;
        for (char ch : text) {
            const Glyph& g = glyph(ch);
            if (pen > s.width()) break;  // nothing further can land on the surface
            if (pen + g.width > 0) {
                for (int gy = 0; gy < height_; ++gy) {
                    const long long py = static_cast<long long>(y) + gy;
                    if (py < 0 || py >= s.height()) continue;
                    const std::uint8_t* ink = g.ink.data() + static_cast<std::size_t>(gy) * g.width;
                    Colour* row = s.row(static_cast<int>(py));
                    for (int gx = 0; gx < g.width; ++gx) {
                        const long long px = pen + gx;
                        if (ink[gx] && px >= 0 && px < s.width()) row[px] = c;
                    }
                }
            }
            pen += g.advance;
        }
        return measure(text);
    }

    int measure(std::string_view text) const override {
        long long total = 0;
        for (char ch : text) total += glyph(ch).advance;
        return static_cast<int>(std::min<long long>(total, 1 << 30));
    }

    int height() const override { return height_; }

    const Glyph& glyph(char ch) const {
        const int code = static_cast<unsigned char>(ch);
        if (code < 32 || code > 126) return missing_;
        return glyphs_[static_cast<std::size_t>(code - 32)];
    }

private:
    std::vector<Glyph> glyphs_;  // 32..126
    Glyph missing_;              // an outlined box for anything else
    int height_;
};

Glyph ParseGlyph(const GlyphSource& src) {
    Glyph g;
    g.width = src.width;
    g.advance = src.width + 1;
    g.ink.assign(static_cast<std::size_t>(kCellHeight) * src.width, 0);
    int row = src.firstRow, col = 0;
    for (const char* p = src.rows; *p; ++p) {
        if (*p == ' ') {
            ++row;
            col = 0;
            continue;
        }
        if (row < kCellHeight && col < src.width && *p == '#')
            g.ink[static_cast<std::size_t>(row) * src.width + col] = 1;
        ++col;
    }
    return g;
}

Glyph MissingGlyph() {
    Glyph g;
    g.width = 5;
    g.advance = 6;
    g.ink.assign(static_cast<std::size_t>(kCellHeight) * g.width, 0);
    for (int y = 1; y <= 8; ++y)
        for (int x = 0; x < g.width; ++x)
            if (y == 1 || y == 8 || x == 0 || x == g.width - 1) g.ink[static_cast<std::size_t>(y) * g.width + x] = 1;
    return g;
}

// A glyph at `scale`: nearest neighbour when enlarging; when shrinking a pixel is ink if any
// source pixel under it is, so that no 1-pixel stroke disappears.
Glyph ScaleGlyph(const Glyph& g, int height, int newHeight, double scale) {
    Glyph out;
    out.width = std::max(1, static_cast<int>(std::lround(g.width * scale)));
    out.advance = std::max(1, static_cast<int>(std::lround(g.advance * scale)));
    out.ink.assign(static_cast<std::size_t>(newHeight) * out.width, 0);
    auto span = [scale](int d, int limit) {
        const int from = std::min(limit - 1, static_cast<int>(d / scale));
        const int to = scale < 1.0 ? std::min(limit, std::max(from + 1, static_cast<int>(std::ceil((d + 1) / scale))))
                                   : from + 1;
        return std::pair<int, int>{from, to};
    };
    for (int y = 0; y < newHeight; ++y) {
        const auto [y0, y1] = span(y, height);
        for (int x = 0; x < out.width; ++x) {
            const auto [x0, x1] = span(x, g.width);
            std::uint8_t ink = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) ink |= g.ink[static_cast<std::size_t>(sy) * g.width + sx];
            out.ink[static_cast<std::size_t>(y) * out.width + x] = ink;
        }
    }
    return out;
}

// A glyph at twice the pixels by the Scale2x edge rule: each pixel becomes four, and a quarter
// takes its neighbours' ink where two of them meet across it, so diagonals and curves get finer
// steps instead of doubled ones while straight strokes stay straight. Advances double exactly.
Glyph TwiceGlyph(const Glyph& g, int height) {
    Glyph out;
    out.width = 2 * g.width;
    out.advance = 2 * g.advance;
    out.ink.assign(static_cast<std::size_t>(2 * height) * out.width, 0);
    auto at = [&](int x, int y) -> std::uint8_t {
        if (x < 0 || y < 0 || x >= g.width || y >= height) return 0;
        return g.ink[static_cast<std::size_t>(y) * g.width + x];
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            const std::uint8_t p = at(x, y), a = at(x, y - 1), b = at(x + 1, y), c = at(x - 1, y), d = at(x, y + 1);
            const std::uint8_t e[4] = {
                (c == a && c != d && a != b) ? a : p,
                (a == b && a != c && b != d) ? b : p,
                (d == c && d != b && c != a) ? c : p,
                (b == d && b != a && d != c) ? d : p,
            };
            for (int q = 0; q < 4; ++q) {
                const int ox = 2 * x + (q & 1), oy = 2 * y + (q >> 1);
                out.ink[static_cast<std::size_t>(oy) * out.width + ox] = e[q];
            }
        }
    }
    return out;
}

std::unique_ptr<BitmapFont> MakeFont(double scale, bool twice) {
    std::vector<Glyph> glyphs(95);
    for (const GlyphSource& src : kGlyphs) {
        const int code = static_cast<unsigned char>(src.ch);
        if (code >= 32 && code <= 126) glyphs[static_cast<std::size_t>(code - 32)] = ParseGlyph(src);
    }
    Glyph missing = MissingGlyph();
    int height = kCellHeight;
    if (scale != 1.0) {
        height = std::max(1, static_cast<int>(std::lround(kCellHeight * scale)));
        for (Glyph& g : glyphs) g = ScaleGlyph(g, kCellHeight, height, scale);
        missing = ScaleGlyph(missing, kCellHeight, height, scale);
    }
    if (twice) {
        for (Glyph& g : glyphs) g = TwiceGlyph(g, height);
        missing = TwiceGlyph(missing, height);
        height *= 2;
    }
    return std::make_unique<BitmapFont>(std::move(glyphs), std::move(missing), height);
}

}  // namespace

int BuiltinFontPixelSize(int points, int twipsPerPixel) {
    if (points <= 0 || twipsPerPixel <= 0) return static_cast<int>(std::lround(kDesignPixels));
    const double px = points * (1440.0 / twipsPerPixel) / 72.0;
    return static_cast<int>(std::clamp(std::lround(px), 4L, 200L));
}

const Font& BuiltinFont(int points, int twipsPerPixel, int scale) {
    // One glyph set; sizes near the design size (8 pt at 96 dpi, 6 pt at 120 dpi) use it as it
    // is, others get a nearest-neighbour scaled copy, made once per pixel size. At scale 2 the
    // glyphs of that size are redrawn for twice the pixels.
    const int px = BuiltinFontPixelSize(points, twipsPerPixel);
    const int size = (px >= 9 && px <= 13) ? 0 : px;
    const bool twice = scale == 2;
    static std::mutex lock;
    static std::map<std::pair<int, bool>, std::unique_ptr<BitmapFont>> fonts;
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = fonts[{size, twice}];
    if (!slot) slot = MakeFont(size == 0 ? 1.0 : px / kDesignPixels, twice);
    return *slot;
}

void Print(Surface& s, std::string_view text) {
    const int k = s.scale();
    const Font& font = s.font ? *s.font : BuiltinFont(8, 15, k);
    if (k == 1) {
        const int advance = font.draw(s, s.textX, s.textY, text, s.foreground);
        const long long x = static_cast<long long>(s.textX) + advance;
        s.textX = static_cast<int>(std::clamp<long long>(x, -(1LL << 30), 1LL << 30));
        return;
    }
    // The text position is logical; a device advance that is not a whole number of logical
    // pixels (a system font's) is rounded to the nearest.
    const long long px = std::clamp<long long>(static_cast<long long>(s.textX) * k, INT32_MIN, INT32_MAX);
    const long long py = std::clamp<long long>(static_cast<long long>(s.textY) * k, INT32_MIN, INT32_MAX);
    const int advance = font.draw(s, static_cast<int>(px), static_cast<int>(py), text, s.foreground);
    const long long x = static_cast<long long>(s.textX) + (static_cast<long long>(advance) + k / 2) / k;
    s.textX = static_cast<int>(std::clamp<long long>(x, -(1LL << 30), 1LL << 30));
}

void PrintNumber(Surface& s, long value) {
    const std::string digits = std::to_string(value);
    Print(s, value < 0 ? digits + " " : " " + digits + " ");
}

}  // namespace hv
