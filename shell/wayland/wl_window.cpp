// The program's windows on Wayland. The clock is a layer surface anchored at its output's
// top-left corner and placed by margins, in the top layer while "In front" is on and in the
// bottom layer (under ordinary windows) while it is off; the shadow is a subsurface placed
// under it, taking no input; the panel is an overlay layer surface that takes the keyboard while
// it is open. A hidden window has no surface at all: it is made again when shown, so a hidden
// clock costs the compositor nothing and draws nothing.
#include <algorithm>
#include <climits>
#include <cmath>

#include <wayland-client.h>

#include "engine/units.h"
#include "settings/panel_layout.h"
#include "shell/wayland/wl_platform.h"
#include "shell/wayland/wl_layer_shell.h"

namespace hv::wl {

namespace {

struct LayerData {
    WaylandPlatform* platform;
    WindowSlot* slot;
};

void LayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width, uint32_t height) {
    auto* d = static_cast<LayerData*>(data);
    d->platform->layerConfigured(*d->slot, serial, width, height);
}

void LayerClosed(void* data, zwlr_layer_surface_v1*) {
    auto* d = static_cast<LayerData*>(data);
    d->platform->layerClosed(*d->slot);
}

const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

// Program places are far inside what a margin can hold.
int ToPixels(double twips, double twipsPerPixel) { return std::clamp(TwipsToPixels(twips, twipsPerPixel), -30000, 30000); }

std::uint32_t LayerOf(const WindowSlot& s) {
    if (s.role == Role::Panel || s.role == Role::Strip) return ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
    return s.topmost ? ZWLR_LAYER_SHELL_V1_LAYER_TOP : ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;
}

}  // namespace

Output* OutputOf(const std::vector<std::unique_ptr<Output>>& outputs, const LayoutRect& window) {
    Output* best = nullptr;
    long long bestDistance = LLONG_MAX;
    const int cx = window.x + window.width / 2, cy = window.y + window.height / 2;
    for (const auto& o : outputs) {
        const LayoutRect& r = o->rect;
        if (r.width <= 0 || r.height <= 0) continue;
        if (r.contains(cx, cy)) return o.get();
        const long long dx = cx < r.x ? r.x - cx : cx >= r.x + r.width ? cx - (r.x + r.width - 1) : 0;
        const long long dy = cy < r.y ? r.y - cy : cy >= r.y + r.height ? cy - (r.y + r.height - 1) : 0;
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = o.get();
        }
    }
    return best;
}

LayoutRect WaylandPlatform::layout() const {
    // The bounding box of the outputs; the program's pixel (0, 0) is its top-left corner.
    bool any = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const auto& o : st_.outputs) {
        const LayoutRect& r = o->rect;
        if (r.width <= 0 || r.height <= 0) continue;
        if (!any) {
            x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
            any = true;
        } else {
            x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.width), y1 = std::max(y1, r.y + r.height);
        }
    }
    if (!any) return {0, 0, 1024, 768};  // no output yet: a size to start from
    return {x0, y0, x1 - x0, y1 - y0};
}

Output* WaylandPlatform::outputFor(const WindowSlot& s) const {
    const LayoutRect l = layout();
    return OutputOf(st_.outputs, {s.x + l.x, s.y + l.y, std::max(1, s.width), std::max(1, s.height)});
}

