// Lines with the surface's pen: width 1 is a thin stepped line like a cosmetic pen; wider pens
// cover a capsule (the segment swept by a disc a little under the pen's width), so ends are
// round, and are never thinner than their width along the line. Every line becomes a list of
// pixel runs first; the surface keeps the runs of its recent lines, so one drawn again (the
// dial's hands on every tick of a second) is only filled.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/line_spans.h"
#include "render/surface.h"

namespace hv {

namespace {

using Run = LineSpanCache::Run;

// Thin lines: beyond this the end points are cut to the surface (with a margin) before
// rounding, so that integer arithmetic cannot overflow and far-away lines cost nothing.
constexpr double kFar = 1048576.0;
// Wide pens: the same, nearer, so that the pixel test stays exact in 64-bit integers.
constexpr double kWideFar = 2048.0;
// Within these bounds every product of the wide pens' pixel test fits 63 bits (see Capsule).
constexpr long long kExactCoordinate = 4096;
constexpr int kExactPen = 1024;
// No surface is this big; wider pens draw as this one, which keeps the band's sums in range.
constexpr int kWidestPen = 1 << 16;

// nearbyint (ties to even) without a library call, for the end points Line rounds (within kFar,
// or cut to a box about the surface; far below 2^51): adding and taking away 1.5 * 2^52 leaves
// v rounded to an integer in the current rounding mode, as nearbyint does. Needs doubles
// evaluated as doubles (SSE, not the x87 stack, on 32-bit x86); otherwise the library call.
long long RoundToPixel(double v) {
    if constexpr (FLT_EVAL_METHOD == 0) {
        constexpr double kMagic = 6755399441055744.0;
        return static_cast<long long>((v + kMagic) - kMagic);
    } else {
        return static_cast<long long>(std::nearbyint(v));
    }
}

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

// Runs are short (a few pixels a row): four at a time with the last four overlapping, never
// past the run's end.
inline void FillRun(Colour* p, std::int32_t count, Colour c) {
#if defined(__SSE2__)
    if (count >= 4) {
        const __m128i four = _mm_set1_epi32(static_cast<int>(c));
        for (std::int32_t i = 0; i + 4 < count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + count - 4), four);
        return;
    }
#endif
    for (std::int32_t i = 0; i < count; ++i) p[i] = c;
}

// Inks a line's pixels and keeps them as runs of the surface's storage for the next time.
// Single pixels next to the run being built join it, so a thin line's steps along a row become
// one run. Callers clip.
class RunSink {
public:
    RunSink(std::vector<Run>& runs, Surface& s, Colour c) : runs_(runs), base_(s.row(0)), width_(s.width()), c_(c) {}
    ~RunSink() {
        if (open_.count > 0) runs_.push_back(open_);
    }
    RunSink(const RunSink&) = delete;
    RunSink& operator=(const RunSink&) = delete;

