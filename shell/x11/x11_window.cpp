// The program's windows on X: three override-redirect top-level windows (clock, shadow, panel),
// so that no window manager frames, places or lists them and each lies exactly where the
// program puts it; shaped with XShape; the mouse on the clock and the panel; keeping topmost
// windows above the others; finding a running instance.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shell/x11/x11_shape.h"
#include "shell/x11/x11_sound.h"
#include "shell/x11/x11_xlib.h"

namespace hv::x11 {

namespace {

constexpr Colour kClockBackground = 0x808080;
constexpr double kPanelWidthTwips = 4110;
constexpr double kPanelHeightTwips = 4005;
constexpr WindowId kIds[3] = {WindowId::Clock, WindowId::Shadow, WindowId::Panel};

int IgnoreErrors(Display*, XErrorEvent*) {
    // No call's success is tested: a window of another program that vanished between two calls,
    // a capture off the screen, all go unreported, as they would on Windows.
    return 0;
}

MouseButton ButtonOf(unsigned x11Button) {
    switch (x11Button) {
        case Button1: return MouseButton::Left;
        case Button2: return MouseButton::Middle;
        case Button3: return MouseButton::Right;
        default: return kNoButton;  // wheel steps and extra buttons
    }
}

unsigned HeldButtons(unsigned state) {
    unsigned b = 0;
    if (state & Button1Mask) b |= static_cast<unsigned>(MouseButton::Left);
    if (state & Button3Mask) b |= static_cast<unsigned>(MouseButton::Right);
    if (state & Button2Mask) b |= static_cast<unsigned>(MouseButton::Middle);
    return b;
}

std::string TextProperty(Display* d, Window w, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 8)
        out.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return out;
}

long CardinalProperty(Display* d, Window w, Atom property, long fallback) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long out = fallback;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        out = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return out;
}

}  // namespace

int ToPixels(double twips, double twipsPerPixel) {
    const double px = std::nearbyint(twips / twipsPerPixel);
    if (!(px == px)) return 0;  // NaN
    // Far values saturate well inside X's 16-bit coordinates instead of wrapping.
    return static_cast<int>(std::clamp(px, -30000.0, 30000.0));
}

void SetLongs(Display* d, Window w, Atom property, Atom type, const long* items, int count) {
    XChangeProperty(d, w, property, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(items), count);
}

void SetUtf8(Display* d, Window w, Atom property, Atom utf8, const char* text) {
    XChangeProperty(d, w, property, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text),
                    static_cast<int>(std::strlen(text)));
}

// --- connection ---------------------------------------------------------------------------------

