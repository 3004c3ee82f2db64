// The simulated windows: positions held in whole pixels like a real window (twips convert on
// every move), z-order bands, activation, regions, presented pictures, the wallpaper and the
// desktop capture, and finding a running instance.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/units.h"
#include "platform/win32_args.h"
#include "render/fingerprint.h"
#include "render/region.h"
#include "settings/panel_layout.h"
#include "shell/sim/sim_platform.h"

namespace hv::sim {

// An id that is neither Clock nor Shadow is named "Panel", so a further WindowId would need its
// own case here to be told apart in the records.
const char* WindowName(WindowId w) {
    switch (w) {
        case WindowId::Clock: return "Clock";
        case WindowId::Shadow: return "Shadow";
        default: return "Panel";
    }
}

const char* TimerName(TimerId t) {
    switch (t) {
        case TimerId::Tick: return "tim01";
        case TimerId::Dissolve: return "tim02";
        default: return "tim03";
    }
}

namespace {

constexpr WindowId kWindows[3] = {WindowId::Clock, WindowId::Shadow, WindowId::Panel};


// Written as a string of exactly 16 digits with leading zeros, so 255 gives "00000000000000ff".
// With the terminator that is 17 bytes, which fit the buffer.
Json Hex64(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return Json(buf);
}

}  // namespace

// ---- regions -----------------------------------------------------------------------------------

bool SimRegion::contains(int x, int y) const {
    // x and y are device pixels counted from the window's corner, while the region keeps the
    // unscaled numbers it was set with. They are multiplied by `scale` only here, so an ellipse
    // with left 10 starts at device pixel 20 at scale 2.
    switch (kind) {
        case Kind::None: return true;
        case Kind::Ellipse:
            return EllipseContains(left * scale, top * scale, right * scale, bottom * scale, x, y);
        case Kind::Polygon: {
            if (scale == 1) return PolygonContains(points, x, y);
            std::vector<PointI> cut(points);
            for (PointI& p : cut) p = {p.x * scale, p.y * scale};
            return PolygonContains(cut, x, y);
        }
    }
    return false;
}

Json SimRegion::json() const {
    // The unscaled coordinates are written, so the same region reads the same in the record at
    // either scale.
    switch (kind) {
        case Kind::None: return Json();
        case Kind::Ellipse:
            return Json{{"ellipse", Json(Json::Array{left, top, right, bottom})}};
        default: {
            Json pts = Json::array();
            for (const auto& p : points) pts.push(Json(Json::Array{p.x, p.y}));
            return Json{{"polygon", pts}};
        }
    }
}

// ---- desktop: windows, z-order, screen ----------------------------------------------------------

SimWindow* SimDesktop::window(const WindowKey& key) {
    // An instance number out of range, an emptied slot and a window that does not exist all give
    // nullptr, so callers need only one test. The pointer leads into the instance's own state, not
    // to a copy.
    if (key.instance < 0 || static_cast<std::size_t>(key.instance) >= instances.size()) return nullptr;
    SimPlatform* p = instances[static_cast<std::size_t>(key.instance)];
    if (!p) return nullptr;
    SimWindow& w = p->st_.windows[static_cast<int>(key.id)];
    return w.exists ? &w : nullptr;
}

const SimWindow* SimDesktop::window(const WindowKey& key) const {
    return const_cast<SimDesktop*>(this)->window(key);
}

void SimDesktop::dropFromZorder(const WindowKey& key) { std::erase(zorder, key); }

bool SimDesktop::inTopmostBand(const WindowKey& key) const {
    // The answer is worked out from the current flags at each call and not stored, so changing the
    // clock's flag moves its panel to the other band too, though the z-order list changes only
    // when raise() runs.
    const SimWindow* w = window(key);
    if (!w) return false;
    if (w->topmost) return true;
    // The panel is owned by its program's clock, as on Windows: it is in the clock's band.
    if (key.id != WindowId::Panel) return false;
    const SimWindow* owner = window(WindowKey{key.instance, WindowId::Clock});
    return owner && owner->topmost;
}

// The end of `zorder` is the top of the screen. The key is taken out first so that it is never
// listed twice. With A and B normal and T topmost, raising A turns A, B, T into B, A, T.
void SimDesktop::raise(const WindowKey& key) {
    const SimWindow* w = window(key);
    if (!w) return;
    dropFromZorder(key);
    if (inTopmostBand(key)) {
        zorder.push_back(key);
    } else {
        // Top of the normal band: just below the first topmost window.
        auto at = std::find_if(zorder.begin(), zorder.end(), [this](const WindowKey& k) { return inTopmostBand(k); });
        // With no topmost window the search ends at end(), and the insert puts the key at the very
        // top.
        zorder.insert(at, key);
    }
    // An owned window stays over its owner: the clock's panel, while shown, comes up with it.
    if (key.id == WindowId::Clock) {
        const WindowKey panel{key.instance, WindowId::Panel};
        const SimWindow* p = window(panel);
        // The recursion goes one level deep at most, as the panel is not the clock. It runs after
        // the clock has been placed, which is what leaves the panel above it.
        if (p && p->visible && std::find(zorder.begin(), zorder.end(), panel) != zorder.end()) raise(panel);
    }
}

Colour SimDesktop::Wallpaper(int x, int y, int width, int height) {
    // A calm blue-green gradient, darker at the top, with a faint diagonal weave so that a
    // capture of any part of it is recognisably not a flat colour.
    const int w = std::max(width, 1), h = std::max(height, 1);
    // Integer arithmetic throughout, so a pixel depends only on its position and the screen size.
    // At 0,0 the base is 40, 84, 120 and both weave terms apply (10 + 6), giving 56, 100, 136, or
    // 0x386488.
    int r = 40 + 48 * y / h + 8 * x / w;
    int g = 84 + 56 * y / h + 20 * x / w;
    int b = 120 + 72 * y / h - 12 * x / w;
    const int weave = (((x + y) & 7) == 0 ? 10 : 0) + (((x - y) & 15) == 0 ? 6 : 0);
    r += weave;
    g += weave;
    b += weave;
    auto clamp8 = [](int v) { return static_cast<Colour>(std::clamp(v, 0, 255)); };
    return clamp8(r) << 16 | clamp8(g) << 8 | clamp8(b);
}

Colour SimDesktop::screenPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= screenWidth || y >= screenHeight) return 0x000000;
    // Walks from the top window down. A pixel outside a window's rectangle or cut away by its
    // region falls through to the next window, and to the wallpaper when none covers it.
    for (auto it = zorder.rbegin(); it != zorder.rend(); ++it) {
        const SimWindow* w = window(*it);
        if (!w || !w->visible) continue;
        const int wx = x - w->x, wy = y - w->y;
        if (wx < 0 || wy < 0 || wx >= w->width || wy >= w->height || !w->region.contains(wx, wy)) continue;
        const Colour background = it->id == WindowId::Panel ? 0xFFFFFF : 0x808080;
        if (!w->presented) return background;
        // The surface offset is in unscaled pixels, so it is scaled before it is subtracted. With
        // an offset of 10 at scale 2, window pixel 25 shows picture column 5. Pixels the picture
        // does not reach get the window's background.
        const int sx = wx - w->surfaceX * scale, sy = wy - w->surfaceY * scale;
        return w->image.contains(sx, sy) ? w->image.at(sx, sy) : background;
    }
    return Wallpaper(x, y, screenWidth, screenHeight);
}

