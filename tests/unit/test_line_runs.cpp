// Lines against the previous rasteriser, kept here verbatim: thin lines must not change, and
// odd wide pens keep every pixel they had (the full-thickness rule only adds). And the runs a
// surface keeps of its recent lines: a line filled from them is the line drawn afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "render/surface.h"

namespace hv {
namespace {

// --- the previous Line, as it was -------------------------------------------------------------
// Beyond this the end points are cut to the surface (with a margin) before rounding, so that
// integer arithmetic cannot overflow and far-away lines cost nothing.
constexpr double kFar = 1048576.0;

// floor and ceil for the small values of one surface's rows, without a library call.
double FloorOf(double v) {
    const double t = static_cast<double>(static_cast<long long>(v));
    return t > v ? t - 1.0 : t;
}
double CeilOf(double v) {
    const double t = static_cast<double>(static_cast<long long>(v));
    return t < v ? t + 1.0 : t;
}

// Liang-Barsky: keeps the part of (x0,y0)-(x1,y1) inside [lo, hi] in both axes. A cut end point
// is put exactly on the boundary it was cut at; only the other coordinate is interpolated.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double loX, double loY, double hiX, double hiY) {
    double t0 = 0.0, t1 = 1.0;
    int k0 = -1, k1 = -1;
    const double ddx = x1 - x0, ddy = y1 - y0;
    const double p[4] = {-ddx, ddx, -ddy, ddy};
    const double q[4] = {x0 - loX, hiX - x0, y0 - loY, hiY - y0};
    const double bound[4] = {loX, hiX, loY, hiY};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0 && t > t0) {
            t0 = t;
            k0 = k;
        } else if (p[k] > 0.0 && t < t1) {
            t1 = t;
            k1 = k;
        }
        if (t0 > t1) return false;
    }
    auto at = [&](double t, int k, double& x, double& y) {
        x = k == 0 || k == 1 ? bound[k] : x0 + t * ddx;
        y = k == 2 || k == 3 ? bound[k] : y0 + t * ddy;
    };
    double nx0 = x0, ny0 = y0, nx1 = x1, ny1 = y1;
    if (k0 >= 0) at(t0, k0, nx0, ny0);
    if (k1 >= 0) at(t1, k1, nx1, ny1);
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
    return true;
}

// Pen width 1 between pixel centres, both ends included. The minor coordinate of step i is the
// exact offset i * minor / major rounded half up, so any step can be reached directly and the
// loop runs only over the steps whose major coordinate lies on the surface.
void ThinLine(Surface& s, long long x0, long long y0, long long x1, long long y1, Colour c) {
    const long long ax = x1 - x0, ay = y1 - y0;
    const bool xMajor = std::llabs(ax) >= std::llabs(ay);
    const long long n = std::max(std::llabs(ax), std::llabs(ay));
    const long long major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    const long long majorStep = (xMajor ? ax : ay) < 0 ? -1 : 1;
    const long long minorLen = std::llabs(xMajor ? ay : ax);
    const long long minorStep = (xMajor ? ay : ax) < 0 ? -1 : 1;
    const long long majorLimit = xMajor ? s.width() : s.height();
    const long long minorLimit = xMajor ? s.height() : s.width();

    // Steps i in [lo, hi] keep the major coordinate inside [0, majorLimit).
    long long lo = 0, hi = n;
    if (majorStep > 0) {
        lo = std::max(lo, -major0);
        hi = std::min(hi, majorLimit - 1 - major0);
    } else {
        lo = std::max(lo, major0 - (majorLimit - 1));
        hi = std::min(hi, major0);
    }
    if (lo > hi) return;
    // off(i) = (2 i minorLen + n) / (2 n), kept as quotient and remainder from step to step;
    // 2 minorLen <= 2 n, so the quotient grows by at most one a step.
    const long long den = 2 * n;
    long long off = 0, rem = 0;
    if (n != 0) {
        const long long num = 2 * lo * minorLen + n;
        off = num / den;
        rem = num % den;
    }
    for (long long i = lo; i <= hi; ++i) {
        const long long major = major0 + majorStep * i;
        const long long minor = minor0 + minorStep * off;
        if (minor >= 0 && minor < minorLimit) {
            const int px = static_cast<int>(xMajor ? major : minor);
            const int py = static_cast<int>(xMajor ? minor : major);
            s.row(py)[px] = c;
        }
        if (n != 0) {
            rem += 2 * minorLen;
            if (rem >= den) {
                rem -= den;
                ++off;
            }
        }
    }
}

