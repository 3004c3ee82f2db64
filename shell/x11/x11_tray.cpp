// The tray icon, by the freedesktop system tray protocol: a small window of ours painted with
// the program icon, handed to the tray (the owner of _NET_SYSTEM_TRAY_S<screen>) to embed
// (XEmbed). Its left and right button-downs reach the clock as the Windows tray callback does,
// as a clock-window mouse move whose x is the button message. Where no tray runs the icon
// shows nowhere until a tray announces itself, and it goes back into a tray that restarts.
#include <algorithm>
#include <cstring>

#include "resources/embedded.h"
#include "shell/x11/x11_xlib.h"

namespace hv::x11 {

namespace {

constexpr long kRequestDock = 0;
constexpr long kXembedMapped = 1;
constexpr int kDefaultIconSize = 22;

}  // namespace

void X11Platform::addTrayIcon(const std::string& tip) {
    TrayState& t = st_.tray;
    t.wanted = true;
    t.tip = tip;
    if (t.images.empty()) t.images = DecodeIco(EmbeddedFile("halvane.ico"));
    dockTrayIcon();
}

void X11Platform::removeTrayIcon() {
    TrayState& t = st_.tray;
    t.wanted = false;
    if (t.icon) XDestroyWindow(st_.dpy, t.icon);
    t.icon = 0;
    t.manager = 0;
    XFlush(st_.dpy);
}

void X11Platform::dockTrayIcon() {
    TrayState& t = st_.tray;
    if (!t.wanted || st_.ended || t.manager) return;
    Display* d = st_.dpy;
    const Window owner = XGetSelectionOwner(d, st_.atoms.traySelection);
    if (!owner) return;  // no tray now

    if (!t.icon) {
        XSetWindowAttributes attr{};
        unsigned long mask = CWColormap | CWBorderPixel | CWEventMask;
        if (st_.depth == DefaultDepth(d, st_.screen)) {
            attr.background_pixmap = ParentRelative;  // the tray's own background behind the icon
            mask |= CWBackPixmap;
        } else {
            attr.background_pixel = st_.format.encode(windowColour());
            mask |= CWBackPixel;
        }
        attr.border_pixel = 0;
        attr.colormap = st_.colormap;
        attr.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
        t.width = t.height = kDefaultIconSize;
        t.icon = XCreateWindow(d, st_.root, 0, 0, kDefaultIconSize, kDefaultIconSize, 0, st_.depth, InputOutput,
                               VisualOf(st_), mask, &attr);
        XStoreName(d, t.icon, t.tip.c_str());
        SetUtf8(d, t.icon, st_.atoms.netWmName, st_.atoms.utf8String, t.tip.c_str());
        XClassHint cls{const_cast<char*>(kClassName), const_cast<char*>(kClassName)};
        XSetClassHint(d, t.icon, &cls);
        const long info[2] = {0, kXembedMapped};  // protocol version 0, map me when embedded
        SetLongs(d, t.icon, st_.atoms.xembedInfo, st_.atoms.xembedInfo, info, 2);
    }
    // Hearing of the tray's end lets the icon wait for the next one.
    XSelectInput(d, owner, StructureNotifyMask);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = owner;
    ev.xclient.message_type = st_.atoms.trayOpcode;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = kRequestDock;
    ev.xclient.data.l[2] = static_cast<long>(t.icon);
    XSendEvent(d, owner, False, NoEventMask, &ev);
    t.manager = owner;
    XFlush(d);
}

void X11Platform::paintTrayIcon() {
    TrayState& t = st_.tray;
    if (!t.icon || !st_.gc) return;
    Display* d = st_.dpy;
    XClearWindow(d, t.icon);
    const IconImage* img = PickIcon(t.images, t.width, t.height);
    if (!img) return;
    // Shown at its own size, centred: the icon's pixels stay crisp. A tray smaller than the
    // smallest image gets its top-left corner.
    const int ox = std::max(0, (t.width - img->width) / 2), oy = std::max(0, (t.height - img->height) / 2);
    std::vector<std::uint32_t> pixels(img->pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = st_.format.encode(img->pixels[i]);
    // The icon's mask as a clip bitmap: the tray's background shows where the icon is clear.
    const int stride = (img->width + 7) / 8;
    std::vector<char> bits(static_cast<std::size_t>(stride) * img->height, 0);
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x)
            if (img->opaque[static_cast<std::size_t>(y) * img->width + x])
                bits[static_cast<std::size_t>(y) * stride + x / 8] = static_cast<char>(
                    bits[static_cast<std::size_t>(y) * stride + x / 8] | (1 << (x % 8)));
    const Pixmap clip = XCreateBitmapFromData(d, t.icon, bits.data(), static_cast<unsigned>(img->width),
                                              static_cast<unsigned>(img->height));
    XImage* xi = XCreateImage(d, VisualOf(st_), static_cast<unsigned>(st_.depth), ZPixmap, 0,
                              reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(img->width),
                              static_cast<unsigned>(img->height), 32, img->width * 4);
    if (xi) {
        xi->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
        GC gc = GcOf(st_);
        XSetClipMask(d, gc, clip);
        XSetClipOrigin(d, gc, ox, oy);
        XPutImage(d, t.icon, gc, xi, 0, 0, ox, oy, static_cast<unsigned>(img->width),
                  static_cast<unsigned>(img->height));
        XSetClipMask(d, gc, 0);
        XSetClipOrigin(d, gc, 0, 0);
        xi->data = nullptr;
        XDestroyImage(xi);
    }
    XFreePixmap(d, clip);
    XFlush(d);
}

bool X11Platform::handleTrayEvent(XEvent& ev) {
    TrayState& t = st_.tray;
    Display* d = st_.dpy;
    if (ev.type == ClientMessage && ev.xclient.window == st_.root && ev.xclient.message_type == st_.atoms.manager &&
        static_cast<Atom>(ev.xclient.data.l[1]) == st_.atoms.traySelection) {
        // A tray started: dock with it when the icon is wanted and not docked.
        if (t.manager && t.manager != static_cast<Window>(ev.xclient.data.l[2])) t.manager = 0;
        dockTrayIcon();
        return true;
    }
    if (t.manager && ev.type == DestroyNotify && ev.xdestroywindow.window == t.manager) {
        t.manager = 0;  // the tray went away; a new one will announce itself
        return true;
    }
    if (!t.icon || ev.xany.window != t.icon) return false;
    switch (ev.type) {
        case Expose:
            if (ev.xexpose.count == 0) paintTrayIcon();
            break;
        case ConfigureNotify:
            if (ev.xconfigure.width != t.width || ev.xconfigure.height != t.height) {
                t.width = ev.xconfigure.width;
                t.height = ev.xconfigure.height;
                paintTrayIcon();
            }
            break;
        case ReparentNotify:
            // Back on the root means the tray that held it has gone: keep it off the screen.
            if (ev.xreparent.parent == st_.root) {
                XUnmapWindow(d, t.icon);
                t.manager = 0;
            }
            break;
        case ButtonPress:
            if (PlatformEvents* events = liveEvents()) {
                if (ev.xbutton.button == Button1) events->onTrayButton(MouseButton::Left);
                else if (ev.xbutton.button == Button3) events->onTrayButton(MouseButton::Right);
            }
            break;
        default:
            break;
    }
    return true;
}

}  // namespace hv::x11