void SimDesktop::setScreen(int width, int height, int newDpi) {
    screenWidth = width;
    screenHeight = height;
    dpi = newDpi;
    // The width and height must be at least 1, since std::clamp needs an upper bound that is not
    // below the lower one. Windows stay where they are, even if that is now off the screen.
    cursor.x = std::clamp(cursor.x, 0, width - 1);
    cursor.y = std::clamp(cursor.y, 0, height - 1);
    record(0, "setScreen", {{"width", width}, {"height", height}, {"dpi", newDpi}});
}

void SimDesktop::setScale(int newScale) {
    // Every value but 2 counts as 1. Setting the scale already in force returns before anything is
    // recorded or any instance is told.
    newScale = newScale == 2 ? 2 : 1;
    if (newScale == scale) return;
    const int before = scale;
    scale = newScale;
    record(0, "setScale", {{"scale", newScale}});
    for (SimPlatform* p : instances) {
        if (!p) continue;
        for (SimWindow& w : p->st_.windows) {
            if (!w.exists) continue;
            // Whole-number division, so going down drops the odd pixel: x 101 at scale 2 becomes
            // 50 at scale 1, and 100 when scaled up again. The region needs only its new factor,
            // because its coordinates are kept unscaled.
            w.x = w.x * newScale / before;
            w.y = w.y * newScale / before;
            w.width = w.width * newScale / before;
            w.height = w.height * newScale / before;
            w.region.scale = newScale;
        }
    }
    cursor.x = std::clamp(cursor.x, 0, screenWidth - 1);
    cursor.y = std::clamp(cursor.y, 0, screenHeight - 1);
    // A second loop, so that the windows of every instance are already converted when the first
    // handler runs and looks at them or moves them.
    for (SimPlatform* p : instances)
        if (p && !p->st_.ended && p->events_) p->events_->onDeviceScaleChanged();
}

