// Showing the visible surfaces: each present converts the surface into the window's image (the
// visual's 32-bit pixels) and puts it into the window at the surface offset; Expose puts the
// same image again. Also the capture of the desktop under the clock at start-up.
#include <algorithm>
#include <bit>

#include "shell/x11/x11_xlib.h"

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

}  // namespace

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

void X11Platform::paint(WindowId w) {
    WindowSlot& s = slot(w);
    if (!s.xid || s.image.empty() || !WindowGc(st_) || st_.lost) return;
    XImage* img = XCreateImage(st_.dpy, WindowVisual(st_), static_cast<unsigned>(WindowDepth(st_)), ZPixmap, 0,
                               reinterpret_cast<char*>(s.image.data()), static_cast<unsigned>(s.imageWidth),
                               static_cast<unsigned>(s.imageHeight), 32, s.imageWidth * 4);
    if (!img) return;
    // The words are in this machine's byte order; Xlib swaps them for a server of the other.
    img->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    XPutImage(st_.dpy, s.xid, WindowGc(st_), img, 0, 0, s.offsetX, s.offsetY, static_cast<unsigned>(s.imageWidth),
              static_cast<unsigned>(s.imageHeight));
    img->data = nullptr;  // the pixels belong to the slot
    XDestroyImage(img);
    if (s.shapePending && s.mapped) applyShape(w);
    XFlush(st_.dpy);
}

void X11Platform::present(WindowId w, const Surface& surface) {
    WindowSlot& s = slot(w);
    if (!s.xid || st_.lost) return;
    const PixelFormat& format = WindowFormat(st_);
    s.imageWidth = surface.width();
    s.imageHeight = surface.height();
    s.image.resize(static_cast<std::size_t>(s.imageWidth) * s.imageHeight);
    for (int y = 0; y < s.imageHeight; ++y) {
        const Colour* src = surface.row(y);
        std::uint32_t* out = s.image.data() + static_cast<std::size_t>(y) * s.imageWidth;
        for (int x = 0; x < s.imageWidth; ++x) out[x] = format.encode(src[x]);
    }
    if (st_.argb) clearOutsideShape(w);
    paint(w);
}

void X11Platform::captureDesktop(Surface& dest, int x, int y, int w, int h) {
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
    rootFormat.redMask = img->red_mask ? img->red_mask : rootVisual->red_mask;
    rootFormat.greenMask = img->green_mask ? img->green_mask : rootVisual->green_mask;
    rootFormat.blueMask = img->blue_mask ? img->blue_mask : rootVisual->blue_mask;
    for (int row = y0; row < y1; ++row) {
        Colour* out = dest.row(row - y);
        for (int col = x0; col < x1; ++col) out[col - x] = rootFormat.decode(XGetPixel(img, col - x0, row - y0));
    }
    XDestroyImage(img);
}

}  // namespace hv::x11
