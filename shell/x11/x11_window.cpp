// The program's windows on X: three top-level windows (clock, shadow, panel), shaped with
// XShape. Where a window manager runs they are managed windows without decorations, in no
// taskbar or pager, asked for their exact places; where none runs they are override-redirect,
// each exactly where the program puts it. Also the mouse on the clock and the panel.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/units.h"
#include "resources/embedded.h"
#include "settings/panel_layout.h"
#include "shell/linux/linux_options.h"
#include "shell/linux/linux_shape.h"
#include "shell/linux/linux_sound.h"
#include "shell/linux/linux_tray_image.h"
#include "shell/x11/x11_xlib.h"

namespace hv::x11 {

namespace {

constexpr WindowId kIds[3] = {WindowId::Clock, WindowId::Shadow, WindowId::Panel};

// How long after a mapping the manager's own placement of the window is answered with the
// program's place.
constexpr std::int64_t kPlacingMs = 1000;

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

// The whole of a text property, however long (the desktop's resources run past 4 KB when many
// programs have put theirs there), read in pieces.
std::string TextProperty(Display* d, Window w, Atom property) {
    std::string out;
    constexpr long kPiece = 16384;  // in 32-bit units, as the request counts them
    for (long offset = 0;; offset += kPiece) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool ok = XGetWindowProperty(d, w, property, offset, kPiece, False, AnyPropertyType, &type, &format,
                                           &count, &after, &data) == Success &&
                        data && format == 8;
        if (ok) out.append(reinterpret_cast<char*>(data), count);
        if (data) XFree(data);
        if (!ok || after == 0) break;
    }
    return out;
}

}  // namespace

// X coordinates are 16-bit: far places saturate well inside them instead of wrapping.
int ToPixels(double twips, double twipsPerPixel) { return std::clamp(TwipsToPixels(twips, twipsPerPixel), -30000, 30000); }

void SetLongs(Display* d, Window w, Atom property, Atom type, const long* items, int count) {
    XChangeProperty(d, w, property, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(items), count);
}

void SetUtf8(Display* d, Window w, Atom property, Atom utf8, const char* text) {
    XChangeProperty(d, w, property, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text),
                    static_cast<int>(std::strlen(text)));
}

