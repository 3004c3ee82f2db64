// Lines (rounding, thin and wide pens, round ends, clipping) and text (printing position, only
// glyph pixels written, number format, the sizes of the marks the dial stamps).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/font_builtin.h"
#include "render/surface.h"

namespace hv {
namespace {

constexpr Colour kPaper = 0xFFFFFF;
constexpr Colour kInk = 0x404040;

// The bounds start inverted, so the first ink pixel sets all four through min and max. On a
// surface without ink they stay inverted, left above right, and count stays 0.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);  // inclusive
    int count = 0;
};
// Whatever differs from paper counts as ink, in any colour, so a surface with another background
// has to pass that background as paper.
Box InkBox(const Surface& s, Colour paper = kPaper) {
    Box b;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.at(x, y) != paper) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
    return b;
}

// Projects the point onto the segment as a fraction t and measures to the spot found there.
// Clamping t to 0..1 makes points beyond an end measure to the end point itself, which gives the
// round ends: (13, 4) against (0, 0)-(10, 0) has t = 1.3, clamped to 1, and distance hypot(3, 4) =
// 5.
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // A zero-length segment has len2 = 0; taking t = 0 avoids dividing by zero and leaves the
    // distance to its single point.
    const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// Hand-like vectors from the dial centre: every octant, steep and shallow, and exact diagonals.
const double kVectors[][2] = {{45, 0},   {0, 45},   {-45, 0},  {0, -45},   {30, 30},   {-30, 30}, {21.3, -40.2},
                              {-7.5, -29}, {40, 7}, {-44.6, 3.9}, {3, 44.9}, {-12.2, 11.7}, {7, -7}, {1, 2}};

TEST(Line, ZeroLengthThinLineIsExactlyTheRoundedStartPixel) {
    Surface s(10, 10, kPaper, kInk);
    Line(s, 3.4, 5.6, 0, 0);
    const Box b = InkBox(s);
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(s.at(3, 6), kInk);
}

TEST(Line, RoundsCoordinatesToNearestWithTiesToEven) {
    // Rounding halves upwards would send 0.5 to 1 and 2.5 to 3, so these rows tell the two rules
    // apart. In the last row -0.5 becomes column 0, so the pixel is on the surface instead of
    // being clipped at -1.
    const struct {
        double x, y;
        int px, py;
    } cases[] = {{0.5, 2.5, 0, 2}, {1.5, 3.5, 2, 4}, {2.49, 2.51, 2, 3}, {-0.5, 4.5, 0, 4}};
    for (const auto& c : cases) {
        Surface s(8, 8, kPaper, kInk);
        Line(s, c.x, c.y, 0, 0);
        EXPECT_EQ(s.at(c.px, c.py), kInk) << c.x << "," << c.y;
        // Together with the check above, this rules out a second pixel beside the expected one.
        EXPECT_EQ(InkBox(s).count, 1);
    }
}

TEST(Line, ZeroLengthWidePensTouchOnlyPixelsRoundTheStart) {
    for (int w = 2; w <= 6; ++w) {
        Surface s(20, 20, kPaper, kInk);
        s.penWidth = w;
        Line(s, 10, 10, 0, 0);
        const Box b = InkBox(s);
        EXPECT_GT(b.count, 1) << w;
        EXPECT_EQ(s.at(10, 10), kInk) << w;
        EXPECT_GE(b.left, 10 - w / 2) << w;
        EXPECT_LE(b.right, 10 + w / 2) << w;
        EXPECT_GE(b.top, 10 - w / 2) << w;
        EXPECT_LE(b.bottom, 10 + w / 2) << w;
        // The four bounds alone would let an even pen grow by one: width 4 may reach from 8 to 12,
        // which is five columns. This limits it to four without fixing which side gets the odd
        // pixel.
        EXPECT_LE(b.right - b.left + 1, w) << w;
    }
}

