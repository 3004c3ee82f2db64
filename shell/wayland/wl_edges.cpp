// Auto-hide on Wayland: no client sees the pointer anywhere but over its own surfaces, so while
// the clock is hidden, 1-px transparent strips in the overlay layer lie along the layout's outer
// edges (the edges of outputs that no other output continues) and see the pointer arrive there.
// They take no keyboard and reserve no space, and they go as soon as the clock shows again.
#include <wayland-client.h>

#include "shell/wayland/wl_platform.h"
#include "shell/wayland/wl_layer_shell.h"

namespace hv::wl {

void WaylandPlatform::updateStrips() {
    const bool wanted = st_.windowsMade && !st_.ended && !st_.lost && !slot(WindowId::Clock).visible;
    if (!wanted) {
        destroyStrips();
        return;
    }
    if (!st_.strips.empty()) return;
    const LayoutRect l = layout();
    constexpr std::uint32_t kTop = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP, kBottom = ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM;
    constexpr std::uint32_t kLeft = ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT, kRight = ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
    for (const auto& o : st_.outputs) {
        const LayoutRect& r = o->rect;
        if (r.width <= 0 || r.height <= 0) continue;
        const bool edges[4] = {r.y == l.y, r.y + r.height == l.y + l.height, r.x == l.x, r.x + r.width == l.x + l.width};
        const std::uint32_t anchors[4] = {kTop | kLeft | kRight, kBottom | kLeft | kRight, kLeft | kTop | kBottom,
                                          kRight | kTop | kBottom};
        for (int e = 0; e < 4; ++e) {
            if (!edges[e]) continue;
            auto strip = std::make_unique<Strip>();
            strip->output = o.get();
            strip->anchor = anchors[e];
            strip->top = e == 0;
            strip->bottom = e == 1;
            strip->left = e == 2;
            strip->right = e == 3;
            strip->slot.role = Role::Strip;
            strip->slot.stripAnchor = anchors[e];
            strip->slot.visible = true;
            makeLayerSurface(strip->slot, o.get());
            st_.strips.push_back(std::move(strip));
        }
    }
}

void WaylandPlatform::destroyStrips() {
    for (auto& strip : st_.strips) destroySurface(strip->slot);
    st_.strips.clear();
    st_.pointer.onStrip = false;
}

Strip* WaylandPlatform::stripOf(wl_surface* surface) {
    if (!surface) return nullptr;
    for (auto& strip : st_.strips)
        if (strip->slot.surface == surface) return strip.get();
    return nullptr;
}

}  // namespace hv::wl