// --- connection ---------------------------------------------------------------------------------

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
    WatchConnection(*this);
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

    const std::string screenNo = std::to_string(st_.screen);
    const std::string traySelection = "_NET_SYSTEM_TRAY_S" + screenNo;
    const std::string compositor = "_NET_WM_CM_S" + screenNo;
    const std::string instance = "_HALVANE_CLOCK_S" + screenNo;
    const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_WINDOW_ROLE", "_NET_WM_NAME", "_NET_WM_PID",
                           "UTF8_STRING", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY",
                           "_NET_ACTIVE_WINDOW", "RESOURCE_MANAGER", traySelection.c_str(),
                           "_NET_SYSTEM_TRAY_OPCODE", "MANAGER", "_XEMBED", "_XEMBED_INFO", "_MOTIF_WM_HINTS",
                           "_NET_SUPPORTING_WM_CHECK", compositor.c_str(), instance.c_str(), "_HALVANE_WINDOWS",
                           "_NET_WM_USER_TIME", "_NET_RESTACK_WINDOW", "_NET_SUPPORTED", "_NET_WM_ICON",
                           "_NET_WM_WINDOW_TYPE_DIALOG"};
    constexpr int kCount = sizeof names / sizeof names[0];
    Atom atoms[kCount] = {};
    XInternAtoms(d, const_cast<char**>(names), kCount, False, atoms);
    Atoms& a = st_.atoms;
    XId* slots[kCount] = {&a.wmProtocols, &a.wmDeleteWindow, &a.wmWindowRole, &a.netWmName, &a.netWmPid,
                          &a.utf8String, &a.netWmState, &a.netWmStateAbove, &a.netWmStateSkipTaskbar,
                          &a.netWmStateSkipPager, &a.netWmWindowType, &a.netWmWindowTypeUtility,
                          &a.netActiveWindow, &a.resourceManager, &a.traySelection, &a.trayOpcode, &a.manager,
                          &a.xembed, &a.xembedInfo, &a.motifWmHints, &a.netSupportingWmCheck,
                          &a.compositorSelection, &a.instanceSelection, &a.instanceWindows, &a.netWmUserTime,
                          &a.netRestackWindow, &a.netSupported, &a.netWmIcon, &a.netWmWindowTypeDialog};
    for (int i = 0; i < kCount; ++i) *slots[i] = atoms[i];
    // The clock and its shadow stand on every workspace.
    const char* workspaceNames[] = {"_NET_WM_DESKTOP", "_NET_WM_STATE_STICKY"};
    Atom workspaceAtoms[2] = {};
    XInternAtoms(d, const_cast<char**>(workspaceNames), 2, False, workspaceAtoms);
    a.netWmDesktop = workspaceAtoms[0];
    a.netWmStateSticky = workspaceAtoms[1];

    // GCs are made for a depth, on a drawable of it.
    const auto gcFor = [d, this](int depth) {
        const Pixmap p = XCreatePixmap(d, st_.root, 1, 1, static_cast<unsigned>(depth));
        const GC gc = XCreateGC(d, p, 0, nullptr);
        XFreePixmap(d, p);
        return gc;
    };
    st_.gc = gcFor(st_.depth);
    // Under a compositor the windows take a visual with an alpha channel, so that what lies
    // outside the round clock is see-through to it, not a square of the clock's own.
    if (XGetSelectionOwner(d, a.compositorSelection) && XMatchVisualInfo(d, st_.screen, 32, TrueColor, &vi)) {
        st_.argb = true;
        st_.argbVisual = vi.visual;
        st_.argbColormap = XCreateColormap(d, st_.root, vi.visual, AllocNone);
        st_.argbFormat.setMasks(vi.red_mask, vi.green_mask, vi.blue_mask);
        st_.argbFormat.alphaMask = 0xFFFFFFFFul & ~(vi.red_mask | vi.green_mask | vi.blue_mask);
        st_.argbGc = gcFor(32);
    }

    readDpi();
    // The root tells of a changed dpi setting, of a tray that appears, of a window manager that
    // goes, and of other programs' windows coming up over a topmost clock.
    XSelectInput(d, st_.root, PropertyChangeMask | StructureNotifyMask | SubstructureNotifyMask);
    selectScreenChanges();
    readMonitors();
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
    // A change of the setting while the clock runs draws it again at its new scale.
    applyScale(DeviceScaleFor(st_.scaleOption, std::getenv("HALVANE_SCALE"), std::getenv("GDK_SCALE"), dpi));
}

void X11Platform::applyScale(int scale) {
    const int before = st_.scale;
    if (scale == before) return;
    st_.scale = scale;
    if (!st_.windows[0].xid || st_.lost) return;  // windows are made at the new scale
    // Each window keeps its place on the screen and takes its size at the new scale; one that
    // lay wholly on its monitor moves in as far as it must to stay so.
    for (const WindowId id : kIds) {
        WindowSlot& s = slot(id);
        const PixelRect was{s.x, s.y, s.width, s.height};
        const PixelRect m = st_.monitors.empty()
                                ? PixelRect{0, 0, DisplayWidth(st_.dpy, st_.screen), DisplayHeight(st_.dpy, st_.screen)}
                                : MonitorOf(st_.monitors, was);
        const bool wasOn = was.x >= m.x && was.y >= m.y && was.x + was.width <= m.x + m.width &&
                           was.y + was.height <= m.y + m.height;
        s.width = s.width * scale / before;
        s.height = s.height * scale / before;
        if (wasOn) {
            s.x = std::max(m.x, std::min(s.x, m.x + m.width - s.width));
            s.y = std::max(m.y, std::min(s.y, m.y + m.height - s.height));
        }
        s.offsetX = s.logicalOffsetX * scale;
        s.offsetY = s.logicalOffsetY * scale;
        setSizeHints(id);
        applyPosition(id);
        cutRegion(id);
    }
    XFlush(st_.dpy);
    if (PlatformEvents* events = liveEvents()) events->onDeviceScaleChanged();
}

// --- creation -----------------------------------------------------------------------------------