TEST(Line, ThinLinesAreConnectedOnePixelSteps) {
    for (const auto& v : kVectors) {
        Surface s(112, 112, kPaper, kInk);
        Line(s, 56, 56, v[0], v[1]);
        // The end is the rounded sum of start and vector, not the start plus a rounded vector. For
        // (21.3, -40.2) that is 77.3 to 77 and 15.8 to 16.
        const int ex = static_cast<int>(std::nearbyint(56 + v[0])), ey = static_cast<int>(std::nearbyint(56 + v[1]));
        EXPECT_EQ(s.at(56, 56), kInk);
        EXPECT_EQ(s.at(ex, ey), kInk) << v[0] << "," << v[1];
        // One pixel per step of the longer axis, each within half a pixel of the ideal line.
        const Box b = InkBox(s);
        // A connected line with one pixel per major step has the longer delta plus one pixels:
        // from (56, 56) to (77, 16) the deltas are 21 and 40, so 41. A gap or a doubled step
        // changes the count.
        EXPECT_EQ(b.count, std::max(std::abs(ex - 56), std::abs(ey - 56)) + 1) << v[0] << "," << v[1];
        for (int y = 0; y < 112; ++y)
            for (int x = 0; x < 112; ++x)
                if (s.at(x, y) == kInk) {
                    // Equal deltas count as x-major. The divisions below use the longer delta,
                    // which is not zero for any vector in kVectors.
                    const bool xMajor = std::abs(ex - 56) >= std::abs(ey - 56);
                    const double t = xMajor ? (x - 56.0) / (ex - 56) : (y - 56.0) / (ey - 56);
                    // The line's exact minor coordinate at this pixel's major step; the pixel may
                    // be off it by half a pixel, with 1e-9 for floating-point error.
                    const double ideal = xMajor ? 56 + t * (ey - 56) : 56 + t * (ex - 56);
                    EXPECT_LE(std::fabs((xMajor ? y : x) - ideal), 0.5 + 1e-9) << x << "," << y;
                }
    }
}

// Counts ink along one row or column through the middle of each line, at 20 on a run from 5 to 35,
// where the round ends cannot add to it. Even widths must come out exact too, whichever side holds
// the extra pixel.
TEST(Line, WidePensAreAsThickAsTheirWidthAcrossStraightLines) {
    for (int w = 1; w <= 6; ++w) {
        Surface h(40, 40, kPaper, kInk), v(40, 40, kPaper, kInk);
        h.penWidth = v.penWidth = w;
        Line(h, 5, 20, 30, 0);
        Line(v, 20, 5, 0, 30);
        int across = 0, down = 0;
        for (int i = 0; i < 40; ++i) {
            across += v.at(i, 20) == kInk;
            down += h.at(20, i) == kInk;
        }
        EXPECT_EQ(across, w) << w;
        EXPECT_EQ(down, w) << w;
    }
}

TEST(Line, WidePensStayNearTheSegmentAndHaveRoundEnds) {
    const int widths[] = {2, 3, 5};
    for (int w : widths)
        for (const auto& v : kVectors) {
            Surface s(112, 112, kPaper, kInk);
            s.penWidth = w;
            Line(s, 56, 56, v[0], v[1]);
            // The pen runs between rounded end points, so the distances below are measured to
            // those and not to the fractional ends.
            const double ex = std::nearbyint(56 + v[0]), ey = std::nearbyint(56 + v[1]);
            EXPECT_EQ(s.at(static_cast<int>(ex), static_cast<int>(ey)), kInk);
            for (int y = 0; y < 112; ++y)
                for (int x = 0; x < 112; ++x) {
                    const double d = DistanceToSegment(x, y, 56, 56, ex, ey);
                    if (s.at(x, y) == kInk) {
                        // Outer limit: no ink lies farther from the segment than half the width
                        // plus 0.75.
                        ASSERT_LE(d, w / 2.0 + 0.75) << w << " at " << x << "," << y;
                    }
                    // Inner limit for odd pens, which must be solid: width 5 has to ink each
                    // centre within 2 of the segment, width 3 each within 1.
                    if (w % 2 == 1 && d <= (w - 1) / 2.0) {
                        ASSERT_EQ(s.at(x, y), kInk) << w << " at " << x << "," << y;
                    }
                }
        }
    // Round, not square: the corners of a 5-wide pen's end are left out.
    Surface s(40, 40, kPaper, kInk);
    // The line ends at (30, 20). Pixel (32, 20) is 2 away and inked; (32, 22) is about 2.83 away,
    // beyond the pen's radius of 2.4, and stays paper. Pixel (8, 18) is the same corner at the
    // start.
    s.penWidth = 5;
    Line(s, 10, 20, 20, 0);
    EXPECT_EQ(s.at(32, 20), kInk);
    EXPECT_NE(s.at(32, 22), kInk);
    EXPECT_NE(s.at(8, 18), kInk);
}

