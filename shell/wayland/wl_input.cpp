// The pointer and the keyboard on Wayland. Positions come relative to the surface under the
// pointer; while a button holds the clock or the panel, the pointer is followed by its relative
// motion where the compositor offers it, so the dragged clock follows the hand and not a surface
// coordinate that was stale the moment the clock moved. The keyboard reaches the panel while it
// is open (Escape closes it).
#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include "shell/wayland/wl_platform.h"

namespace hv::wl {

namespace {

MouseButton ButtonOf(std::uint32_t code) {
    switch (code) {
        case BTN_LEFT: return MouseButton::Left;
        case BTN_RIGHT: return MouseButton::Right;
        case BTN_MIDDLE: return MouseButton::Middle;
        default: return MouseButton::None;
    }
}

}  // namespace

PointI EdgePoint(const LayoutRect& layout, const Strip& strip, double sx, double sy) {
    // The strip's pixel in the layout, pinned to the edge it lies along.
    const LayoutRect& o = strip.output->rect;
    int x = o.x + static_cast<int>(std::floor(sx)) - layout.x;
    int y = o.y + static_cast<int>(std::floor(sy)) - layout.y;
    if (strip.left) x = 0;
    if (strip.right) x = layout.width - 1;
    if (strip.top) y = 0;
    if (strip.bottom) y = layout.height - 1;
    return {std::clamp(x, 0, layout.width - 1), std::clamp(y, 0, layout.height - 1)};
}

void WaylandPlatform::setCursorImage(std::uint32_t serial) {
    Pointer& p = st_.pointer;
    if (!p.pointer) return;
    if (!p.cursorTheme) {
        p.cursorTheme = wl_cursor_theme_load(nullptr, 24, st_.shm);
        if (!p.cursorTheme) return;
        wl_cursor* c = wl_cursor_theme_get_cursor(p.cursorTheme, "left_ptr");
        if (!c) c = wl_cursor_theme_get_cursor(p.cursorTheme, "default");
        if (!c || c->image_count == 0) return;
        p.cursorImage = c->images[0];
        p.cursorSurface = wl_compositor_create_surface(st_.compositor);
        wl_surface_attach(p.cursorSurface, wl_cursor_image_get_buffer(p.cursorImage), 0, 0);
        wl_surface_damage_buffer(p.cursorSurface, 0, 0, static_cast<int32_t>(p.cursorImage->width),
                                 static_cast<int32_t>(p.cursorImage->height));
        wl_surface_commit(p.cursorSurface);
    }
    if (p.cursorSurface && p.cursorImage)
        wl_pointer_set_cursor(p.pointer, serial, p.cursorSurface, static_cast<int32_t>(p.cursorImage->hotspot_x),
                              static_cast<int32_t>(p.cursorImage->hotspot_y));
}

void WaylandPlatform::pointerEnter(wl_surface* surface, std::uint32_t serial, double sx, double sy) {
    Pointer& p = st_.pointer;
    p.focus = surface;
    p.enterSerial = serial;
    p.sx = sx;
    p.sy = sy;
    setCursorImage(serial);
    if (Strip* strip = stripOf(surface)) {
        p.onStrip = true;
        p.edgeTouched = EdgePoint(layout(), *strip, sx, sy);
        return;
    }
    const int id = slotIndex(surface);
    if (id < 0) return;
    const WindowSlot& s = st_.windows[static_cast<std::size_t>(id)];
    p.known = true;
    p.lx = s.x + sx;
    p.ly = s.y + sy;
}

void WaylandPlatform::pointerLeave(wl_surface* surface) {
    Pointer& p = st_.pointer;
    if (p.focus == surface) p.focus = nullptr;
    if (stripOf(surface)) p.onStrip = false;
    // A held button keeps the pointer on its surface until it comes up: a leave before that
    // means the surface went (the panel closed on a press), and the release will not come.
    p.buttons = 0;
    p.pressedOn = -1;
    p.known = false;
}

void WaylandPlatform::pointerMotion(double sx, double sy) {
    Pointer& p = st_.pointer;
    p.sx = sx;
    p.sy = sy;
    if (Strip* strip = stripOf(p.focus)) {
        p.edgeTouched = EdgePoint(layout(), *strip, sx, sy);
        return;
    }
    const bool dragging = p.buttons && p.relative && p.pressedOn >= 0;
    if (dragging) return;  // followed by the relative motion
    // While a button is held, motion belongs to the window it went down on.
    const int id = p.buttons && p.pressedOn >= 0 ? p.pressedOn : slotIndex(p.focus);
    if (id < 0 || id == static_cast<int>(WindowId::Shadow)) return;
    const WindowSlot& s = st_.windows[static_cast<std::size_t>(id)];
    p.known = true;
    p.lx = s.x + sx;
    p.ly = s.y + sy;
    if (PlatformEvents* events = liveEvents())
        events->onMove(static_cast<WindowId>(id), p.buttons, sx - s.offsetX, sy - s.offsetY);
}

void WaylandPlatform::pointerRelative(double dx, double dy) {
    Pointer& p = st_.pointer;
    // A held button drags the window it went down on (the clock, or the panel by its edge).
    if (!p.buttons || p.pressedOn < 0 || p.pressedOn == static_cast<int>(WindowId::Shadow)) return;
    p.lx += dx;
    p.ly += dy;
    const WindowSlot& s = st_.windows[static_cast<std::size_t>(p.pressedOn)];
    if (PlatformEvents* events = liveEvents())
        events->onMove(static_cast<WindowId>(p.pressedOn), p.buttons, p.lx - s.x - s.offsetX, p.ly - s.y - s.offsetY);
}

void WaylandPlatform::pointerButton(std::uint32_t code, bool pressed) {
    Pointer& p = st_.pointer;
    const MouseButton button = ButtonOf(code);
    if (button == MouseButton::None) return;
    const unsigned bit = static_cast<unsigned>(button);
    PlatformEvents* events = liveEvents();
    if (pressed) {
        const int id = p.buttons && p.pressedOn >= 0 ? p.pressedOn : slotIndex(p.focus);
        if (id < 0 || id == static_cast<int>(WindowId::Shadow)) return;
        const WindowSlot& s = st_.windows[static_cast<std::size_t>(id)];
        if (!p.buttons) {
            p.pressedOn = id;
            // From here the pointer's place is the window's place plus where it went down.
            p.lx = s.x + p.sx;
            p.ly = s.y + p.sy;
            p.known = true;
        }
        p.buttons |= bit;
        if (id == static_cast<int>(WindowId::Clock)) {
            st_.panelActive = false;  // a click on the clock makes it the active window
        } else if (!st_.panelActive) {
            st_.panelActive = true;  // a click on the inactive panel activates it
            st_.posted.push_back(Posted::PanelActivated);
        }
        if (events) events->onPress(static_cast<WindowId>(id), button, p.lx - s.x - s.offsetX, p.ly - s.y - s.offsetY);
        return;
    }
    if (!(p.buttons & bit)) return;
    p.buttons &= ~bit;
    const int id = p.pressedOn;
    if (p.buttons == 0) p.pressedOn = -1;
    if (id < 0) return;
    const WindowSlot& s = st_.windows[static_cast<std::size_t>(id)];
    const double x = p.lx - s.x - s.offsetX, y = p.ly - s.y - s.offsetY;
    if (events) events->onRelease(static_cast<WindowId>(id), button, x, y);
    // A clock let go over another output moves onto it.
    WindowSlot& clock = slot(WindowId::Clock);
    if (p.buttons == 0 && clock.surface && clock.visible && clock.on != outputFor(clock) && !st_.ended) {
        destroySurface(clock);
        mapSlot(clock);
    }
}

void WaylandPlatform::keyboardEnter(wl_surface* surface) {
    st_.keyboard.focus = surface;
    // Focus given from outside (a second start bringing the panel forward) activates it.
    if (surface && surface == slot(WindowId::Panel).surface && slot(WindowId::Panel).visible && !st_.panelActive) {
        st_.panelActive = true;
        st_.posted.push_back(Posted::PanelActivated);
    }
}

void WaylandPlatform::keyboardLeave(wl_surface* surface) {
    if (st_.keyboard.focus == surface) st_.keyboard.focus = nullptr;
    if (surface && surface == slot(WindowId::Panel).surface) st_.panelActive = false;
}

void WaylandPlatform::keyboardKey(std::uint32_t key, bool pressed) {
    Keyboard& k = st_.keyboard;
    if (!pressed || !k.state || !k.focus) return;
    PlatformEvents* events = liveEvents();
    if (!events) return;
    // Evdev codes are the keymap's less 8.
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(k.state, key + 8);
    // The menu key (or Shift+F10) on the clock opens the panel; Escape on the panel closes it
    // as Close does.
    const bool shift = xkb_state_mod_name_is_active(k.state, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
    if (k.focus == slot(WindowId::Clock).surface && (sym == XKB_KEY_Menu || (sym == XKB_KEY_F10 && shift)))
        events->onMenuKey();
    else if (k.focus == slot(WindowId::Panel).surface && sym == XKB_KEY_Escape)
        events->onPanelCloseRequest();
}

PointI WaylandPlatform::cursorPos() {
    Pointer& p = st_.pointer;
    const LayoutRect l = layout();
    // The layout's edges are seen only by the strips: a touch is kept until asked for once.
    if (p.edgeTouched) {
        const PointI at = *p.edgeTouched;
        p.edgeTouched.reset();
        return at;
    }
    if (!p.known) return {l.width / 2, l.height / 2};
    const int x = static_cast<int>(std::floor(p.lx)), y = static_cast<int>(std::floor(p.ly));
    return {std::clamp(x, 1, std::max(1, l.width - 2)), std::clamp(y, 1, std::max(1, l.height - 2))};
}

}  // namespace hv::wl
