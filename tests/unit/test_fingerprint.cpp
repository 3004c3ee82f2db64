// The frame fingerprint: equal pictures agree; any single changed pixel (every bit of every
// pixel, including the odd last one), the size alone, and swapped or moved pixels all differ.
#include <gtest/gtest.h>

#include <set>

#include "render/fingerprint.h"

namespace hv {
namespace {

Surface Noise(int w, int h, Colour seed) {
    Surface s(w, h, 0xFFFFFF);
    Colour v = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            v = v * 1664525u + 1013904223u;
            s.set(x, y, v >> 8);
        }
    return s;
}

TEST(Fingerprint, EqualPicturesAgreeWhateverTheirDrawingState) {
    Surface a = Noise(112, 112, 1), b = Noise(112, 112, 1);
    b.background = 0x123456;
    b.penWidth = 3;
    EXPECT_EQ(PixelFingerprint(a), PixelFingerprint(b));
    EXPECT_EQ(PixelFingerprint(Surface()), PixelFingerprint(Surface()));
}

TEST(Fingerprint, EverySingleBitOfEveryPixelCounts) {
    // 13 x 7 = 91 pixels: whole groups of eight, then pairs, then one pixel alone.
    const Surface base = Noise(13, 7, 2);
    std::set<std::uint64_t> seen{PixelFingerprint(base)};
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x)
            for (int bit = 0; bit < 24; ++bit) {
                Surface s = base;
                s.set(x, y, base.at(x, y) ^ (1u << bit));
                EXPECT_TRUE(seen.insert(PixelFingerprint(s)).second) << "pixel (" << x << ", " << y << ") bit " << bit;
            }
}

TEST(Fingerprint, TheSizeCountsWithTheSamePixels) {
    struct Shape {
        int w, h;
    };
    const Shape shapes[] = {{0, 0}, {1, 0}, {0, 1}, {12, 1}, {1, 12}, {2, 6}, {6, 2}, {3, 4}, {4, 3}};
    std::set<std::uint64_t> seen;
    for (const Shape& sh : shapes) {
        // The same twelve (or no) pixels, only the shape differs.
        Surface s(sh.w, sh.h, 0x00FF00);
        EXPECT_TRUE(seen.insert(PixelFingerprint(s)).second) << sh.w << " x " << sh.h;
    }
}

TEST(Fingerprint, SwappedAndMovedPixelsDiffer) {
    const Surface base = Noise(112, 112, 3);
    const std::uint64_t original = PixelFingerprint(base);
    struct Swap {
        int x1, y1, x2, y2;
    };
    const Swap swaps[] = {{0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 8, 0}, {5, 5, 5, 6}, {0, 0, 111, 111}, {10, 20, 20, 10}};
    for (const Swap& w : swaps) {
        Surface s = base;
        s.set(w.x1, w.y1, base.at(w.x2, w.y2));
        s.set(w.x2, w.y2, base.at(w.x1, w.y1));
        EXPECT_NE(PixelFingerprint(s), original) << w.x1 << "," << w.y1 << " <-> " << w.x2 << "," << w.y2;
    }
    // The whole picture one pixel to the right (a hand that moved by a pixel looks like this).
    Surface shifted(112, 112, 0xFFFFFF);
    for (int y = 0; y < 112; ++y)
        for (int x = 1; x < 112; ++x) shifted.set(x, y, base.at(x - 1, y));
    EXPECT_NE(PixelFingerprint(shifted), original);
}

}  // namespace
}  // namespace hv