void X11Platform::createWindows() {
    if (st_.windows[0].xid || st_.lost) return;
    Display* d = st_.dpy;
    const Atoms& a = st_.atoms;
    st_.managed = windowManagerRunning();
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const long pid = static_cast<long>(getpid());

    for (const WindowId id : kIds) {
        WindowSlot& s = slot(id);
        const bool panel = id == WindowId::Panel;
        s.width = (panel ? kPanelWindowWidth : kDialSize) * st_.scale;
        s.height = (panel ? kPanelWindowHeight : kDialSize) * st_.scale;
        s.logicalOffsetX = id == WindowId::Shadow ? -1 : 0;
        s.logicalOffsetY = s.logicalOffsetX;
        s.offsetX = s.logicalOffsetX * st_.scale;
        s.offsetY = s.offsetX;

        XSetWindowAttributes attr{};
        unsigned long mask = CWOverrideRedirect | CWBorderPixel | CWColormap | CWEventMask;
        attr.override_redirect = st_.managed ? False : True;
        // Nothing is painted before the program's first picture: without an alpha channel the
        // window keeps what the screen showed there, with one it is transparent.
        if (st_.argb) {
            attr.background_pixel = 0;
            mask |= CWBackPixel;
        } else {
            attr.background_pixmap = None;
            mask |= CWBackPixmap;
        }
        attr.border_pixel = 0;
        attr.colormap = WindowColormap(st_);
        attr.event_mask = ExposureMask | StructureNotifyMask;
        if (id != WindowId::Shadow)
            attr.event_mask |= ButtonPressMask | ButtonReleaseMask | PointerMotionMask | FocusChangeMask | KeyPressMask;
        s.topLevel = 0;
        s.xid = XCreateWindow(d, st_.root, s.x, s.y, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height),
                              0, WindowDepth(st_), InputOutput, WindowVisual(st_), mask, &attr);
        const Window w = s.xid;
        s.topLevel = w;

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
        // The clock and the panel can be closed by the manager; the shadow cannot, so it does
        // not offer to be.
        if (id != WindowId::Shadow) {
            Atom protocols[1] = {a.wmDeleteWindow};
            XSetWMProtocols(d, w, protocols, 1);
        }
        // For pagers, docks and compositors: a utility window in no taskbar or pager. Tiling
        // managers float it (as they do a window of fixed size), and it is transient for
        // nothing: managers that hide utility windows of inactive programs leave it shown.
        // The panel is the clock's dialog: managers focus it and put it on top when it opens
        // (some map a utility window unfocused under the focused window).
        const long type = static_cast<long>(panel ? a.netWmWindowTypeDialog : a.netWmWindowTypeUtility);
        SetLongs(d, w, a.netWmWindowType, XA_ATOM, &type, 1);
        writeWmState(id);
        if (!panel) {
            // On every workspace (EWMH's "all desktops"), so a switch never leaves the clock
            // behind. The panel opens on the workspace in view.
            const long everyDesktop = 0xFFFFFFFF;
            SetLongs(d, w, a.netWmDesktop, XA_CARDINAL, &everyDesktop, 1);
        }
        XWMHints hints{};
        hints.flags = InputHint | StateHint;
        hints.input = panel ? True : False;
        hints.initial_state = NormalState;
        XSetWMHints(d, w, &hints);
        // No title bar, border or handles: the window is its picture.
        const long motif[5] = {2 /* decorations given */, 0, 0 /* none */, 0, 0};
        SetLongs(d, w, a.motifWmHints, a.motifWmHints, motif, 5);
        setSizeHints(id);
    }
    // The panel belongs to the clock: managers keep a transient above the window it is for, so
    // it never opens under the clock, also with In front on (its layer follows the clock's, see
    // showWindow).
    XSetTransientForHint(d, slot(WindowId::Panel).xid, slot(WindowId::Clock).xid);
    setIcon();
    // The shadow takes no input: clicks on it reach whatever lies below.
    int major = 0, minor = 0;
    if (XShapeQueryVersion(d, &major, &minor) && (major > 1 || (major == 1 && minor >= 1)))
        XShapeCombineRectangles(d, slot(WindowId::Shadow).xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);

    publishInstanceWindows();
    XFlush(d);
}

