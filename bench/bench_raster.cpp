// The raster primitives on the dial's 112 x 112 surfaces — each blit operation in the loops the
// processor gets and in the baseline ones, the one-pass masked sprite, lines of pen width 1 to
// 5 (drawn afresh and again from their runs) and printing a date mark — each reported as
// "x_memcpy": its time divided by the time of a plain memcpy of the same 112 x 112 pixels, both
// measured in the same iterations. Goals (bench/README.md): Copy within 1.1x memcpy, the other
// operations within 1.5x.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/raster_loops.h"
#include "render/surface.h"

namespace hv {
namespace {

constexpr int kSide = 112;
constexpr int kReps = 32;    // per timed batch, so the clock's own cost stays small
constexpr int kWarmUp = 32;  // batches of each before timing: caches, branch history, clock

using Clock = std::chrono::steady_clock;

// Runs `work` and a memcpy of one surface's pixels kReps times each, alternately batched after a
// warm-up, and reports the work's time per call ("ns") and its ratio to the memcpy
// ("x_memcpy"). The iteration time given to the library is the whole batch, so it picks
// sensible run lengths.
template <class F>
void Measure(benchmark::State& state, F&& work) {
    std::vector<Colour> from(kSide * kSide, 0x123456), to(kSide * kSide, 0);
    const std::size_t bytes = from.size() * sizeof(Colour);
    for (int i = 0; i < kWarmUp * kReps; ++i) {
        work();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    double workNs = 0, copyNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kReps; ++i) {
            work();
            benchmark::ClobberMemory();
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kReps; ++i) {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        const auto t2 = Clock::now();
        const double w = std::chrono::duration<double, std::nano>(t1 - t0).count();
        const double c = std::chrono::duration<double, std::nano>(t2 - t1).count();
        workNs += w;
        copyNs += c;
        state.SetIterationTime((w + c) * 1e-9);
    }
    state.counters["ns"] = benchmark::Counter(workNs / kReps, benchmark::Counter::kAvgIterations);
    state.counters["x_memcpy"] = copyNs > 0 ? workNs / copyNs : 0.0;
}

Surface Noise(Colour seed) {
    Surface s(kSide, kSide, 0xFFFFFF);
    Colour v = seed;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            v = v * 1664525u + 1013904223u;
            s.set(x, y, v >> 8);
        }
    return s;
}

const char* OpName(RasterOp op) {
    return op == RasterOp::Copy ? "Copy" : op == RasterOp::Erase ? "Erase" : op == RasterOp::Invert ? "Invert"
           : op == RasterOp::Paint ? "Paint" : op == RasterOp::NotCopy ? "NotCopy" : "MergeCopy";
}

void BlitOp(benchmark::State& state) {
    const auto op = static_cast<RasterOp>(state.range(0));
    const Surface src = Noise(1);
    Surface dest = Noise(2);
    Pattern pattern = MakePattern(Noise(3));
    Measure(state, [&] {
        Blit(dest, 0, 0, kSide, kSide, src, 0, 0, op, &pattern);
        benchmark::DoNotOptimize(dest.row(0));
    });
}

// The loops Blit picks on this processor (AVX2 where there is one).
void BM_Blit(benchmark::State& state) {
    BlitOp(state);
    state.SetLabel(OpName(static_cast<RasterOp>(state.range(0))));
}
BENCHMARK(BM_Blit)->DenseRange(0, 5)->UseManualTime();

// The baseline loops, all the 32-bit Windows build has.
void BM_BlitBaseline(benchmark::State& state) {
    const RasterLoops before = ActiveRasterLoops();
    UseRasterLoops(RasterLoops::Baseline);
    BlitOp(state);
    UseRasterLoops(before);
    state.SetLabel(OpName(static_cast<RasterOp>(state.range(0))));
}
BENCHMARK(BM_BlitBaseline)->DenseRange(0, 5)->UseManualTime();

// The masked sprite over a whole surface: in one pass, and as the two blits it replaces.
void BM_MaskedSprite(benchmark::State& state) {
    const Surface mask = Noise(6), image = Noise(7);
    Surface dest = Noise(8);
    Measure(state, [&] {
        MaskedSprite(dest, 0, 0, kSide, kSide, mask, 0, 0, image, 0, 0);
        benchmark::DoNotOptimize(dest.row(0));
    });
}
BENCHMARK(BM_MaskedSprite)->UseManualTime();

void BM_MaskedSpriteTwoBlits(benchmark::State& state) {
    const Surface mask = Noise(6), image = Noise(7);
    Surface dest = Noise(8);
    Measure(state, [&] {
        Blit(dest, 0, 0, kSide, kSide, mask, 0, 0, RasterOp::Erase);
        Blit(dest, 0, 0, kSide, kSide, image, 0, 0, RasterOp::Invert);
        benchmark::DoNotOptimize(dest.row(0));
    });
}
BENCHMARK(BM_MaskedSpriteTwoBlits)->UseManualTime();

// The dissolve's form: MergeCopy of a surface onto itself.
void BM_MergeCopyOntoItself(benchmark::State& state) {
    Surface s = Noise(4);
    Pattern pattern = MakePattern(Noise(5));
    Measure(state, [&] {
        Blit(s, 0, 0, kSide, kSide, s, 0, 0, RasterOp::MergeCopy, &pattern);
        benchmark::DoNotOptimize(s.row(0));
    });
}
BENCHMARK(BM_MergeCopyOntoItself)->UseManualTime();

// A hand from the dial centre at an awkward angle, at each pen width, rasterised afresh every
// time: the angle steps through more lines than the surface keeps the runs of.
void BM_Line(benchmark::State& state) {
    Surface s(kSide, kSide, 0xFFFFC0, 0x404040);
    s.penWidth = static_cast<int>(state.range(0));
    constexpr int kAngles = 40;
    double tips[kAngles][2];
    for (int k = 0; k < kAngles; ++k) {
        const double a = 2.39 + 0.02 * k;  // about 137 degrees, a tip 43 pixels out
        tips[k][0] = 43.2 * std::cos(a);
        tips[k][1] = 43.2 * std::sin(a);
    }
    int k = 0;
    Measure(state, [&] {
        Line(s, 56, 56, tips[k][0], tips[k][1]);
        k = (k + 1) % kAngles;
        benchmark::DoNotOptimize(s.row(0));
    });
}
BENCHMARK(BM_Line)->DenseRange(1, 5)->UseManualTime();

// The same line drawn again: filled from the runs the surface kept.
void BM_LineAgain(benchmark::State& state) {
    Surface s(kSide, kSide, 0xFFFFC0, 0x404040);
    s.penWidth = static_cast<int>(state.range(0));
    Measure(state, [&] {
        Line(s, 56, 56, -31.7, 29.3);
        benchmark::DoNotOptimize(s.row(0));
    });
}
BENCHMARK(BM_LineAgain)->DenseRange(1, 5)->UseManualTime();

// The date marks' text: a weekday and a day number into the text cell.
void BM_Print(benchmark::State& state) {
    Surface cell(38, 19, 0xFFFFFF, 0x404040);
    Measure(state, [&] {
        cell.textX = 0;
        Print(cell, "We");
        PrintNumber(cell, 25);
        benchmark::DoNotOptimize(cell.row(0));
    });
}
BENCHMARK(BM_Print)->UseManualTime();

}  // namespace
}  // namespace hv