// The wide pen's rule, written out pixel by pixel in integers: the centre lies within
// r = w/2 - 0.1 of the rounded segment (compared as 100 d^2 <= (5w - 1)^2), or, at a step
// between the end points along the major axis, it is one of the w pixels nearest the line on
// the minor axis: minor in [c - w/2, c + w/2), c the line's exact minor coordinate there.
bool PenCovers(int w, long long ax, long long ay, long long bx, long long by, long long x, long long y) {
    // 10r equals 5w - 1, so squared distances are compared multiplied by 100 and no fraction is
    // needed. For w = 5 the limit k2 is 576: a pixel 2 away gives 400 and is in, one at (2, 2)
    // gives 800 and is out.
    const long long dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy, k2 = (5LL * w - 1) * (5LL * w - 1);
    const long long qx = x - ax, qy = y - ay, dot = qx * dx + qy * dy;
    bool near;
    // dot tells which part of the segment is nearest: at or below 0 the start, at or above len2
    // the end, otherwise the inside. There the squared distance is the squared cross product over
    // len2, and len2 is moved to the other side to stay in integers.
    if (len2 == 0 || dot <= 0) near = 100 * (qx * qx + qy * qy) <= k2;
    else if (dot >= len2) near = 100 * ((x - bx) * (x - bx) + (y - by) * (y - by)) <= k2;
    else near = 100 * (qx * dy - qy * dx) * (qx * dy - qy * dx) <= k2 * len2;
    if (near) return true;
    // A tie goes to x, so on an exact diagonal the band is measured along y. Choosing the other
    // axis could change which pixels count near the ends of the line.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const long long major = xMajor ? x : y, minor = xMajor ? y : x;
    const long long major0 = xMajor ? ax : ay, minor0 = xMajor ? ay : ax;
    const long long majorDelta = xMajor ? dx : dy, minorDelta = xMajor ? dy : dx;
    const long long n = std::llabs(majorDelta);
    // Multiplying by the direction makes i run from 0 to n for lines going left or up as well.
    // Outside that range only the round ends can cover a pixel, and those were tested above.
    const long long i = (major - major0) * (majorDelta < 0 ? -1 : 1);  // steps from the start
    if (i < 0 || i > n) return false;
    // With no length the band is a single step, and scaling by n would reduce both sides to zero,
    // so the test is scaled by 2 alone. Width 2 takes minor0 - 1 and minor0.
    if (n == 0) return 2 * minor >= 2 * minor0 - w && 2 * minor < 2 * minor0 + w;
    // Scaled by 2n: 2n c = 2n minor0 + 2 i minorDelta.
    const long long twoNc = 2 * n * minor0 + 2 * i * minorDelta;
    // n is positive here, so scaling keeps the direction of the comparisons. The half-open
    // interval has length w and therefore holds exactly w whole numbers wherever c falls: for w =
    // 2, c = 10 gives 9 and 10, c = 10.5 gives 10 and 11.
    return 2 * n * minor >= twoNc - w * n && 2 * n * minor < twoNc + w * n;
}

// Segments from hand-like vectors to lattice ones (3-4-5 and the like put pixel centres exactly
// on the capsule's edge and the band's ends), through every octant, and random ones that reach
// past the surface.
std::vector<std::array<double, 4>> RuleSegments() {
    std::vector<std::array<double, 4>> segments = {
        {56, 56, 30, 40}, {56, 56, -30, 40}, {10, 10, 3, 4}, {20, 20, 0, 25}, {20, 20, 25, 0},
        {56, 56, 0, 0},   {56, 56, 12, -5},  {5, 50, 80, -3}, {-10, 30, 140, 20}, {56, 56, 7, -24},
        {56, 56, 40, 1},  {56, 56, -40, 2},  {56, 56, 2, -40}, {56, 56, 1, 45},   {0, 0, 111, 111},
    };
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same segments in
    // each run, so a failing one can be repeated. next() keeps the upper 24 bits and returns a
    // value from 0 up to but not including 1.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    // Starts fall in -9..121 and vectors in -50..50, so some lines cross the edges of a 112-pixel
    // surface. Calls inside braces are evaluated left to right, which keeps the order of the four
    // numbers fixed.
    for (int i = 0; i < 200; ++i)
        segments.push_back({next() * 130 - 9, next() * 130 - 9, next() * 100 - 50, next() * 100 - 50});
    return segments;
}