    void pixel(int x, int y) {
        const std::int32_t at = y * width_ + x;
        base_[at] = c_;
        if (open_.count > 0) {
            if (open_.offset + open_.count == at) {
                ++open_.count;
                return;
            }
            if (open_.offset - 1 == at) {
                --open_.offset;
                ++open_.count;
                return;
            }
            runs_.push_back(open_);
        }
        open_ = {at, 1};
    }
    void span(int y, int xa, int xb) {
        const std::int32_t at = y * width_ + xa;
        FillRun(base_ + at, xb - xa + 1, c_);
        runs_.push_back({at, xb - xa + 1});
    }

private:
    std::vector<Run>& runs_;
    Colour* base_;
    std::int32_t width_;
    Colour c_;
    Run open_{0, 0};  // thin lines: the run the next pixel may join
};

// Pen width 1 between pixel centres, both ends included. The minor coordinate of step i is the
// exact offset i * minor / major rounded half up, so any step can be reached directly and the
// loop runs only over the steps whose major coordinate lies on the surface.
void ThinLine(RunSink& sink, int width, int height, long long x0, long long y0, long long x1, long long y1) {
    const long long ax = x1 - x0, ay = y1 - y0;
    const bool xMajor = std::llabs(ax) >= std::llabs(ay);
    const long long n = std::max(std::llabs(ax), std::llabs(ay));
    const long long major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    const long long majorStep = (xMajor ? ax : ay) < 0 ? -1 : 1;
    const long long minorLen = std::llabs(xMajor ? ay : ax);
    const long long minorStep = (xMajor ? ay : ax) < 0 ? -1 : 1;
    const long long majorLimit = xMajor ? width : height;
    const long long minorLimit = xMajor ? height : width;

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
            sink.pixel(px, py);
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

// "The centre of pixel (px, py) lies within (5w - 1) / 10 of the segment", decided without
// rounding: squared distances are compared scaled by 100. In long long this is exact while the
// coordinates stay within kExactCoordinate and the pen within kExactPen (no product passes
// 2^62); double serves beyond, close to the rule but not exact at its boundary.
template <class T>
struct Capsule {
    T x0, y0, x1, y1, dx, dy, len2, k2;
    Capsule(long long ax, long long ay, long long bx, long long by, int width)
        : x0(T(ax)), y0(T(ay)), x1(T(bx)), y1(T(by)), dx(T(bx - ax)), dy(T(by - ay)), len2(dx * dx + dy * dy),
          k2(T(5LL * width - 1) * T(5LL * width - 1)) {}
    bool inside(long long px, long long py) const {
        const T qx = T(px) - x0, qy = T(py) - y0;
        const T dot = qx * dx + qy * dy;
        if (len2 == 0 || dot <= 0) return 100 * (qx * qx + qy * qy) <= k2;
        if (dot >= len2) {
            const T ex = T(px) - x1, ey = T(py) - y1;
            return 100 * (ex * ex + ey * ey) <= k2;
        }
        const T cross = qx * dy - qy * dx;
        return 100 * (cross * cross) <= k2 * len2;
    }
};

// floor(a / b) for b > 0.
long long FloorDiv(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Pens of width w >= 2 between the rounded end points: a pixel is inked when
//  - its centre lies within the radius r = w / 2 - 0.1 of the segment (the capsule: round ends,
//    and full thickness across lines nearer the diagonal), or
//  - at a step between the end points along the major axis (columns for lines nearer
//    horizontal, rows otherwise) it is one of the w pixels whose centres lie nearest the line
//    on the minor axis, those in [c - w/2, c + w/2), c the line's exact minor coordinate there.
// The second rule keeps shallow lines w pixels across at every step, where the capsule alone
// leaves w - 1 on some. Both grow with w about the same centre, so a wider pen covers every
// pixel of a narrower one, and the two nearest pixels of pen 2 include the thin line's.
//
// The capsule is convex and the w-nearest band meets a row in one interval, so each row gets
// at most two runs (one when they touch, as they almost always do). The capsule's row span
// comes from its closed form; only a pixel whose centre lies on the span's end within rounding
// takes the exact test, and the interior goes in as one run.
template <class T>
void WideLine(RunSink& sink, std::vector<int>& band, int width, int height, long long x0, long long y0, long long x1,
              long long y1, int w) {
    const long long reach = w / 2 + 1;
    const long long top = std::max(0LL, std::min(y0, y1) - reach);
    const long long bottom = std::min(static_cast<long long>(height) - 1, std::max(y0, y1) + reach);
    if (width <= 0 || top > bottom) return;
    const int rows = static_cast<int>(bottom - top + 1);

    // --- the w nearest pixels at every step: per row from, to (from > to: none) ----------------
    constexpr int kEmpty = 1 << 30;
    band.resize(2 * static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        band[2 * static_cast<std::size_t>(i)] = kEmpty;
        band[2 * static_cast<std::size_t>(i) + 1] = -kEmpty;
    }
    {
        const long long ax = x1 - x0, ay = y1 - y0;
        const bool xMajor = std::llabs(ax) >= std::llabs(ay);
        const long long n = std::max(std::llabs(ax), std::llabs(ay));
        const long long major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
        const long long majorStep = (xMajor ? ax : ay) < 0 ? -1 : 1;
        const long long minorDelta = xMajor ? ay : ax;
        const long long majorLimit = xMajor ? width : height;
        long long lo = 0, hi = n;
        if (majorStep > 0) {
            lo = std::max(lo, -major0);
            hi = std::min(hi, majorLimit - 1 - major0);
        } else {
            lo = std::max(lo, major0 - (majorLimit - 1));
            hi = std::min(hi, major0);
        }
        // The first of the w pixels at step i is minor0 + ceil((2 i minorDelta - w n) / (2 n)),
        // kept as floor((2 i minorDelta - w n + 2 n - 1) / (2 n)) with its remainder; the sum
        // moves by 2 minorDelta, at most one denominator, a step.
        const long long den = n == 0 ? 2 : 2 * n;
        const long long start = n == 0 ? -w + 1 : 2 * lo * minorDelta - w * n + den - 1;
        long long q = FloorDiv(start, den);
        long long rem = start - q * den;
        // Lines nearer horizontal: the w rows at a column slide by at most one row a column, so
        // each row is marked only where it enters them and where it leaves (the columns run in
        // order, so those are its two ends).
        auto mark = [&](long long y, long long major) {
            if (y < top || y > bottom) return;
            int* b = &band[2 * static_cast<std::size_t>(y - top)];
            b[0] = std::min(b[0], static_cast<int>(major));
            b[1] = std::max(b[1], static_cast<int>(major));
        };
        auto markAll = [&](long long first, long long major) {
            for (long long y = std::max(first, top); y <= std::min(first + w - 1, bottom); ++y) mark(y, major);
        };
        long long lastFirst = 0, lastMajor = 0;
        for (long long i = lo; i <= hi; ++i) {
            const long long major = major0 + majorStep * i;
            const long long first = minor0 + q;
            if (!xMajor) {
                // Lines nearer upright: step i is a row, its w pixels one span of it.
                const long long from = std::max(first, 0LL), to = std::min(first + w - 1, static_cast<long long>(width) - 1);
                if (from <= to && major >= top && major <= bottom) {
                    int* b = &band[2 * static_cast<std::size_t>(major - top)];
                    b[0] = static_cast<int>(from);
                    b[1] = static_cast<int>(to);
                }
            } else if (i == lo) {
                markAll(first, major);
            } else if (first > lastFirst) {
                mark(lastFirst, lastMajor);
                mark(first + w - 1, major);
            } else if (first < lastFirst) {
                mark(lastFirst + w - 1, lastMajor);
                mark(first, major);
            }
            lastFirst = first;
            lastMajor = major;
            rem += 2 * minorDelta;
            if (rem >= den) {
                rem -= den;
                ++q;
            } else if (rem < 0) {
                rem += den;
                --q;
            }
        }
        if (xMajor && lo <= hi) markAll(lastFirst, lastMajor);
    }

    // --- the capsule, row by row, joined with the band into the row's runs ----------------------
    const Capsule<T> exact(x0, y0, x1, y1, w);
    const double ax = static_cast<double>(x0), ay = static_cast<double>(y0);
    const double bx = static_cast<double>(x1), by = static_cast<double>(y1);
    const double r = w / 2.0 - 0.1;
    const double r2 = r * r;
    const double ddx = bx - ax, ddy = by - ay;
    const double len2 = ddx * ddx + ddy * ddy;
    const double rLen = r * std::sqrt(len2);
    const double maxX = static_cast<double>(width - 1);

    // Widens [lo, hi] by the span of the disc of radius r round (cx, cy) on row py.
    auto disc = [r2](double cx, double cy, double py, double& lo, double& hi) {
        const double dy = py - cy;
        if (dy * dy > r2) return;
        const double half = std::sqrt(r2 - dy * dy);
        lo = std::min(lo, cx - half);
        hi = std::max(hi, cx + half);
    };
    // The part between the discs, |cross| <= r * len and 0 <= dot <= len2, meets row ay + qy in
    // the intersection of two spans whose ends move linearly with qy: each is
    // [from + qy * slope, to + qy * slope].
    struct LinearSpan {
        bool always = true;  // the condition does not depend on x
        double from = 0, to = 0, slope = 0;
    };
    LinearSpan cross, dot;
    if (ddy != 0.0) {
        const double a = ax - rLen / ddy, b = ax + rLen / ddy;
        cross = {false, std::min(a, b), std::max(a, b), ddx / ddy};
    }
    if (ddx != 0.0) {
        const double a = ax, b = ax + len2 / ddx;
        dot = {false, std::min(a, b), std::max(a, b), -ddy / ddx};
    }
    for (int i = 0; i < rows; ++i) {
        const long long py = top + i;
        const double fy = static_cast<double>(py);
        const double qy = fy - ay;
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        disc(ax, ay, fy, lo, hi);
        disc(bx, by, fy, lo, hi);
        if (len2 > 0.0) {
            double midLo = -HUGE_VAL, midHi = HUGE_VAL;
            if (!cross.always) {
                midLo = cross.from + qy * cross.slope;
                midHi = cross.to + qy * cross.slope;
            } else if (std::fabs(qy * ddx) > rLen) {
                midLo = HUGE_VAL;  // a level segment: rows beyond the radius miss it
            }
            if (!dot.always) {
                midLo = std::max(midLo, dot.from + qy * dot.slope);
                midHi = std::min(midHi, dot.to + qy * dot.slope);
            } else if (qy * ddy < 0.0 || qy * ddy > len2) {
                midLo = HUGE_VAL;  // an upright segment: rows beyond its ends miss it
            }
            if (midLo <= midHi) {
                lo = std::min(lo, midLo);
                hi = std::max(hi, midHi);
            }
        }
        // Far ends beyond the surface only need to stay beyond it.
        lo = std::max(lo, -2.0);
        hi = std::min(hi, maxX + 2.0);
        int first = 0, last = -1;
        if (lo <= hi) {
            constexpr double kHair = 1e-6;
            first = static_cast<int>(std::max(0.0, CeilOf(lo - kHair)));
            last = static_cast<int>(std::min(maxX, FloorOf(hi + kHair)));
            const double fillFrom = CeilOf(lo + kHair), fillTo = FloorOf(hi - kHair);
            while (first <= last && first < fillFrom && !exact.inside(first, py)) ++first;
            while (last >= first && last > fillTo && !exact.inside(last, py)) --last;
        }
        const int y = static_cast<int>(py);
        const int* b = &band[2 * static_cast<std::size_t>(i)];
        const bool cap = first <= last, inBand = b[0] <= b[1];
        if (cap && inBand && b[0] <= last + 1 && first <= b[1] + 1) {
            sink.span(y, std::min(first, b[0]), std::max(last, b[1]));
        } else {
            if (cap) sink.span(y, first, last);
            if (inBand) sink.span(y, b[0], b[1]);
        }
    }
}

void Fill(Surface& s, const std::vector<Run>& runs, Colour c) {
    Colour* base = s.row(0);
    for (const Run& r : runs) FillRun(base + r.offset, r.count, c);
}

}  // namespace

const std::vector<LineSpanCache::Run>* LineSpanCache::find(const Key& key) {
    if (!entries_) return nullptr;
    auto& e = *entries_;
    for (int k = 0; k < kEntries; ++k) {
        const int i = (next_ + k) % kEntries;
        if (e[i].valid && e[i].key == key) {
            e[i].lastUse = ++clock_;
            next_ = (i + 1) % kEntries;
            return &e[i].runs;
        }
    }
    return nullptr;
}

std::vector<int>& LineSpanCache::scratch() { return scratch_; }

std::vector<LineSpanCache::Run>& LineSpanCache::insert(const Key& key) {
    if (!entries_) entries_ = std::make_unique<std::array<Entry, kEntries>>();
    auto& e = *entries_;
    int pick = 0;
    for (int i = 0; i < kEntries; ++i) {
        if (!e[i].valid) {
            pick = i;
            break;
        }
        if (e[i].lastUse < e[pick].lastUse) pick = i;
    }
    Entry& slot = e[pick];
    slot.key = key;
    slot.valid = true;
    slot.lastUse = ++clock_;
    slot.runs.clear();
    next_ = (pick + 1) % kEntries;
    return slot.runs;
}

void Line(Surface& s, double x, double y, double dx, double dy) { Line(s, x, y, dx, dy, s.foreground); }

void Line(Surface& s, double x, double y, double dx, double dy, Colour colour) {
    if (s.width() <= 0 || s.height() <= 0) return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dx) || !std::isfinite(dy)) return;
    double x1 = x + dx, y1 = y + dy;
    if (!std::isfinite(x1) || !std::isfinite(y1)) return;
    const Colour c = colour & kRgbMask;
    int width = std::min(std::max(1, s.penWidth), kWidestPen);
    if (const int k = s.scale(); k != 1) {
        // A pen of width w about a point rounded to pixel p covers, at 1x, the pixels whose
        // centres lie within w / 2 of p's centre (odd w) or of p's top-left corner (even w).
        // The same band in device pixels is the pen k w about k p, moved by half a logical pixel
        // for odd w. The end points keep their fraction: the hands stand at their exact angles.
        const double shift = (width % 2 == 1) ? k / 2.0 : 0.0;
        x = x * k + shift;
        y = y * k + shift;
        x1 = x1 * k + shift;
        y1 = y1 * k + shift;
        width = std::min(width * k, kWidestPen);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    }

