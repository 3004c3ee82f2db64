// The dial's per-tick work (a regular frame and the two backdrop orders, the first frame of a
// second, one sweep frame, one dissolve step and the date marks), each reported as "x_copy":
// its time over that of copying the 112 x 112 dial once, the copy measured in the same run in
// batches alternating with the work's. Goals (bench/README.md): a regular frame within 2x that
// copy, orders H and M within 2.5x, a dissolve step within 3x. The same work at device scale 2
// (the *2x benchmarks) is measured against one 224 x 224 copy, with the same goals.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

#include "app/clock_app.h"
#include "shell/sim/sim_platform.h"
#include "tests/sim/app_probe.h"

namespace hv {
namespace {

// Presenting costs what the backend's blit costs; leave it out of the composer's number.
class QuietPlatform : public sim::SimPlatform {
public:
    using sim::SimPlatform::SimPlatform;
    void present(WindowId, const Surface&) override {}
    // Holding a sweep frame on screen is waiting, not drawing.
    void pacedWait(int) override {}
};

using Clock = std::chrono::steady_clock;
constexpr int kReps = 16;    // calls per timed batch, so the clock's own cost stays small
constexpr int kWarmUp = 64;  // batches of each before timing: caches, branch history, clock

// Runs `work` and the yardstick, one 112 x 112 Copy blit between surfaces of its own, kReps
// times each in alternate batches after a warm-up, and reports the work's time per call ("ns")
// and its ratio to the yardstick's ("x_copy"), both divided by `frames` when one call of the
// work draws that many. Measuring both in the same stretch of the run keeps the ratio free of
// frequency and cache changes over the run.
template <class F>
void RunAsRatio(benchmark::State& state, F&& work, double frames = 1, int side = 112) {
    Surface a(side, side, 0x123456), b(side, side, 0x654321);
    auto copy = [&] {
        Blit(a, 0, 0, side, side, b, 0, 0, RasterOp::Copy);
        benchmark::DoNotOptimize(a.row(0));
        benchmark::ClobberMemory();
    };
    auto batch = [](auto&& f) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kReps; ++i) {
            f();
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    };
    for (int i = 0; i < kWarmUp; ++i) {
        batch(work);
        batch(copy);
    }
    double workNs = 0, copyNs = 0;
    for (auto _ : state) {
        workNs += batch(work);
        copyNs += batch(copy);
    }
    const double calls = static_cast<double>(state.iterations()) * kReps;
    state.counters["ns"] = workNs / calls / frames;
    state.counters["copy_ns"] = copyNs / calls;
    state.counters["x_copy"] = copyNs > 0 ? workNs / copyNs / frames : 0.0;
}

// The clock on the simulator, at device scale 1 or 2 (a 192-dpi screen).
struct Rig {
    sim::SimDesktop desk;
    QuietPlatform pf{desk};
    ClockApp app{pf};
    explicit Rig(int scale = 1) {
        desk.keepLog = false;
        if (scale == 2) {
            desk.setScreen(2048, 1536, 192);
            desk.setScale(2);
        }
        desk.setLocalTime(sim::CivilTime{2026, 3, 5, 10, 29, 59, 0});
        app.start();
        desk.keepLog = false;
        desk.runFor(2200);
        pf.disableTimer(TimerId::Tick);
        const CircleConstants c = MakeCircleConstants();
        ClockAppProbe::state(app).hands = HandsAt(c, FlybackA, 10, 29, 59, 3);
    }
};

// The yardstick's own work on another pair of surfaces: reads 1.00 when the measure is fair.
void BM_CopyDial(benchmark::State& state) {
    Surface a(112, 112, 0x123456), b(112, 112, 0x654321);
    RunAsRatio(state, [&] {
        Blit(a, 0, 0, 112, 112, b, 0, 0, RasterOp::Copy);
        benchmark::DoNotOptimize(a.row(0));
    });
}
BENCHMARK(BM_CopyDial);

// range(0): the second of the frame; 58 regular, 59 order M on FlybackA at hh:29.
void BM_ComposeFrame(benchmark::State& state) {
    Rig rig;
    ClockState& st = ClockAppProbe::state(rig.app);
    st.hour = static_cast<std::uint8_t>(state.range(1));
    st.minute = static_cast<std::uint8_t>(state.range(2));
    st.lastSecond = static_cast<std::int16_t>(state.range(0));
    RunAsRatio(state, [&] { ClockAppProbe::composeFrame(rig.app); });
}
BENCHMARK(BM_ComposeFrame)->ArgNames({"s", "h", "m"})->Args({58, 10, 29})->Args({59, 10, 29})->Args({59, 5, 59});

// The first tick of each second: each frame has the hands of the second after the last frame's.
// The second hand's two lines are new every time; the others move a fraction of a pixel a
// second, so their rounded end points mostly stay, as on the clock.
void BM_ComposeFrameHandsMoved(benchmark::State& state) {
    Rig rig;
    ClockState& st = ClockAppProbe::state(rig.app);
    st.hour = 10;
    st.minute = 29;
    st.lastSecond = 58;
    const CircleConstants c = MakeCircleConstants();
    std::array<HandSet, 60> sets{};
    for (int s = 0; s < 60; ++s) {
        HandSet& h = sets[static_cast<std::size_t>(s)];
        h = HandsAt(c, FlybackA, 10, 28, s, 3);
        h.monthTip = st.hands.monthTip;
    }
    std::size_t next = 0;
    RunAsRatio(state, [&] {
        st.hands = sets[next];
        next = (next + 1) % sets.size();
        ClockAppProbe::composeFrame(rig.app);
    });
}
BENCHMARK(BM_ComposeFrameHandsMoved);

// One frame of a whole minute sweep at step -1: 60 loop frames and the end position, each a
// line not drawn in the frames before.
void BM_SweepFrame(benchmark::State& state) {
    Rig rig;
    RunAsRatio(
        state,
        [&] {
            ClockAppProbe::state(rig.app).sweepStep = -1;
            ClockAppProbe::sweep(rig.app, Hand::Minute);
        },
        61);
}
BENCHMARK(BM_SweepFrame);

void BM_DissolveStep(benchmark::State& state) {
    Rig rig;
    ClockAppProbe::loadPicture(rig.app, surf(rig.app).maskStrip, kPictureMasks);
    RunAsRatio(state, [&] {
        ClockAppProbe::state(rig.app).transitionStep = 5;
        ClockAppProbe::dissolveStep(rig.app);
    });
}
BENCHMARK(BM_DissolveStep);

void BM_DateMarks(benchmark::State& state) {
    Rig rig;
    RunAsRatio(state, [&] { ClockAppProbe::drawDateMarks(rig.app); });
}
BENCHMARK(BM_DateMarks);

// --- at device scale 2, against one 224 x 224 copy -----------------------------------------

constexpr int kSide2x = 224;

void BM_CopyDial2x(benchmark::State& state) {
    Surface a(kSide2x, kSide2x, 0x123456), b(kSide2x, kSide2x, 0x654321);
    RunAsRatio(
        state,
        [&] {
            Blit(a, 0, 0, kSide2x, kSide2x, b, 0, 0, RasterOp::Copy);
            benchmark::DoNotOptimize(a.row(0));
        },
        1, kSide2x);
}
BENCHMARK(BM_CopyDial2x);

void BM_ComposeFrame2x(benchmark::State& state) {
    Rig rig(2);
    ClockState& st = ClockAppProbe::state(rig.app);
    st.hour = static_cast<std::uint8_t>(state.range(1));
    st.minute = static_cast<std::uint8_t>(state.range(2));
    st.lastSecond = static_cast<std::int16_t>(state.range(0));
    RunAsRatio(state, [&] { ClockAppProbe::composeFrame(rig.app); }, 1, kSide2x);
}
BENCHMARK(BM_ComposeFrame2x)->ArgNames({"s", "h", "m"})->Args({58, 10, 29})->Args({59, 10, 29})->Args({59, 5, 59});

void BM_SweepFrame2x(benchmark::State& state) {
    Rig rig(2);
    RunAsRatio(
        state,
        [&] {
            ClockAppProbe::state(rig.app).sweepStep = -1;
            ClockAppProbe::sweep(rig.app, Hand::Minute);
        },
        61, kSide2x);
}
BENCHMARK(BM_SweepFrame2x);

void BM_DissolveStep2x(benchmark::State& state) {
    Rig rig(2);
    ClockAppProbe::loadPicture(rig.app, surf(rig.app).maskStrip, kPictureMasks);
    RunAsRatio(
        state,
        [&] {
            ClockAppProbe::state(rig.app).transitionStep = 5;
            ClockAppProbe::dissolveStep(rig.app);
        },
        1, kSide2x);
}
BENCHMARK(BM_DissolveStep2x);

}  // namespace
}  // namespace hv