X11Platform::X11Platform() {
    if (pipe2(st_.signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) st_.signalPipe[0] = st_.signalPipe[1] = -1;
}

X11Platform::~X11Platform() {
    close();
    for (int& fd : st_.signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void X11Platform::close() {
    st_.sound.reset();  // stops the worker before anything it might use goes
    if (!st_.dpy) return;
    if (st_.tray.icon) XDestroyWindow(st_.dpy, st_.tray.icon);
    st_.tray.icon = 0;
    for (WindowSlot& w : st_.windows) {
        releaseImage(w);
        if (w.xid) XDestroyWindow(st_.dpy, w.xid);
        w = WindowSlot{};
    }
    if (st_.gc) XFreeGC(st_.dpy, GcOf(st_));
    st_.gc = nullptr;
    XCloseDisplay(st_.dpy);
    st_.dpy = nullptr;
}


bool X11Platform::open(std::string& error) {
    XrmInitialize();
    st_.dpy = XOpenDisplay(nullptr);
    if (!st_.dpy) {
        const char* name = std::getenv("DISPLAY");
        error = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
        return false;
    }
    Display* d = st_.dpy;
    XSetErrorHandler(IgnoreErrors);
    st_.screen = DefaultScreen(d);
    st_.root = RootWindow(d, st_.screen);

    // The surfaces are 24-bit RGB: a TrueColor visual of depth 24 takes them nearly as they are.
    XVisualInfo vi{};
    if (XMatchVisualInfo(d, st_.screen, 24, TrueColor, &vi)) {
        st_.visual = vi.visual;
        st_.depth = 24;
    } else {
        st_.visual = DefaultVisual(d, st_.screen);
        st_.depth = DefaultDepth(d, st_.screen);
    }
    Visual* v = VisualOf(st_);
    st_.colormap = v == DefaultVisual(d, st_.screen) ? DefaultColormap(d, st_.screen)
                                                     : XCreateColormap(d, st_.root, v, AllocNone);
    st_.format.setMasks(v->red_mask, v->green_mask, v->blue_mask);
    openSharedMemory();

    const std::string traySelection = "_NET_SYSTEM_TRAY_S" + std::to_string(st_.screen);
    const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_WINDOW_ROLE", "_NET_WM_NAME", "_NET_WM_PID",
                           "UTF8_STRING", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY",
                           "_NET_ACTIVE_WINDOW", "RESOURCE_MANAGER", traySelection.c_str(),
                           "_NET_SYSTEM_TRAY_OPCODE", "MANAGER", "_XEMBED", "_XEMBED_INFO"};
    constexpr int kCount = sizeof names / sizeof names[0];
    Atom atoms[kCount] = {};
    XInternAtoms(d, const_cast<char**>(names), kCount, False, atoms);
    Atoms& a = st_.atoms;
    XId* slots[kCount] = {&a.wmProtocols, &a.wmDeleteWindow, &a.wmWindowRole, &a.netWmName, &a.netWmPid,
                          &a.utf8String, &a.netWmState, &a.netWmStateAbove, &a.netWmStateSkipTaskbar,
                          &a.netWmStateSkipPager, &a.netWmWindowType, &a.netWmWindowTypeUtility,
                          &a.netActiveWindow, &a.resourceManager, &a.traySelection, &a.trayOpcode, &a.manager,
                          &a.xembed, &a.xembedInfo};
    for (int i = 0; i < kCount; ++i) *slots[i] = atoms[i];

    readDpi();
    // The root tells of a changed dpi setting, of a tray that appears, and of windows raised
    // over a topmost clock.
    XSelectInput(d, st_.root, PropertyChangeMask | StructureNotifyMask | SubstructureNotifyMask);
    st_.sound = std::make_unique<SoundPlayer>(true);
    return true;
}

void X11Platform::readDpi() {
    // The desktop's font dpi setting (Xft.dpi) is what it scales by; without one, 96.
    double dpi = 96;
    const std::string resources = TextProperty(st_.dpy, st_.root, st_.atoms.resourceManager);
    if (!resources.empty()) {
        if (XrmDatabase db = XrmGetStringDatabase(resources.c_str())) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                const double v = std::strtod(value.addr, nullptr);
                if (v >= 24 && v <= 1440) dpi = v;
            }
            XrmDestroyDatabase(db);
        }
    }
    st_.dpi = dpi;
}

// --- creation -----------------------------------------------------------------------------------

void X11Platform::createWindows() {
    if (st_.windows[0].xid) return;
    Display* d = st_.dpy;
    const Atoms& a = st_.atoms;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const long pid = static_cast<long>(getpid());

    for (const WindowId id : kIds) {
        WindowSlot& s = slot(id);
        const bool panel = id == WindowId::Panel;
        s.width = panel ? ToPixels(kPanelWidthTwips, twipsPerPixelX()) : 112;
        s.height = panel ? ToPixels(kPanelHeightTwips, twipsPerPixelY()) : 112;
        s.offsetX = id == WindowId::Shadow ? -1 : 0;
        s.offsetY = s.offsetX;

        XSetWindowAttributes attr{};
        attr.override_redirect = True;
        attr.background_pixel = st_.format.encode(panel ? windowColour() : kClockBackground);
        attr.border_pixel = 0;
        attr.colormap = st_.colormap;
        attr.event_mask = ExposureMask | StructureNotifyMask;
        if (id != WindowId::Shadow)
            attr.event_mask |= ButtonPressMask | ButtonReleaseMask | PointerMotionMask | FocusChangeMask;
        s.xid = XCreateWindow(d, st_.root, s.x, s.y, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height),
                              0, st_.depth, InputOutput, VisualOf(st_),
                              CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attr);
        const Window w = s.xid;

        const char* title = panel ? kPanelTitle : kClockTitle;
        XStoreName(d, w, title);
        SetUtf8(d, w, a.netWmName, a.utf8String, title);
        XClassHint cls{const_cast<char*>(kClassName), const_cast<char*>(kClassName)};
        XSetClassHint(d, w, &cls);
        const char* role = id == WindowId::Clock ? kRoleClock : id == WindowId::Shadow ? kRoleShadow : kRolePanel;
        XChangeProperty(d, w, a.wmWindowRole, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(role), static_cast<int>(std::strlen(role)));
        XTextProperty machine{};
        char* hostp = host;
        if (XStringListToTextProperty(&hostp, 1, &machine)) {
            XSetWMClientMachine(d, w, &machine);
            XFree(machine.value);
        }
        SetLongs(d, w, a.netWmPid, XA_CARDINAL, &pid, 1);
        Atom protocols[1] = {a.wmDeleteWindow};
        XSetWMProtocols(d, w, protocols, 1);
        // For pagers, docks and compositors: a utility window in no taskbar or pager.
        const long type = static_cast<long>(a.netWmWindowTypeUtility);
        SetLongs(d, w, a.netWmWindowType, XA_ATOM, &type, 1);
        const long states[2] = {static_cast<long>(a.netWmStateSkipTaskbar), static_cast<long>(a.netWmStateSkipPager)};
        SetLongs(d, w, a.netWmState, XA_ATOM, states, 2);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = panel ? True : False;
        XSetWMHints(d, w, &hints);
    }
    // The shadow takes no input: clicks on it reach whatever lies below.
    int major = 0, minor = 0;
    if (XShapeQueryVersion(d, &major, &minor) && (major > 1 || (major == 1 && minor >= 1)))
        XShapeCombineRectangles(d, slot(WindowId::Shadow).xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);

    st_.gc = XCreateGC(d, slot(WindowId::Clock).xid, 0, nullptr);
    XFlush(d);
}

