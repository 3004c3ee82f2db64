// The frame fingerprint the simulator's record takes of every presented frame, on the dial's
// 112 x 112 pixels, reported as "x_memcpy": its time over a plain memcpy of the same pixels in
// the same iterations; beside it, for scale, a serial FNV-1a over the same pixels (one
// dependent multiply a pixel). Goal: the fingerprint within 2x the memcpy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "render/fingerprint.h"

namespace hv {
namespace {

constexpr int kSide = 112;
constexpr int kReps = 32;

using Clock = std::chrono::steady_clock;

Surface Noise() {
    Surface s(kSide, kSide, 0xFFFFFF);
    Colour v = 7;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            v = v * 1664525u + 1013904223u;
            s.set(x, y, v >> 8);
        }
    return s;
}

std::uint32_t SerialFnv(const Surface& s) {
    std::uint32_t h = 2166136261u;
    for (const Colour c : s.pixels()) h = (h ^ c) * 16777619u;
    return h;
}

template <class F>
void Measure(benchmark::State& state, F&& work) {
    std::vector<Colour> from(kSide * kSide, 0x123456), to(kSide * kSide, 0);
    double workNs = 0, copyNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kReps; ++i) work();
        const auto t1 = Clock::now();
        for (int i = 0; i < kReps; ++i) {
            std::memcpy(to.data(), from.data(), from.size() * sizeof(Colour));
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

void BM_FrameFingerprint(benchmark::State& state) {
    const Surface s = Noise();
    Measure(state, [&] { benchmark::DoNotOptimize(PixelFingerprint(s)); });
}
BENCHMARK(BM_FrameFingerprint)->UseManualTime();

void BM_SerialFnvForScale(benchmark::State& state) {
    const Surface s = Noise();
    Measure(state, [&] { benchmark::DoNotOptimize(SerialFnv(s)); });
}
BENCHMARK(BM_SerialFnvForScale)->UseManualTime();

}  // namespace
}  // namespace hv