// Pens of width 2 and more: every pixel whose centre lies within the pen's radius of the segment.
// The radius is a little under half the width so that a width-w pen covers w pixels across a
// straight line; even widths centre on the pixel corner above and left of the point, as the
// disc of an even pen cannot centre on a pixel.
//
// The capsule is convex, so each row meets it in one span: the union of the spans of the two end
// discs and of the band between them. The span is widened by a pixel each side and only those
// pixels take the exact distance test, so a hand costs its own pixels, not its bounding box.
void WideLine(Surface& s, double x0, double y0, double x1, double y1, int width, Colour c) {
    const double shift = (width % 2 == 0) ? 0.5 : 0.0;
    x0 -= shift;
    y0 -= shift;
    x1 -= shift;
    y1 -= shift;
    const double r = width / 2.0 - 0.1;
    const double r2 = r * r;
    const double top = std::max(0.0, std::floor(std::min(y0, y1) - r));
    const double bottom = std::min(static_cast<double>(s.height() - 1), std::ceil(std::max(y0, y1) + r));
    if (s.width() <= 0 || top > bottom) return;
    const double ddx = x1 - x0, ddy = y1 - y0;
    const double len2 = ddx * ddx + ddy * ddy;
    const double rLen = r * std::sqrt(len2);
    const double maxX = static_cast<double>(s.width() - 1);

    auto inside = [&](double px, double py) {
        const double qx = px - x0, qy = py - y0;
        const double t = len2 > 0.0 ? std::clamp((qx * ddx + qy * ddy) / len2, 0.0, 1.0) : 0.0;
        const double ex = qx - t * ddx, ey = qy - t * ddy;
        return ex * ex + ey * ey <= r2;
    };
    // Widens [lo, hi] by the span of the disc of radius r round (cx, cy) on row py.
    auto disc = [r2](double cx, double cy, double py, double& lo, double& hi) {
        const double dy = py - cy;
        if (dy * dy > r2) return;
        const double half = std::sqrt(r2 - dy * dy);
        lo = std::min(lo, cx - half);
        hi = std::max(hi, cx + half);
    };

    // The band between the discs, |cross| <= r * len and 0 <= dot <= len2, meets row y0 + qy
    // in the intersection of two spans whose ends move linearly with qy: each is
    // [from + qy * slope, to + qy * slope].
    struct LinearSpan {
        bool always = true;  // the condition does not depend on x
        double from = 0, to = 0, slope = 0;
    };
    LinearSpan cross, dot;
    if (ddy != 0.0) {
        const double a = x0 - rLen / ddy, b = x0 + rLen / ddy;
        cross = {false, std::min(a, b), std::max(a, b), ddx / ddy};
    }
    if (ddx != 0.0) {
        const double a = x0, b = x0 + len2 / ddx;
        dot = {false, std::min(a, b), std::max(a, b), -ddy / ddx};
    }

    const int ya = static_cast<int>(top), yb = static_cast<int>(bottom);
    for (int py = ya; py <= yb; ++py) {
        const double qy = py - y0;
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        disc(x0, y0, py, lo, hi);
        disc(x1, y1, py, lo, hi);
        if (len2 > 0.0) {
            double bandLo = -HUGE_VAL, bandHi = HUGE_VAL;
            if (!cross.always) {
                bandLo = cross.from + qy * cross.slope;
                bandHi = cross.to + qy * cross.slope;
            } else if (std::fabs(qy * ddx) > rLen) {
                bandLo = HUGE_VAL;  // a level segment: rows beyond the radius miss the band
            }
            if (!dot.always) {
                bandLo = std::max(bandLo, dot.from + qy * dot.slope);
                bandHi = std::min(bandHi, dot.to + qy * dot.slope);
            } else if (qy * ddy < 0.0 || qy * ddy > len2) {
                bandLo = HUGE_VAL;  // an upright segment: rows beyond its ends miss the band
            }
            if (bandLo <= bandHi) {
                lo = std::min(lo, bandLo);
                hi = std::max(hi, bandHi);
            }
        }
        // Far ends beyond the surface only need to stay beyond it.
        lo = std::max(lo, -2.0);
        hi = std::min(hi, maxX + 2.0);
        if (lo > hi) continue;
        // Candidates lie within a hair of the span; those clearly inside are inside the capsule,
        // and only a pixel whose centre lies on the span's end (within rounding) takes the exact
        // test, so the result is exactly "centre within the radius of the segment".
        constexpr double kHair = 1e-6;
        const int xa = static_cast<int>(std::max(0.0, CeilOf(lo - kHair)));
        const int xb = static_cast<int>(std::min(maxX, FloorOf(hi + kHair)));
        const double fillFrom = CeilOf(lo + kHair), fillTo = FloorOf(hi - kHair);
        Colour* row = s.row(py);
        for (int px = xa; px <= xb; ++px) {
            if ((px >= fillFrom && px <= fillTo) || inside(px, py)) row[px] = c;
        }
    }
}

