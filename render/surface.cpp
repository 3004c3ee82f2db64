// Surfaces: their storage and drawing state, picture loading into them, and the 8 x 8 patterns
// taken from them for MergeCopy.
#include "render/surface.h"

#include <algorithm>

namespace hv {

namespace {

// Callers keep sizes non-negative; a negative request becomes an empty surface.
int NonNegative(int v) { return v < 0 ? 0 : v; }

int PictureScale(const Picture& p) { return p.scale == 2 ? 2 : 1; }

// Puts the picture at (0, 0), cut to the surface; art of another scale is read at the
// surface's, nearest pixel.
void DrawPicture(Surface& s, const Picture& p) {
    if (p.pixels.size() < static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height)) return;
    const int ps = PictureScale(p), ss = s.scale();
    if (ps == ss) {
        const int w = std::min(s.width(), p.width);
        const int h = std::min(s.height(), p.height);
        if (w <= 0 || h <= 0) return;
        for (int y = 0; y < h; ++y) {
            const Colour* from = p.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width);
            Colour* to = s.row(y);
            for (int x = 0; x < w; ++x) to[x] = from[x] & kRgbMask;
        }
        return;
    }
    const int w = std::min(s.width(), static_cast<int>(static_cast<long long>(p.width) * ss / ps));
    const int h = std::min(s.height(), static_cast<int>(static_cast<long long>(p.height) * ss / ps));
    for (int y = 0; y < h; ++y) {
        const Colour* from = p.pixels.data() + static_cast<std::size_t>(y * ps / ss) * static_cast<std::size_t>(p.width);
        Colour* to = s.row(y);
        for (int x = 0; x < w; ++x) to[x] = from[x * ps / ss] & kRgbMask;
    }
}

}  // namespace

Surface::Surface(int width, int height, Colour bg, Colour fg, bool autoSizeFlag)
    : background(bg & kRgbMask), foreground(fg & kRgbMask), autoSize(autoSizeFlag) {
    resize(width, height);
}

void Surface::resize(int width, int height) {
    // Logical sizes beyond any screen stay within int at twice the pixels.
    constexpr int kLargest = 1 << 28;
    width_ = scale_ == 1 ? NonNegative(width) : std::min(NonNegative(width), kLargest) * scale_;
    height_ = scale_ == 1 ? NonNegative(height) : std::min(NonNegative(height), kLargest) * scale_;
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), background & kRgbMask);
}

void Surface::setScale(int scale) {
    const int w = logicalWidth(), h = logicalHeight();
    scale_ = scale == 2 ? 2 : 1;
    resize(w, h);
    if (picture) DrawPicture(*this, *picture);
}

void Surface::fill(Colour c) { std::fill(pixels_.begin(), pixels_.end(), c & kRgbMask); }

std::uint32_t GdiRop(RasterOp op) {
    switch (op) {
        case RasterOp::Copy: return 0x00CC0020u;
        case RasterOp::Erase: return 0x00440328u;
        case RasterOp::Invert: return 0x00660046u;
        case RasterOp::Paint: return 0x00EE0086u;
        case RasterOp::NotCopy: return 0x00330008u;
        case RasterOp::MergeCopy: return 0x00C000CAu;
    }
    return 0x00CC0020u;
}

Pattern MakePattern(const Surface& s) {
    // Cells beyond a surface smaller than 8 x 8 read as black, as an unset bitmap would. The
    // dissolve makes two a step from its 8 x 8 cell: those take their rows straight.
    Pattern p;
    if (s.scale() != 1) {
        // One cell a logical pixel: its top-left device pixel.
        const int k = s.scale();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) p.cells[y][x] = s.at(x * k, y * k) & kRgbMask;
        return p;
    }
    if (s.width() >= 8 && s.height() >= 8) {
        for (int y = 0; y < 8; ++y) {
            const Colour* row = s.row(y);
            for (int x = 0; x < 8; ++x) p.cells[y][x] = row[x] & kRgbMask;
        }
        return p;
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) p.cells[y][x] = s.at(x, y) & kRgbMask;
    return p;
}

void SetPicture(Surface& s, PicturePtr picture) {
    s.picture = std::move(picture);
    if (s.picture && s.autoSize) {
        const int ps = PictureScale(*s.picture);
        const int w = s.picture->width / ps, h = s.picture->height / ps;
        if (w != s.logicalWidth() || h != s.logicalHeight() || s.width() != w * s.scale()) s.resize(w, h);
    }
    s.fill(s.background);
    if (s.picture) DrawPicture(s, *s.picture);
}

void ClearPicture(Surface& s) {
    s.picture.reset();
    s.fill(s.background);
}

void ClearDrawing(Surface& s) {
    s.fill(s.background);
    if (s.picture) DrawPicture(s, *s.picture);
    s.textX = 0;
    s.textY = 0;
}

}  // namespace hv