// Compares both ways at each pixel: ink outside the rule fails just as a missing pixel does.
TEST(Line, WidePensInkExactlyThePixelsOfTheirRule) {
    for (int w = 2; w <= 6; ++w)
        for (const auto& g : RuleSegments()) {
            Surface s(112, 112, kPaper, kInk);
            s.penWidth = w;
            Line(s, g[0], g[1], g[2], g[3]);
            // nearbyint does the rounding, ties to even; llround only turns the whole result into
            // an integer. Used alone it would take 0.5 to 1 and disagree with Line.
            const auto ax = std::llround(std::nearbyint(g[0])), ay = std::llround(std::nearbyint(g[1]));
            const auto bx = std::llround(std::nearbyint(g[0] + g[2])), by = std::llround(std::nearbyint(g[1] + g[3]));
            for (int y = 0; y < 112; ++y)
                for (int x = 0; x < 112; ++x)
                    ASSERT_EQ(s.at(x, y) == kInk, PenCovers(w, ax, ay, bx, by, x, y))
                        << "width " << w << " segment " << g[0] << "," << g[1] << " by " << g[2] << "," << g[3]
                        << " at " << x << "," << y;
        }
}

// Lines from a dial-like centre at angles from level through shallow (the hands near 12, 3, 6
// and 9 o'clock, where a pen thinner than its width shows first) to steep, in every quadrant.
struct PenCase {
    double degrees, length;
};
std::vector<PenCase> PenCases() {
    std::vector<PenCase> out;
    const double angles[] = {0, 0.5, 1, 1.5, 2, 2.5, 3, 4, 5, 6, 7.5, 10, 12, 15, 20, 26, 30, 37, 44, 45};
    const double lengths[] = {3, 7, 12, 25, 30, 40, 45, 53.5};
    for (double a : angles)
        for (double len : lengths)
            for (int octant = 0; octant < 8; ++octant) {
                // Mirror the first octant's angle into the others (both sides of each axis).
                const double base = octant % 2 == 0 ? a : 90 - a;
                // octant / 2 is the quadrant. An angle of 5 gives 5, 85, 95, 175, 185, 265, 275
                // and 355 degrees; 0 and 45 meet their own mirror images and just repeat
                // directions.
                out.push_back({base + 90.0 * (octant / 2), len});
            }
    return out;
}

// The number of ink pixels across the line at each step along its major axis between the end
// points, from the start.
std::vector<int> Across(const Surface& s, int ax, int ay, int bx, int by) {
    // Uses the same tie rule as PenCovers, x on equal deltas. A zero-length line has n = 0 and
    // yields one count, taken at the start.
    const bool xMajor = std::abs(bx - ax) >= std::abs(by - ay);
    const int n = std::max(std::abs(bx - ax), std::abs(by - ay));
    const int step = (xMajor ? bx - ax : by - ay) < 0 ? -1 : 1;
    std::vector<int> out;
    for (int i = 0; i <= n; ++i) {
        const int major = (xMajor ? ax : ay) + step * i;
        int count = 0;
        // Counts the whole row or column, so the surface must hold this one line only and be large
        // enough not to clip its width.
        for (int minor = 0; minor < (xMajor ? s.height() : s.width()); ++minor)
            count += (xMajor ? s.at(major, minor) : s.at(minor, major)) == kInk;
        out.push_back(count);
    }
    return out;
}

TEST(Line, EveryPenIsAtLeastItsWidthAcrossAtEveryStep) {
    const double starts[][2] = {{56, 56}, {57, 57}, {56.4, 55.6}};
    for (const auto& from : starts)
        for (const PenCase& c : PenCases())
            for (int w = 1; w <= 5; ++w) {
                const double rad = c.degrees * 3.14159265358979323846 / 180.0;
                // Rows are numbered downwards, so the sine is negated to make positive degrees
                // point up.
                const double vx = c.length * std::cos(rad), vy = -c.length * std::sin(rad);
                // The longest vector, 53.5 from 57, ends at 110.5, so 120 pixels leave room for
                // the widest pen used here.
                Surface s(120, 120, kPaper, kInk);
                s.penWidth = w;
                Line(s, from[0], from[1], vx, vy);
                const int ax = static_cast<int>(std::nearbyint(from[0])), ay = static_cast<int>(std::nearbyint(from[1]));
                const int bx = static_cast<int>(std::nearbyint(from[0] + vx)), by = static_cast<int>(std::nearbyint(from[1] + vy));
                const std::vector<int> across = Across(s, ax, ay, bx, by);
                // At least, not exactly, because the round-ended body can reach past the band on
                // slanted lines: at 45 degrees width 5 covers offsets up to 2.4 times the square
                // root of 2, about 3.39, which is 7 pixels across.
                for (std::size_t i = 0; i < across.size(); ++i)
                    ASSERT_GE(across[i], w) << "width " << w << " at " << c.degrees << " degrees, length " << c.length
                                            << " from " << from[0] << "," << from[1] << ", step " << i;
            }
}