// ---- the instance's windows ----------------------------------------------------------------------

void SimPlatform::createWindows() {
    // Indexed by the numeric value of WindowId. activateRunningInstance() recognises a running
    // clock by its title, so the clock's entry and the text compared there must change together.
    static const char* kTitles[3] = {"Halvane", "Halvane", "halvane"};
    for (const WindowId id : kWindows) {
        SimWindow& w = win(id);
        // Starts from a fresh window, so calling this again also drops the old position, region
        // and picture.
        w = SimWindow{};
        w.exists = true;
        w.title = kTitles[static_cast<int>(id)];
        if (id == WindowId::Panel) {
            // The panel keeps its pixel size at every dpi.
            w.width = kPanelWindowWidth * desk_.scale;
            w.height = kPanelWindowHeight * desk_.scale;
        } else {
            w.width = kDialSize * desk_.scale;
            w.height = kDialSize * desk_.scale;
        }
        desk_.raise(key(id));
    }
    record("createWindows");
}

TwipsRect SimPlatform::windowRect(WindowId w) {
    const SimWindow& s = win(w);
    // A window that does not exist gives a default rectangle. Otherwise whole pixels are turned
    // back into twips: at 15 twips per pixel, x 100 reads as 1500. The result can therefore differ
    // from the twips last passed to moveWindow().
    if (!s.exists) return {};
    const double tpp = desk_.twipsPerPixel();
    return TwipsRect{s.x * tpp, s.y * tpp, s.width * tpp, s.height * tpp};
}

void SimPlatform::moveWindow(WindowId w, double left, double top) {
    SimWindow& s = win(w);
    const double tpp = desk_.twipsPerPixel();
    if (s.exists) {
        s.x = TwipsToPixels(left, tpp);
        s.y = TwipsToPixels(top, tpp);
    }
    // Holds both the twips asked for and the pixels that came of them. For a window that does not
    // exist, the pixels are the untouched old values.
    record("moveWindow", {{"w", WindowName(w)}, {"left", left}, {"top", top}, {"x", s.x}, {"y", s.y}});
}

void SimPlatform::moveResizeWindow(WindowId w, double left, double top, double width, double height) {
    SimWindow& s = win(w);
    const double tpp = desk_.twipsPerPixel();
    if (s.exists) {
        s.x = TwipsToPixels(left, tpp);
        s.y = TwipsToPixels(top, tpp);
        // A negative size becomes 0, and a window of size 0 covers no pixel in screenPixel() and
        // takes no mouse hit.
        s.width = std::max(0, TwipsToPixels(width, tpp));
        s.height = std::max(0, TwipsToPixels(height, tpp));
    }
    record("moveResizeWindow", {{"w", WindowName(w)}, {"left", left}, {"top", top}, {"width", width},
                                {"height", height}, {"x", s.x}, {"y", s.y}, {"pw", s.width}, {"ph", s.height}});
}

void SimPlatform::showWindow(WindowId w) {
    SimWindow& s = win(w);
    record("showWindow", {{"w", WindowName(w)}});
    if (!s.exists) return;
    s.visible = true;
    // Raised here as well as in setActive(), which returns early for a window that is already
    // active and would leave it where it was. Only the panel takes the activation when shown.
    desk_.raise(key(w));
    if (w == WindowId::Panel) setActive(w);
}

void SimPlatform::hideWindow(WindowId w) {
    SimWindow& s = win(w);
    record("hideWindow", {{"w", WindowName(w)}});
    if (!s.exists) return;
    s.visible = false;
    // Activation passes to no other window. The hidden window keeps its place in the z-order,
    // where screenPixel() skips it.
    if (isActive(w)) setActive(std::nullopt);
}

bool SimPlatform::windowVisible(WindowId w) { return win(w).exists && win(w).visible; }

void SimPlatform::setTopmost(WindowId w, bool topmost, Activation activation) {
    SimWindow& s = win(w);
    record("setTopmost", {{"w", WindowName(w)}, {"topmost", topmost}, {"flags", win32args::TopmostFlags(activation)}});
    if (!s.exists) return;
    const bool wasTopmost = s.topmost;
    // Must be set before raise(), which chooses the band from this flag; the old value is kept
    // above for the test below.
    s.topmost = topmost;
    // Leaving the topmost band leaves a window that already is not topmost where it is.
    if (topmost || wasTopmost) desk_.raise(key(w));
    // Happens for either value of `topmost`, so this call also shows a hidden window.
    s.visible = true;
    if (activation == Activation::Activate) setActive(w);
}

