// Checks Blit against the system's BitBlt: random 24-bit DIB sections, each of the six raster
// operations (MergeCopy with a pattern brush from an 8 x 8 bitmap), rectangles reaching past
// the destination's edges, and same-surface same-rectangle blits. Every bit must agree.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <span>

#include "render/surface.h"

namespace {

using hv::Colour;
using hv::RasterOp;
using hv::Surface;

constexpr RasterOp kOps[] = {RasterOp::Copy,   RasterOp::Erase,   RasterOp::Invert,
                             RasterOp::Paint,  RasterOp::NotCopy, RasterOp::MergeCopy};
const char* const kOpNames[] = {"Copy", "Erase", "Invert", "Paint", "NotCopy", "MergeCopy"};

// A top-down 24-bit DIB section selected into its own memory DC.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    std::uint8_t* bits = nullptr;
    int width = 0, height = 0, stride = 0;

    Dib(int w, int h) : width(w), height(h), stride((w * 3 + 3) & ~3) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint8_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Dib() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    bool ok() const { return dc && bitmap && bits; }
    Colour get(int x, int y) const {
        const std::uint8_t* p = bits + y * stride + x * 3;
        return static_cast<Colour>(p[2]) << 16 | static_cast<Colour>(p[1]) << 8 | p[0];
    }
    void put(int x, int y, Colour c) {
        std::uint8_t* p = bits + y * stride + x * 3;
        p[0] = static_cast<std::uint8_t>(c & 0xFF);
        p[1] = static_cast<std::uint8_t>((c >> 8) & 0xFF);
        p[2] = static_cast<std::uint8_t>((c >> 16) & 0xFF);
    }
};

// Random content in both: the DIB and the surface that stands for it.
void Randomise(Dib& d, Surface& s, std::mt19937& rng) {
    GdiFlush();
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            // Mostly arbitrary values, some pure black and white to exercise the extremes.
            const unsigned r = rng();
            const Colour c = (r % 8 == 0) ? 0x000000 : (r % 8 == 1) ? 0xFFFFFF : (rng() & hv::kRgbMask);
            d.put(x, y, c);
            s.set(x, y, c);
        }
}

int g_cases = 0;
int g_failures = 0;

bool Compare(const Dib& d, const Surface& s, const char* what) {
    GdiFlush();
    ++g_cases;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            if (d.get(x, y) != s.at(x, y)) {
                ++g_failures;
                std::printf("MISMATCH %s at (%d, %d): BitBlt %06X, Blit %06X\n", what, x, y,
                            static_cast<unsigned>(d.get(x, y)), static_cast<unsigned>(s.at(x, y)));
                return false;
            }
    return true;
}

// BitBlt with the op's raster code; MergeCopy gets a pattern brush made from `cell`, selected
// into the destination for this one call and deleted after it.
void SystemBlit(Dib& dest, int dx, int dy, int w, int h, HDC src, int sx, int sy, RasterOp op, const Dib& cell) {
    HBRUSH brush = nullptr;
    HGDIOBJ oldBrush = nullptr;
    if (op == RasterOp::MergeCopy) {
        brush = CreatePatternBrush(cell.bitmap);
        oldBrush = SelectObject(dest.dc, brush);
    }
    BitBlt(dest.dc, dx, dy, w, h, src, sx, sy, hv::GdiRop(op));
    if (brush) {
        SelectObject(dest.dc, oldBrush);
        DeleteObject(brush);
    }
    GdiFlush();
}

}  // namespace

