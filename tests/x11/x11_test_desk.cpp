// Stand-ins for the X11 tests. By default a desktop: a full-screen wallpaper window under
// everything (so a capture of the desktop has something to show), with --ordinary as an ordinary
// window instead of an override-redirect one; with --tray a minimal system tray that embeds the
// icons docked with it in a strip at the bottom left; with --dpi N it publishes that font dpi
// (Xft.dpi) in the root's resources; with --compositor it also owns the compositing-manager
// selection and has the server composite the screen. The --ordinary wallpaper is of the desktop
// type, which window managers keep at the bottom. Prints "ready" once up, "docked" when an
// icon was embedded and "undocked" when it went.
// Other roles, one per run:
//   --cover X Y W H RRGGBB   an ordinary window of one colour at that place ("cover")
//   --locker                 a full-screen override-redirect window that raises itself over
//                            any window that is mapped or restacked, as screen lockers do;
//                            prints "raised N" (times it raised itself) when it is stopped
//   --peek WINDOW X Y ...    prints the AARRGGBB pixel at each point of the window's contents
//                            as the compositor sees them, and ends
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <poll.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kTrayHeight = 32;
constexpr int kIconSize = 24;
constexpr unsigned long kLockerColour = 0x102030;

volatile sig_atomic_t gStop = 0;

void OnStop(int) { gStop = 1; }

unsigned long Wallpaper(int x, int y, int w, int h) {
    // A blue-green gradient with a faint weave: recognisably not a flat colour.
    int r = 40 + 48 * y / h + 8 * x / w, g = 84 + 56 * y / h + 20 * x / w, b = 120 + 72 * y / h - 12 * x / w;
    const int weave = ((x + y) & 7) == 0 ? 10 : 0;
    r += weave;
    g += weave;
    b += weave;
    return static_cast<unsigned long>(r) << 16 | static_cast<unsigned long>(g) << 8 | static_cast<unsigned long>(b);
}

int Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [--tray] [--dpi N] [--ordinary] [--compositor]\n"
                 "       %s --cover X Y W H RRGGBB | --locker | --peek WINDOW X Y ...\n",
                 self, self);
    return 2;
}

void Ready() {
    std::printf("ready\n");
    std::fflush(stdout);
}

// Waits for an event or a stop signal; false once stopped.
bool NextEvent(Display* d, XEvent& ev) {
    while (!gStop) {
        if (XPending(d) > 0) {
            XNextEvent(d, &ev);
            return true;
        }
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, 100);
    }
    return false;
}

int Cover(Display* d, int x, int y, int w, int h, unsigned long colour) {
    const Window root = DefaultRootWindow(d);
    XSetWindowAttributes attr{};
    attr.background_pixel = colour;
    const Window win = XCreateWindow(d, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                                     CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attr);
    XStoreName(d, win, "cover");
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PWinGravity;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    hints.win_gravity = StaticGravity;
    XSetWMNormalHints(d, win, &hints);
    XSelectInput(d, win, StructureNotifyMask);
    XMapWindow(d, win);
    XEvent ev;
    do XWindowEvent(d, win, StructureNotifyMask, &ev);
    while (ev.type != MapNotify);
    XSync(d, False);
    Ready();
    while (NextEvent(d, ev)) {
    }
    return 0;
}

int Locker(Display* d) {
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    XSetWindowAttributes attr{};
    attr.override_redirect = True;
    attr.background_pixel = kLockerColour;
    attr.event_mask = VisibilityChangeMask;
    const Window win = XCreateWindow(d, root, 0, 0, static_cast<unsigned>(DisplayWidth(d, screen)),
                                     static_cast<unsigned>(DisplayHeight(d, screen)), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attr);
    XStoreName(d, win, "locker");
    XSelectInput(d, root, SubstructureNotifyMask);
    XMapRaised(d, win);
    XSync(d, False);
    Ready();
    long raised = 0;
    XEvent ev;
    while (NextEvent(d, ev)) {
        // Anything that comes up or is restacked might lie over the lock: back on top.
        const bool other = (ev.type == MapNotify && ev.xmap.window != win) ||
                           (ev.type == ConfigureNotify && ev.xconfigure.window != win);
        const bool covered = ev.type == VisibilityNotify && ev.xvisibility.state != VisibilityUnobscured;
        if (other || covered) {
            XRaiseWindow(d, win);
            XFlush(d);
            ++raised;
        }
    }
    std::printf("raised %ld\n", raised);
    std::fflush(stdout);
    return 0;
}