TEST(Line, AWiderPenCoversEveryPixelOfANarrowerOne) {
    std::vector<std::array<double, 4>> segments = RuleSegments();
    for (const PenCase& c : PenCases()) {
        const double rad = c.degrees * 3.14159265358979323846 / 180.0;
        segments.push_back({57, 57, c.length * std::cos(rad) + 1, -c.length * std::sin(rad) + 1});
    }
    for (const auto& g : segments) {
        Surface narrower(112, 112, kPaper, kInk);
        Line(narrower, g[0], g[1], g[2], g[3]);
        for (int w = 2; w <= 5; ++w) {
            Surface wider(112, 112, kPaper, kInk);
            wider.penWidth = w;
            Line(wider, g[0], g[1], g[2], g[3]);
            for (int y = 0; y < 112; ++y)
                for (int x = 0; x < 112; ++x)
                    if (narrower.at(x, y) == kInk) {
                        ASSERT_EQ(wider.at(x, y), kInk) << "width " << w - 1 << " pixel " << x << "," << y
                                                        << " missing from width " << w << ", segment " << g[0] << ","
                                                        << g[1] << " by " << g[2] << "," << g[3];
                    }
            // Each width is checked only against the one before it; as the steps link up, width 5
            // also contains everything width 1 drew.
            narrower = wider;
        }
    }
}

TEST(Line, ExplicitColourOverridesTheForeground) {
    Surface s(5, 5, kPaper, kInk);
    Line(s, 0, 0, 4, 0, 0xC0C0C0);
    // Drawn after the coloured line and without a colour of its own, so it also shows that the
    // explicit colour did not replace the surface's foreground.
    Line(s, 0, 2, 4, 0);
    EXPECT_EQ(s.at(2, 0), 0xC0C0C0u);
    EXPECT_EQ(s.at(2, 2), kInk);
}

TEST(Line, ClippedLinesMatchTheSameLineOnALargerSurface) {
    // Drawn on a 20 x 20 surface and on a big one shifted by an even offset (which keeps ties
    // to even), the overlap must agree pixel for pixel: clipping changes nothing inside.
    const double lines[][4] = {{-30, 10.5, 80, 3},  {10, -25, -3, 70},  {-5, -5, 40, 40},   {25, 2, -40, 20},
                               {-8, 19.5, 36, 0},   {0, 0, -50, -50},   {19, 19, 30, -60},  {-100, -60, 140, 90},
                               {5.5, 30, 9, -45.5}, {21, 21, 0, 0},     {-2, 10, 0, 0},     {10, 10, 0.2, 40}};
    // Must stay even. A start at 10.5 rounds to 10 and, shifted by 64, 74.5 rounds to 74, the same
    // place; shifted by 63 it would be 73.5, which rounds to 74 and lands one pixel off.
    constexpr int kOff = 64;
    for (int w = 1; w <= 5; ++w)
        for (const auto& l : lines) {
            Surface small(20, 20, kPaper, kInk), big(20 + 2 * kOff, 20 + 2 * kOff, kPaper, kInk);
            small.penWidth = big.penWidth = w;
            Line(small, l[0], l[1], l[2], l[3]);
            Line(big, l[0] + kOff, l[1] + kOff, l[2], l[3]);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    ASSERT_EQ(small.at(x, y), big.at(x + kOff, y + kOff))
                        << "width " << w << " line " << l[0] << "," << l[1] << " by " << l[2] << "," << l[3];
        }
}