void PreviousLine(Surface& s, double x, double y, double dx, double dy, Colour colour) {
    if (s.width() <= 0 || s.height() <= 0) return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dx) || !std::isfinite(dy)) return;
    double x1 = x + dx, y1 = y + dy;
    if (!std::isfinite(x1) || !std::isfinite(y1)) return;
    const Colour c = colour & kRgbMask;
    const int width = std::max(1, s.penWidth);

    if (width > 1) {
        WideLine(s, std::nearbyint(x), std::nearbyint(y), std::nearbyint(x1), std::nearbyint(y1), width, c);
        return;
    }
    if (std::fabs(x) > kFar || std::fabs(y) > kFar || std::fabs(x1) > kFar || std::fabs(y1) > kFar) {
        if (!ClipSegment(x, y, x1, y1, -16.0, -16.0, s.width() + 16.0, s.height() + 16.0)) return;
    }
    ThinLine(s, static_cast<long long>(std::nearbyint(x)), static_cast<long long>(std::nearbyint(y)),
             static_cast<long long>(std::nearbyint(x1)), static_cast<long long>(std::nearbyint(y1)), c);
}


// --- the comparisons ------------------------------------------------------------------------

constexpr Colour kPaper = 0xFFFFFF;
constexpr Colour kInk = 0x404040;

// Lines of every kind: hand-like from the dial centre, fractional ends on and off the half,
// through and past every edge, far away, and degenerate.
std::vector<std::array<double, 4>> Segments() {
    std::vector<std::array<double, 4>> out = {
        {56, 56, 0, 0},       {56, 56, 45, 0},       {56, 56, 0, -45},     {56.5, 55.5, 30, 30},
        {57, 57, -44.6, 3.9}, {57, 57, 1.2, 45.1},   {-30, 10.5, 180, 3},  {10, -25, -3, 170},
        {-1e18, 5, 2e18, 0},  {3e9, -3e9, 1, 1},     {-2e6, -2e6, 4e6, 4e6}, {200, 200, -400, -350},
        {111, 0, -111, 111},  {0.5, 2.5, 7.5, 0.5},  {-0.5, 4.5, 0, 0},    {1e6, 20, -2e6, 30},
    };
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> at(-40, 152), by(-90, 90);
    for (int i = 0; i < 400; ++i) out.push_back({at(rng), at(rng), by(rng), by(rng)});
    // Quarter-pixel ends: ties to even in the rounding.
    for (int i = 0; i < 100; ++i)
        out.push_back({std::round(at(rng) * 4) / 4, std::round(at(rng) * 4) / 4, std::round(by(rng) * 2) / 2,
                       std::round(by(rng) * 2) / 2});
    return out;
}