void WaylandPlatform::followLayout() {
    if (st_.ended || st_.lost || st_.outputs.empty()) return;
    const LayoutRect l = layout();
    // The windows keep their places in the layout when its top-left corner (the program's
    // pixel 0, 0) moves: an output added on the left, or the leftmost one gone.
    if (st_.originKnown && (l.x != st_.originX || l.y != st_.originY)) {
        for (WindowSlot& s : st_.windows) {
            s.x += st_.originX - l.x;
            s.y += st_.originY - l.y;
        }
        st_.pointer.lx += st_.originX - l.x;
        st_.pointer.ly += st_.originY - l.y;
    }
    st_.originKnown = true;
    st_.originX = l.x;
    st_.originY = l.y;
    if (!st_.windowsMade) return;
    // A window the change left off every output comes back onto the nearest one, wholly; the
    // clock brings its shadow along.
    for (const WindowId id : {WindowId::Clock, WindowId::Panel}) {
        WindowSlot& s = slot(id);
        Output* o = outputFor(s);
        if (!o) continue;
        const LayoutRect r = o->rect;
        const int gx = s.x + l.x, gy = s.y + l.y;
        if (!r.contains(gx + s.width / 2, gy + s.height / 2)) {
            const int dx = std::clamp(gx, r.x, std::max(r.x, r.x + r.width - s.width)) - gx;
            const int dy = std::clamp(gy, r.y, std::max(r.y, r.y + r.height - s.height)) - gy;
            s.x += dx;
            s.y += dy;
            if (id == WindowId::Clock) {
                slot(WindowId::Shadow).x += dx;
                slot(WindowId::Shadow).y += dy;
            }
        }
        if (s.surface && s.on != o && st_.pointer.buttons == 0) {
            destroySurface(s);  // a layer surface lives on one output: made again on its new one
            if (s.visible) mapSlot(s);
        } else if (s.surface) {
            applyState(s);
            if (id == WindowId::Clock) placeShadow();
            wl_surface_commit(s.surface);
        } else if (s.visible) {
            mapSlot(s);
        }
    }
    destroyStrips();
    updateStrips();
    followScale();
    flush();
}

void WaylandPlatform::followScale() {
    const Output* o = outputFor(slot(WindowId::Clock));
    const int scale = o && o->scale >= 2 ? 2 : 1;
    if (scale == st_.deviceScale) return;
    st_.deviceScale = scale;
    // The program makes its surfaces again at the new scale and presents them.
    for (WindowSlot& s : st_.windows) s.hasSource = false;
    if (PlatformEvents* events = liveEvents(); events && st_.windowsMade) events->onDeviceScaleChanged();
}

int WaylandPlatform::slotIndex(wl_surface* surface) const {
    if (!surface) return -1;
    for (int i = 0; i < 3; ++i)
        if (st_.windows[static_cast<std::size_t>(i)].surface == surface) return i;
    return -1;
}

// --- surfaces -------------------------------------------------------------------------------------

