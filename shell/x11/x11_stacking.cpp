// Where the clock lies among other programs' windows. Under a window manager "In front" is the
// _NET_WM_STATE_ABOVE state asked of the manager, which keeps the clock over ordinary windows;
// the program keeps the shadow's frame just under the clock's whenever the manager restacks
// either (the two windows have no relation a manager could act on by itself: some hide a
// transient utility window of an inactive program). Without a manager a
// topmost clock goes back over ordinary windows that come up over it, but never over another
// program's override-redirect windows (menus, notifications, screen lockers), and it gives way
// to a window that comes straight back over it, so no two programs can raise in turn for ever.
#include <algorithm>
#include <iterator>

#include "shell/x11/x11_xlib.h"

namespace hv::x11 {

namespace {

// A window that is back over the clock within this time of the clock going over it raises
// itself on purpose: the clock leaves it on top.
constexpr std::int64_t kFightMs = 1000;
// How long a manager is given to carry out a restack before the program looks again.
constexpr std::int64_t kRestackCheckMs = 150;
// How long a restack by the manager is let settle before the program answers it.
constexpr std::int64_t kRestackSettleMs = 40;
// A burst of restacking is answered this long after it began at the latest.
constexpr std::int64_t kRestackBurstMs = 250;

bool Overlap(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

Window WindowProperty(Display* d, Window w, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window out = 0;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        out = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return out;
}

}  // namespace

bool X11Platform::windowManagerRunning() {
    // A compliant manager names a window of its own on the root, which names itself again; a
    // stale property left by a manager that died names a window that is gone.
    const Window check = WindowProperty(st_.dpy, st_.root, st_.atoms.netSupportingWmCheck);
    return check && WindowProperty(st_.dpy, check, st_.atoms.netSupportingWmCheck) == check;
}

void X11Platform::askAbove(WindowId w, bool above) {
    // EWMH: a mapped window's state is changed by asking the manager on the root.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = slot(w).xid;
    ev.xclient.message_type = st_.atoms.netWmState;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = above ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
    ev.xclient.data.l[1] = static_cast<long>(st_.atoms.netWmStateAbove);
    ev.xclient.data.l[2] = 0;
    ev.xclient.data.l[3] = 1;  // from an application
    XSendEvent(st_.dpy, st_.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

bool X11Platform::managerSupports(XId atom) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(st_.dpy, st_.root, st_.atoms.netSupported, 0, 4096, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        found = std::find(atoms, atoms + count, atom) != atoms + count;
    }
    if (data) XFree(data);
    return found;
}

XId X11Platform::topLevelOf(XId w) {
    // Up the parents to the root's child: the manager's frame, or the window itself.
    for (int depth = 0; depth < 16; ++depth) {
        Window rootRet = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(st_.dpy, w, &rootRet, &parent, &children, &n)) return w;
        if (children) XFree(children);
        if (!parent || parent == rootRet) return w;
        w = parent;
    }
    return w;
}

void X11Platform::activate(WindowId w) {
    // EWMH: an application asks the manager to bring its window forward and give it the focus,
    // with the time of the click that asked for it, so focus-stealing prevention lets it.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = slot(w).xid;
    ev.xclient.message_type = st_.atoms.netActiveWindow;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;  // from an application
    ev.xclient.data.l[1] = static_cast<long>(st_.userTime);
    ev.xclient.data.l[2] = static_cast<long>(slot(WindowId::Clock).xid);  // the window the user worked with
    XSendEvent(st_.dpy, st_.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

bool X11Platform::shadowApart() {
    // Whether the shadow's frame lies anywhere but just under the clock's.
    const WindowSlot& clock = slot(WindowId::Clock);
    const WindowSlot& shadow = slot(WindowId::Shadow);
    if (!clock.visible || !shadow.visible || !clock.mapped || !shadow.mapped) return false;
    Window rootRet = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(st_.dpy, st_.root, &rootRet, &parent, &children, &n)) return false;
    std::vector<Window> order(children, children + n);
    if (children) XFree(children);
    const auto clockAt = std::find(order.begin(), order.end(), clock.topLevel);
    if (clockAt == order.end() || std::find(order.begin(), order.end(), shadow.topLevel) == order.end()) return false;
    // The first window shown below the clock (frames the manager keeps unmapped lie between).
    for (auto it = std::make_reverse_iterator(clockAt); it != order.rend(); ++it) {
        if (*it == shadow.topLevel) return false;
        XWindowAttributes attr{};
        if (XGetWindowAttributes(st_.dpy, *it, &attr) && attr.map_state == IsViewable) return true;
    }
    return true;
}

void X11Platform::answerRestack(XId topLevel) {
    // Looked at once the manager has finished: some restack window by window, and what lies
    // between their requests is no state to answer.
    // Each further change of the burst puts the look off again, up to a limit.
    if (!topLevel) return;
    const std::int64_t now = MonotonicMs();
    if (st_.restackAnswerAt < 0) st_.restackBurstAt = now;
    st_.restackAnswerAt = std::min(now + kRestackSettleMs, st_.restackBurstAt + kRestackBurstMs);
}

std::int64_t X11Platform::nextRestackDue() const {
    std::int64_t due = -1;
    for (const std::int64_t at : {st_.restackAnswerAt, st_.restackCheckAt})
        if (at >= 0 && (due < 0 || at < due)) due = at;
    return due;
}

void X11Platform::checkRestack() {
    if (st_.lost) return;
    const std::int64_t now = MonotonicMs();
    if (st_.restackAnswerAt >= 0 && now >= st_.restackAnswerAt) {
        st_.restackAnswerAt = -1;
        const bool apart = st_.managed && shadowApart();
        const bool covered = st_.managed && !apart && coveredInFront(true);
        if (apart || covered) {
            // A manager that will not put the shadow there is asked a few times a second at most.
            const std::int64_t second = now / 1000;
            if (second != st_.restackSecond) {
                st_.restackSecond = second;
                st_.restacksAsked = 0;
            }
            if (++st_.restacksAsked <= 4) {
                if (apart) {
                    keepShadowUnderClock();
                } else {
                    // A manager without an "above" state: the clock in front goes back over a
                    // window that came over it, raising itself (and its shadow) the way that
                    // works with this manager.
                    if (st_.restackWay == RestackWay::Message) st_.restackWay = RestackWay::Raising;
                    raiseShadowAndClock();
                    st_.restackCheckAt = now + kRestackCheckMs;
                }
            }
        }
    }
    // The manager had its time to carry out a restack: a shadow still apart from the clock (or
    // a clock in front still covered) is brought back the next way, kept from then on.
    if (st_.restackCheckAt < 0 || now < st_.restackCheckAt) return;
    st_.restackCheckAt = -1;
    if (!st_.managed || st_.restackWay == RestackWay::Activating) return;
    const bool apart = shadowApart();
    if (!apart && !coveredInFront(false)) return;
    st_.restackWay = st_.restackWay == RestackWay::Message ? RestackWay::Raising : RestackWay::Activating;
    if (apart) keepShadowUnderClock();
    else raiseShadowAndClock();
}

bool X11Platform::coveredInFront(bool answering) {
    // Only under a manager that keeps no "above" layer (i3): the others keep the clock in front
    // themselves.
    const WindowSlot& clock = slot(WindowId::Clock);
    if (!clock.topmost || !clock.visible || !clock.mapped || !clock.topLevel) return false;
    if (st_.aboveSupported < 0) st_.aboveSupported = managerSupports(st_.atoms.netWmStateAbove) ? 1 : 0;
    if (st_.aboveSupported == 1) return false;
    Window rootRet = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(st_.dpy, st_.root, &rootRet, &parent, &children, &n)) return false;
    std::vector<Window> order(children, children + n);
    if (children) XFree(children);
    const auto at = std::find(order.begin(), order.end(), clock.topLevel);
    if (at == order.end()) return false;
    const PixelRect rect{clock.x, clock.y, clock.width, clock.height};
    Window over = 0;
    for (auto it = at + 1; it != order.end(); ++it) {
        if (std::any_of(st_.windows.begin(), st_.windows.end(), [it](const WindowSlot& s) { return s.topLevel == *it; }))
            continue;
        XWindowAttributes attr{};
        if (!XGetWindowAttributes(st_.dpy, *it, &attr) || attr.map_state != IsViewable) continue;
        // Menus, tooltips and notifications (override-redirect, nothing inside) stay over the
        // clock; some managers' frames are override-redirect too, and hold their window.
        if (attr.override_redirect) {
            Window r = 0, p = 0;
            Window* kids = nullptr;
            unsigned count = 0;
            if (!XQueryTree(st_.dpy, *it, &r, &p, &kids, &count)) continue;
            if (kids) XFree(kids);
            if (count == 0) continue;
        }
        const PixelRect r{attr.x, attr.y, attr.width + 2 * attr.border_width, attr.height + 2 * attr.border_width};
        if (Overlap(rect, r)) over = *it;
    }
    if (!over) return false;
    if (!answering) return true;
    // A window that comes straight back over the clock raises itself on purpose: it keeps the
    // top, so the two never raise in turn for ever.
    ForeignWindow& f = foreignWindow(over);
    if (f.yielded) return false;
    const std::int64_t now = MonotonicMs();
    if (f.raisedOverAt >= 0 && now - f.raisedOverAt < kFightMs) {
        f.yielded = true;
        return false;
    }
    f.raisedOverAt = now;
    return true;
}

void X11Platform::raiseShadowAndClock() {
    // Managers with focus-stealing prevention raise a window only for the user's latest
    // action: the shadow carries the time of the click on the clock too.
    if (st_.userTime) {
        const long t = static_cast<long>(st_.userTime);
        SetLongs(st_.dpy, slot(WindowId::Shadow).xid, st_.atoms.netWmUserTime, XA_CARDINAL, &t, 1);
    }
    // An open panel goes back over the clock (and keeps the focus): it belongs over it.
    const bool panel = slot(WindowId::Panel).visible && slot(WindowId::Panel).mapped;
    if (st_.restackWay == RestackWay::Activating) {
        // Managers that raise a floating window only when it is activated (i3).
        activate(WindowId::Shadow);
        activate(WindowId::Clock);
        if (panel) activate(WindowId::Panel);
    } else {
        XRaiseWindow(st_.dpy, slot(WindowId::Shadow).xid);
        XRaiseWindow(st_.dpy, slot(WindowId::Clock).xid);
        if (panel) XRaiseWindow(st_.dpy, slot(WindowId::Panel).xid);
    }
    XFlush(st_.dpy);
}

void X11Platform::keepShadowUnderClock() {
    const WindowSlot& clock = slot(WindowId::Clock);
    const WindowSlot& shadow = slot(WindowId::Shadow);
    if (!clock.visible || !shadow.visible) return;
    XWindowChanges changes{};
    changes.sibling = clock.xid;
    changes.stack_mode = Below;
    if (st_.managed) {
        if (st_.restackWay == RestackWay::Message && !managerSupports(st_.atoms.netRestackWindow))
            st_.restackWay = RestackWay::Raising;
        if (st_.restackWay != RestackWay::Message) {
            if (shadowApart()) {
                raiseShadowAndClock();
                st_.restackCheckAt = MonotonicMs() + kRestackCheckMs;
            }
            return;
        }
        // EWMH: restacked by the manager just under the clock, as a pager asks it; whether
        // it was is looked at shortly after.
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = shadow.xid;
        ev.xclient.message_type = st_.atoms.netRestackWindow;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 2;  // source: a pager
        ev.xclient.data.l[1] = static_cast<long>(clock.xid);
        ev.xclient.data.l[2] = Below;
        XSendEvent(st_.dpy, st_.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        st_.restackCheckAt = MonotonicMs() + kRestackCheckMs;
        XFlush(st_.dpy);
        return;
    }
    Window rootRet = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(st_.dpy, st_.root, &rootRet, &parent, &children, &n)) return;
    long clockAt = -1, shadowAt = -1;
    for (unsigned i = 0; i < n; ++i) {
        if (children[i] == clock.xid) clockAt = i;
        if (children[i] == shadow.xid) shadowAt = i;
    }
    if (children) XFree(children);
    if (clockAt >= 0 && shadowAt >= 0 && shadowAt != clockAt - 1)
        XConfigureWindow(st_.dpy, shadow.xid, CWSibling | CWStackMode, &changes);
}

void X11Platform::placeOnTop(WindowId w) {
    // The program asked for the window at the top of its band.
    if (st_.managed) {
        // The manager raises it within its layer; the panel, which takes the focus, is asked
        // forward as an activation carrying the time of the click that asked for it.
        XRaiseWindow(st_.dpy, slot(w).xid);
        if (w == WindowId::Panel && slot(w).mapped) activate(w);
        if (w == WindowId::Clock || w == WindowId::Shadow) keepShadowUnderClock();
        return;
    }
    // Over the program's own windows of its band or a lower one (the window shown last lies on
    // top), then up over other programs' ordinary windows but not their override-redirect
    // ones; an ordinary window's band lies just as high there as a topmost one's, as no one
    // keeps other programs' windows in bands.
    const WindowSlot& s = slot(w);
    Window rootRet = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (XQueryTree(st_.dpy, st_.root, &rootRet, &parent, &children, &n)) {
        Window over = 0;
        bool passed = false;
        for (unsigned i = 0; i < n; ++i) {
            if (children[i] == s.xid) passed = true;
            for (const WindowSlot& other : st_.windows)
                if (passed && other.xid == children[i] && other.xid != s.xid && other.visible &&
                    (!other.topmost || s.topmost))
                    over = other.xid;
        }
        if (children) XFree(children);
        if (over) {
            XWindowChanges changes{};
            changes.sibling = over;
            changes.stack_mode = Above;
            XConfigureWindow(st_.dpy, s.xid, CWSibling | CWStackMode, &changes);
        }
    }
    restackOver({w}, false);
    keepShadowUnderClock();
}

void X11Platform::keepTopmostAbove() {
    if (st_.managed || st_.lost) return;
    std::vector<WindowId> ids;
    for (const WindowId id : {WindowId::Shadow, WindowId::Clock, WindowId::Panel}) {
        const WindowSlot& s = slot(id);
        if (s.topmost && s.visible && s.xid) ids.push_back(id);
    }
    if (ids.empty()) return;
    if (restackOver(ids, true)) keepShadowUnderClock();
}

ForeignWindow& X11Platform::foreignWindow(XId w) {
    auto it = st_.foreign.find(w);
    if (it != st_.foreign.end()) return it->second;
    // One the clock has not heard of yet (it was there before the clock started).
    ForeignWindow f;
    XWindowAttributes attr{};
    if (XGetWindowAttributes(st_.dpy, w, &attr)) {
        f.overrideRedirect = attr.override_redirect;
        f.viewable = attr.map_state == IsViewable;
        f.rect = {attr.x, attr.y, attr.width + 2 * attr.border_width, attr.height + 2 * attr.border_width};
    }
    return st_.foreign.emplace(w, f).first->second;
}

bool X11Platform::restackOver(const std::vector<WindowId>& ids, bool answering) {
    Window rootRet = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(st_.dpy, st_.root, &rootRet, &parent, &children, &n)) return false;
    std::vector<Window> order(children, children + n);
    if (children) XFree(children);
    const auto ours = [this](Window w) {
        return std::any_of(st_.windows.begin(), st_.windows.end(), [w](const WindowSlot& s) { return s.xid == w; });
    };
    std::size_t lowest = order.size();
    std::vector<PixelRect> rects;
    for (const WindowId id : ids) {
        const WindowSlot& s = slot(id);
        rects.push_back({s.x, s.y, s.width, s.height});
        const auto at = static_cast<std::size_t>(std::find(order.begin(), order.end(), s.xid) - order.begin());
        lowest = std::min(lowest, at);
    }
    // Above the lowest of them: the highest ordinary window over one of them, and the lowest
    // override-redirect window over one of them.
    std::size_t target = order.size(), blocker = order.size();
    for (std::size_t i = lowest + 1; i < order.size(); ++i) {
        if (ours(order[i])) continue;
        const ForeignWindow& f = foreignWindow(order[i]);
        if (!f.viewable) continue;
        if (std::none_of(rects.begin(), rects.end(), [&f](const PixelRect& r) { return Overlap(r, f.rect); }))
            continue;
        if (f.overrideRedirect) {
            blocker = std::min(blocker, i);
        } else if (!(answering && f.yielded)) {
            target = i;
        }
    }
    if (target == order.size()) return false;
    // A menu or a locker is up over the clock: it stays over it, and the clock waits for it
    // to go.
    if (blocker < target) return false;
    ForeignWindow& over = foreignWindow(order[target]);
    const std::int64_t now = MonotonicMs();
    if (answering && over.raisedOverAt >= 0 && now - over.raisedOverAt < kFightMs) {
        over.yielded = true;  // it raises itself on purpose: it may stay on top
        return false;
    }
    over.raisedOverAt = now;
    // Just over it, in the order they had among themselves.
    std::vector<WindowId> sorted = ids;
    std::sort(sorted.begin(), sorted.end(), [&](WindowId a, WindowId b) {
        return std::find(order.begin(), order.end(), slot(a).xid) < std::find(order.begin(), order.end(), slot(b).xid);
    });
    Window below = order[target];
    for (const WindowId id : sorted) {
        XWindowChanges changes{};
        changes.sibling = below;
        changes.stack_mode = Above;
        XConfigureWindow(st_.dpy, slot(id).xid, CWSibling | CWStackMode, &changes);
        below = slot(id).xid;
    }
    return true;
}

void X11Platform::trackForeign(XEvent& ev) {
    // What the root tells of other programs' top-level windows; a change over a topmost clock
    // is answered once.
    const auto ours = [this](Window w) {
        return std::any_of(st_.windows.begin(), st_.windows.end(), [w](const WindowSlot& s) { return s.xid == w; });
    };
    switch (ev.type) {
        case CreateNotify: {
            const XCreateWindowEvent& e = ev.xcreatewindow;
            if (ours(e.window)) break;
            ForeignWindow f;
            f.overrideRedirect = e.override_redirect;
            f.rect = {e.x, e.y, e.width + 2 * e.border_width, e.height + 2 * e.border_width};
            st_.foreign[e.window] = f;
            break;
        }
        case DestroyNotify:
            st_.foreign.erase(ev.xdestroywindow.window);
            break;
        case ReparentNotify:
            // In or out of another window: no longer the top-level window it was.
            st_.foreign.erase(ev.xreparent.window);
            break;
        case MapNotify: {
            if (ours(ev.xmap.window)) break;
            ForeignWindow& f = foreignWindow(ev.xmap.window);
            f.viewable = true;
            f.overrideRedirect = ev.xmap.override_redirect;
            keepTopmostAbove();
            break;
        }
        case UnmapNotify: {
            if (ours(ev.xunmap.window)) break;
            ForeignWindow& f = foreignWindow(ev.xunmap.window);
            f.viewable = false;
            f.yielded = false;
            f.raisedOverAt = -1;
            keepTopmostAbove();  // a menu over the clock went: ordinary windows may lie over it
            break;
        }
        case ConfigureNotify: {
            const XConfigureEvent& e = ev.xconfigure;
            if (ours(e.window)) break;
            ForeignWindow& f = foreignWindow(e.window);
            f.overrideRedirect = e.override_redirect;
            f.rect = {e.x, e.y, e.width + 2 * e.border_width, e.height + 2 * e.border_width};
            keepTopmostAbove();
            break;
        }
        default:
            break;
    }
}

}  // namespace hv::x11