TEST(Line, AbsurdCoordinatesDrawNothingWrongAndNeverCrash) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double cases[][4] = {{nan, 0, 1, 1},   {0, 0, inf, 0},     {1e300, 1e300, -2e300, -2e300},
                               {-1e18, 5, 2e18, 0}, {3e9, -3e9, 1, 1}, {0, 0, 1e308, 1e308}};
    // The last width is far larger than the surface, so sizes derived from the pen are strained as
    // well as the coordinates.
    for (int w : {1, 2, 5, 1000000}) {
        for (const auto& c : cases) {
            Surface s(16, 16, kPaper, kInk);
            s.penWidth = w;
            Line(s, c[0], c[1], c[2], c[3]);
            // Which pixels are inked is left open for these inputs; only a colour other than paper
            // or ink fails.
            for (Colour p : s.pixels()) ASSERT_TRUE(p == kPaper || p == kInk);
        }
    }
    // A far horizontal line through the surface still shows inside it.
    Surface s(16, 16, kPaper, kInk);
    // The line spans 2e18 pixels, too many to step through one by one, so the visible part has to
    // be found by calculation.
    Line(s, -1e18, 5, 2e18, 0);
    EXPECT_EQ(s.at(8, 5), kInk);
    // A default-constructed surface must accept a line too; getting past the call is the whole
    // check.
    Surface empty;
    Line(empty, 0, 0, 5, 5);
}

// --- text -----------------------------------------------------------------------------------

const Font& DialFont() { return BuiltinFont(8, 15); }

TEST(Text, PrintAdvancesAlongTheLineAndKeepsTheRow) {
    Surface s(60, 20, kPaper, kInk);
    s.textX = 3;
    s.textY = 4;
    Print(s, "Mo");
    EXPECT_EQ(s.textX, 3 + DialFont().measure("Mo"));
    EXPECT_EQ(s.textY, 4);
    Print(s, "Tu");
    // The second Print continues where the first stopped, and two separate prints must advance as
    // far as one print of the joined text.
    EXPECT_EQ(s.textX, 3 + DialFont().measure("MoTu"));
}

TEST(Text, OnlyGlyphPixelsAreWritten) {
    // Neither colour is white or grey, so a filled text background or blended glyph edges would
    // show up as a third colour.
    Surface s(60, 20, 0xFF0000, 0x0000FF);
    Print(s, "We 25");
    int ink = 0;
    for (Colour c : s.pixels()) {
        ASSERT_TRUE(c == 0xFF0000 || c == 0x0000FF);
        ink += c == 0x0000FF;
    }
    // Keeps the test from passing on an empty picture, which would satisfy the colour check and
    // the upper bounds below.
    EXPECT_GT(ink, 20);
    const Box b = InkBox(s, 0xFF0000);
    EXPECT_LT(b.right, DialFont().measure("We 25"));
    EXPECT_LT(b.bottom, DialFont().height());
}

TEST(Text, SameTextPrintsTheSamePixelsInAnyColour) {
    // The about text is printed twice in two colours and the two are combined by Erase and
    // Invert; that needs identical glyph pixels.
    Surface a(38, 19, kPaper, 0x000000), b(38, 19, kPaper, 0xE0E0E0);
    Print(a, "Ver 1.1");
    Print(b, "Ver 1.1");
    // Compares only whether each pixel is paper, since the ink colours differ on purpose.
    for (int i = 0; i < 38 * 19; ++i)
        ASSERT_EQ(a.pixels()[i] == kPaper, b.pixels()[i] == kPaper);
}

TEST(Text, NumbersHaveASignPlaceAndATrailingBlank) {
    const struct {
        long value;
        const char* text;
    } cases[] = {{5, " 5 "}, {-5, "-5 "}, {25, " 25 "}, {0, " 0 "}, {-120, "-120 "}};
    for (const auto& c : cases) {
        Surface n(60, 12, kPaper, kInk), t(60, 12, kPaper, kInk);
        PrintNumber(n, c.value);
        Print(t, c.text);
        EXPECT_EQ(n.pixels(), t.pixels()) << c.text;
        // A trailing blank leaves no ink, so the pixel comparison cannot see it; the advance can.
        EXPECT_EQ(n.textX, DialFont().measure(c.text)) << c.text;
    }
}

