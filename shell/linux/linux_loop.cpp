// The monotonic clock, the timers' bookkeeping and the stop signals of the Linux event loops.
#include "shell/linux/linux_loop.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <ctime>
#include <algorithm>
#include <limits>

namespace hv::lnx {

namespace {

// Works out when a loop has to wake, hands out the timers that are due, and turns stop signals
// into bytes on a pipe. EnableTimer sets a first due time, PlanTimers asks the program for quiet
// times, NextTimerDue counts these in when it finds the end of the sleep, and TakeDueTimer gives
// one due timer per call. TakeDueTimer does not look at quietUntil, so CatchUpTimers has to move
// quiet firings on before it. A signal handler receives no context, so the pipe's descriptor is
// kept in this global.
int gSignalWrite = -1;

void OnStopSignal(int) {
    const char c = 1;
    if (gSignalWrite >= 0) [[maybe_unused]] const ssize_t n = ::write(gSignalWrite, &c, 1);
}

}  // namespace

std::int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void EnableTimer(Timers& timers, TimerId t, std::int64_t now) {
    Timer& timer = timers[static_cast<std::size_t>(t)];
    // Enabling a running timer would restart its interval: it changes nothing.
    if (timer.enabled) return;
    timer.enabled = true;
    timer.due = now + kTimerInterval[static_cast<std::size_t>(t)];
    timer.quietUntil = std::numeric_limits<std::int64_t>::min();
}

std::int64_t NextFiring(const Timer& timer, TimerId t) {
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    if (!timer.enabled) return kNever;
    if (timer.due >= timer.quietUntil) return timer.due;
    // Tested before the sum below, which would overflow with INT64_MAX in it.
    if (timer.quietUntil == kNever) return kNever;
    const std::int64_t interval = kTimerInterval[static_cast<std::size_t>(t)];
    // Rounds the quiet span up to whole intervals, so the timer keeps its rhythm: due 1000, quiet
    // until 2500 and interval 1000 give 1000 + 2 * 1000 = 3000.
    return timer.due + (timer.quietUntil - timer.due + interval - 1) / interval * interval;
}

std::int64_t NextTimerDue(const Timers& timers) {
    std::int64_t due = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < timers.size(); ++i) due = std::min(due, NextFiring(timers[i], static_cast<TimerId>(i)));
    return due;
}

void PlanTimers(Timers& timers, std::int64_t now, PlatformEvents& events) {
    for (std::size_t i = 0; i < timers.size(); ++i) {
        Timer& t = timers[i];
        t.quietUntil = std::numeric_limits<std::int64_t>::min();
        if (!t.enabled) continue;
        const std::int64_t ms = events.quietMs(static_cast<TimerId>(i));
        if (ms == kQuietUntilWoken) t.quietUntil = std::numeric_limits<std::int64_t>::max();
        else if (ms > 0) t.quietUntil = now + ms;
    }
}

void ClearQuiet(Timers& timers) {
    for (Timer& t : timers) t.quietUntil = std::numeric_limits<std::int64_t>::min();
}

void SetTimerSlack(long slackNs) {
    static long current = -1;
    if (slackNs == current) return;
    current = slackNs;
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slackNs), 0, 0, 0);
}

std::optional<TimerId> TakeDueTimer(Timers& timers, std::int64_t now) {
    std::size_t pick = timers.size();
    for (std::size_t i = 0; i < timers.size(); ++i) {
        const Timer& t = timers[i];
        if (t.enabled && t.due <= now && (pick == timers.size() || t.due < timers[pick].due)) pick = i;
    }
    if (pick == timers.size()) return std::nullopt;
    Timer& t = timers[pick];
    t.due += kTimerInterval[pick];
    // Drops missed ticks: with interval 1000, due 1000 and now 5300, the step above gives 2000,
    // still past, so the next firing is at 6300.
    if (t.due <= now) t.due = now + kTimerInterval[pick];
    return static_cast<TimerId>(pick);
}

void InstallStopSignals(int writeFd) {
    // Stored before the handlers are installed, so the first signal already finds the pipe.
    gSignalWrite = writeFd;
    struct sigaction sa{};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool TakeStopRequest(int readFd) {
    if (readFd < 0) return false;
    char buf[16];
    bool asked = false;
    while (::read(readFd, buf, sizeof buf) > 0) asked = true;
    return asked;
}

}  // namespace hv::lnx
