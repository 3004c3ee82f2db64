// Showing the visible surfaces: each present copies what changed since the last one into its
// window's DIB section and blits only those rectangles to the surface control; an unchanged
// frame draws nothing, a hidden window is drawn by its WM_PAINT when it shows, and WM_PAINT
// repaints what it asks for from the same image. Also the capture of the desktop under the
// clock at start-up.
#include <algorithm>
#include <cstring>

#include "shell/win32/win32_platform.h"

namespace hv::win32 {

namespace {

// A 32-bit top-down DIB section: pixel (x, y) is the little-endian word 0x00RRGGBB.
HBITMAP CreateDib(HDC reference, int w, int h, std::uint32_t** bits) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    HBITMAP bmp = CreateDIBSection(reference, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    *bits = bmp ? static_cast<std::uint32_t*>(p) : nullptr;
    return bmp;
}

}  // namespace

bool Dib::ensure(int w, int h) {
    if (bitmap && width == w && height == h) return true;
    release();
    if (w <= 0 || h <= 0) return false;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDib(dc, w, h, &bits);
    if (!dc || !bitmap) {
        release();
        return false;
    }
    previous = SelectObject(dc, bitmap);
    width = w;
    height = h;
    return true;
}

void Dib::release() {
    if (dc && previous) SelectObject(dc, previous);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    *this = Dib{};
}

void PaintSurface(WindowSlot& slot, HDC dc, const RECT& r) {
    if (!slot.image.bitmap) return;
    GdiFlush();
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, slot.image.dc, r.left, r.top, SRCCOPY);
}

void Win32Platform::present(WindowId w, const Surface& s) {
    WindowSlot& ws = slot(w);
    if (!ws.surface) return;
    if (!ws.image.bitmap || ws.image.width != s.width() || ws.image.height != s.height()) {
        ws.changes.invalidate();  // a new section holds nothing yet
        if (!ws.image.ensure(s.width(), s.height())) return;
    }
    const std::vector<ChangeRect>& rects = ws.changes.update(s);
    if (rects.empty()) return;
    GdiFlush();  // GDI may still be writing the section
    for (const ChangeRect& r : rects)
        for (int y = r.y; y < r.y + r.height; ++y)
            std::memcpy(ws.image.bits + static_cast<std::size_t>(y) * s.width() + r.x, s.row(y) + r.x,
                        static_cast<std::size_t>(r.width) * sizeof(Colour));
    // The control takes the surface's size, at the window's surface offset.
    RECT client{};
    GetClientRect(ws.surface, &client);
    if (client.right != s.width() || client.bottom != s.height())
        SetWindowPos(ws.surface, nullptr, ws.offsetX, ws.offsetY, s.width(), s.height(),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    // A hidden or veiled window paints the section when it is shown.
    if (ws.veiled || !IsWindowVisible(ws.hwnd)) return;
    HDC dc = GetDC(ws.surface);
    for (const ChangeRect& r : rects) {
        const RECT box{r.x, r.y, r.x + r.width, r.y + r.height};
        PaintSurface(ws, dc, box);
        // What was just drawn is current: no repaint of it is owed.
        ValidateRect(ws.surface, &box);
    }
    ReleaseDC(ws.surface, dc);
}

void Win32Platform::captureDesktop(Surface& dest, int x, int y, int w, int h) {
    // The logical rectangle's device pixels.
    x *= st_.scale;
    y *= st_.scale;
    w *= st_.scale;
    h *= st_.scale;
    Dib shot;
    if (!shot.ensure(w, h)) return;
    HWND desktop = GetDesktopWindow();
    HDC screen = GetDC(desktop);
    BitBlt(shot.dc, 0, 0, w, h, screen, x, y, SRCCOPY);
    ReleaseDC(desktop, screen);
    GdiFlush();
    const int cw = std::min(w, dest.width()), ch = std::min(h, dest.height());
    for (int row = 0; row < ch; ++row) {
        const std::uint32_t* src = shot.bits + static_cast<std::size_t>(row) * w;
        Colour* out = dest.row(row);
        for (int col = 0; col < cw; ++col) out[col] = src[col] & kRgbMask;
    }
    shot.release();
}

}  // namespace hv::win32
