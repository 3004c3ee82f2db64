// The monotonic clock, the timers' bookkeeping and the stop signals of the Linux event loops.
#include "shell/linux/linux_loop.h"

#include <signal.h>
#include <unistd.h>

#include <ctime>
#include <limits>

namespace hv::lnx {

namespace {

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
}

std::int64_t NextTimerDue(const Timers& timers) {
    std::int64_t due = std::numeric_limits<std::int64_t>::max();
    for (const Timer& t : timers)
        if (t.enabled && t.due < due) due = t.due;
    return due;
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
    if (t.due <= now) t.due = now + kTimerInterval[pick];
    return static_cast<TimerId>(pick);
}

void InstallStopSignals(int writeFd) {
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
