// Sleeping between changes in the Linux event loops (see linux_quiet.h).
#include "shell/linux/linux_quiet.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "shell/linux/linux_sound.h"

namespace hv::lnx {

QuietLoop::~QuietLoop() {
    if (clockSetFd_ >= 0) ::close(clockSetFd_);
}

void QuietLoop::catchUp(Timers& timers, std::int64_t now, PlatformEvents* events, const TestClock& clock,
                        ZoneWatch& zone) {
    if (!on || !events) return;
    CatchUpTimers(timers, now, [&](TimerId t, std::uint32_t count, std::int64_t lastDue, int interval) {
        SkippedFirings skipped;
        skipped.count = count;
        skipped.lastTickCount = static_cast<std::uint32_t>(lastDue);  // the tick count's clock
        skipped.intervalMs = interval;
        // Only the music's replay looks at the time of day.
        if (t == TimerId::Music) skipped.lastTime = ReadLocalTimeAgo(clock, zone, now - lastDue);
        events->onTimerSkipped(t, skipped);
    });
}

void QuietLoop::plan(Timers& timers, PlatformEvents* events) {
    if (!on) return;
    if (events) PlanTimers(timers, MonotonicMs(), *events);
    else ClearQuiet(timers);
}

void QuietLoop::armClockSet() {
    if (clockSetFd_ < 0) return;
    // Far off, so it never fires by itself; setting the clock cancels it.
    itimerspec when{};
    clock_gettime(CLOCK_REALTIME, &when.it_value);
    when.it_value.tv_sec += 365 * 24 * 3600;
    if (timerfd_settime(clockSetFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) != 0) {
        ::close(clockSetFd_);
        clockSetFd_ = -1;
    }
}

void QuietLoop::pollFds(pollfd* fds, const SoundPlayer* sound, ZoneWatch& zone) {
    if (on && !clockSetTried_) {
        clockSetTried_ = true;
        clockSetFd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        armClockSet();
    }
    fds[0] = {sound ? sound->endedFd() : -1, POLLIN, 0};
    fds[1] = {clockSetFd_, POLLIN, 0};
    fds[2] = {ZoneNotifyFd(zone), POLLIN, 0};
}

void QuietLoop::polled(const pollfd* fds) {
    soundEnded_ = soundEnded_ || fds[0].revents != 0;
    clockSet_ = clockSet_ || fds[1].revents != 0;
    zoneChanged_ = zoneChanged_ || fds[2].revents != 0;
}

std::int64_t QuietLoop::capTimeout(std::int64_t timeoutMs) const {
    // Without a timer that notices the clock being set, a long sleep is cut to a minute so a
    // wall-clock jump shows soon.
    if (on && clockSetFd_ < 0 && (timeoutMs < 0 || timeoutMs > 60'000)) return 60'000;
    return timeoutMs;
}

void QuietLoop::handle(SoundPlayer* sound, ZoneWatch& zone, PlatformEvents* events) {
    if (soundEnded_) {
        soundEnded_ = false;
        if (sound && sound->takeEnded() && events) events->onSoundEnded();
    }
    if (clockSet_) {
        clockSet_ = false;
        // The wall clock was set: the loop asks the program again after this dispatch.
        std::uint64_t expirations = 0;
        if (::read(clockSetFd_, &expirations, sizeof expirations) < 0 && errno != ECANCELED && errno != EAGAIN) {
            ::close(clockSetFd_);
            clockSetFd_ = -1;
        }
        armClockSet();
    }
    if (zoneChanged_) {
        zoneChanged_ = false;
        TakeZoneChanges(zone);
    }
}

}  // namespace hv::lnx