// --- geometry -----------------------------------------------------------------------------------

TwipsRect X11Platform::windowRect(WindowId w) {
    const WindowSlot& s = slot(w);
    const double tx = twipsPerPixelX(), ty = twipsPerPixelY();
    return {s.x * tx, s.y * ty, s.width * tx, s.height * ty};
}

void X11Platform::applyPosition(WindowId w) {
    WindowSlot& s = slot(w);
    if (!s.xid) return;
    XMoveResizeWindow(st_.dpy, s.xid, s.x, s.y, static_cast<unsigned>(std::max(1, s.width)),
                      static_cast<unsigned>(std::max(1, s.height)));
}

void X11Platform::moveWindow(WindowId w, double left, double top) {
    WindowSlot& s = slot(w);
    const int x = ToPixels(left, twipsPerPixelX()), y = ToPixels(top, twipsPerPixelY());
    const bool moved = x != s.x || y != s.y;
    s.x = x;
    s.y = y;
    applyPosition(w);
    // A window that moves under the held pointer sees the pointer move relative to it, as the
    // system tells a window that moves under the cursor: the dragged clock creeps on after the
    // pointer even while the pointer rests.
    if (moved && w == WindowId::Clock && (st_.clockButtons & static_cast<unsigned>(MouseButton::Left)) &&
        std::find(st_.posted.begin(), st_.posted.end(), Posted::ClockPointerMoved) == st_.posted.end())
        st_.posted.push_back(Posted::ClockPointerMoved);
}

void X11Platform::moveResizeWindow(WindowId w, double left, double top, double width, double height) {
    WindowSlot& s = slot(w);
    const double tx = twipsPerPixelX(), ty = twipsPerPixelY();
    s.x = ToPixels(left, tx);
    s.y = ToPixels(top, ty);
    s.width = std::max(0, ToPixels(width, tx));
    s.height = std::max(0, ToPixels(height, ty));
    applyPosition(w);
}

void X11Platform::showWindow(WindowId w) {
    WindowSlot& s = slot(w);
    if (!s.xid) return;
    s.visible = true;
    XMapRaised(st_.dpy, s.xid);
    if (w == WindowId::Panel && !st_.panelActive) {
        // Showing the panel activates it; its Activate handler runs after the caller returns.
        st_.panelActive = true;
        st_.panelFocusPending = true;
        st_.posted.push_back(Posted::PanelActivated);
    }
    keepTopmostAbove();
    XFlush(st_.dpy);
}

void X11Platform::hideWindow(WindowId w) {
    WindowSlot& s = slot(w);
    if (!s.xid) return;
    s.visible = false;
    XUnmapWindow(st_.dpy, s.xid);
    if (w == WindowId::Panel) {
        st_.panelActive = false;
        st_.panelFocusPending = false;
    }
    XFlush(st_.dpy);
}

