// Presenting on Wayland: each window's last picture is drawn into a shared-memory buffer
// (premultiplied ARGB, transparent outside its shape) and committed when the compositor asks
// for the next frame, so a burst of presents costs one buffer a frame and a hidden surface,
// which gets no frame callbacks, costs nothing. Two buffers a window: one the compositor may
// still read, one to draw into.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <wayland-client.h>

#include "shell/wayland/wl_platform.h"

namespace hv::wl {

namespace {

void BufferRelease(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; }

const wl_buffer_listener kBufferListener = {BufferRelease};

struct FrameData {
    WaylandPlatform* platform;
    WindowSlot* slot;
};

void FrameDone(void* data, wl_callback* callback, uint32_t) {
    auto* d = static_cast<FrameData*>(data);
    WindowSlot& s = *d->slot;
    WaylandPlatform* p = d->platform;
    delete d;
    if (s.frame == callback) {
        s.frame = nullptr;
        wl_callback_destroy(callback);
        p->frameDone(s);
    } else {
        wl_callback_destroy(callback);
    }
}

const wl_callback_listener kFrameListener = {FrameDone};

}  // namespace

bool AllocateBuffer(wl_shm* shm, ShmBuffer& b, int width, int height) {
    DestroyBuffer(b);
    const int stride = width * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const int fd = memfd_create("halvane-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        ::close(fd);
        return false;
    }
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    ::close(fd);
    b.pixels = static_cast<std::uint32_t*>(map);
    b.bytes = bytes;
    b.width = width;
    b.height = height;
    b.busy = false;
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    return true;
}

void DestroyBuffer(ShmBuffer& b) {
    if (b.buffer) wl_buffer_destroy(b.buffer);
    if (b.pixels) munmap(b.pixels, b.bytes);
    b = ShmBuffer{};
}

void DrawWindowPixels(const Surface& source, int offsetX, int offsetY, bool shaped, const std::vector<ShapeRect>& shape,
                      bool keyed, std::uint32_t* out, int logicalWidth, int logicalHeight, int scale) {
    // Everything in device pixels from here: the window, its offset and its shape S times.
    const int width = logicalWidth * scale, height = logicalHeight * scale;
    offsetX *= scale;
    offsetY *= scale;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::fill(out, out + n, 0u);
    // Which window pixels the shape holds (all of them unshaped).
    std::vector<std::uint8_t> inside(n, shaped ? 0 : 1);
    if (shaped) {
        for (const ShapeRect& logical : shape) {
            const ShapeRect r{logical.x * scale, logical.y * scale, logical.width * scale, logical.height * scale};
            for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, height); ++y) {
                const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.width, width);
                if (x0 < x1)
                    std::fill(inside.begin() + static_cast<std::ptrdiff_t>(y) * width + x0,
                              inside.begin() + static_cast<std::ptrdiff_t>(y) * width + x1, std::uint8_t{1});
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        const int sy = y - offsetY;
        if (sy < 0 || sy >= source.height()) continue;
        const Colour* row = source.row(sy);
        std::uint32_t* to = out + static_cast<std::size_t>(y) * width;
        const std::uint8_t* in = inside.data() + static_cast<std::size_t>(y) * width;
        for (int x = std::max(0, offsetX); x < std::min(width, source.width() + offsetX); ++x) {
            const Colour c = row[x - offsetX] & kRgbMask;
            if (!in[x] || (keyed && c == kCaptureKey)) continue;
            to[x] = 0xFF000000u | c;
        }
    }
}

ShmBuffer* WaylandPlatform::freeBuffer(WindowSlot& s, int width, int height) {
    for (ShmBuffer& b : s.buffers)
        if (b.buffer && !b.busy && b.width == width && b.height == height) return &b;
    for (ShmBuffer& b : s.buffers)
        if (!b.busy) return AllocateBuffer(st_.shm, b, width, height) ? &b : nullptr;
    return nullptr;  // both still read by the compositor: drawn at the next frame
}

void WaylandPlatform::requestFrame(WindowSlot& s) {
    if (s.frame) return;
    s.frame = wl_surface_frame(s.surface);
    wl_callback_add_listener(s.frame, &kFrameListener, new FrameData{this, &s});
}

void WaylandPlatform::commitImage(WindowSlot& s) {
    if (!s.surface || st_.lost) return;
    const bool strip = s.role == Role::Strip;
    if (s.role != Role::Shadow && !s.configured) return;
    // A hidden shadow is a clear picture; a strip always is.
    const bool clear = strip || (s.role == Role::Shadow && !s.visible);
    if (!clear && !s.hasSource) return;
    // The window's buffer holds S x S device pixels a logical one (the program's surfaces are
    // at the device scale); a strip is clear at any scale.
    const int scale = strip ? 1 : std::max(1, st_.deviceScale);
    const int width = (strip ? std::max(1, s.configuredWidth) : std::max(1, s.width)) * scale;
    const int height = (strip ? std::max(1, s.configuredHeight) : std::max(1, s.height)) * scale;
    if (s.role == Role::Shadow && !s.visible && !s.mapped) return;  // nothing shown: nothing to clear
    ShmBuffer* b = freeBuffer(s, width, height);
    if (!b) {
        s.dirty = true;
        requestFrame(s);
        wl_surface_commit(s.surface);
        return;
    }
    if (clear) {
        std::fill(b->pixels, b->pixels + static_cast<std::size_t>(width) * height, 0u);
    } else {
        const bool keyed = st_.captureShown && (s.role == Role::Clock || s.role == Role::Shadow);
        DrawWindowPixels(s.source, s.offsetX, s.offsetY, s.shaped, s.shape, keyed, b->pixels, width / scale,
                         height / scale, scale);
    }
    wl_surface_set_buffer_scale(s.surface, scale);
    wl_surface_attach(s.surface, b->buffer, 0, 0);
    b->busy = true;
    wl_surface_damage_buffer(s.surface, 0, 0, width, height);
    if (!clear) requestFrame(s);
    s.dirty = false;
    s.mapped = true;
    if (s.role == Role::Clock) placeShadow();
    wl_surface_commit(s.surface);
}

void WaylandPlatform::frameDone(WindowSlot& s) {
    if (s.dirty) commitImage(s);
    flush();
}

void WaylandPlatform::present(WindowId w, const Surface& surface) {
    WindowSlot& s = slot(w);
    s.source = surface;
    s.hasSource = true;
    s.dirty = true;
    // Drawn now unless the compositor has not yet shown the last picture; then on its frame.
    if (s.surface && !s.frame) commitImage(s);
    flush();
}

void WaylandPlatform::captureDesktop(Surface& dest, int, int, int w, int h) {
    // A Wayland client cannot read the desktop (offers no CaptureDesktop): the rectangle is
    // see-through, so an opening dissolve brings the dial in from nothing.
    const int scale = dest.scale();
    for (int y = 0; y < std::min(h * scale, dest.height()); ++y)
        for (int x = 0; x < std::min(w * scale, dest.width()); ++x) dest.row(y)[x] = kCaptureKey;
    st_.captureShown = true;
}

}  // namespace hv::wl
