// Showing the visible surfaces. Each window keeps its last frame in the visual's pixels; a
// present writes only the rectangles its change tracker reports into that image and sends only
// those, through shared memory where the server offers it (MIT-SHM) and with XPutImage
// otherwise. An unchanged frame sends nothing, and a hidden window is only written to: its
// Expose on being mapped sends the image whole. Also the capture of the desktop under the
// clock at start-up.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "shell/x11/x11_xlib.h"

#include <X11/extensions/XShm.h>

namespace hv::x11 {

namespace {

int Shift(unsigned long mask) { return mask ? std::countr_zero(mask) : 0; }
int Bits(unsigned long mask) { return std::popcount(mask); }

// An 8-bit channel into a mask of any width, and back.
unsigned long Put(unsigned v, unsigned long mask) {
    const int bits = Bits(mask);
    if (bits == 0) return 0;
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(v) << (bits - 8) : v >> (8 - bits);
    return (scaled << Shift(mask)) & mask;
}

unsigned Get(unsigned long pixel, unsigned long mask) {
    const int bits = Bits(mask);
    if (bits == 0) return 0;
    const unsigned long v = (pixel & mask) >> Shift(mask);
    if (bits >= 8) return static_cast<unsigned>(v >> (bits - 8));
    // Spread a narrow channel over 0..255.
    return static_cast<unsigned>(v * 255 / ((1ul << bits) - 1));
}

bool ByteWide(unsigned long mask) { return Bits(mask) == 8 && (mask >> Shift(mask)) == 0xFF && Shift(mask) <= 24; }

constexpr int kNativeOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

// The attach of a segment the server cannot reach (a remote server, another IPC namespace)
// fails with an error, reported here while the attach is waited for.
int gShmOpcode = 0;
bool gShmFailed = false;
int TrapShmErrors(Display*, XErrorEvent* e) {
    if (e->request_code == gShmOpcode) gShmFailed = true;
    return 0;
}

}  // namespace

void PixelFormat::setMasks(unsigned long red, unsigned long green, unsigned long blue) {
    redMask = red;
    greenMask = green;
    blueMask = blue;
    bytes = ByteWide(red) && ByteWide(green) && ByteWide(blue);
    redShift = Shift(red);
    greenShift = Shift(green);
    blueShift = Shift(blue);
}

std::uint32_t PixelFormat::encode(Colour c) const {
    if (plain()) return static_cast<std::uint32_t>((c & kRgbMask) | alphaMask);
    return static_cast<std::uint32_t>(Put((c >> 16) & 0xFF, redMask) | Put((c >> 8) & 0xFF, greenMask) |
                                      Put(c & 0xFF, blueMask) | alphaMask);
}

Colour PixelFormat::decode(unsigned long pixel) const {
    if (plain()) return static_cast<Colour>(pixel) & kRgbMask;
    return static_cast<Colour>(Get(pixel, redMask)) << 16 | static_cast<Colour>(Get(pixel, greenMask)) << 8 |
           static_cast<Colour>(Get(pixel, blueMask));
}

void PixelFormat::encodeRow(const Colour* from, std::uint32_t* to, int n) const {
    if (n <= 0) return;
    const auto alpha = static_cast<std::uint32_t>(alphaMask);
    if (plain() && alpha == 0) {
        // Stored surface pixels keep their top byte 0: they are the visual's pixels already.
        std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(Colour));
    } else if (plain()) {
        for (int x = 0; x < n; ++x) to[x] = from[x] | alpha;  // opaque in an alpha visual
    } else if (bytes) {
        const int rs = redShift, gs = greenShift, bs = blueShift;
        for (int x = 0; x < n; ++x) {
            const Colour c = from[x];
            to[x] = (c >> 16 & 0xFFu) << rs | (c >> 8 & 0xFFu) << gs | (c & 0xFFu) << bs | alpha;
        }
    } else {
        for (int x = 0; x < n; ++x) to[x] = encode(from[x]);
    }
}

