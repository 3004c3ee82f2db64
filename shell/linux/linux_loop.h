// What the Linux programs' event loops share: the monotonic clock, the program's three timers
// and the stop signals. Each loop sleeps in poll() on its own connection, the stop-signal pipe
// and the tray's bus until the nearest timer is due. A timer that fell behind fires once and
// takes up its interval from now, as the system's timers do, rather than firing the missed
// ticks in a burst.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace hv::lnx {

// Monotonic milliseconds, the clock of the timers and paced waits.
std::int64_t MonotonicMs();

struct Timer {
    bool enabled = false;
    std::int64_t due = 0;  // CLOCK_MONOTONIC milliseconds
};
using Timers = std::array<Timer, 3>;

// Starts the timer's interval from `now`; enabling a running timer changes nothing.
void EnableTimer(Timers& timers, TimerId t, std::int64_t now);
// When the nearest enabled timer is due; INT64_MAX when none is enabled.
std::int64_t NextTimerDue(const Timers& timers);
// The earliest timer due at `now`, its next time already set (so a handler that dispatches does
// not see it due again at once); none when no timer is due.
std::optional<TimerId> TakeDueTimer(Timers& timers, std::int64_t now);

// SIGTERM, SIGINT and SIGHUP write a byte to `writeFd`; the loop then closes the clock.
void InstallStopSignals(int writeFd);
// Reads what the stop signals wrote to the pipe's (non-blocking) read end: true when a stop
// was asked for.
bool TakeStopRequest(int readFd);

}  // namespace hv::lnx