void X11Platform::setTopmost(WindowId w, bool topmost, unsigned flags) {
    WindowSlot& s = slot(w);
    if (!s.xid) return;
    // The system call places x, y, cx, cy = 0 unless told not to.
    if (!(flags & kSwpNoMove)) s.x = s.y = 0;
    if (!(flags & kSwpNoSize)) s.width = s.height = 0;
    if (!(flags & kSwpNoMove) || !(flags & kSwpNoSize)) applyPosition(w);
    const bool wasTopmost = s.topmost;
    s.topmost = topmost;
    const Atoms& a = st_.atoms;
    long states[3] = {static_cast<long>(a.netWmStateSkipTaskbar), static_cast<long>(a.netWmStateSkipPager),
                      static_cast<long>(a.netWmStateAbove)};
    SetLongs(st_.dpy, s.xid, a.netWmState, XA_ATOM, states, topmost ? 3 : 2);
    if ((flags & kSwpShowWindow) && !s.visible) {
        s.visible = true;
        XMapRaised(st_.dpy, s.xid);
    } else if (topmost || wasTopmost) {
        // Into the topmost band at its top, or out of it at the top of the ordinary band.
        XRaiseWindow(st_.dpy, s.xid);
    }
    if (!(flags & kSwpNoActivate)) {
        if (w == WindowId::Panel) {
            if (!st_.panelActive) {
                st_.panelActive = true;
                st_.panelFocusPending = true;
                st_.posted.push_back(Posted::PanelActivated);
            }
        } else {
            st_.panelActive = false;  // the clock became the active window
        }
    }
    keepTopmostAbove();
    XFlush(st_.dpy);
}

void X11Platform::keepTopmostAbove() {
    // An override-redirect window has no window manager to keep it in an "above" layer, so a
    // topmost clock raises itself again whenever another window comes up over it.
    bool any = false;
    for (const WindowSlot& s : st_.windows) any = any || (s.topmost && s.visible && s.xid);
    if (!any) return;
    Window rootRet = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(st_.dpy, st_.root, &rootRet, &parent, &children, &n)) return;
    auto ours = [this](Window w) {
        return std::any_of(st_.windows.begin(), st_.windows.end(), [w](const WindowSlot& s) { return s.xid == w; });
    };
    // The lowest of our topmost windows; is anything of another program above it?
    std::size_t lowest = n;
    for (std::size_t i = 0; i < n && lowest == n; ++i)
        for (const WindowSlot& s : st_.windows)
            if (s.xid == children[i] && s.topmost && s.visible) lowest = i;
    bool covered = false;
    for (std::size_t i = lowest + 1; i < n; ++i) covered = covered || !ours(children[i]);
    if (children) XFree(children);
    if (!covered) return;
    for (const WindowId id : {WindowId::Shadow, WindowId::Clock, WindowId::Panel}) {
        const WindowSlot& s = slot(id);
        if (s.topmost && s.visible) XRaiseWindow(st_.dpy, s.xid);
    }
}

void X11Platform::setEllipseRegion(WindowId w, int left, int top, int right, int bottom) {
    const std::vector<ShapeRect> shape = EllipseShape(left, top, right, bottom);
    std::vector<XRectangle> rects;
    rects.reserve(shape.size());
    for (const ShapeRect& r : shape)
        rects.push_back({static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width),
                         static_cast<unsigned short>(r.height)});
    XShapeCombineRectangles(st_.dpy, slot(w).xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                            ShapeSet, YXBanded);
    XFlush(st_.dpy);
}

void X11Platform::setPolygonRegion(WindowId w, std::span<const PointI> points) {
    const std::vector<ShapeRect> shape = PolygonShape(points);
    std::vector<XRectangle> rects;
    rects.reserve(shape.size());
    for (const ShapeRect& r : shape)
        rects.push_back({static_cast<short>(std::clamp(r.x, SHRT_MIN, SHRT_MAX)),
                         static_cast<short>(std::clamp(r.y, SHRT_MIN, SHRT_MAX)),
                         static_cast<unsigned short>(std::clamp(r.width, 0, USHRT_MAX)),
                         static_cast<unsigned short>(std::clamp(r.height, 0, USHRT_MAX))});
    XShapeCombineRectangles(st_.dpy, slot(w).xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                            ShapeSet, YXBanded);
    XFlush(st_.dpy);
}