    const double far = width > 1 ? kWideFar : kFar;
    if (std::fabs(x) > far || std::fabs(y) > far || std::fabs(x1) > far || std::fabs(y1) > far) {
        const double margin = width > 1 ? width / 2.0 + 16.0 : 16.0;
        if (!ClipSegment(x, y, x1, y1, -margin, -margin, s.width() + margin, s.height() + margin)) return;
    }
    const LineSpanCache::Key key{.x1 = RoundToPixel(x1),
                                 .y1 = RoundToPixel(y1),
                                 .x0 = RoundToPixel(x),
                                 .y0 = RoundToPixel(y),
                                 .width = width,
                                 .surfaceWidth = s.width(),
                                 .surfaceHeight = s.height()};
    if (const std::vector<Run>* runs = s.lineSpans.find(key)) {
        Fill(s, *runs, c);
        return;
    }
    RunSink sink(s.lineSpans.insert(key), s, c);  // keeps the runs when it goes out of scope
    if (width == 1) {
        ThinLine(sink, s.width(), s.height(), key.x0, key.y0, key.x1, key.y1);
    } else {
        const long long limit = std::max({std::llabs(key.x0), std::llabs(key.y0), std::llabs(key.x1),
                                          std::llabs(key.y1), static_cast<long long>(s.width()),
                                          static_cast<long long>(s.height())});
        if (limit <= kExactCoordinate && width <= kExactPen)
            WideLine<long long>(sink, s.lineSpans.scratch(), s.width(), s.height(), key.x0, key.y0, key.x1, key.y1, width);
        else
            WideLine<double>(sink, s.lineSpans.scratch(), s.width(), s.height(), key.x0, key.y0, key.x1, key.y1, width);
    }
}

}  // namespace hv