void X11Platform::setIcon() {
    // _NET_WM_ICON, for task switchers, docks and pagers: every size the icon file holds, each
    // as width, height and its rows of 0xAARRGGBB (straight alpha) in 32-bit cardinals.
    if (st_.tray.images.empty()) st_.tray.images = DecodeIco(EmbeddedFile("halvane.ico"));
    std::vector<int> sides;
    for (const IconImage& img : st_.tray.images)
        if (img.width == img.height && std::find(sides.begin(), sides.end(), img.width) == sides.end())
            sides.push_back(img.width);
    std::sort(sides.begin(), sides.end());
    std::vector<long> data;
    for (const int side : sides) {
        const ArgbImage img = ScaledIcon(st_.tray.images, side);
        if (img.width <= 0) continue;
        data.push_back(img.width);
        data.push_back(img.height);
        for (const std::uint32_t p : img.pixels) data.push_back(static_cast<long>(p));
    }
    if (data.empty()) return;
    for (const WindowId id : kIds)
        SetLongs(st_.dpy, slot(id).xid, st_.atoms.netWmIcon, XA_CARDINAL, data.data(), static_cast<int>(data.size()));
}

void X11Platform::setSizeHints(WindowId w) {
    // The place is the program's (static gravity: the window itself, not a frame, goes there)
    // and the size is fixed.
    const WindowSlot& s = slot(w);
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = USPosition | PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
    hints->x = s.x;
    hints->y = s.y;
    hints->width = hints->min_width = hints->max_width = std::max(1, s.width);
    hints->height = hints->min_height = hints->max_height = std::max(1, s.height);
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(st_.dpy, s.xid, hints);
    XFree(hints);
}

// --- geometry -----------------------------------------------------------------------------------

TwipsRect X11Platform::windowRect(WindowId w) {
    const WindowSlot& s = slot(w);
    const double tx = deviceTwips(), ty = deviceTwips();
    return {s.x * tx, s.y * ty, s.width * tx, s.height * ty};
}

void X11Platform::applyPosition(WindowId w) {
    WindowSlot& s = slot(w);
    if (!s.xid || st_.lost) return;
    if (st_.managed && s.movesAsked < 1000) ++s.movesAsked;
    XMoveResizeWindow(st_.dpy, s.xid, s.x, s.y, static_cast<unsigned>(std::max(1, s.width)),
                      static_cast<unsigned>(std::max(1, s.height)));
}

void X11Platform::moveWindow(WindowId w, double left, double top) {
    WindowSlot& s = slot(w);
    const int x = ToPixels(left, deviceTwips()), y = ToPixels(top, deviceTwips());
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
    const double tx = deviceTwips(), ty = deviceTwips();
    const int oldWidth = s.width, oldHeight = s.height;
    s.x = ToPixels(left, tx);
    s.y = ToPixels(top, ty);
    s.width = std::max(0, ToPixels(width, tx));
    s.height = std::max(0, ToPixels(height, ty));
    if (s.xid && !st_.lost && (s.width != oldWidth || s.height != oldHeight)) setSizeHints(w);
    applyPosition(w);
}

// --- showing and stacking -----------------------------------------------------------------------

void X11Platform::mapWindow(WindowId w) {
    WindowSlot& s = slot(w);
    Display* d = st_.dpy;
    if (s.shapedAway) {
        // Still mapped, hidden by an empty shape: its picture and region come back.
        s.shapedAway = false;
        s.mapped = true;
        if (st_.argb) {
            s.shapePending = true;
            paint(w);
        } else {
            applyShape(w);
            paint(w);
        }
        return;
    }
    if (st_.argb && s.shaped && !st_.managed) {
        // A new mapping gets new window contents, cleared to transparent only inside the
        // window's shape: unshaped until its first picture is painted whole, it is zero
        // everywhere outside the region too, for compositors that go by the alpha alone.
        XShapeCombineMask(d, s.xid, ShapeBounding, 0, 0, None, ShapeSet);
        s.shapePending = true;
    } else if (s.shapePending && s.shaped) {
        // Under a manager the region goes on before the mapping and stays on: the manager's
        // frame takes the window's shape when it maps it, and a frame of the screen's own
        // depth would show a square of black for a moment wherever the unshaped window was
        // still transparent. Inside the region the new contents are transparent (background
        // pixel zero) until the first picture is put on the first Expose.
        applyShape(w);
    }
    if (st_.managed) {
        // Asked of the manager, which stacks it in its layer; it shows once the manager has
        // mapped it, and is painted on its first Expose.
        writeWmState(w);
        // The panel opens on the workspace in view, not on the one a manager noted when it
        // last had it.
        if (w == WindowId::Panel) XDeleteProperty(d, s.xid, st_.atoms.netWmDesktop);
        if (st_.userTime) {
            const long t = static_cast<long>(st_.userTime);
            SetLongs(d, s.xid, st_.atoms.netWmUserTime, XA_CARDINAL, &t, 1);
        }
        s.mapAskedAt = MonotonicMs();
        s.placesReasked = 0;
        XMapWindow(d, s.xid);
        return;
    }
    // The window keeps its place in the stacking order; keepTopmostAbove and placeOnTop raise
    // it as far as it may go. Mapped now, it is painted at once, before anything shows.
    XMapWindow(d, s.xid);
    s.mapped = true;
    paint(w);
}