void X11Platform::setSurfaceOffset(WindowId w, int x, int y) {
    WindowSlot& s = slot(w);
    if (s.offsetX == x && s.offsetY == y) return;
    s.offsetX = x;
    s.offsetY = y;
    if (s.xid && s.visible && s.ximage) {
        XClearWindow(st_.dpy, s.xid);
        paint(w);
    }
}

// --- the single instance ------------------------------------------------------------------------

bool X11Platform::activateRunningInstance() {
    Display* d = st_.dpy;
    Window rootRet = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, st_.root, &rootRet, &parent, &children, &n)) return false;
    const long self = static_cast<long>(getpid());
    Window clock = 0, shadow = 0, panel = 0;
    // Every window of the class; the clock is the one titled "Halvane" that is not the shadow.
    for (unsigned i = 0; i < n; ++i) {
        const Window w = children[i];
        XClassHint cls{};
        if (!XGetClassHint(d, w, &cls)) continue;
        const bool ourClass = cls.res_class && std::strcmp(cls.res_class, kClassName) == 0;
        if (cls.res_name) XFree(cls.res_name);
        if (cls.res_class) XFree(cls.res_class);
        if (!ourClass) continue;
        const long pid = CardinalProperty(d, w, st_.atoms.netWmPid, 0);
        if (pid == self) continue;
        char* name = nullptr;
        std::string title;
        if (XFetchName(d, w, &name) && name) title = name;
        if (name) XFree(name);
        const std::string role = TextProperty(d, w, st_.atoms.wmWindowRole);
        if (title == kClockTitle && role != kRoleShadow && !clock) {
            clock = w;
        }
        if (title == kClockTitle && role == kRoleShadow) shadow = w;
        if (title == kPanelTitle && role == kRolePanel) panel = w;
    }
    if (children) XFree(children);
    if (!clock) return false;
    // Its shadow first, so the clock comes up over it; its panel last when it is up, since the
    // panel is then the window the user last worked with.
    if (shadow) XRaiseWindow(d, shadow);
    XRaiseWindow(d, clock);
    Window target = clock;
    XWindowAttributes attr{};
    if (panel && XGetWindowAttributes(d, panel, &attr) && attr.map_state == IsViewable) {
        XRaiseWindow(d, panel);
        XSetInputFocus(d, panel, RevertToPointerRoot, CurrentTime);
        target = panel;
    }
    // A window manager that does manage it hears the same request the EWMH way.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target;
    ev.xclient.message_type = st_.atoms.netActiveWindow;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;  // from an application
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, st_.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(d, False);
    return true;
}

// --- events -------------------------------------------------------------------------------------