TEST(LinePrevious, ThinLinesAreUnchanged) {
    for (const auto& g : Segments()) {
        Surface now(112, 112, kPaper, kInk), before(112, 112, kPaper, kInk);
        Line(now, g[0], g[1], g[2], g[3]);
        PreviousLine(before, g[0], g[1], g[2], g[3], kInk);
        ASSERT_EQ(now.pixels(), before.pixels()) << g[0] << "," << g[1] << " by " << g[2] << "," << g[3];
    }
}

TEST(LinePrevious, OddWidePensKeepEveryPixelTheyHad) {
    for (int w : {3, 5})
        for (const auto& g : Segments()) {
            if (std::fabs(g[0]) > 2048 || std::fabs(g[1]) > 2048 || std::fabs(g[0] + g[2]) > 2048 ||
                std::fabs(g[1] + g[3]) > 2048)
                continue;  // far lines are cut before rounding now, as thin ones always were
            Surface now(112, 112, kPaper, kInk), before(112, 112, kPaper, kInk);
            now.penWidth = before.penWidth = w;
            Line(now, g[0], g[1], g[2], g[3]);
            PreviousLine(before, g[0], g[1], g[2], g[3], kInk);
            for (int y = 0; y < 112; ++y)
                for (int x = 0; x < 112; ++x)
                    if (before.at(x, y) == kInk) {
                        ASSERT_EQ(now.at(x, y), kInk) << "width " << w << " " << g[0] << "," << g[1] << " by " << g[2]
                                                      << "," << g[3] << " at " << x << "," << y;
                    }
        }
}

TEST(LineRuns, ALineFilledFromItsRunsIsTheLineDrawnAfresh) {
    // Far more lines than the surface keeps, repeated in a shuffled order, in changing colours
    // and widths, one surface keeping its runs and one dropping them before every line.
    const std::vector<std::array<double, 4>> all = Segments();
    std::vector<std::array<double, 4>> some(all.begin(), all.begin() + 40);
    std::mt19937 rng(77);
    Surface kept(112, 112, kPaper, kInk), fresh(112, 112, kPaper, kInk);
    for (int round = 0; round < 600; ++round) {
        const auto& g = some[rng() % some.size()];
        const int w = 1 + static_cast<int>(rng() % 5);
        const Colour c = static_cast<Colour>(rng()) & kRgbMask;
        kept.penWidth = fresh.penWidth = w;
        fresh.lineSpans = LineSpanCache();
        Line(kept, g[0], g[1], g[2], g[3], c);
        Line(fresh, g[0], g[1], g[2], g[3], c);
        ASSERT_EQ(kept.pixels(), fresh.pixels()) << "round " << round;
    }
    // A new size keeps nothing of the old one's runs; a copy draws like its original.
    kept.resize(80, 130);
    fresh.resize(80, 130);
    Surface copy = kept;
    for (const auto& g : some) {
        Line(kept, g[0], g[1], g[2], g[3], kInk);
        Line(copy, g[0], g[1], g[2], g[3], kInk);
        fresh.lineSpans = LineSpanCache();
        Line(fresh, g[0], g[1], g[2], g[3], kInk);
    }
    EXPECT_EQ(kept.pixels(), fresh.pixels());
    EXPECT_EQ(copy.pixels(), fresh.pixels());
}

}  // namespace
}  // namespace hv
