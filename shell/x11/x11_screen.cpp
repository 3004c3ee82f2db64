// The screen and its monitors (RandR): the program's screen size follows a change of it, a
// clock the change left off every monitor comes back onto the nearest one, and the panel opens
// centred on the monitor the clock is on (inside the desktop's work area there, clear of its
// panels); the screen's size and the pointer for the program.
#include <algorithm>
#include <climits>

#include "shell/x11/x11_xlib.h"

#include <X11/extensions/Xrandr.h>

namespace hv::x11 {

namespace {

long long Area(const PixelRect& a, const PixelRect& b) {
    const long long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

long long DistanceSquared(const PixelRect& m, long long x, long long y) {
    const long long dx = x < m.x ? m.x - x : x >= m.x + m.width ? x - (m.x + m.width - 1) : 0;
    const long long dy = y < m.y ? m.y - y : y >= m.y + m.height ? y - (m.y + m.height - 1) : 0;
    return dx * dx + dy * dy;
}

// The cardinals of a root property (empty when it is not set).
std::vector<long> Cardinals(Display* d, Window root, Atom property, long most) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(d, root, property, 0, most, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        const auto* v = reinterpret_cast<const long*>(data);
        out.assign(v, v + count);
    }
    if (data) XFree(data);
    return out;
}

}  // namespace

PixelRect WorkAreaOn(const PixelRect& monitor, const std::vector<long>& workAreas, long desktop) {
    // _NET_WORKAREA: x, y, width, height for each workspace, over the whole screen; on one of
    // several monitors it is what of it lies on that monitor. A missing or nonsensical one
    // leaves the monitor whole.
    const std::size_t at = static_cast<std::size_t>(desktop < 0 ? 0 : desktop) * 4;
    if (workAreas.size() < at + 4) return monitor;
    const PixelRect area{static_cast<int>(workAreas[at]), static_cast<int>(workAreas[at + 1]),
                         static_cast<int>(workAreas[at + 2]), static_cast<int>(workAreas[at + 3])};
    const int x0 = std::max(monitor.x, area.x), y0 = std::max(monitor.y, area.y);
    const int x1 = std::min(monitor.x + monitor.width, area.x + area.width);
    const int y1 = std::min(monitor.y + monitor.height, area.y + area.height);
    if (area.width <= 0 || area.height <= 0 || x1 - x0 < 112 || y1 - y0 < 112) return monitor;
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect MonitorOf(const std::vector<PixelRect>& monitors, const PixelRect& window) {
    const long long cx = window.x + window.width / 2, cy = window.y + window.height / 2;
    const PixelRect* best = &monitors.front();
    long long bestDistance = LLONG_MAX;
    for (const PixelRect& m : monitors) {
        const long long d = DistanceSquared(m, cx, cy);
        if (d < bestDistance) {
            best = &m;
            bestDistance = d;
        }
    }
    return *best;
}

PixelRect BroughtBack(const std::vector<PixelRect>& monitors, const PixelRect& window) {
    long long shown = 0;
    for (const PixelRect& m : monitors) shown += Area(m, window);
    const long long area = static_cast<long long>(window.width) * window.height;
    if (shown * 4 >= area) return window;
    const PixelRect m = MonitorOf(monitors, window);
    PixelRect out = window;
    out.x = std::max(m.x, std::min(window.x, m.x + m.width - window.width));
    out.y = std::max(m.y, std::min(window.y, m.y + m.height - window.height));
    return out;
}

void X11Platform::selectScreenChanges() {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(st_.dpy, &event, &error) || !XRRQueryVersion(st_.dpy, &major, &minor)) return;
    st_.randrEventBase = event;
    int mask = RRScreenChangeNotifyMask;
    if (major > 1 || minor >= 2) mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
    XRRSelectInput(st_.dpy, st_.root, mask);
}

void X11Platform::readMonitors() {
    Display* d = st_.dpy;
    const PixelRect screen{0, 0, DisplayWidth(d, st_.screen), DisplayHeight(d, st_.screen)};
    std::vector<PixelRect> found;
    int major = 0, minor = 0;
    if (st_.randrEventBase >= 0 && XRRQueryVersion(d, &major, &minor) && (major > 1 || minor >= 5)) {
        int n = 0;
        if (XRRMonitorInfo* info = XRRGetMonitors(d, st_.root, True, &n)) {
            for (int i = 0; i < n; ++i) found.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
            XRRFreeMonitors(info);
        }
    }
    // Only what lies on the screen counts; with nothing left, the screen is one monitor.
    std::vector<PixelRect> monitors;
    for (const PixelRect& m : found) {
        PixelRect r;
        r.x = std::max(m.x, 0);
        r.y = std::max(m.y, 0);
        r.width = std::min(m.x + m.width, screen.width) - r.x;
        r.height = std::min(m.y + m.height, screen.height) - r.y;
        if (r.width > 0 && r.height > 0) monitors.push_back(r);
    }
    if (monitors.empty()) monitors.push_back(screen);
    st_.monitors = std::move(monitors);
}

bool X11Platform::handleScreenEvent(XEvent& ev) {
    const bool root = ev.type == ConfigureNotify && ev.xconfigure.window == st_.root;
    const bool randr = st_.randrEventBase >= 0 && (ev.type == st_.randrEventBase + RRScreenChangeNotify ||
                                                   ev.type == st_.randrEventBase + RRNotify);
    if (!root && !randr) return false;
    // Xlib's idea of the screen size (DisplayWidth and DisplayHeight) follows the change.
    XRRUpdateConfiguration(&ev);
    readMonitors();
    bringBackOnScreen();
    return true;
}

void X11Platform::bringBackOnScreen() {
    // The clock (with its shadow, which keeps its place beside it) and the panel, each only
    // when the change left less than a quarter of it on the monitors.
    const auto bring = [this](WindowId w) {
        WindowSlot& s = slot(w);
        const PixelRect now{s.x, s.y, std::max(1, s.width), std::max(1, s.height)};
        const PixelRect back = BroughtBack(st_.monitors, now);
        return std::pair{back.x - now.x, back.y - now.y};
    };
    const auto move = [this](WindowId w, int dx, int dy) {
        WindowSlot& s = slot(w);
        s.x += dx;
        s.y += dy;
        applyPosition(w);
    };
    if (const auto [dx, dy] = bring(WindowId::Clock); dx != 0 || dy != 0) {
        move(WindowId::Clock, dx, dy);
        move(WindowId::Shadow, dx, dy);
    }
    if (slot(WindowId::Panel).visible)
        if (const auto [dx, dy] = bring(WindowId::Panel); dx != 0 || dy != 0) move(WindowId::Panel, dx, dy);
    XFlush(st_.dpy);
}

TwipsRect X11Platform::workArea(WindowId near) {
    const WindowSlot& s = slot(near);
    const PixelRect m = st_.monitors.empty() ? PixelRect{0, 0, DisplayWidth(st_.dpy, st_.screen),
                                                         DisplayHeight(st_.dpy, st_.screen)}
                                             : MonitorOf(st_.monitors, {s.x, s.y, s.width, s.height});
    if (!st_.atoms.netWorkArea) {
        st_.atoms.netWorkArea = XInternAtom(st_.dpy, "_NET_WORKAREA", False);
        st_.atoms.netCurrentDesktop = XInternAtom(st_.dpy, "_NET_CURRENT_DESKTOP", False);
    }
    const std::vector<long> current = Cardinals(st_.dpy, st_.root, st_.atoms.netCurrentDesktop, 1);
    const PixelRect a = WorkAreaOn(m, Cardinals(st_.dpy, st_.root, st_.atoms.netWorkArea, 4 * 64),
                                   current.empty() ? 0 : current[0]);
    const double tx = deviceTwips(), ty = deviceTwips();
    return {a.x * tx, a.y * ty, a.width * tx, a.height * ty};
}

double X11Platform::screenWidthTwips() { return DisplayWidth(st_.dpy, st_.screen) * deviceTwips(); }
double X11Platform::screenHeightTwips() { return DisplayHeight(st_.dpy, st_.screen) * deviceTwips(); }

PointI X11Platform::cursorPos() {
    Window r = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(st_.dpy, st_.root, &r, &child, &rx, &ry, &wx, &wy, &mask)) return {};
    // In logical pixels, as the program measures the screen.
    return {rx / st_.scale, ry / st_.scale};
}

}  // namespace hv::x11
