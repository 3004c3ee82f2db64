// Lines against the pictures they drew when they were last checked by eye, stored as
// fingerprints (tests/unit/line_reference.txt): every pen, every kind of segment, pixel for
// pixel. And the runs a surface keeps of its recent lines: a line filled from them is the line
// drawn afresh.
//
// A change that means to draw lines differently writes the file anew:
//   HALVANE_WRITE_LINE_REFERENCE=1 build/linux/tests/halvane_unit_tests --gtest_filter='LineReference.*'
// and the new pictures are looked at before the file is committed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "render/surface.h"

namespace hv {
namespace {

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
    // The generator's raw numbers are the same in every standard library (its distributions
    // are not), so the stored fingerprints hold everywhere.
    std::mt19937 rng(2024);
    auto uniform = [&rng](double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(rng()) / 4294967296.0); };
    auto at = [&] { return uniform(-40, 152); };
    auto by = [&] { return uniform(-90, 90); };
    for (int i = 0; i < 400; ++i) {
        const double x = at(), y = at(), dx = by(), dy = by();
        out.push_back({x, y, dx, dy});
    }
    // Quarter-pixel ends: ties to even in the rounding.
    for (int i = 0; i < 100; ++i) {
        const double x = std::round(at() * 4) / 4, y = std::round(at() * 4) / 4;
        const double dx = std::round(by() * 2) / 2, dy = std::round(by() * 2) / 2;
        out.push_back({x, y, dx, dy});
    }
    return out;
}

// A fingerprint that stays the same from build to build (FNV-1a over the size and the pixels).
std::uint64_t StableFingerprint(const Surface& s) {
    std::uint64_t h = 14695981039346656037ull;
    auto add = [&h](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    add(static_cast<std::uint32_t>(s.width()));
    add(static_cast<std::uint32_t>(s.height()));
    for (const Colour c : s.pixels()) add(c);
    return h;
}

const std::string kReference = std::string(HALVANE_SOURCE_DIR) + "/tests/unit/line_reference.txt";
constexpr int kPens[] = {1, 2, 3, 4, 5};

// "PEN SEGMENT FINGERPRINT" lines, by (pen, segment).
std::map<std::pair<int, int>, std::string> ReadReference() {
    std::map<std::pair<int, int>, std::string> out;
    std::ifstream f(kReference);
    for (std::string line; std::getline(f, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        int pen = 0, segment = 0;
        std::string print;
        if (in >> pen >> segment >> print) out[{pen, segment}] = print;
    }
    return out;
}

TEST(LineReference, EveryPenDrawsEverySegmentAsStored) {
    const std::vector<std::array<double, 4>> segments = Segments();
    std::ostringstream written;
    written << "# Fingerprints of Line on a 112 x 112 surface: pen, segment (tests/unit/test_line_runs.cpp), picture.\n";
    const auto stored = ReadReference();
    const bool write = std::getenv("HALVANE_WRITE_LINE_REFERENCE") != nullptr;
    if (!write) {
        ASSERT_EQ(stored.size(), std::size(kPens) * segments.size()) << kReference << " is missing or short";
    }
    int wrong = 0;
    for (const int pen : kPens)
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const auto& g = segments[i];
            Surface s(112, 112, kPaper, kInk);
            s.penWidth = pen;
            Line(s, g[0], g[1], g[2], g[3]);
            char print[17];
            std::snprintf(print, sizeof print, "%016llx", static_cast<unsigned long long>(StableFingerprint(s)));
            written << pen << " " << i << " " << print << "\n";
            if (write) continue;
            const auto it = stored.find({pen, static_cast<int>(i)});
            if (it == stored.end() || it->second != print) {
                if (++wrong <= 10)
                    ADD_FAILURE() << "pen " << pen << ", segment " << i << " (" << g[0] << "," << g[1] << " by " << g[2]
                                  << "," << g[3] << ") draws another picture than the stored one";
            }
        }
    EXPECT_EQ(wrong, 0) << "lines that changed";
    if (write) std::ofstream(kReference) << written.str();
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
