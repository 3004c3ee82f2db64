// What the Linux programs' event loops share: the monotonic clock, the program's three timers
// and the stop signals. Each loop sleeps in poll() on its own connection, the stop-signal pipe
// and the tray's bus until the nearest timer is due. A timer that fell behind fires once and
// takes up its interval from now, as the system's timers do, rather than firing the missed
// ticks in a burst.
//
// Between changes the loops sleep longer: after everything they deliver they ask the program
// which firings would change nothing (PlatformEvents::quietMs), sleep past them, and report them
// (onTimerSkipped) before they deliver anything else.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/events.h"
#include "platform/platform.h"

namespace hv::lnx {

// Monotonic milliseconds, the clock of the timers and paced waits.
std::int64_t MonotonicMs();

struct Timer {
    bool enabled = false;
    std::int64_t due = 0;  // CLOCK_MONOTONIC milliseconds
    // Firings due before this change nothing (the program said so); INT64_MAX: until an event.
    std::int64_t quietUntil = std::numeric_limits<std::int64_t>::min();
};
using Timers = std::array<Timer, 3>;

// Starts the timer's interval from `now`; enabling a running timer changes nothing.
void EnableTimer(Timers& timers, TimerId t, std::int64_t now);
// When the nearest enabled timer is due; INT64_MAX when none is enabled.
std::int64_t NextTimerDue(const Timers& timers);
// The earliest timer due at `now`, its next time already set (so a handler that dispatches does
// not see it due again at once); none when no timer is due.
std::optional<TimerId> TakeDueTimer(Timers& timers, std::int64_t now);

// When the timer fires next: its due time, or the first firing after its quiet time; INT64_MAX
// when it is disabled or waits for an event.
std::int64_t NextFiring(const Timer& timer, TimerId t);

// The quiet firings of every timer due up to `now`: each timer's count, the last one's due
// time and interval go to `report(TimerId, std::uint32_t count, std::int64_t lastDue, int
// intervalMs)`, and its next due time moves past them. (A template, so a loop's every wake-up
// allocates nothing for its callback.)
template <typename Report>
void CatchUpTimers(Timers& timers, std::int64_t now, Report&& report) {
    for (std::size_t i = 0; i < timers.size(); ++i) {
        Timer& t = timers[i];
        if (!t.enabled || t.due > now || t.due >= t.quietUntil) continue;
        const std::int64_t interval = kTimerInterval[i];
        const std::int64_t last = now < t.quietUntil - 1 ? now : t.quietUntil - 1;
        const std::int64_t count = (last - t.due) / interval + 1;
        const std::int64_t lastDue = t.due + (count - 1) * interval;
        t.due += count * interval;
        report(static_cast<TimerId>(i), static_cast<std::uint32_t>(count), lastDue, static_cast<int>(interval));
    }
}
// Asks `events` how long each enabled timer stays quiet from `now` on.
void PlanTimers(Timers& timers, std::int64_t now, PlatformEvents& events);
// Forgets every quiet time (each firing counts again).
void ClearQuiet(Timers& timers);

// Lets the kernel wake the thread from a timed sleep up to `slackNs` late (never early), so
// its wake-ups fall together with others'; set again only when it changes.
void SetTimerSlack(long slackNs);

// SIGTERM, SIGINT and SIGHUP write a byte to `writeFd`; the loop then closes the clock.
void InstallStopSignals(int writeFd);
// Reads what the stop signals wrote to the pipe's (non-blocking) read end: true when a stop
// was asked for.
bool TakeStopRequest(int readFd);

}  // namespace hv::lnx
