// The tray icon, in whichever form the desktop hosts: a StatusNotifierItem where a watcher runs
// on the session bus (x11_sni.cpp), else the freedesktop system tray protocol: a small window
// of ours painted with the program icon, handed to the tray (the owner of
// _NET_SYSTEM_TRAY_S<screen>) to embed (XEmbed). Either way its left and right buttons reach the
// clock as the Windows tray callback does. Where no tray runs the icon shows nowhere until a
// tray announces itself; it goes back into a tray that restarts, and moves between the two
// forms as the watcher comes and goes.
#include <algorithm>
#include <cstring>

#include "resources/embedded.h"
#include "shell/x11/x11_xlib.h"

namespace hv::x11 {

namespace {

constexpr long kRequestDock = 0;
constexpr long kXembedMapped = 1;
constexpr int kDefaultIconSize = 22;
// Trays size an icon from its normal hints; without them some give it a 1 px wide sliver.
// Those that let the icon choose its length along the tray are asked for a square as thick as
// the tray, within these bounds.
constexpr int kMinIconSize = 16;
constexpr int kMaxIconSize = 64;
// The sizes offered to a status host, which shows the nearest: the icon file's own and the
// usual panel sizes.
constexpr int kPixmapSides[] = {16, 22, 24, 32, 48, 64};

std::vector<ArgbImage> Pixmaps(const std::vector<IconImage>& images) {
    std::vector<ArgbImage> out;
    for (const int side : kPixmapSides) {
        ArgbImage img = ScaledIcon(images, side);
        if (img.width > 0) out.push_back(std::move(img));
    }
    return out;
}

PixelFormat FormatOf(const Visual* v) {
    PixelFormat f;
    f.redMask = v->red_mask;
    f.greenMask = v->green_mask;
    f.blueMask = v->blue_mask;
    return f;
}

// The visual a tray asks its icons to use, or nullptr when it names none (or one this screen
// lacks).
Visual* TrayVisual(Display* d, Window manager, Atom property, int& depth) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Visual* found = nullptr;
    if (XGetWindowProperty(d, manager, property, 0, 1, False, XA_VISUALID, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1) {
        XVisualInfo want{};
        want.visualid = static_cast<VisualID>(*reinterpret_cast<unsigned long*>(data));
        int n = 0;
        if (XVisualInfo* vi = XGetVisualInfo(d, VisualIDMask, &want, &n)) {
            if (n > 0 && vi[0].c_class == TrueColor) {
                found = vi[0].visual;
                depth = vi[0].depth;
            }
            XFree(vi);
        }
    }
    if (data) XFree(data);
    return found;
}

// Whether the tray lines its icons up in a column (_NET_SYSTEM_TRAY_ORIENTATION 1); a tray that
// does not say is taken as a row, the usual panel.
bool TrayIsVertical(Display* d, Window manager, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool vertical = false;
    if (XGetWindowProperty(d, manager, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        vertical = *reinterpret_cast<unsigned long*>(data) == 1;
    if (data) XFree(data);
    return vertical;
}

// The tip's text in the core font's Latin-1: what lies outside it shows as '?'.
std::string Latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned code = c;
        std::size_t n = 1;
        if (c >= 0xC0 && c < 0xE0 && i + 1 < utf8.size()) {
            code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            n = 2;
        } else if (c >= 0xE0) {
            code = 0x100;
            n = c < 0xF0 ? 3 : 4;
        } else if (c >= 0x80) {
            code = 0x100;
        }
        out += code < 0x100 ? static_cast<char>(code) : '?';
        i += n;
    }
    return out;
}

constexpr Colour kTipBackground = 0xFFFFE1;  // the usual pale yellow of tips
constexpr int kTipPad = 4;

}  // namespace

void X11Platform::addTrayIcon(const std::string& tip) {
    TrayState& t = st_.tray;
    t.wanted = true;
    t.tip = tip;
    if (t.images.empty()) t.images = DecodeIco(EmbeddedFile("halvane.ico"));
    if (!t.item) {
        // No session bus is an ordinary desktop without status hosts: the XEmbed icon serves.
        std::string why;
        t.item = StatusItem::Connect(Pixmaps(t.images), tip, why);
        t.dateCheckedAt = -1;
        if (t.item) refreshTrayDate();
    } else {
        t.item->setTip(tip);
    }
    chooseTray();
}

void X11Platform::removeTrayIcon() {
    TrayState& t = st_.tray;
    t.wanted = false;
    t.item.reset();
    destroyTrayWindow();
    XFlush(st_.dpy);
}

bool X11Platform::statusItemHolds() const {
    const TrayState& t = st_.tray;
    if (!t.item) return false;
    switch (t.item->host()) {
        case StatusItem::Host::Asking:
        case StatusItem::Host::Registered:
            return true;
        case StatusItem::Host::Registering:
            // An icon already in a tray stays until the watcher has taken the item; one not yet
            // shown waits for the answer rather than flash up in the tray.
            return !t.manager;
        case StatusItem::Host::Absent:
        case StatusItem::Host::Unhosted:
            break;
    }
    return false;
}

void X11Platform::chooseTray() {
    TrayState& t = st_.tray;
    if (!t.wanted || st_.ended) return;
    if (!statusItemHolds()) {
        dockTrayIcon();
    } else if (t.item->host() == StatusItem::Host::Registered && t.icon) {
        // The status host shows the icon now: out of the tray with the window.
        destroyTrayWindow();
        XFlush(st_.dpy);
    }
}

void X11Platform::handleStatusItem() {
    TrayState& t = st_.tray;
    if (!t.item) return;
    const StatusItem::Host before = t.item->host();
    const bool alive = t.item->process();
    std::deque<MouseButton> buttons = t.item->takeButtons();
    std::deque<TrayCommand> commands = t.item->takeCommands();
    if (!alive) t.item.reset();  // the session bus went away: the XEmbed icon takes over
    if (!t.item || t.item->host() != before) chooseTray();
    for (const MouseButton b : buttons)
        if (PlatformEvents* events = liveEvents()) events->onTrayButton(b);
    // The menu's choices do what the icon's buttons and a close request do.
    for (const TrayCommand c : commands) {
        PlatformEvents* events = liveEvents();
        if (!events) break;
        switch (c) {
            case TrayCommand::OpenPanel: events->onTrayButton(MouseButton::Right); break;
            case TrayCommand::ShowClock: events->onTrayButton(MouseButton::Left); break;
            case TrayCommand::Exit: events->onCloseRequest(); break;
        }
    }
    refreshTrayDate();
}

void X11Platform::refreshTrayDate() {
    TrayState& t = st_.tray;
    if (!t.wanted) return;
    const std::int64_t now = MonotonicMs();
    if (t.dateCheckedAt >= 0 && now - t.dateCheckedAt < 1000) return;
    t.dateCheckedAt = now;
    std::string date = DateText(localTime());
    if (date == t.date) return;
    t.date = std::move(date);
    if (t.item) t.item->setTipText(t.date);
}

int X11Platform::statusItemPollFd(short& events, std::int64_t& timeoutMs) const {
    events = 0;
    timeoutMs = -1;
    return st_.tray.item ? st_.tray.item->pollFd(events, timeoutMs) : -1;
}

void X11Platform::createTrayWindow(XId manager) {
    TrayState& t = st_.tray;
    Display* d = st_.dpy;
    if (!t.visualAtom) t.visualAtom = XInternAtom(d, "_NET_SYSTEM_TRAY_VISUAL", False);
    int depth = st_.depth;
    Visual* visual = TrayVisual(d, manager, t.visualAtom, depth);
    if (!visual) {
        visual = VisualOf(st_);
        depth = st_.depth;
    }
    if (t.icon && t.visual == visual) return;
    destroyTrayWindow();

    t.visual = visual;
    t.depth = depth;
    t.argb = depth == 32;
    t.format = FormatOf(visual);
    t.colormap = visual == VisualOf(st_) ? 0 : XCreateColormap(d, st_.root, visual, AllocNone);
    XSetWindowAttributes attr{};
    unsigned long mask = CWColormap | CWBorderPixel | CWEventMask;
    if (!t.argb && depth == DefaultDepth(d, st_.screen)) {
        attr.background_pixmap = ParentRelative;  // the tray's own background behind the icon
        mask |= CWBackPixmap;
    } else {
        // Clear where the icon is (an ARGB tray composites it), else the window colour.
        attr.background_pixel = t.argb ? 0 : t.format.encode(windowColour());
        mask |= CWBackPixel;
    }
    attr.border_pixel = 0;
    attr.colormap = t.colormap ? t.colormap : st_.colormap;
    attr.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask | EnterWindowMask | LeaveWindowMask;
    t.width = t.height = kDefaultIconSize;
    t.icon = XCreateWindow(d, st_.root, 0, 0, kDefaultIconSize, kDefaultIconSize, 0, depth, InputOutput, visual, mask,
                           &attr);
    XStoreName(d, t.icon, t.tip.c_str());
    SetUtf8(d, t.icon, st_.atoms.netWmName, st_.atoms.utf8String, t.tip.c_str());
    XClassHint cls{const_cast<char*>(kClassName), const_cast<char*>(kClassName)};
    XSetClassHint(d, t.icon, &cls);
    t.hintSide = 0;
    setTrayHints(kMinIconSize);
    const long info[2] = {0, kXembedMapped};  // protocol version 0, map me when embedded
    SetLongs(d, t.icon, st_.atoms.xembedInfo, st_.atoms.xembedInfo, info, 2);
}

void X11Platform::setTrayHints(int side) {
    TrayState& t = st_.tray;
    side = std::clamp(side, kMinIconSize, kMaxIconSize);
    if (!t.icon || side == t.hintSide) return;
    t.hintSide = side;
    XSizeHints hints{};
    hints.flags = PSize | PMinSize | PBaseSize;
    hints.width = hints.height = side;
    hints.min_width = hints.min_height = side;
    hints.base_width = hints.base_height = side;
    XSetWMNormalHints(st_.dpy, t.icon, &hints);
}

void X11Platform::showTrayTip(int rootX, int rootY) {
    TrayState& t = st_.tray;
    Display* d = st_.dpy;
    t.tipLines = {t.tip, DateText(localTime())};
    XFontStruct* font = XQueryFont(d, XGContextFromGC(DefaultGC(d, st_.screen)));
    if (!font) return;
    int width = 0;
    for (const std::string& line : t.tipLines) {
        const std::string text = Latin1(line);
        width = std::max(width, XTextWidth(font, text.c_str(), static_cast<int>(text.size())));
    }
    const int lineHeight = font->ascent + font->descent;
    XFreeFontInfo(nullptr, font, 1);
    const int w = width + 2 * kTipPad;
    const int h = lineHeight * static_cast<int>(t.tipLines.size()) + 2 * kTipPad;
    // Below and right of the pointer, or above it when the tray lies at the bottom, always on
    // the screen.
    const int screenW = DisplayWidth(d, st_.screen), screenH = DisplayHeight(d, st_.screen);
    int x = std::clamp(rootX + 8, 0, std::max(0, screenW - w - 2));
    int y = rootY + 20;
    if (y + h + 2 > screenH) y = std::max(0, rootY - h - 12);
    if (!t.tipWindow) {
        PixelFormat f;
        const Visual* v = DefaultVisual(d, st_.screen);
        f.setMasks(v->red_mask, v->green_mask, v->blue_mask);
        XSetWindowAttributes attr{};
        attr.override_redirect = True;
        attr.background_pixel = f.encode(kTipBackground);
        attr.border_pixel = BlackPixel(d, st_.screen);
        attr.event_mask = ExposureMask;
        t.tipWindow = XCreateWindow(d, st_.root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 1,
                                    CopyFromParent, InputOutput, CopyFromParent,
                                    CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &attr);
        XClassHint cls{const_cast<char*>("halvane-tip"), const_cast<char*>(kClassName)};
        XSetClassHint(d, t.tipWindow, &cls);
        const long tooltip = static_cast<long>(XInternAtom(d, "_NET_WM_WINDOW_TYPE_TOOLTIP", False));
        SetLongs(d, t.tipWindow, st_.atoms.netWmWindowType, XA_ATOM, &tooltip, 1);
    } else {
        XMoveResizeWindow(d, t.tipWindow, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }
    // Its name is its text, for those who read windows rather than pixels.
    const std::string name = t.tipLines[0] + "\n" + t.tipLines[1];
    SetUtf8(d, t.tipWindow, st_.atoms.netWmName, st_.atoms.utf8String, name.c_str());
    XMapRaised(d, t.tipWindow);
    paintTrayTip();
    XFlush(d);
}

void X11Platform::paintTrayTip() {
    TrayState& t = st_.tray;
    if (!t.tipWindow) return;
    Display* d = st_.dpy;
    GC gc = DefaultGC(d, st_.screen);
    XFontStruct* font = XQueryFont(d, XGContextFromGC(gc));
    if (!font) return;
    XClearWindow(d, t.tipWindow);
    XSetForeground(d, gc, BlackPixel(d, st_.screen));
    int y = kTipPad + font->ascent;
    for (const std::string& line : t.tipLines) {
        const std::string text = Latin1(line);
        XDrawString(d, t.tipWindow, gc, kTipPad, y, text.c_str(), static_cast<int>(text.size()));
        y += font->ascent + font->descent;
    }
    XFreeFontInfo(nullptr, font, 1);
}

void X11Platform::hideTrayTip() {
    TrayState& t = st_.tray;
    if (!t.tipWindow) return;
    XDestroyWindow(st_.dpy, t.tipWindow);
    t.tipWindow = 0;
    XFlush(st_.dpy);
}

void X11Platform::destroyTrayWindow() {
    TrayState& t = st_.tray;
    hideTrayTip();
    if (t.icon) XDestroyWindow(st_.dpy, t.icon);
    if (t.colormap) XFreeColormap(st_.dpy, t.colormap);
    t.icon = 0;
    t.colormap = 0;
    t.manager = 0;
    t.visual = nullptr;
    t.scaled = {};
}

void X11Platform::dockTrayIcon() {
    TrayState& t = st_.tray;
    if (!t.wanted || st_.ended || t.manager || statusItemHolds()) return;
    Display* d = st_.dpy;
    const Window owner = XGetSelectionOwner(d, st_.atoms.traySelection);
    if (!owner) return;  // no tray now

    createTrayWindow(owner);
    if (!t.orientationAtom) t.orientationAtom = XInternAtom(d, "_NET_SYSTEM_TRAY_ORIENTATION", False);
    t.vertical = TrayIsVertical(d, owner, t.orientationAtom);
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
    if (!t.icon) return;
    Display* d = st_.dpy;
    XClearWindow(d, t.icon);
    // Square, as large as the tray's space allows, centred in it.
    const int side = std::min(t.width, t.height);
    if (side <= 0) return;
    if (t.scaled.width != side) t.scaled = ScaledIcon(t.images, side);
    if (t.scaled.width != side) return;
    const int ox = (t.width - side) / 2, oy = (t.height - side) / 2;
    const auto uside = static_cast<unsigned>(side);
    const std::vector<std::uint32_t>& src = t.scaled.pixels;
    GC gc = XCreateGC(d, t.icon, 0, nullptr);

    // Over the tray's background: read it back (the window has just been cleared to it) and
    // blend the icon's edge into it.
    XImage* back = t.argb ? nullptr : XGetImage(d, t.icon, ox, oy, uside, uside, AllPlanes, ZPixmap);
    if (back) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const std::uint32_t p = src[static_cast<std::size_t>(y) * side + x];
                if ((p >> 24) == 0) continue;
                const Colour under = t.format.decode(XGetPixel(back, x, y));
                XPutPixel(back, x, y, t.format.encode(Over(p, under)));
            }
        XPutImage(d, t.icon, gc, back, 0, 0, ox, oy, uside, uside);
        XDestroyImage(back);
        XFreeGC(d, gc);
        XFlush(d);
        return;
    }