// --- the images ---------------------------------------------------------------------------------

void X11Platform::openSharedMemory() {
    int event = 0, error = 0;
    st_.shmUsable = XShmQueryExtension(st_.dpy) &&
                    XQueryExtension(st_.dpy, "MIT-SHM", &st_.shmOpcode, &event, &error);
}

bool X11Platform::allocSharedImage(WindowSlot& s, int width, int height) {
    if (!st_.shmUsable) return false;
    auto* info = new XShmSegmentInfo{};
    XImage* img = XShmCreateImage(st_.dpy, WindowVisual(st_), static_cast<unsigned>(WindowDepth(st_)), ZPixmap, nullptr, info,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Only a layout of plain 32-bit words in this machine's order is written directly.
    if (!img || img->bits_per_pixel != 32 || img->bytes_per_line != width * 4 || img->byte_order != kNativeOrder) {
        if (img) XDestroyImage(img);
        delete info;
        st_.shmUsable = false;
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(img->bytes_per_line) * static_cast<std::size_t>(height);
    info->shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    void* addr = info->shmid >= 0 ? shmat(info->shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    bool attached = false;
    if (addr != reinterpret_cast<void*>(-1)) {
        info->shmaddr = img->data = static_cast<char*>(addr);
        info->readOnly = True;
        gShmOpcode = st_.shmOpcode;
        gShmFailed = false;
        XErrorHandler previous = XSetErrorHandler(TrapShmErrors);
        attached = XShmAttach(st_.dpy, info) != 0;
        XSync(st_.dpy, False);
        XSetErrorHandler(previous);
        attached = attached && !gShmFailed;
    }
    // Marked for removal at once: it goes when both sides have let go, however the program ends.
    if (info->shmid >= 0) shmctl(info->shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (addr != reinterpret_cast<void*>(-1)) shmdt(addr);
        img->data = nullptr;
        XDestroyImage(img);
        delete info;
        st_.shmUsable = false;  // the connection's way from now on
        return false;
    }
    s.ximage = img;
    s.shmInfo = info;
    s.pixels = reinterpret_cast<std::uint32_t*>(img->data);
    return true;
}

bool X11Platform::allocImage(WindowSlot& s, int width, int height) {
    releaseImage(s);
    s.changes.invalidate();  // whatever the window was given before is gone with the image
    if (width <= 0 || height <= 0) return false;
    if (!allocSharedImage(s, width, height)) {
        s.image.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        XImage* img = XCreateImage(st_.dpy, WindowVisual(st_), static_cast<unsigned>(WindowDepth(st_)), ZPixmap, 0,
                                   reinterpret_cast<char*>(s.image.data()), static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 32, width * 4);
        if (!img) {
            s.image.clear();
            return false;
        }
        // The words are in this machine's byte order; Xlib swaps them for a server of the other.
        img->byte_order = kNativeOrder;
        s.ximage = img;
        s.pixels = s.image.data();
    }
    s.imageWidth = width;
    s.imageHeight = height;
    return true;
}

void X11Platform::releaseImage(WindowSlot& s) {
    auto* img = static_cast<XImage*>(s.ximage);
    if (auto* info = static_cast<XShmSegmentInfo*>(s.shmInfo)) {
        // The server may still be reading the segment for a request in flight.
        XShmDetach(st_.dpy, info);
        XSync(st_.dpy, False);
        shmdt(info->shmaddr);
        delete info;
    }
    if (img) {
        img->data = nullptr;  // the pixels belong to the slot or the segment
        XDestroyImage(img);
    }
    s.ximage = nullptr;
    s.shmInfo = nullptr;
    s.pixels = nullptr;
    s.image.clear();
    s.image.shrink_to_fit();
    s.imageWidth = s.imageHeight = 0;
}

// --- presenting ---------------------------------------------------------------------------------

void X11Platform::putRect(WindowSlot& s, const ChangeRect& r) {
    auto* img = static_cast<XImage*>(s.ximage);
    const auto w = static_cast<unsigned>(r.width), h = static_cast<unsigned>(r.height);
    // The server copies from the segment when it gets to the request. Writing the next frame
    // meanwhile is harmless: the segment always holds the newest frame, and every rectangle
    // that changed since is sent again after it.
    if (s.shmInfo)
        XShmPutImage(st_.dpy, s.xid, WindowGc(st_), img, r.x, r.y, s.offsetX + r.x, s.offsetY + r.y, w, h, False);
    else
        XPutImage(st_.dpy, s.xid, WindowGc(st_), img, r.x, r.y, s.offsetX + r.x, s.offsetY + r.y, w, h);
}

void X11Platform::paint(WindowId w) {
    WindowSlot& s = slot(w);
    if (!s.xid || !s.ximage || !WindowGc(st_) || !s.visible || st_.lost) return;
    putRect(s, {0, 0, s.imageWidth, s.imageHeight});
    // In an alpha visual the shape goes on once the mapped window has been painted whole.
    if (s.shapePending && s.mapped) applyShape(w);
    XFlush(st_.dpy);
}

void X11Platform::present(WindowId w, const Surface& surface) {
    WindowSlot& s = slot(w);
    if (!s.xid || !WindowGc(st_) || st_.lost) return;
    if (surface.width() != s.imageWidth || surface.height() != s.imageHeight || !s.ximage) {
        if (!allocImage(s, surface.width(), surface.height())) return;
    }
    const std::vector<ChangeRect>& rects = s.changes.update(surface);
    if (rects.empty()) return;  // the window shows this frame already: no request at all
    const PixelFormat& format = WindowFormat(st_);
    for (const ChangeRect& r : rects)
        for (int y = r.y; y < r.y + r.height; ++y)
            format.encodeRow(surface.row(y) + r.x,
                                 s.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.imageWidth) + r.x,
                                 r.width);
    // Outside the region an alpha visual shows nothing.
    if (st_.argb) clearOutsideShape(w);
    // A hidden window keeps the frame for the Expose that follows its mapping.
    if (!s.visible) return;
    for (const ChangeRect& r : rects) putRect(s, r);
    flushIfSent();
}

void X11Platform::captureDesktop(Surface& dest, int x, int y, int w, int h) {
    // The logical rectangle's device pixels.
    x *= st_.scale;
    y *= st_.scale;
    w *= st_.scale;
    h *= st_.scale;
    const int cw = std::min(w, dest.width()), ch = std::min(h, dest.height());
    if (cw <= 0 || ch <= 0) return;
    // What lies off the screen is black.
    for (int row = 0; row < ch; ++row) std::fill(dest.row(row), dest.row(row) + cw, Colour{0});
    const int sw = DisplayWidth(st_.dpy, st_.screen), sh = DisplayHeight(st_.dpy, st_.screen);
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + cw, sw), y1 = std::min(y + ch, sh);
    if (x0 >= x1 || y0 >= y1) return;
    XImage* img = XGetImage(st_.dpy, st_.root, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                            AllPlanes, ZPixmap);
    if (!img) return;
    // The root's own visual may differ from ours.
    Visual* rootVisual = DefaultVisual(st_.dpy, st_.screen);
    PixelFormat rootFormat;
    rootFormat.setMasks(img->red_mask ? img->red_mask : rootVisual->red_mask,
                        img->green_mask ? img->green_mask : rootVisual->green_mask,
                        img->blue_mask ? img->blue_mask : rootVisual->blue_mask);
    for (int row = y0; row < y1; ++row) {
        Colour* out = dest.row(row - y);
        for (int col = x0; col < x1; ++col) out[col - x] = rootFormat.decode(XGetPixel(img, col - x0, row - y0));
    }
    XDestroyImage(img);
}

}  // namespace hv::x11
