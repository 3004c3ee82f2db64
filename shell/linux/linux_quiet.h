// What the Linux event loops share to sleep between changes: they ask the program which timer
// firings would change nothing (PlatformEvents::quietMs), sleep past them and report them before
// anything else is delivered (onTimerSkipped), and are woken at once by what can change the
// answer besides their own connection: the player's end of a sound, the wall clock being set
// (a resume, the clock put right) and the time zone's files. A timed sleep may end a few
// milliseconds late (timer slack), never early.
#pragma once

#include <poll.h>

#include <cstdint>

#include "platform/events.h"
#include "shell/linux/linux_loop.h"
#include "shell/linux/linux_time.h"

namespace hv::lnx {

class SoundPlayer;

// How late a timed sleep may end so the kernel can gather wake-ups: a few milliseconds while the
// clock idles, next to nothing while a sweep holds its frames.
inline constexpr long kIdleSlackNs = 4'000'000;
inline constexpr long kPacedSlackNs = 50'000;

class QuietLoop {
public:
    QuietLoop() = default;
    ~QuietLoop();
    QuietLoop(const QuietLoop&) = delete;
    QuietLoop& operator=(const QuietLoop&) = delete;

    // Off: every timer fires on its interval (HALVANE_EVERY_TICK=1, for measuring and comparing).
    bool on = true;

    // Reports to `events` the quiet firings of `timers` due by `now` (the local time of the last
    // one read by `clock` and `zone`, for the music's replay).
    void catchUp(Timers& timers, std::int64_t now, PlatformEvents* events, const TestClock& clock, ZoneWatch& zone);
    // Asks `events` (none: nothing is quiet) how long each timer stays quiet from now.
    void plan(Timers& timers, PlatformEvents* events);

    // The loop's extra descriptors: kPollFds entries for poll() (a negative descriptor is passed
    // over), and what they showed after it.
    static constexpr int kPollFds = 3;
    void pollFds(pollfd* fds, const SoundPlayer* sound, ZoneWatch& zone);
    void polled(const pollfd* fds);
    // A sleep cut short where the wall clock's being set cannot be noticed otherwise.
    std::int64_t capTimeout(std::int64_t timeoutMs) const;
    // Handles what the descriptors showed: tells `events` when the player fell silent.
    void handle(SoundPlayer* sound, ZoneWatch& zone, PlatformEvents* events);

private:
    void armClockSet();

    int clockSetFd_ = -1;  // CLOCK_REALTIME timerfd cancelled when the clock is set
    bool clockSetTried_ = false;
    bool soundEnded_ = false, clockSet_ = false, zoneChanged_ = false;
};

}  // namespace hv::lnx
