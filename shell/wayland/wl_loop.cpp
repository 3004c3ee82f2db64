// The event loop: the compositor's events, the tray's D-Bus messages, a second start knocking,
// the backend's own posted events and the three timers (shell/linux/linux_loop.h), on the one
// thread. It sleeps in poll() on the Wayland connection, the stop-signal pipe, the bus, the
// instance socket, the player's end of a sound, the wall clock being set and the time zone's
// files until the nearest timer firing that can change anything is due (shell/linux/linux_quiet.h).
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <wayland-client.h>

#include "shell/linux/linux_sound.h"
#include "shell/wayland/wl_platform.h"

namespace hv::wl {

void WaylandPlatform::enableTimer(TimerId t) {
    if (!st_.ended) EnableTimer(st_.timers, t, MonotonicMs());
}

void WaylandPlatform::disableTimer(TimerId t) {
    st_.timers[static_cast<std::size_t>(t)].enabled = false;
    if (t == TimerId::Dissolve && st_.captureShown) {
        // The opening dissolve is over: no pixel stands for the desktop any more.
        st_.captureShown = false;
    }
}

void WaylandPlatform::fireDueTimers() {
    const std::int64_t now = MonotonicMs();
    while (!st_.ended) {
        // The firings slept past are reported before one fires.
        st_.quiet.catchUp(st_.timers, now, liveEvents(), st_.testClock, st_.zone);
        const std::optional<TimerId> due = TakeDueTimer(st_.timers, now);
        if (!due) return;
        if (PlatformEvents* events = liveEvents()) events->onTimer(*due);
    }
}

void WaylandPlatform::connectionBroke() {
    if (st_.lost) return;
    st_.lost = true;
    const bool saved = static_cast<bool>(st_.connectionLost);
    if (saved) st_.connectionLost();
    st_.sound.reset();  // the worker thread ends before the program does
    std::fprintf(stderr, "halvane-wayland: the connection to the Wayland compositor was lost%s\n",
                 saved ? "; the settings were saved" : "");
    std::exit(1);
}

void WaylandPlatform::flush() {
    if (!st_.display || st_.lost) return;
    if (wl_display_flush(st_.display) < 0 && errno != EAGAIN) connectionBroke();
}

void WaylandPlatform::readEvents() {
    if (!st_.display || st_.lost) return;
    if (wl_display_dispatch_pending(st_.display) < 0) connectionBroke();
}

void WaylandPlatform::runPosted() {
    while (!st_.posted.empty() && !st_.ended) {
        const Posted p = st_.posted.front();
        st_.posted.pop_front();
        PlatformEvents* events = liveEvents();
        if (!events) return;
        switch (p) {
            case Posted::PanelActivated:
                if (slot(WindowId::Panel).visible) events->onPanelActivated();
                break;
            case Posted::PointerMoved: {
                const Pointer& ptr = st_.pointer;
                if (!ptr.buttons || ptr.pressedOn < 0 || ptr.pressedOn == static_cast<int>(WindowId::Shadow)) break;
                // The window's own idea of its place: the compositor's may lag.
                const WindowSlot& s = st_.windows[static_cast<std::size_t>(ptr.pressedOn)];
                events->onMove(static_cast<WindowId>(ptr.pressedOn), ptr.buttons, ptr.lx - s.x - s.offsetX,
                               ptr.ly - s.y - s.offsetY);
                break;
            }
        }
    }
}

void WaylandPlatform::dispatchPending() {
    if (st_.ended || !st_.display) return;
    // The firings slept past come first: what follows sees the clock as it would be.
    st_.quiet.catchUp(st_.timers, MonotonicMs(), liveEvents(), st_.testClock, st_.zone);
    handleSignals();
    st_.quiet.handle(st_.sound.get(), st_.zone, liveEvents());
    readEvents();
    answerInstances();
    handleTray();
    runPosted();
    fireDueTimers();
    st_.quiet.plan(st_.timers, liveEvents());
    flush();
}

void WaylandPlatform::waitForEvents(std::int64_t timeoutMs) {
    wl_display* d = st_.display;
    // Events already read, or our own, are waiting now.
    while (wl_display_prepare_read(d) != 0)
        if (wl_display_dispatch_pending(d) < 0) connectionBroke();
    if (!st_.posted.empty()) {
        wl_display_cancel_read(d);
        return;
    }
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(d);
        connectionBroke();
    }
    short busEvents = 0;
    std::int64_t busMs = -1;
    const int busFd = trayPollFd(busEvents, busMs);
    if (busMs >= 0 && (timeoutMs < 0 || busMs < timeoutMs)) timeoutMs = busMs;
    if (st_.help.watching() && (timeoutMs < 0 || timeoutMs > 200)) timeoutMs = 200;
    pollfd fds[4 + QuietLoop::kPollFds] = {{wl_display_get_fd(d), POLLIN, 0},
                                           {st_.signalPipe[0], POLLIN, 0},
                                           {busFd, busEvents, 0},
                                           {st_.instanceFd, POLLIN, 0}};
    st_.quiet.pollFds(fds + 4, st_.sound.get(), st_.zone);
    timeoutMs = st_.quiet.capTimeout(timeoutMs);
    const int timeout = timeoutMs < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeoutMs, 1'000'000));
    const int ready = poll(fds, 4 + QuietLoop::kPollFds, timeout);
    if (ready > 0) st_.quiet.polled(fds + 4);
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        if (wl_display_read_events(d) < 0) connectionBroke();
    } else {
        wl_display_cancel_read(d);
    }
}

void WaylandPlatform::pacedWait(int ms) {
    const std::int64_t start = MonotonicMs();
    SetTimerSlack(kPacedSlackNs);
    for (;;) {
        dispatchPending();
        if (st_.ended) return;
        const std::int64_t now = MonotonicMs();
        const std::int64_t left = start + ms - now;
        if (ms <= 0 || left <= 0) return;
        waitForEvents(std::min(left, std::max<std::int64_t>(0, NextTimerDue(st_.timers) - now)));
    }
}

void WaylandPlatform::run() {
    while (!st_.ended) {
        dispatchPending();
        if (st_.ended) break;
        SetTimerSlack(kIdleSlackNs);
        const std::int64_t due = NextTimerDue(st_.timers);
        waitForEvents(due == std::numeric_limits<std::int64_t>::max() ? -1
                                                                      : std::max<std::int64_t>(0, due - MonotonicMs()));
    }
}

void WaylandPlatform::handleSignals() {
    st_.help.poll(MonotonicMs());
    // Being told to stop (a logout, kill, Ctrl-C) closes the clock the ordinary way, so its
    // place and settings are kept.
    if (TakeStopRequest(st_.signalPipe[0]))
        if (PlatformEvents* events = liveEvents()) events->onCloseRequest();
}

void WaylandPlatform::endProgram() {
    if (st_.ended) return;
    st_.ended = true;
    for (Timer& t : st_.timers) t.enabled = false;
    ClearQuiet(st_.timers);
    st_.posted.clear();
    if (st_.lost) return;
    // The surfaces go from the screen at once.
    destroyStrips();
    for (WindowSlot& s : st_.windows) {
        s.visible = false;
        destroySurface(s);
    }
    flush();
}

}  // namespace hv::wl
