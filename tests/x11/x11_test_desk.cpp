// A stand-in desktop for the X11 tests: a full-screen wallpaper window under everything (so a
// capture of the desktop has something to show), and with --tray a minimal system tray that
// embeds the icons docked with it in a strip at the bottom left; with --dpi N it publishes that
// font dpi (Xft.dpi) in the root's resources. Prints "ready" once both are
// up, "docked" when an icon was embedded and "undocked" when it went.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kTrayHeight = 32;
constexpr int kIconSize = 24;

unsigned long Wallpaper(int x, int y, int w, int h) {
    // A blue-green gradient with a faint weave: recognisably not a flat colour.
    int r = 40 + 48 * y / h + 8 * x / w, g = 84 + 56 * y / h + 20 * x / w, b = 120 + 72 * y / h - 12 * x / w;
    const int weave = ((x + y) & 7) == 0 ? 10 : 0;
    r += weave;
    g += weave;
    b += weave;
    return static_cast<unsigned long>(r) << 16 | static_cast<unsigned long>(g) << 8 | static_cast<unsigned long>(b);
}

}  // namespace

int main(int argc, char** argv) {
    bool tray = false;
    int dpi = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tray") == 0) {
            tray = true;
        } else if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            dpi = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--tray] [--dpi N]\n", argv[0]);
            return 2;
        }
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "x11_test_desk: cannot open the display\n");
        return 1;
    }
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
    attr.override_redirect = True;
    attr.background_pixel = 0;
    attr.event_mask = ExposureMask;
    const Window desk = XCreateWindow(d, root, 0, 0, static_cast<unsigned>(sw), static_cast<unsigned>(sh), 0,
                                      CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attr);
    std::vector<unsigned> pixels(static_cast<std::size_t>(sw) * sh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) pixels[static_cast<std::size_t>(y) * sw + x] = static_cast<unsigned>(Wallpaper(x, y, sw, sh));
    XImage* img = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                               static_cast<unsigned>(sw), static_cast<unsigned>(sh), 32, sw * 4);
    img->byte_order = LSBFirst;
    GC gc = XCreateGC(d, desk, 0, nullptr);
    XMapWindow(d, desk);

    Window strip = 0;
    Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    Atom xembed = XInternAtom(d, "_XEMBED", False);
    if (tray) {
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
    std::printf("ready\n");
    std::fflush(stdout);

    int docked = 0;
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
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
}
