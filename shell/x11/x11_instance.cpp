// One clock per screen. The running clock owns the X selection _HALVANE_CLOCK_S<screen>; a start
// takes it only when no one holds it, under a server grab, so of two starts at the same moment
// exactly one becomes the clock. The other asks the running clock for the selection: a clock
// that answers (it refuses, as ICCCM asks of an owner that has nothing to give) is brought
// forward and the start ends. One that is going away releases the selection, and the start
// takes it; one that does not answer within a short wait (stopped, hung) loses the selection to
// the start, which becomes the clock, and closes if it ever comes back. The owner window names
// the clock's windows (_HALVANE_WINDOWS).
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "shell/x11/x11_xlib.h"

namespace hv::x11 {

namespace {

// A server timestamp, as ICCCM wants for taking a selection: the time of a property change.
Time ServerTime(Display* d, Window w, Atom property) {
    XChangeProperty(d, w, property, XA_WINDOW, 32, PropModeAppend, nullptr, 0);
    XEvent ev;
    XWindowEvent(d, w, PropertyChangeMask, &ev);
    return ev.xproperty.time;
}

std::vector<Window> WindowList(Display* d, Window w, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> out;
    if (XGetWindowProperty(d, w, property, 0, 8, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
}

// How long a start waits for the running clock to answer, and after the answer how long it
// watches that clock still holds the selection (one that answered while closing lets go).
constexpr int kAnswerWaitMs = 1500;
constexpr int kStillThereMs = 200;

enum class Answer { Answered, Gone, Silent };

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits up to `ms` for `self` to receive the answer (a SelectionNotify, when `wantAnswer`) or
// for `owner` to stop owning the selection. Without `wantAnswer`, Answered means the owner
// held on to the selection the whole time.
Answer Wait(Display* d, Window self, Atom selection, Window owner, int ms, bool wantAnswer) {
    const std::int64_t end = NowMs() + ms;
    for (;;) {
        XEvent ev;
        if (wantAnswer && XCheckTypedWindowEvent(d, self, SelectionNotify, &ev) &&
            ev.xselection.selection == selection)
            return Answer::Answered;
        if (XGetSelectionOwner(d, selection) != owner) return Answer::Gone;
        const std::int64_t left = end - NowMs();
        if (left <= 0) return wantAnswer ? Answer::Silent : Answer::Answered;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 20)));
    }
}

// Asks the clock that owns `selection` for it, as any client may: a clock that runs refuses at
// once. Gone when it let go of the selection meanwhile.
Answer AskRunning(Display* d, Window self, Atom selection, Window owner, Atom property, Time when) {
    const Atom target = XInternAtom(d, "TIMESTAMP", False);
    XConvertSelection(d, selection, target, property, self, when);
    XFlush(d);
    const Answer first = Wait(d, self, selection, owner, kAnswerWaitMs, true);
    if (first != Answer::Answered) return first;
    return Wait(d, self, selection, owner, kStillThereMs, false);
}

}  // namespace

bool X11Platform::handleInstanceEvent(XEvent& ev) {
    if (ev.type == SelectionRequest) {
        // Nothing is handed over: the answer says so (property None).
        const XSelectionRequestEvent& rq = ev.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = rq.display;
        reply.xselection.requestor = rq.requestor;
        reply.xselection.selection = rq.selection;
        reply.xselection.target = rq.target;
        reply.xselection.property = None;
        reply.xselection.time = rq.time;
        XSendEvent(st_.dpy, rq.requestor, False, NoEventMask, &reply);
        XFlush(st_.dpy);
        return true;
    }
    if (ev.type == SelectionClear && st_.instanceOwner && ev.xselectionclear.window == st_.instanceOwner &&
        ev.xselectionclear.selection == st_.atoms.instanceSelection) {
        // A start found this clock not answering and is the clock now: this one goes, saving
        // its settings as at any close.
        std::fprintf(stderr, "%s: another start took over while this clock did not answer; closing\n",
                     program_invocation_short_name);
        if (PlatformEvents* events = liveEvents()) events->onCloseRequest();
        return true;
    }
    return false;
}