// The limits are places on the 38 x 19 stamp surface: weekday names must stay within 14 columns
// and 12 rows, day numbers within 16 by 14, the version text within 34 by 12. A change to the
// glyphs has to keep within them.
TEST(Text, DialMarksFitTheirStampPlaces) {
    const char* weekdays[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    for (const char* w : weekdays) {
        Surface s(38, 19, kPaper, kInk);
        Print(s, w);
        const Box b = InkBox(s);
        EXPECT_LT(b.right, 14) << w;
        EXPECT_LT(b.bottom, 12) << w;
    }
    for (int day = 1; day <= 31; ++day) {
        Surface s(38, 19, kPaper, kInk);
        PrintNumber(s, day);
        const Box b = InkBox(s);
        EXPECT_LT(b.right, 16) << day;
        EXPECT_LT(b.bottom, 14) << day;
        EXPECT_GE(b.left, 1) << day;  // the sign's blank stays blank
    }
    Surface s(38, 19, kPaper, kInk);
    Print(s, "Ver 1.1");
    const Box b = InkBox(s);
    EXPECT_LT(b.right, 34);
    EXPECT_LT(b.bottom, 12);
}

TEST(Text, EveryPrintableCharacterHasAGlyphInsideItsCell) {
    const Font& f = DialFont();
    EXPECT_GE(f.height(), 10);
    EXPECT_LE(f.height(), 12);
    // The visible ASCII characters. Space is left out because it has no ink and is checked below
    // by its advance alone.
    for (int c = 33; c <= 126; ++c) {
        const std::string text(1, static_cast<char>(c));
        Surface s(20, 20, kPaper, kInk);
        // Starting 2 pixels in leaves room to notice ink to the left of the cell, which at column
        // 0 would be cut off unseen.
        s.textX = 2;
        s.textY = 2;
        Print(s, text);
        const Box b = InkBox(s);
        EXPECT_GT(b.count, 0) << text;
        EXPECT_GE(b.left, 2) << text;
        EXPECT_LT(b.right, 2 + f.measure(text)) << text;
        EXPECT_LT(b.bottom, 2 + f.height()) << text;
    }
    EXPECT_GT(f.measure(" "), 0);
    // Capitals about 8 pixels high, digits 5 wide.
    Surface s(20, 20, kPaper, kInk);
    Print(s, "H");
    EXPECT_EQ(InkBox(s).bottom - InkBox(s).top + 1, 8);
    // measure returns the advance, so a digit 5 columns wide gives 6.
    EXPECT_EQ(f.measure("0"), 6);
}

TEST(Text, OneGlyphSetServesBothDialDpis) {
    // Compared by address: both calls must return the same font object although their pixel sizes,
    // 11 and 10, differ.
    EXPECT_EQ(&BuiltinFont(8, 15), &BuiltinFont(6, 12));
    EXPECT_EQ(BuiltinFontPixelSize(8, 15), 11);
    EXPECT_EQ(BuiltinFontPixelSize(6, 12), 10);
    // Other sizes scale: twice the pixels, about twice the height and width.
    const Font& big = BuiltinFont(16, 15);
    EXPECT_NE(&big, &BuiltinFont(8, 15));
    EXPECT_NEAR(big.height(), 2 * DialFont().height(), 1);
    EXPECT_NEAR(big.measure("Mo"), 2 * DialFont().measure("Mo"), 2);
    // Nonsense sizes fall back to the dial size instead of failing.
    EXPECT_EQ(&BuiltinFont(0, 15), &DialFont());
    // A zero in either argument must give the very same object as the dial font, not just one that
    // looks like it.
    EXPECT_EQ(&BuiltinFont(8, 0), &DialFont());
}

TEST(Text, PrintingPastTheEdgesIsClipped) {
    // The values put text wholly outside, across each edge and inside. 1 << 29 is huge yet leaves
    // room in an int for the advance to be added without overflow.
    for (int x : {-1000, -7, -1, 30, 36, 1 << 29})
        for (int y : {-1000, -5, 0, 15, 18, 1 << 29}) {
            Surface s(38, 19, kPaper, kInk);
            s.textX = x;
            s.textY = y;
            // The last two bytes lie outside the visible ASCII range, and where char is signed
            // 0xff reads as -1, so this also tries characters a plain table index would miss.
            Print(s, "Sa 31 Ver 1.1 \x01\xff");
            for (Colour c : s.pixels()) ASSERT_TRUE(c == kPaper || c == kInk);
        }
}

}  // namespace
}  // namespace hv