void X11Platform::writeWmState(WindowId w) {
    // Read by the manager when the window is mapped; while mapped it is the manager's to change.
    const WindowSlot& s = slot(w);
    const Atoms& a = st_.atoms;
    long states[4] = {static_cast<long>(a.netWmStateSkipTaskbar), static_cast<long>(a.netWmStateSkipPager)};
    int n = 2;
    if (w != WindowId::Panel) states[n++] = static_cast<long>(a.netWmStateSticky);
    if (s.topmost) states[n++] = static_cast<long>(a.netWmStateAbove);
    SetLongs(st_.dpy, s.xid, a.netWmState, XA_ATOM, states, n);
}

void X11Platform::followClockBand() {
    WindowSlot& panel = slot(WindowId::Panel);
    const bool topmost = slot(WindowId::Clock).topmost;
    if (panel.topmost == topmost) return;
    panel.topmost = topmost;
    if (!panel.visible || !panel.mapped) {
        writeWmState(WindowId::Panel);  // read by the manager when it maps the panel
    } else if (st_.managed) {
        askAbove(WindowId::Panel, topmost);
    } else {
        writeWmState(WindowId::Panel);
    }
}

void X11Platform::showWindow(WindowId w) {
    WindowSlot& s = slot(w);
    if (!s.xid || st_.lost) return;
    const bool wasVisible = s.visible;
    s.visible = true;
    // The panel stands in the clock's band: over a clock that is in front as over one that is not.
    if (w == WindowId::Panel) followClockBand();
    if (!wasVisible) mapWindow(w);
    placeOnTop(w);
    if (w == WindowId::Panel && !st_.panelActive) {
        // Showing the panel activates it; its Activate handler runs after the caller returns.
        st_.panelActive = true;
        st_.panelFocusPending = true;
        st_.posted.push_back(Posted::PanelActivated);
    }
    XFlush(st_.dpy);
}