int Peek(Display* d, Window w, const std::vector<int>& points) {
    XWindowAttributes attr{};
    if (!XGetWindowAttributes(d, w, &attr)) {
        std::fprintf(stderr, "x11_test_desk: no window 0x%lx\n", w);
        return 1;
    }
    // The window's own contents, as a compositor takes them; the server composites the screen
    // itself (the --compositor desk), so this is the pixmap it keeps for the window.
    const Pixmap p = XCompositeNameWindowPixmap(d, w);
    XImage* img = XGetImage(d, p, 0, 0, static_cast<unsigned>(attr.width), static_cast<unsigned>(attr.height),
                            AllPlanes, ZPixmap);
    if (!img) {
        std::fprintf(stderr, "x11_test_desk: cannot read the contents of 0x%lx\n", w);
        return 1;
    }
    std::printf("depth %d\n", attr.depth);
    for (std::size_t i = 0; i + 1 < points.size(); i += 2)
        std::printf("%08lx\n", XGetPixel(img, points[i], points[i + 1]));
    XDestroyImage(img);
    XFreePixmap(d, p);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool tray = false, ordinary = false, compositor = false, locker = false;
    int dpi = 0;
    std::vector<long> cover;
    Window peek = 0;
    std::vector<int> points;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tray") == 0) {
            tray = true;
        } else if (std::strcmp(argv[i], "--ordinary") == 0) {
            ordinary = true;
        } else if (std::strcmp(argv[i], "--compositor") == 0) {
            compositor = true;
        } else if (std::strcmp(argv[i], "--locker") == 0) {
            locker = true;
        } else if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            dpi = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--cover") == 0 && i + 5 < argc) {
            for (int k = 1; k <= 4; ++k) cover.push_back(std::atol(argv[i + k]));
            cover.push_back(std::strtol(argv[i + 5], nullptr, 16));
            i += 5;
        } else if (std::strcmp(argv[i], "--peek") == 0 && i + 1 < argc) {
            peek = static_cast<Window>(std::strtoul(argv[++i], nullptr, 0));
            while (i + 1 < argc) points.push_back(std::atoi(argv[++i]));
        } else {
            return Usage(argv[0]);
        }
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "x11_test_desk: cannot open the display\n");
        return 1;
    }
    struct sigaction sa{};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    if (peek) return Peek(d, peek, points);
    if (cover.size() == 5)
        return Cover(d, static_cast<int>(cover[0]), static_cast<int>(cover[1]), static_cast<int>(cover[2]),
                     static_cast<int>(cover[3]), static_cast<unsigned long>(cover[4]));
    if (locker) return Locker(d);

    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const int sw = DisplayWidth(d, screen), sh = DisplayHeight(d, screen);
    if (DefaultDepth(d, screen) != 24) {
        std::fprintf(stderr, "x11_test_desk: needs a 24-bit screen\n");
        return 1;
    }

    if (dpi > 0) {
        // The desktop's font dpi setting, as a settings daemon publishes it.
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(d, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.c_str()), static_cast<int>(resources.size()));
    }

    XSetWindowAttributes attr{};
    attr.override_redirect = ordinary ? False : True;
    attr.background_pixel = 0;
    attr.event_mask = ExposureMask;
    const Window desk = XCreateWindow(d, root, 0, 0, static_cast<unsigned>(sw), static_cast<unsigned>(sh), 0,
                                      CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attr);
    XStoreName(d, desk, "desk");
    if (ordinary) {
        // A window manager keeps a desktop window at the bottom, unframed, where it is.
        const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
        XChangeProperty(d, desk, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
    }
    std::vector<unsigned> pixels(static_cast<std::size_t>(sw) * sh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) pixels[static_cast<std::size_t>(y) * sw + x] = static_cast<unsigned>(Wallpaper(x, y, sw, sh));
    XImage* img = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                               static_cast<unsigned>(sw), static_cast<unsigned>(sh), 32, sw * 4);
    img->byte_order = LSBFirst;
    GC gc = XCreateGC(d, desk, 0, nullptr);
    XMapWindow(d, desk);

    if (compositor) {
        // The server composites the top-level windows itself (with their alpha); owning the
        // selection tells programs that a compositor runs.
        XCompositeRedirectSubwindows(d, root, CompositeRedirectAutomatic);
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        const Window owner = XCreateSimpleWindow(d, root, -1, -1, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, XInternAtom(d, name.c_str(), False), owner, CurrentTime);
    }

    Window strip = 0;
    Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    Atom xembed = XInternAtom(d, "_XEMBED", False);
    if (tray) {
        attr.override_redirect = True;
        attr.background_pixel = 0x202020;
        attr.event_mask = SubstructureNotifyMask;
        strip = XCreateWindow(d, root, 0, sh - kTrayHeight, 200, kTrayHeight, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attr);
        XMapWindow(d, strip);
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        const Atom selection = XInternAtom(d, name.c_str(), False);
        XSetSelectionOwner(d, selection, strip, CurrentTime);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = root;
        ev.xclient.message_type = XInternAtom(d, "MANAGER", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = CurrentTime;
        ev.xclient.data.l[1] = static_cast<long>(selection);
        ev.xclient.data.l[2] = static_cast<long>(strip);
        XSendEvent(d, root, False, StructureNotifyMask, &ev);
    }
    XSync(d, False);
    Ready();

    int docked = 0;
    XEvent ev;
    while (NextEvent(d, ev)) {
        if (ev.type == Expose && ev.xexpose.window == desk) {
            XPutImage(d, desk, gc, img, ev.xexpose.x, ev.xexpose.y, ev.xexpose.x, ev.xexpose.y,
                      static_cast<unsigned>(ev.xexpose.width), static_cast<unsigned>(ev.xexpose.height));
        } else if (ev.type == ClientMessage && ev.xclient.window == strip && ev.xclient.message_type == opcode &&
                   ev.xclient.data.l[1] == 0) {
            const Window icon = static_cast<Window>(ev.xclient.data.l[2]);
            XSelectInput(d, icon, StructureNotifyMask);
            XReparentWindow(d, icon, strip, 4 + docked * (kIconSize + 4), (kTrayHeight - kIconSize) / 2);
            XResizeWindow(d, icon, kIconSize, kIconSize);
            XMapWindow(d, icon);
            XEvent note{};
            note.xclient.type = ClientMessage;
            note.xclient.window = icon;
            note.xclient.message_type = xembed;
            note.xclient.format = 32;
            note.xclient.data.l[0] = CurrentTime;
            note.xclient.data.l[1] = 0;  // XEMBED_EMBEDDED_NOTIFY
            note.xclient.data.l[3] = static_cast<long>(strip);
            XSendEvent(d, icon, False, NoEventMask, &note);
            XSync(d, False);
            ++docked;
            std::printf("docked\n");
            std::fflush(stdout);
        } else if (ev.type == DestroyNotify && ev.xdestroywindow.event == strip) {
            std::printf("undocked\n");
            std::fflush(stdout);
        }
    }
    img->data = nullptr;  // the pixels belong to the vector
    XDestroyImage(img);
    return 0;
}