int main(int, char**) {
    std::mt19937 rng(20240229);
    Dib cell(8, 8);
    Surface cellSurface(8, 8, 0xFFFFFF);
    if (!cell.ok()) {
        std::printf("blit oracle: cannot create DIB sections\n");
        return 2;
    }

    // Rectangles: whole surface, inside, and past each edge of the destination (sources stay
    // inside their surface, as every caller keeps them).
    struct Rect {
        int dx, dy, w, h, sx, sy;
    };
    const Rect rects[] = {
        {0, 0, 112, 112, 0, 0},   {5, 3, 41, 38, 41, 38},  {-7, -5, 30, 20, 10, 10}, {100, 90, 30, 40, 0, 0},
        {-20, 50, 60, 9, 3, 60},  {60, -3, 8, 8, 80, 0},   {1, 1, 111, 111, 0, 0},   {0, 0, 1, 1, 111, 111},
        {-111, -111, 112, 112, 0, 0},
    };
    // MergeCopy: wine 8.0 places the pattern off by twice the destination's offset (and in x
    // by twice the source's), where Windows follows the destination's brush origin. Its cases
    // here use offsets at which that shift is a whole number of tiles; the alignment itself is
    // pinned by the unit tests. The program's MergeCopy blits are all at (0, 0) from (0, 0).
    const Rect mergeRects[] = {
        {0, 0, 112, 112, 0, 0},  {4, 8, 41, 38, 8, 40},  {100, 88, 30, 40, 0, 0}, {60, 0, 8, 8, 80, 0},
        {1, 4, 111, 100, 1, 0},  {13, 52, 60, 9, 17, 7}, {107, 0, 20, 20, 3, 50},
    };
    for (int round = 0; round < 4; ++round)
        for (std::size_t o = 0; o < std::size(kOps); ++o)
            for (const Rect& r : kOps[o] == RasterOp::MergeCopy ? std::span<const Rect>(mergeRects)
                                                                : std::span<const Rect>(rects)) {
                Dib src(112, 112), dest(112, 112);
                Surface srcS(112, 112, 0), destS(112, 112, 0);
                if (!src.ok() || !dest.ok()) {
                    std::printf("blit oracle: cannot create DIB sections\n");
                    return 2;
                }
                Randomise(src, srcS, rng);
                Randomise(dest, destS, rng);
                Randomise(cell, cellSurface, rng);
                const hv::Pattern pattern = hv::MakePattern(cellSurface);
                SystemBlit(dest, r.dx, r.dy, r.w, r.h, src.dc, r.sx, r.sy, kOps[o], cell);
                hv::Blit(destS, r.dx, r.dy, r.w, r.h, srcS, r.sx, r.sy, kOps[o], &pattern);
                char what[96];
                std::snprintf(what, sizeof what, "%s (%d,%d %dx%d from %d,%d)", kOpNames[o], r.dx, r.dy, r.w, r.h,
                              r.sx, r.sy);
                Compare(dest, destS, what);
            }

    // Same surface, same rectangle: the dissolve's MergeCopy of the snapshot onto itself. (The
    // offsets keep wine's MergeCopy pattern shift a whole number of tiles, as above.)
    for (std::size_t o = 0; o < std::size(kOps); ++o)
        for (const Rect& r : {Rect{0, 0, 112, 112, 0, 0}, Rect{9, 12, 50, 40, 9, 12}, Rect{5, 100, 50, 40, 5, 100}}) {
            Dib d(112, 112);
            Surface s(112, 112, 0);
            Randomise(d, s, rng);
            Randomise(cell, cellSurface, rng);
            const hv::Pattern pattern = hv::MakePattern(cellSurface);
            SystemBlit(d, r.dx, r.dy, r.w, r.h, d.dc, r.sx, r.sy, kOps[o], cell);
            hv::Blit(s, r.dx, r.dy, r.w, r.h, s, r.sx, r.sy, kOps[o], &pattern);
            char what[64];
            std::snprintf(what, sizeof what, "%s onto itself (%d,%d %dx%d)", kOpNames[o], r.dx, r.dy, r.w, r.h);
            Compare(d, s, what);
        }

    std::printf("blit oracle: %d cases, %d mismatched\n", g_cases, g_failures);
    return g_failures == 0 ? 0 : 1;
}