void SimPlatform::setEllipseRegion(WindowId w, int left, int top, int right, int bottom) {
    SimWindow& s = win(w);
    if (s.exists) {
        // Begins with an empty region, so no points of an earlier polygon are left behind.
        s.region = SimRegion{};
        s.region.kind = SimRegion::Kind::Ellipse;
        s.region.left = left;
        s.region.top = top;
        s.region.right = right;
        s.region.bottom = bottom;
        s.region.scale = desk_.scale;
    }
    record("setEllipseRegion", {{"w", WindowName(w)}, {"rect", Json(Json::Array{left, top, right, bottom})}});
}

void SimPlatform::setPolygonRegion(WindowId w, std::span<const PointI> points) {
    SimWindow& s = win(w);
    SimRegion r;
    r.kind = SimRegion::Kind::Polygon;
    r.points.assign(points.begin(), points.end());
    r.scale = desk_.scale;
    // Recorded before the region is moved into the window, as the move would leave no points to
    // write.
    record("setPolygonRegion", {{"w", WindowName(w)}, {"region", r.json()}});
    if (s.exists) s.region = std::move(r);
}

void SimPlatform::setSurfaceOffset(WindowId w, int x, int y) {
    SimWindow& s = win(w);
    if (s.exists) {
        s.surfaceX = x;
        s.surfaceY = y;
    }
    record("setSurfaceOffset", {{"w", WindowName(w)}, {"x", x}, {"y", y}});
}

void SimPlatform::present(WindowId w, const Surface& surface) {
    SimWindow& s = win(w);
    if (!s.exists) {
        record("present", {{"w", WindowName(w)}, {"dropped", true}});
        return;
    }
    s.image = surface;
    s.presented = true;
    ++s.presents;
    // The fingerprint goes over the picture's pixels, so it is worked out only when a record is
    // being kept.
    if (desk_.recording())
        record("present", {{"w", WindowName(w)}, {"width", surface.width()}, {"height", surface.height()},
                           {"hash", Hex64(PixelFingerprint(surface))}});
}

void SimPlatform::captureDesktop(Surface& dest, int x, int y, int w, int h) {
    record("captureDesktop", {{"x", x}, {"y", y}, {"width", w}, {"height", h}});
    // The logical rectangle's device pixels, read at the surface's scale.
    const long long k = desk_.scale, ds = dest.scale();
    const long long cw = std::min<long long>(static_cast<long long>(w) * ds, dest.width());
    const long long ch = std::min<long long>(static_cast<long long>(h) * ds, dest.height());
    // Each target pixel is mapped to a device pixel, and the area is clipped to the surface. With
    // x 10, desktop scale 2 and surface scale 1, column 3 reads device column 26. With the scales
    // swapped it reads column 11, so each desktop pixel fills two columns.
    for (long long j = 0; j < ch; ++j)
        for (long long i = 0; i < cw; ++i)
            dest.set(static_cast<int>(i), static_cast<int>(j),
                     desk_.screenPixel(static_cast<int>(x * k + i * k / ds), static_cast<int>(y * k + j * k / ds)));
}

// ---- activation and the single instance ----------------------------------------------------------

bool SimPlatform::isActive(WindowId w) const { return desk_.active && *desk_.active == key(w); }

void SimPlatform::setActive(std::optional<WindowId> w) {
    if (!w) {
        desk_.active.reset();
        record("deactivate");
        return;
    }
    // Activating the active window does nothing at all: no raise, no record, no event. Callers
    // that need it in front raise it themselves.
    if (isActive(*w) || !win(*w).exists) return;
    desk_.active = key(*w);
    // Kept when activation is later lost, because activateRunningInstance() asks for the last
    // active window and not the current one.
    st_.lastActive = *w;
    desk_.raise(key(*w));  // the active window comes to the top of its band
    record("activate", {{"w", WindowName(*w)}});
    if (*w == WindowId::Panel) {
        // The activation event arrives as a message: after the handler that caused it.
        desk_.schedule(0, [this] {
            if (!st_.ended && events_) events_->onPanelActivated();
        }, instance_);
    }
}

void SimPlatform::activate(WindowId w) { setActive(w); }

