// The event loop: X events, the tray's D-Bus messages, the backend's own posted events and the
// three timers (shell/linux/linux_loop.h), on the one thread. It sleeps in poll() on the X
// connection, the signal pipe, the bus, the player's end of a sound, the wall clock being set
// and the time zone's files until the nearest timer firing that can change anything is due:
// after everything it delivers it asks the program which firings would change nothing, and
// reports those it slept past before it delivers anything else.
#include <poll.h>
#include <unistd.h>

#include <limits>

#include "shell/linux/linux_sound.h"
#include "shell/x11/x11_xlib.h"

namespace hv::x11 {

void X11Platform::enableTimer(TimerId t) {
    if (!st_.ended) EnableTimer(st_.timers, t, MonotonicMs());
}

void X11Platform::disableTimer(TimerId t) { st_.timers[static_cast<std::size_t>(t)].enabled = false; }

std::int64_t X11Platform::nextTimerDue() const { return NextTimerDue(st_.timers); }

void X11Platform::catchUpTimers(std::int64_t now) {
    st_.quiet.catchUp(st_.timers, now, liveEvents(), st_.testClock, st_.zone);
}

void X11Platform::planTimers() { st_.quiet.plan(st_.timers, liveEvents()); }

void X11Platform::fireDueTimers() {
    // Each timer that is due fires once, the earliest first. Its next time is set before its
    // handler runs: a handler that dispatches (the sweep) does not see it due again at once.
    const std::int64_t now = MonotonicMs();
    while (!st_.ended) {
        catchUpTimers(now);
        const std::optional<TimerId> due = TakeDueTimer(st_.timers, now);
        if (!due) return;
        if (PlatformEvents* events = liveEvents()) events->onTimer(*due);
    }
}

void X11Platform::flushIfSent() {
    if (!st_.dpy || st_.lost) return;
    // Every request raises the next request's number: unchanged, nothing waits to be sent.
    const unsigned long next = XNextRequest(st_.dpy);
    if (next == st_.flushedRequest) return;
    XFlush(st_.dpy);
    st_.flushedRequest = next;
}

void X11Platform::handleEvents() {
    Display* d = st_.dpy;
    // Nothing came in since the connection was last read, and Xlib holds no event it read
    // along the way (a round trip reads the events before its reply).
    if (!st_.xReadable && XEventsQueued(d, QueuedAlready) == 0) return;
    st_.xReadable = false;
    // XPending reads what the server has sent without blocking.
    while (!st_.ended && XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (!handleTrayEvent(ev) && !handleScreenEvent(ev) && !handleInstanceEvent(ev)) handleWindowEvent(ev);
    }
}

void X11Platform::dispatchPending() {
    if (st_.ended || !st_.dpy) return;
    // The firings slept past come first: what follows sees the clock as it would be.
    catchUpTimers(MonotonicMs());
    handleSignals();
    st_.quiet.handle(st_.sound.get(), st_.zone, liveEvents());
    handleEvents();
    handleStatusItem();
    runPosted();
    checkRestack();
    fireDueTimers();
    planTimers();
    flushIfSent();
}

void X11Platform::waitForEvents(std::int64_t timeoutMs) {
    Display* d = st_.dpy;
    flushIfSent();
    // Events Xlib has already read, or our own, are waiting now.
    if (QLength(d) > 0 || !st_.posted.empty()) return;
    // The tray's bus connection, when there is one, may have work due of its own.
    short busEvents = 0;
    std::int64_t busMs = -1;
    const int busFd = statusItemPollFd(busEvents, busMs);
    if (busMs >= 0 && (timeoutMs < 0 || busMs < timeoutMs)) timeoutMs = busMs;
    // While a help opener is watched the loop looks in on it a few times a second, so the next
    // one starts soon after a failure even with no timer running.
    if (st_.help.watching() && (timeoutMs < 0 || timeoutMs > 200)) timeoutMs = 200;
    // A restack asked of the window manager is looked at again shortly.
    if (const std::int64_t due = nextRestackDue(); due >= 0) {
        const std::int64_t left = std::max<std::int64_t>(0, due - MonotonicMs());
        if (timeoutMs < 0 || left < timeoutMs) timeoutMs = left;
    }
    // poll() passes over the entries whose descriptor is negative.
    pollfd fds[3 + QuietLoop::kPollFds] = {
        {ConnectionNumber(d), POLLIN, 0}, {st_.signalPipe[0], POLLIN, 0}, {busFd, busEvents, 0}};
    st_.quiet.pollFds(fds + 3, st_.sound.get(), st_.zone);
    timeoutMs = st_.quiet.capTimeout(timeoutMs);
    const int timeout = timeoutMs < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeoutMs, 1'000'000));
    if (poll(fds, 3 + QuietLoop::kPollFds, timeout) < 0) {
        // Interrupted or failed: look at everything.
        st_.xReadable = st_.signalReadable = true;
        return;
    }
    st_.xReadable = st_.xReadable || fds[0].revents != 0;
    st_.signalReadable = st_.signalReadable || fds[1].revents != 0;
    st_.quiet.polled(fds + 3);
    if (fds[0].revents & (POLLHUP | POLLERR)) XNoOp(d);  // lets Xlib notice a lost connection
}

void X11Platform::pacedWait(int ms) {
    const std::int64_t start = MonotonicMs();
    SetTimerSlack(kPacedSlackNs);
    for (;;) {
        dispatchPending();
        if (st_.ended) return;
        const std::int64_t now = MonotonicMs();
        const std::int64_t left = start + ms - now;
        if (ms <= 0 || left <= 0) return;
        waitForEvents(std::min(left, std::max<std::int64_t>(0, nextTimerDue() - now)));
    }
}

void X11Platform::run() {
    while (!st_.ended) {
        dispatchPending();
        if (st_.ended) break;
        SetTimerSlack(kIdleSlackNs);
        const std::int64_t due = nextTimerDue();
        waitForEvents(due == std::numeric_limits<std::int64_t>::max() ? -1 : std::max<std::int64_t>(0, due - MonotonicMs()));
    }
}

void X11Platform::handleSignals() {
    st_.help.poll(MonotonicMs());
    if (st_.signalPipe[0] < 0 || !st_.signalReadable) return;
    st_.signalReadable = false;
    const bool asked = TakeStopRequest(st_.signalPipe[0]);
    // Being told to stop (a logout, kill, Ctrl-C) closes the clock the ordinary way, so its
    // place and settings are kept.
    if (asked)
        if (PlatformEvents* events = liveEvents()) events->onCloseRequest();
}

void X11Platform::endProgram() {
    if (st_.ended) return;
    st_.ended = true;
    for (Timer& t : st_.timers) t.enabled = false;
    ClearQuiet(st_.timers);
    st_.posted.clear();
    if (st_.lost) return;
    // The windows go from the screen at once; they are destroyed after the loop has ended.
    for (WindowSlot& w : st_.windows) {
        w.visible = false;
        if (w.xid) XUnmapWindow(st_.dpy, w.xid);
    }
    if (st_.pointerGrabbed) XUngrabPointer(st_.dpy, CurrentTime);
    st_.pointerGrabbed = false;
    XFlush(st_.dpy);
}

}  // namespace hv::x11