void X11Platform::hideWindow(WindowId w) {
    WindowSlot& s = slot(w);
    if (!s.xid || st_.lost) return;
    s.visible = false;
    if (st_.managed && w == WindowId::Shadow && s.mapped) {
        // The shadow goes out of sight (during a sink, many times a minute) by an empty shape:
        // withdrawn and mapped again, managers would place and stack it anew, away from the
        // clock.
        XShapeCombineRectangles(st_.dpy, s.xid, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        s.shapedAway = true;
        s.mapped = false;
        XFlush(st_.dpy);
        return;
    }
    s.shapedAway = false;
    if (st_.managed) {
        // Withdrawn, as ICCCM asks, so the manager lets go of it until it is shown again.
        XWithdrawWindow(st_.dpy, s.xid, st_.screen);
    } else {
        XUnmapWindow(st_.dpy, s.xid);
    }
    s.mapped = false;
    if (w == WindowId::Panel) {
        st_.panelActive = false;
        st_.panelFocusPending = false;
    }
    XFlush(st_.dpy);
}

void X11Platform::setTopmost(WindowId w, bool topmost, Activation activation) {
    WindowSlot& s = slot(w);
    if (!s.xid || st_.lost) return;
    const bool changed = s.topmost != topmost;
    s.topmost = topmost;
    if (!st_.managed) writeWmState(w);  // a hint for pagers and compositors
    if (!s.visible) {
        s.visible = true;
        mapWindow(w);
    } else if (st_.managed && changed) {
        askAbove(w, topmost);
    }
    placeOnTop(w);
    // An open panel goes with the clock into its band and stays over it.
    if (w == WindowId::Clock && slot(WindowId::Panel).visible) {
        followClockBand();
        placeOnTop(WindowId::Panel);
    }
    if (activation == Activation::Activate) {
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
    XFlush(st_.dpy);
}

// --- shape --------------------------------------------------------------------------------------

void X11Platform::applyShape(WindowId w) {
    WindowSlot& s = slot(w);
    s.shapePending = false;
    std::vector<XRectangle> rects;
    rects.reserve(s.shape.size());
    for (const ShapeRect& r : s.shape)
        rects.push_back({static_cast<short>(std::clamp(r.x, SHRT_MIN, SHRT_MAX)),
                         static_cast<short>(std::clamp(r.y, SHRT_MIN, SHRT_MAX)),
                         static_cast<unsigned short>(std::clamp(r.width, 0, USHRT_MAX)),
                         static_cast<unsigned short>(std::clamp(r.height, 0, USHRT_MAX))});
    XShapeCombineRectangles(st_.dpy, s.xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                            ShapeSet, YXBanded);
}

void X11Platform::setShape(WindowId w, std::vector<ShapeRect> shape) {
    WindowSlot& s = slot(w);
    if (!s.xid || st_.lost) return;
    s.shape = std::move(shape);
    s.shaped = true;
    if (!st_.argb) {
        applyShape(w);
        XFlush(st_.dpy);
        return;
    }
    // With an alpha channel the window is cut once its picture, clear outside the region, is
    // painted whole into it.
    s.shapePending = true;
    if (s.pixels) {
        clearOutsideShape(w);
        s.changes.invalidate();
        if (s.mapped) paint(w);
    }
    XFlush(st_.dpy);
}

void X11Platform::setEllipseRegion(WindowId w, int left, int top, int right, int bottom) {
    WindowSlot& s = slot(w);
    s.region = WindowSlot::Region::Ellipse;
    s.ellipse[0] = left;
    s.ellipse[1] = top;
    s.ellipse[2] = right;
    s.ellipse[3] = bottom;
    cutRegion(w);
}

void X11Platform::setPolygonRegion(WindowId w, std::span<const PointI> points) {
    WindowSlot& s = slot(w);
    s.region = WindowSlot::Region::Polygon;
    s.polygon.assign(points.begin(), points.end());
    cutRegion(w);
}

void X11Platform::cutRegion(WindowId w) {
    // The program's region, in logical pixels, cut at the device scale: the circle and the
    // outline are as fine as the pixels, not a doubled staircase.
    const WindowSlot& s = slot(w);
    const int k = st_.scale;
    if (s.region == WindowSlot::Region::Ellipse) {
        setShape(w, EllipseShape(s.ellipse[0] * k, s.ellipse[1] * k, s.ellipse[2] * k, s.ellipse[3] * k));
    } else if (s.region == WindowSlot::Region::Polygon) {
        std::vector<PointI> points(s.polygon);
        for (PointI& p : points) p = {p.x * k, p.y * k};
        setShape(w, PolygonShape(points));
    }
}

void X11Platform::clearOutsideShape(WindowId w) {
    // Pixels outside the window's region are fully transparent (zero, as premultiplied alpha
    // has it), so a compositor shows nothing of them even where it ignores the shape.
    WindowSlot& s = slot(w);
    if (!s.shaped || !s.pixels) return;
    std::vector<std::uint8_t> inside(static_cast<std::size_t>(s.imageWidth) * s.imageHeight, 0);
    for (const ShapeRect& r : s.shape) {
        // The region is in window pixels; the image sits at the surface offset.
        for (int y = std::max(r.y - s.offsetY, 0); y < std::min(r.y + r.height - s.offsetY, s.imageHeight); ++y) {
            const int x0 = std::max(r.x - s.offsetX, 0), x1 = std::min(r.x + r.width - s.offsetX, s.imageWidth);
            if (x0 < x1)
                std::fill(inside.begin() + static_cast<std::ptrdiff_t>(y) * s.imageWidth + x0,
                          inside.begin() + static_cast<std::ptrdiff_t>(y) * s.imageWidth + x1, std::uint8_t{1});
        }
    }
    for (std::size_t i = 0; i < inside.size(); ++i)
        if (!inside[i]) s.pixels[i] = 0;
}

void X11Platform::setSurfaceOffset(WindowId w, int x, int y) {
    WindowSlot& s = slot(w);
    s.logicalOffsetX = x;
    s.logicalOffsetY = y;
    x *= st_.scale;
    y *= st_.scale;
    if (s.offsetX == x && s.offsetY == y) return;
    s.offsetX = x;
    s.offsetY = y;
    if (s.xid && s.visible && s.ximage && !st_.lost) {
        XClearWindow(st_.dpy, s.xid);
        paint(w);
    }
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
        // A manager that ends leaves the windows ordinary ones, kept on top as without one.
        if (ev.type == PropertyNotify && ev.xproperty.atom == st_.atoms.netSupportingWmCheck && st_.managed &&
            !windowManagerRunning()) {
            st_.managed = false;
            keepTopmostAbove();
        }
        // The manager restacked the clock's or the shadow's frame (it raised the clock on a
        // click, say): the shadow goes back just under the clock.
        if (st_.managed && (ev.type == ConfigureNotify || ev.type == MapNotify)) {
            const Window w = ev.type == ConfigureNotify ? ev.xconfigure.window : ev.xmap.window;
            // So does any window coming up over a clock in front, where the manager keeps no
            // "above" layer.
            if (w == slot(WindowId::Clock).topLevel || w == slot(WindowId::Shadow).topLevel ||
                (slot(WindowId::Clock).topmost && st_.aboveSupported != 1))
                answerRestack(w);
        }
        trackForeign(ev);
        return;
    }
    const int index = indexOf(target);
    if (index < 0) return;
    const auto id = static_cast<WindowId>(index);
    WindowSlot& s = slot(id);
    PlatformEvents* events = liveEvents();

    switch (ev.type) {
        case Expose:
            if (ev.xexpose.count == 0) paint(id);
            break;
        case UnmapNotify:
            s.mapped = false;
            break;
        case ConfigureNotify:
            // The manager tells a managed window its place on the screen by a sent event (the
            // server's own ones give the place in the frame). The program's idea of the place
            // is kept, as it asked for it, until the manager moves the window by itself.
            if (st_.managed && ev.xconfigure.send_event) {
                const int x = ev.xconfigure.x, y = ev.xconfigure.y;
                if (x == s.x && y == s.y) {
                    s.movesAsked = 0;
                } else if (s.mapAskedAt >= 0 && MonotonicMs() - s.mapAskedAt < kPlacingMs && s.placesReasked < 3) {
                    // Placed by the manager as it mapped the window (tiling managers centre the
                    // windows they float): the window goes where the program has it.
                    ++s.placesReasked;
                    applyPosition(id);
                } else if (s.movesAsked > 0) {
                    --s.movesAsked;  // the answer to an earlier request
                } else {
                    s.x = x;
                    s.y = y;
                }
            }
            break;
        case ReparentNotify:
            // Framed (or let go) by the manager: the frame is what the manager stacks.
            s.topLevel = topLevelOf(s.xid);
            break;
        case MapNotify:
            s.mapped = true;
            if (st_.managed) {
                s.topLevel = topLevelOf(s.xid);
                answerRestack(s.topLevel);
            }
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
            // Pointer events another client sent (not the user's hand) drag and click nothing.
            if (button == kNoButton || id == WindowId::Shadow || ev.xbutton.send_event) break;
            const double x = Logical(ev.xbutton.x - s.offsetX), y = Logical(ev.xbutton.y - s.offsetY);
            // The user's last action, for the manager's focus-stealing prevention.
            st_.userTime = ev.xbutton.time;
            if (st_.managed) {
                const long t = static_cast<long>(ev.xbutton.time);
                SetLongs(d, s.xid, st_.atoms.netWmUserTime, XA_CARDINAL, &t, 1);
            }
            if (!st_.pointerGrabbed) {
                // The drag follows the pointer wherever it goes while a button is held.
                st_.pointerGrabbed = XGrabPointer(d, s.xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                                  GrabModeAsync, GrabModeAsync, 0, 0, ev.xbutton.time) == GrabSuccess;
            }
            if (id == WindowId::Clock) {
                st_.clockButtons = HeldButtons(ev.xbutton.state) | static_cast<unsigned>(button);
                st_.panelActive = false;  // a click on the clock makes it the active window
                // and gives it the keyboard, for its menu key. Only a click does: the clock
                // asks for no focus when it is mapped, so it never takes it from the user's window.
                XSetInputFocus(d, s.xid, RevertToPointerRoot, ev.xbutton.time);
            } else if (!st_.panelActive) {
                // A click on the inactive panel activates it, as a click on a window does.
                st_.panelActive = true;
                XSetInputFocus(d, s.xid, RevertToPointerRoot, CurrentTime);
                st_.posted.push_back(Posted::PanelActivated);
            }
            if (events) events->onPress(id, button, x, y);
            break;
        }
        case KeyPress: {
            // The menu key (or Shift+F10) on the clock opens the panel; Escape on the panel
            // closes it as Close does.
            const KeySym key = XLookupKeysym(&ev.xkey, 0);
            const bool menuKey = key == XK_Menu || (key == XK_F10 && (ev.xkey.state & ShiftMask));
            if (id == WindowId::Clock && menuKey) {
                if (events) events->onMenuKey();
            } else if (id == WindowId::Panel && key == XK_Escape) {
                if (events) events->onPanelCloseRequest();
            }
            break;
        }
        case ButtonRelease: {
            const MouseButton button = ButtonOf(ev.xbutton.button);
            if (button == kNoButton || id == WindowId::Shadow || ev.xbutton.send_event) break;
            const unsigned held = HeldButtons(ev.xbutton.state) & ~static_cast<unsigned>(button);
            const double x = Logical(ev.xbutton.x - s.offsetX), y = Logical(ev.xbutton.y - s.offsetY);
            if (id == WindowId::Clock) st_.clockButtons = held;
            if (held == 0 && st_.pointerGrabbed) {
                XUngrabPointer(d, ev.xbutton.time);
                st_.pointerGrabbed = false;
            }
            if (events) events->onRelease(id, button, x, y);
            break;
        }
        case MotionNotify: {
            if (id == WindowId::Shadow || ev.xmotion.send_event) break;
            // Only the newest position of a burst matters, as with the system's mouse moves.
            XEvent newer;
            while (XCheckTypedWindowEvent(d, s.xid, MotionNotify, &newer)) ev = newer;
            if (events)
                events->onMove(id, HeldButtons(ev.xmotion.state), Logical(ev.xmotion.x - s.offsetX),
                               Logical(ev.xmotion.y - s.offsetY));
            break;
        }
        case ClientMessage:
            if (ev.xclient.message_type == st_.atoms.wmProtocols &&
                static_cast<Atom>(ev.xclient.data.l[0]) == st_.atoms.wmDeleteWindow && events) {
                if (id == WindowId::Clock) events->onCloseRequest();
                else if (id == WindowId::Panel) events->onPanelCloseRequest();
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
        PlatformEvents* events = liveEvents();
        if (!events) return;
        switch (p) {
            case Posted::PanelActivated:
                if (slot(WindowId::Panel).visible) events->onPanelActivated();
                break;
            case Posted::ClockPointerMoved: {
                if (!(st_.clockButtons & static_cast<unsigned>(MouseButton::Left))) break;
                const WindowSlot& s = slot(WindowId::Clock);
                Window r = 0, child = 0;
                int rx = 0, ry = 0, wx = 0, wy = 0;
                unsigned mask = 0;
                if (XQueryPointer(st_.dpy, s.xid, &r, &child, &rx, &ry, &wx, &wy, &mask) && (mask & Button1Mask)) {
                    // The window's own idea of its place, not the server's, which may lag.
                    events->onMove(WindowId::Clock, HeldButtons(mask), Logical(rx - s.x - s.offsetX),
                                   Logical(ry - s.y - s.offsetY));
                }
                break;
            }
        }
    }
}

}  // namespace hv::x11