bool X11Platform::activateRunningInstance() {
    if (st_.lost) return false;
    Display* d = st_.dpy;
    const Atoms& a = st_.atoms;
    if (!st_.instanceOwner) {
        XSetWindowAttributes attr{};
        attr.override_redirect = True;
        attr.event_mask = PropertyChangeMask;
        st_.instanceOwner = XCreateWindow(d, st_.root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                          CWOverrideRedirect | CWEventMask, &attr);
    }
    const Window self = st_.instanceOwner;
    Window running = 0;
    for (int attempt = 0;; ++attempt) {
        const Time now = ServerTime(d, self, a.instanceWindows);
        // Looking and taking in one step: no other client runs in between.
        XGrabServer(d);
        running = XGetSelectionOwner(d, a.instanceSelection);
        if (!running) XSetSelectionOwner(d, a.instanceSelection, self, now);
        const bool ours = !running && XGetSelectionOwner(d, a.instanceSelection) == self;
        XUngrabServer(d);
        XSync(d, False);
        if (ours) return false;
        if (!running) {
            XDestroyWindow(d, self);
            st_.instanceOwner = 0;
            XSync(d, False);
            return false;  // the selection could not be had; run all the same rather than not at all
        }
        const Answer answer = AskRunning(d, self, a.instanceSelection, running, a.instanceWindows, now);
        if (answer == Answer::Answered) break;
        if (answer == Answer::Gone && attempt < 3) continue;  // it closed: take its place
        // Silent (or gone and back again and again): this start is the clock now.
        const Time later = ServerTime(d, self, a.instanceWindows);
        XSetSelectionOwner(d, a.instanceSelection, self, later);
        XSync(d, False);
        if (XGetSelectionOwner(d, a.instanceSelection) == self || attempt >= 5) return false;
    }
    // The moment of this start, for the windows it brings forward.
    const Time now = ServerTime(d, self, a.instanceWindows);
    XDestroyWindow(d, self);
    st_.instanceOwner = 0;

    // The running clock's windows: its shadow first, so the clock comes up over it; its panel
    // last when it is up, since the panel is then the window the user last worked with. (A
    // clock still starting has named none yet: it comes up in front by itself.)
    const std::vector<Window> windows = WindowList(d, running, a.instanceWindows);
    if (windows.size() >= 3) {
        const Window clock = windows[0], shadow = windows[1], panel = windows[2];
        // The start is the user's doing: its time goes on the windows it brings forward, so
        // focus-stealing prevention lets them come over the window the user worked in.
        const long userTime = static_cast<long>(now);
        for (const Window w : {clock, shadow, panel})
            XChangeProperty(d, w, a.netWmUserTime, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&userTime), 1);
        XRaiseWindow(d, shadow);
        XRaiseWindow(d, clock);
        Window target = clock;
        XWindowAttributes attr{};
        if (XGetWindowAttributes(d, panel, &attr) && attr.map_state == IsViewable) {
            XRaiseWindow(d, panel);
            XSetInputFocus(d, panel, RevertToPointerRoot, CurrentTime);
            target = panel;
        }
        // A window manager hears the same request the EWMH way.
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = target;
        ev.xclient.message_type = a.netActiveWindow;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 1;  // from an application
        ev.xclient.data.l[1] = static_cast<long>(now);
        XSendEvent(d, st_.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }
    XSync(d, False);
    return true;
}

void X11Platform::publishInstanceWindows() {
    if (!st_.instanceOwner) return;
    const long windows[3] = {static_cast<long>(slot(WindowId::Clock).xid), static_cast<long>(slot(WindowId::Shadow).xid),
                             static_cast<long>(slot(WindowId::Panel).xid)};
    SetLongs(st_.dpy, st_.instanceOwner, st_.atoms.instanceWindows, XA_WINDOW, windows, 3);
}

}  // namespace hv::x11