    // With an alpha channel, premultiplied pixels; without one (the background could not be
    // read), the half-covered pixels count as inside or outside through a clip mask.
    std::vector<std::uint32_t> pixels(src.size());
    const int stride = (side + 7) / 8;
    std::vector<char> bits(static_cast<std::size_t>(stride) * side, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * side + x;
            const std::uint32_t p = src[at];
            if (t.argb) {
                const std::uint32_t q = Premultiplied(p);
                pixels[at] = (q & 0xFF000000u) | t.format.encode(q & kRgbMask);
            } else {
                pixels[at] = t.format.encode(p & kRgbMask);
                if ((p >> 24) >= 128)
                    bits[static_cast<std::size_t>(y) * stride + x / 8] = static_cast<char>(
                        bits[static_cast<std::size_t>(y) * stride + x / 8] | (1 << (x % 8)));
            }
        }
    Pixmap clip = 0;
    if (!t.argb) {
        clip = XCreateBitmapFromData(d, t.icon, bits.data(), uside, uside);
        XSetClipMask(d, gc, clip);
        XSetClipOrigin(d, gc, ox, oy);
    }
    XImage* xi = XCreateImage(d, static_cast<Visual*>(t.visual), static_cast<unsigned>(t.depth), ZPixmap, 0,
                              reinterpret_cast<char*>(pixels.data()), uside, uside, 32, side * 4);
    if (xi) {
        xi->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
        XPutImage(d, t.icon, gc, xi, 0, 0, ox, oy, uside, uside);
        xi->data = nullptr;
        XDestroyImage(xi);
    }
    if (clip) XFreePixmap(d, clip);
    XFreeGC(d, gc);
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
    if (t.tipWindow && ev.xany.window == t.tipWindow) {
        if (ev.type == Expose && ev.xexpose.count == 0) paintTrayTip();
        return true;
    }
    if (!t.icon || ev.xany.window != t.icon) return false;
    switch (ev.type) {
        case EnterNotify:
            if (ev.xcrossing.mode == NotifyNormal) showTrayTip(ev.xcrossing.x_root, ev.xcrossing.y_root);
            break;
        case LeaveNotify:
            hideTrayTip();
            break;
        case Expose:
            if (ev.xexpose.count == 0) paintTrayIcon();
            break;
        case ConfigureNotify:
            if (ev.xconfigure.width != t.width || ev.xconfigure.height != t.height) {
                t.width = ev.xconfigure.width;
                t.height = ev.xconfigure.height;
                paintTrayIcon();
            }
            // A square as thick as the tray; a tray that sizes icons itself gives it that
            // already, one that takes the length from the hints grows it to that.
            if (t.manager) setTrayHints(t.vertical ? t.width : t.height);
            break;
        case ReparentNotify:
            // Back on the root means the tray that held it has gone: keep it off the screen.
            if (ev.xreparent.parent == st_.root) {
                XUnmapWindow(d, t.icon);
                t.manager = 0;
            }
            break;
        case DestroyNotify:
            // A tray that ended without giving the window back took it along: a new one is
            // made for the next tray.
            if (ev.xdestroywindow.window == t.icon) {
                t.icon = 0;
                destroyTrayWindow();
            }
            break;
        case ButtonPress:
            hideTrayTip();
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
