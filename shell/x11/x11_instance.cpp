// One clock per screen. The running clock owns the X selection _HALVANE_CLOCK_S<screen>; a start
// takes it only when no one holds it, under a server grab, so of two starts at the same moment
// exactly one becomes the clock. The other brings the running clock forward and ends. The
// owner window names the clock's windows (_HALVANE_WINDOWS) for that.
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

}  // namespace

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
    const Time now = ServerTime(d, self, a.instanceWindows);
    // Looking and taking in one step: no other client runs in between.
    XGrabServer(d);
    const Window running = XGetSelectionOwner(d, a.instanceSelection);
    if (!running) XSetSelectionOwner(d, a.instanceSelection, self, now);
    const bool ours = !running && XGetSelectionOwner(d, a.instanceSelection) == self;
    XUngrabServer(d);
    XSync(d, False);
    if (ours) return false;
    XDestroyWindow(d, self);
    st_.instanceOwner = 0;
    if (!running) {
        XSync(d, False);
        return false;  // the selection could not be had; run all the same rather than not at all
    }

    // The running clock's windows: its shadow first, so the clock comes up over it; its panel
    // last when it is up, since the panel is then the window the user last worked with. (A
    // clock still starting has named none yet: it comes up in front by itself.)
    const std::vector<Window> windows = WindowList(d, running, a.instanceWindows);
    if (windows.size() >= 3) {
        const Window clock = windows[0], shadow = windows[1], panel = windows[2];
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
        ev.xclient.data.l[1] = CurrentTime;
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