void X11Platform::handleWindowEvent(XEvent& ev) {
    Display* d = st_.dpy;
    const Window target = ev.xany.window;
    auto indexOf = [this](Window w) {
        for (int i = 0; i < 3; ++i)
            if (st_.windows[static_cast<std::size_t>(i)].xid == w) return i;
        return -1;
    };
    if (target == st_.root) {
        if (ev.type == PropertyNotify && ev.xproperty.atom == st_.atoms.resourceManager) readDpi();
        // Another program's window came up or was restacked: over a topmost clock?
        if (ev.type == MapNotify && indexOf(ev.xmap.window) < 0) keepTopmostAbove();
        if (ev.type == ConfigureNotify && indexOf(ev.xconfigure.window) < 0) keepTopmostAbove();
        return;
    }
    const int index = indexOf(target);
    if (index < 0) return;
    const auto id = static_cast<WindowId>(index);
    WindowSlot& s = slot(id);
    ClockApp* app = liveApp();

    switch (ev.type) {
        case Expose:
            if (ev.xexpose.count == 0) paint(id);
            break;
        case MapNotify:
            if (id == WindowId::Panel && st_.panelFocusPending) {
                st_.panelFocusPending = false;
                XSetInputFocus(d, s.xid, RevertToPointerRoot, CurrentTime);
            }
            break;
        case FocusIn:
            // Focus given from outside (a second start bringing the panel forward) activates it.
            if (id == WindowId::Panel && s.visible && !st_.panelActive && ev.xfocus.mode == NotifyNormal &&
                ev.xfocus.detail != NotifyInferior && ev.xfocus.detail != NotifyPointer) {
                st_.panelActive = true;
                st_.posted.push_back(Posted::PanelActivated);
            }
            break;
        case FocusOut:
            if (id == WindowId::Panel && ev.xfocus.detail != NotifyInferior && ev.xfocus.detail != NotifyPointer &&
                ev.xfocus.mode == NotifyNormal)
                st_.panelActive = false;
            break;
        case ButtonPress: {
            const MouseButton button = ButtonOf(ev.xbutton.button);
            if (button == kNoButton || id == WindowId::Shadow) break;
            const double x = ev.xbutton.x - s.offsetX, y = ev.xbutton.y - s.offsetY;
            if (!st_.pointerGrabbed) {
                // The drag follows the pointer wherever it goes while a button is held.
                st_.pointerGrabbed = XGrabPointer(d, s.xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                                  GrabModeAsync, GrabModeAsync, 0, 0, ev.xbutton.time) == GrabSuccess;
            }
            if (id == WindowId::Clock) {
                st_.clockButtons = HeldButtons(ev.xbutton.state) | static_cast<unsigned>(button);
                if (button == MouseButton::Left) st_.clockLeftPressed = true;
                st_.panelActive = false;  // a click on the clock makes it the active window
            } else if (!st_.panelActive) {
                // A click on the inactive panel activates it, as a click on a window does.
                st_.panelActive = true;
                XSetInputFocus(d, s.xid, RevertToPointerRoot, CurrentTime);
                st_.posted.push_back(Posted::PanelActivated);
            }
            if (app) app->onMouseDown(id, button, x, y);
            break;
        }
        case ButtonRelease: {
            const MouseButton button = ButtonOf(ev.xbutton.button);
            if (button == kNoButton || id == WindowId::Shadow) break;
            const unsigned held = HeldButtons(ev.xbutton.state) & ~static_cast<unsigned>(button);
            const double x = ev.xbutton.x - s.offsetX, y = ev.xbutton.y - s.offsetY;
            // A left release that ends a press on the dial is its click, wherever the pointer is:
            // the dragged clock creeps after the pointer and may lie behind it.
            const bool click = id == WindowId::Clock && button == MouseButton::Left && st_.clockLeftPressed;
            if (id == WindowId::Clock) {
                st_.clockButtons = held;
                if (click) st_.clockLeftPressed = false;
            }
            if (held == 0 && st_.pointerGrabbed) {
                XUngrabPointer(d, ev.xbutton.time);
                st_.pointerGrabbed = false;
            }
            if (app) {
                app->onMouseUp(id, button, x, y);
                if (click && !st_.ended) app->onClick(id);
            }
            break;
        }
        case MotionNotify: {
            if (id == WindowId::Shadow) break;
            // Only the newest position of a burst matters, as with the system's mouse moves.
            XEvent newer;
            while (XCheckTypedWindowEvent(d, s.xid, MotionNotify, &newer)) ev = newer;
            if (app)
                app->onMouseMove(id, HeldButtons(ev.xmotion.state), ev.xmotion.x - s.offsetX, ev.xmotion.y - s.offsetY);
            break;
        }
        case ClientMessage:
            if (ev.xclient.message_type == st_.atoms.wmProtocols &&
                static_cast<Atom>(ev.xclient.data.l[0]) == st_.atoms.wmDeleteWindow && app) {
                if (id == WindowId::Clock) app->onCloseRequest();
                else if (id == WindowId::Panel && s.visible) app->Close();  // closing the panel is its Close
            }
            break;
        default:
            break;
    }
}

void X11Platform::runPosted() {
    while (!st_.posted.empty() && !st_.ended) {
        const Posted p = st_.posted.front();
        st_.posted.pop_front();
        ClockApp* app = liveApp();
        if (!app) return;
        switch (p) {
            case Posted::PanelActivated:
                if (slot(WindowId::Panel).visible) app->onPanelActivated();
                break;
            case Posted::ClockPointerMoved: {
                if (!(st_.clockButtons & static_cast<unsigned>(MouseButton::Left))) break;
                const WindowSlot& s = slot(WindowId::Clock);
                Window r = 0, child = 0;
                int rx = 0, ry = 0, wx = 0, wy = 0;
                unsigned mask = 0;
                if (XQueryPointer(st_.dpy, s.xid, &r, &child, &rx, &ry, &wx, &wy, &mask) && (mask & Button1Mask)) {
                    // The window's own idea of its place, not the server's, which may lag.
                    app->onMouseMove(WindowId::Clock, HeldButtons(mask), rx - s.x - s.offsetX, ry - s.y - s.offsetY);
                }
                break;
            }
        }
    }
}

}  // namespace hv::x11