void WaylandPlatform::makeLayerSurface(WindowSlot& s, Output* o) {
    s.surface = wl_compositor_create_surface(st_.compositor);
    wl_surface_set_user_data(s.surface, &s);
    s.on = o;
    s.layer = zwlr_layer_shell_v1_get_layer_surface(st_.layerShell, s.surface, o ? o->output : nullptr, LayerOf(s),
                                                    kNamespace);
    zwlr_layer_surface_v1_add_listener(s.layer, &kLayerListener, new LayerData{this, &s});
    s.configured = s.mapped = false;
    s.sentMarginX = s.sentMarginY = INT_MIN;
    s.sentWidth = s.sentHeight = -1;
    s.sentLayer = static_cast<int>(LayerOf(s));
    s.sentKeyboard = 0;
    // Placed from the output's top-left corner, over every other surface's exclusive zone (the
    // program's places are the output's pixels, panels or not).
    if (s.role == Role::Strip) {
        // A strip stretches along its edge: one pixel across.
        zwlr_layer_surface_v1_set_anchor(s.layer, s.stripAnchor);
        const bool across = (s.stripAnchor & ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT) &&
                            (s.stripAnchor & ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(s.layer, across ? 0 : 1, across ? 1 : 0);
    } else {
        zwlr_layer_surface_v1_set_anchor(s.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    }
    zwlr_layer_surface_v1_set_exclusive_zone(s.layer, -1);
    applyInputRegion(s);
    applyState(s);
    if (s.role == Role::Clock) {
        followScale();
        // The shadow lies under the clock, wherever the program puts it.
        WindowSlot& shadow = slot(WindowId::Shadow);
        shadow.surface = wl_compositor_create_surface(st_.compositor);
        wl_surface_set_user_data(shadow.surface, &shadow);
        shadow.subsurface = wl_subcompositor_get_subsurface(st_.subcompositor, shadow.surface, s.surface);
        wl_subsurface_place_below(shadow.subsurface, s.surface);
        wl_subsurface_set_desync(shadow.subsurface);
        applyInputRegion(shadow);
        shadow.mapped = false;
        placeShadow();
    }
    // The first commit, without a buffer, asks for the first configure.
    wl_surface_commit(s.surface);
}

void WaylandPlatform::destroySurface(WindowSlot& s) {
    if (&s == &slot(WindowId::Clock)) destroySurface(slot(WindowId::Shadow));
    if (s.frame) wl_callback_destroy(s.frame);
    s.frame = nullptr;
    if (s.layer) {
        delete static_cast<LayerData*>(zwlr_layer_surface_v1_get_user_data(s.layer));
        zwlr_layer_surface_v1_destroy(s.layer);
    }
    s.layer = nullptr;
    if (s.subsurface) wl_subsurface_destroy(s.subsurface);
    s.subsurface = nullptr;
    if (s.surface && st_.pointer.focus == s.surface) st_.pointer.focus = nullptr;
    if (s.surface && st_.keyboard.focus == s.surface) st_.keyboard.focus = nullptr;
    if (s.surface) wl_surface_destroy(s.surface);
    s.surface = nullptr;
    for (ShmBuffer& b : s.buffers) {
        DestroyBuffer(b);
    }
    s.configured = s.mapped = false;
    s.on = nullptr;
    if (s.hasSource) s.dirty = true;  // shown again, it shows its last picture
}

void WaylandPlatform::applyState(WindowSlot& s) {
    if (!s.layer || st_.lost) return;
    const LayoutRect l = layout();
    const LayoutRect r = s.on ? s.on->rect : LayoutRect{l.x, l.y, l.width, l.height};
    if (s.role != Role::Strip) {
        const int mx = s.x + l.x - r.x, my = s.y + l.y - r.y;
        if (mx != s.sentMarginX || my != s.sentMarginY) {
            zwlr_layer_surface_v1_set_margin(s.layer, my, 0, 0, mx);
            s.sentMarginX = mx;
            s.sentMarginY = my;
        }
        const int w = std::max(1, s.width), h = std::max(1, s.height);
        if (w != s.sentWidth || h != s.sentHeight) {
            zwlr_layer_surface_v1_set_size(s.layer, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
            s.sentWidth = w;
            s.sentHeight = h;
        }
    }
    const int layer = static_cast<int>(LayerOf(s));
    if (layer != s.sentLayer && st_.layerShellVersion >= 2) {
        zwlr_layer_surface_v1_set_layer(s.layer, static_cast<uint32_t>(layer));
        s.sentLayer = layer;
    }
    // The panel takes the keyboard while open; the clock takes it when clicked, as a window
    // does (for the menu key), where the layer shell can say so (version 4: on demand).
    const int keyboard = s.role == Role::Panel                                    ? 1
                         : s.role == Role::Clock && st_.layerShellVersion >= 4 ? 2
                                                                                 : 0;
    if (keyboard != s.sentKeyboard) {
        zwlr_layer_surface_v1_set_keyboard_interactivity(s.layer, static_cast<uint32_t>(keyboard));
        s.sentKeyboard = keyboard;
    }
}

void WaylandPlatform::placeShadow() {
    const WindowSlot& clock = slot(WindowId::Clock);
    const WindowSlot& shadow = slot(WindowId::Shadow);
    if (!shadow.subsurface || st_.lost) return;
    // Applied with the clock's next commit.
    wl_subsurface_set_position(shadow.subsurface, shadow.x - clock.x, shadow.y - clock.y);
}

void WaylandPlatform::applyInputRegion(WindowSlot& s) {
    if (!s.surface) return;
    wl_region* region = wl_compositor_create_region(st_.compositor);
    if (s.role == Role::Shadow) {
        // Empty: clicks on the shadow reach whatever lies below.
    } else if (s.role == Role::Strip || !s.shaped) {
        wl_region_add(region, 0, 0, INT32_MAX / 2, INT32_MAX / 2);
    } else {
        for (const ShapeRect& r : s.shape) wl_region_add(region, r.x, r.y, r.width, r.height);
    }
    wl_surface_set_input_region(s.surface, region);
    wl_region_destroy(region);
}

void WaylandPlatform::mapSlot(WindowSlot& s) {
    if (st_.lost || !st_.compositor) return;
    if (s.role == Role::Shadow) {
        // Shown with the clock's surface; its picture is committed now if it can be.
        if (s.surface && !s.frame) commitImage(s);
        else s.dirty = true;
        return;
    }
    if (!s.surface) makeLayerSurface(s, outputFor(s));
}

void WaylandPlatform::unmapSlot(WindowSlot& s) {
    if (s.role == Role::Shadow) {
        // The subsurface stays, cleared: the compositor repaints what a commit changes, where
        // it may miss a subsurface mapped again.
        if (s.surface && !s.frame) commitImage(s);
        else s.dirty = true;
        return;
    }
    destroySurface(s);
}

void WaylandPlatform::layerConfigured(WindowSlot& s, std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
    if (!s.layer) return;
    zwlr_layer_surface_v1_ack_configure(s.layer, serial);
    s.configured = true;
    s.configuredWidth = static_cast<int>(width);
    s.configuredHeight = static_cast<int>(height);
    if (s.role == Role::Strip) {
        commitImage(s);
        return;
    }
    commitImage(s);
    if (s.role == Role::Clock) {
        WindowSlot& shadow = slot(WindowId::Shadow);
        if (!shadow.mapped) commitImage(shadow);
    }
    flush();
}

void WaylandPlatform::layerClosed(WindowSlot& s) {
    // The compositor took the surface away (its output went): made again on another output.
    const bool wanted = s.visible;
    if (s.role == Role::Strip) {
        destroyStrips();
        updateStrips();
        return;
    }
    destroySurface(s);
    if (wanted && !st_.outputs.empty()) mapSlot(s);
}

// --- creation -------------------------------------------------------------------------------------

void WaylandPlatform::createWindows() {
    st_.windowsMade = true;
    // The opening dissolve that follows starts from see-through (no CaptureDesktop here).
    st_.captureShown = true;
    for (const WindowId id : {WindowId::Clock, WindowId::Shadow, WindowId::Panel}) {
        WindowSlot& s = slot(id);
        const bool panel = id == WindowId::Panel;
        s.role = id == WindowId::Clock ? Role::Clock : panel ? Role::Panel : Role::Shadow;
        s.width = panel ? kPanelWindowWidth : 112;
        s.height = panel ? kPanelWindowHeight : 112;
        s.offsetX = id == WindowId::Shadow ? -1 : 0;
        s.offsetY = s.offsetX;
    }
}

// --- geometry -------------------------------------------------------------------------------------

TwipsRect WaylandPlatform::windowRect(WindowId w) {
    const WindowSlot& s = slot(w);
    const double tx = twipsPerPixelX(), ty = twipsPerPixelY();
    return {s.x * tx, s.y * ty, s.width * tx, s.height * ty};
}

double WaylandPlatform::screenWidthTwips() { return layout().width * twipsPerPixelX(); }
double WaylandPlatform::screenHeightTwips() { return layout().height * twipsPerPixelY(); }

TwipsRect WaylandPlatform::workArea(WindowId near) {
    const LayoutRect l = layout();
    const Output* o = outputFor(slot(near));
    const LayoutRect r = o ? o->rect : l;
    const double tx = twipsPerPixelX(), ty = twipsPerPixelY();
    return {(r.x - l.x) * tx, (r.y - l.y) * ty, r.width * tx, r.height * ty};
}

void WaylandPlatform::moveWindow(WindowId w, double left, double top) {
    WindowSlot& s = slot(w);
    const int x = ToPixels(left, twipsPerPixelX()), y = ToPixels(top, twipsPerPixelY());
    const bool moved = x != s.x || y != s.y;
    s.x = x;
    s.y = y;
    if (!moved) return;
    if (w == WindowId::Shadow) {
        placeShadow();
        if (slot(WindowId::Clock).mapped) wl_surface_commit(slot(WindowId::Clock).surface);
        return;
    }
    if (s.surface && !st_.lost) {
        // The clock carries its shadow: the shadow's place under it is the program's.
        if (w == WindowId::Clock) placeShadow();
        if (s.on != outputFor(s) && st_.pointer.buttons == 0 && s.visible) {
            // Onto another output: a layer surface lives on one, so it is made again there.
            destroySurface(s);
            mapSlot(s);
        } else {
            applyState(s);
            wl_surface_commit(s.surface);
        }
    }
    // A window that moves under the held pointer sees the pointer move relative to it: the
    // dragged clock creeps on after the pointer even while the pointer rests.
    if (st_.pointer.buttons && st_.pointer.pressedOn == static_cast<int>(w) &&
        std::find(st_.posted.begin(), st_.posted.end(), Posted::PointerMoved) == st_.posted.end())
        st_.posted.push_back(Posted::PointerMoved);
}

void WaylandPlatform::moveResizeWindow(WindowId w, double left, double top, double width, double height) {
    WindowSlot& s = slot(w);
    const double tx = twipsPerPixelX(), ty = twipsPerPixelY();
    const int nw = std::max(0, ToPixels(width, tx)), nh = std::max(0, ToPixels(height, ty));
    if (nw != s.width || nh != s.height) {
        s.width = nw;
        s.height = nh;
        s.hasSource = false;
        s.dirty = false;
    }
    moveWindow(w, left, top);
    if (s.layer && !st_.lost) {
        applyState(s);
        wl_surface_commit(s.surface);
    }
}

// --- showing and stacking -----------------------------------------------------------------------

void WaylandPlatform::showWindow(WindowId w) {
    WindowSlot& s = slot(w);
    if (st_.ended) return;
    const bool wasVisible = s.visible;
    s.visible = true;
    if (!wasVisible) mapSlot(s);
    if (w == WindowId::Panel && !st_.panelActive) {
        // Showing the panel activates it; its handler runs after the caller returns.
        st_.panelActive = true;
        st_.posted.push_back(Posted::PanelActivated);
    }
    if (w == WindowId::Clock) updateStrips();
    flush();
}

void WaylandPlatform::hideWindow(WindowId w) {
    WindowSlot& s = slot(w);
    s.visible = false;
    unmapSlot(s);
    if (w == WindowId::Panel) st_.panelActive = false;
    if (w == WindowId::Clock) updateStrips();
    flush();
}

void WaylandPlatform::setTopmost(WindowId w, bool topmost, Activation activation) {
    WindowSlot& s = slot(w);
    if (st_.ended) return;
    const bool changed = s.topmost != topmost;
    s.topmost = topmost;
    if (!s.visible) {
        s.visible = true;
        mapSlot(s);
        if (w == WindowId::Clock) updateStrips();
    } else if (changed && s.layer) {
        if (st_.layerShellVersion >= 2) {
            applyState(s);
            wl_surface_commit(s.surface);
        } else {
            destroySurface(s);  // a layer is chosen once before version 2: made again in the new one
            mapSlot(s);
        }
    }
    if (activation == Activation::Activate) {
        if (w == WindowId::Panel) {
            if (!st_.panelActive) {
                st_.panelActive = true;
                st_.posted.push_back(Posted::PanelActivated);
            }
        } else {
            st_.panelActive = false;
        }
    }
    flush();
}

// --- shape --------------------------------------------------------------------------------------

void WaylandPlatform::setShape(WindowId w, std::vector<ShapeRect> shape) {
    WindowSlot& s = slot(w);
    s.shape = std::move(shape);
    s.shaped = true;
    applyInputRegion(s);
    // The picture outside the shape is transparent: it is drawn again with the new one.
    if (s.hasSource) s.dirty = true;
    if (s.surface && s.mapped && !s.frame) commitImage(s);
    else if (s.surface && s.mapped) wl_surface_commit(s.surface);
}

void WaylandPlatform::setEllipseRegion(WindowId w, int left, int top, int right, int bottom) {
    setShape(w, EllipseShape(left, top, right, bottom));
}

void WaylandPlatform::setPolygonRegion(WindowId w, std::span<const PointI> points) { setShape(w, PolygonShape(points)); }

void WaylandPlatform::setSurfaceOffset(WindowId w, int x, int y) {
    WindowSlot& s = slot(w);
    if (s.offsetX == x && s.offsetY == y) return;
    s.offsetX = x;
    s.offsetY = y;
    if (!s.hasSource) return;
    s.dirty = true;
    if (s.surface && s.mapped && !s.frame) commitImage(s);
}

}  // namespace hv::wl
