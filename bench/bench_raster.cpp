// The raster primitives on the dial's 112 x 112 surfaces — each blit operation, lines of pen
// width 1 to 5 and printing a date mark — each reported as "x_memcpy": its time divided by the
// time of a plain memcpy of the same 112 x 112 pixels, both measured in the same iterations.
// Goals: Copy within 1.2x memcpy, the other operations within 2x.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "render/surface.h"

namespace hv {
namespace {

constexpr int kSide = 112;
constexpr int kReps = 32;  // per timed batch, so the clock's own cost stays small

using Clock = std::chrono::steady_clock;

// Runs `work` and a memcpy of one surface's pixels kReps times each, alternately batched, and
// reports the work's time per call ("ns") and its ratio to the memcpy ("x_memcpy"). The
// iteration time given to the library is the whole batch, so it picks sensible run lengths.
template <class F>
void Measure(benchmark::State& state, F&& work) {
    std::vector<Colour> from(kSide * kSide, 0x123456), to(kSide * kSide, 0);
    const std::size_t bytes = from.size() * sizeof(Colour);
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

void BM_Blit(benchmark::State& state) {
    const auto op = static_cast<RasterOp>(state.range(0));
    const Surface src = Noise(1);
    Surface dest = Noise(2);
    Pattern pattern = MakePattern(Noise(3));
    Measure(state, [&] {
        Blit(dest, 0, 0, kSide, kSide, src, 0, 0, op, &pattern);
        benchmark::DoNotOptimize(dest.row(0));
    });
    state.SetLabel(op == RasterOp::Copy ? "Copy" : op == RasterOp::Erase ? "Erase" : op == RasterOp::Invert ? "Invert"
                   : op == RasterOp::Paint ? "Paint" : op == RasterOp::NotCopy ? "NotCopy" : "MergeCopy");
}
BENCHMARK(BM_Blit)->DenseRange(0, 5)->UseManualTime();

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

// A hand from the dial centre at an awkward angle, at each pen width.
void BM_Line(benchmark::State& state) {
    Surface s(kSide, kSide, 0xFFFFC0, 0x404040);
    s.penWidth = static_cast<int>(state.range(0));
    Measure(state, [&] {
        Line(s, 56, 56, -31.7, 29.3);
        benchmark::DoNotOptimize(s.row(0));
    });
}
BENCHMARK(BM_Line)->DenseRange(1, 5)->UseManualTime();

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