void SimPlatform::surfacePointOn(WindowId from, WindowId to, double& x, double& y) const {
    if (from == to) return;
    const SimWindow& a = window(from);
    const SimWindow& b = window(to);
    const int k = desk_.scale;
    // Goes from one surface to device pixels on the screen and back to the other surface. At scale
    // 2, with `from` at 100 and `to` at 80, no offset on the first and 5 on the second, x 10 is
    // screen pixel 120 and becomes 40 / 2 - 5 = 15.
    x = (a.x + (a.surfaceX + x) * k - b.x) / k - b.surfaceX;
    y = (a.y + (a.surfaceY + y) * k - b.y) / k - b.surfaceY;
}

SimPlatform::Mouse SimPlatform::mousePress(WindowId w, MouseButton button, double x, double y) {
    if (st_.ended) return Mouse::Ended;
    WindowId to = w;
    // While any button is held, the window that took the last press gets the mouse, wherever the
    // pointer is. The hit test is skipped and the point is converted, so it may lie outside that
    // window.
    if (mouse_.held != 0) {
        to = *mouse_.window;
        surfacePointOn(w, to, x, y);
    } else if (!hitsWindow(w, x, y)) {
        return Mouse::OffWindow;
    }
    // Clicking a window activates it before it sees the button.
    activate(to);
    // Runs what is due now, so the panel hears of its activation before the press. Such a handler
    // may end the program, hence the second check.
    desk_.dispatchDue();
    if (st_.ended) return Mouse::Ended;
    mouse_.window = to;
    mouse_.held |= static_cast<unsigned>(button);
    if (events_) events_->onPress(to, button, x, y);
    return Mouse::Delivered;
}

SimPlatform::Mouse SimPlatform::mouseMove(WindowId w, unsigned buttons, double x, double y) {
    if (st_.ended) return Mouse::Ended;
    WindowId to = w;
    // The buttons this class has seen pressed decide the target; the `buttons` argument is only
    // handed on. Moving activates nothing.
    if (mouse_.held != 0) {
        to = *mouse_.window;
        surfacePointOn(w, to, x, y);
    } else if (!hitsWindow(w, x, y)) {
        return Mouse::OffWindow;
    }
    if (events_) events_->onMove(to, buttons, x, y);
    return Mouse::Delivered;
}

SimPlatform::Mouse SimPlatform::mouseRelease(WindowId w, MouseButton button, double x, double y) {
    if (st_.ended) return Mouse::Ended;
    WindowId to = w;
    const unsigned bit = static_cast<unsigned>(button);
    // Looks at this button alone, unlike a press or a move. A release whose press was not
    // delivered goes by the hit test, even while another button is held.
    if ((mouse_.held & bit) != 0) {
        to = *mouse_.window;
        surfacePointOn(w, to, x, y);
        mouse_.held &= ~bit;
    } else if (!hitsWindow(w, x, y)) {
        return Mouse::OffWindow;
    }
    if (events_) events_->onRelease(to, button, x, y);
    return Mouse::Delivered;
}

bool SimPlatform::hitsWindow(WindowId w, double sx, double sy) const {
    const SimWindow& s = window(w);
    if (!s.exists || !s.visible) return false;
    const int k = desk_.scale;
    // Turns the surface point into the device pixel that contains it: at scale 2 with an offset of
    // 4, sx 3.75 gives 7 + 8 = 15. Only this window is tested, so another one lying over it does
    // not block the hit.
    const double wx = std::floor(sx * k) + s.surfaceX * k, wy = std::floor(sy * k) + s.surfaceY * k;
    if (wx < 0 || wy < 0 || wx >= s.width || wy >= s.height) return false;
    return s.region.contains(static_cast<int>(wx), static_cast<int>(wy));
}

bool SimPlatform::activateRunningInstance() {
    for (SimPlatform* other : desk_.instances) {
        // The first match in the order of `instances` wins. Ended instances are passed over, as is
        // the caller itself, which would otherwise find its own clock.
        if (!other || other == this || other->st_.ended) continue;
        const SimWindow& clock = other->window(WindowId::Clock);
        if (!clock.exists || clock.title != "Halvane") continue;
        // The owner's last active pop-up: the panel when it was the last active window and is
        // still up, otherwise the clock.
        WindowId target = WindowId::Clock;
        if (other->st_.lastActive == WindowId::Panel && other->window(WindowId::Panel).visible)
            target = WindowId::Panel;
        // This entry is recorded through the asking instance, while the activation below is
        // recorded through the one that was found.
        record("activateRunningInstance", {{"found", true}, {"owner", other->instance()}, {"w", WindowName(target)}});
        desk_.raise(other->key(target));  // to the front even when it is already active
        other->setActive(target);
        return true;
    }
    record("activateRunningInstance", {{"found", false}});
    return false;
}

}  // namespace hv::sim
