// The dial's per-tick work — a regular frame and the two backdrop orders, one sweep frame, one
// dissolve step and the date marks — each reported as a ratio to copying the 112 x 112 dial
// once (measured in the same run). Goal: a regular frame within 3x that copy.
#include <benchmark/benchmark.h>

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
};

// Nanoseconds of one 112 x 112 Copy blit, the yardstick.
double CopyNs() {
    static const double ns = [] {
        Surface a(112, 112, 0x123456), b(112, 112, 0x654321);
        const int n = 20000;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            Blit(a, 0, 0, 112, 112, b, 0, 0, RasterOp::Copy);
            benchmark::DoNotOptimize(a.row(0));
            benchmark::ClobberMemory();
        }
        const auto t1 = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
    }();
    return ns;
}

struct Rig {
    sim::SimDesktop desk;
    QuietPlatform pf{desk};
    ClockApp app{pf};
    Rig() {
        desk.keepLog = false;
        desk.setLocalTime(sim::CivilTime{2026, 3, 5, 10, 29, 59, 0});
        app.start();
        desk.keepLog = false;
        desk.runFor(2200);
        pf.disableTimer(TimerId::Tick);
        const CircleConstants c = MakeCircleConstants();
        HandSet& h = ClockAppProbe::state(app).hands;
        h.hourTip = HandVector(*HourAngle(c, FlybackA, 10, 29, 59), kHourLength);
        h.hourTail = HandVector(*HourAngle(c, FlybackA, 10, 29, 59), -kHourTailLength);
        h.minuteTip = HandVector(*MinuteAngle(c, FlybackA, 29, 59), kMinuteLength);
        h.minuteTail = HandVector(*MinuteAngle(c, FlybackA, 29, 59), -kMinuteTailLength);
        h.secondTip = HandVector(*SecondAngle(c, FlybackA, 59), kSecondLength);
        h.monthTip = HandVector(MonthAngle(c, 3), kMonthLength);
    }
};

template <class F>
void RunAsRatio(benchmark::State& state, F&& body) {
    const double copy = CopyNs();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const auto t1 = std::chrono::steady_clock::now();
    const double per = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
    state.counters["x_copy"] = per / copy;
}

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

void BM_SweepFrame(benchmark::State& state) {
    Rig rig;
    ClockAppProbe::state(rig.app).sweepStep = -60;  // one loop frame, then the end position
    RunAsRatio(state, [&] { ClockAppProbe::sweep(rig.app, Hand::Minute); });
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

}  // namespace
}  // namespace hv
