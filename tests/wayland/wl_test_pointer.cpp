// A pointer for the Wayland desktop tests: a virtual pointer (zwlr_virtual_pointer_v1) on the
// compositor at $WAYLAND_DISPLAY, driven by lines on standard input, each answered with "ok"
// once the compositor has taken it (or "error ..." for a line it does not understand):
//   move X Y         the pointer to layout pixel (X, Y), of a layout WIDTH x HEIGHT (arguments)
//   by DX DY         relative motion
//   down|up BUTTON   left, right or middle
//   click X Y BUTTON move, down and up
// usage: wl_test_pointer WIDTH HEIGHT
#include <linux/input-event-codes.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

zwlr_virtual_pointer_manager_v1* gManager = nullptr;
wl_seat* gSeat = nullptr;

// Runs during the first roundtrip in main, once for each global the compositor announces. The bind
// version is capped at 2 but never exceeds what is offered, since binding above the offered
// version is a protocol error. The first seat is kept and later ones are ignored.
void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        gManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, version < 2 ? version : 2));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !gSeat)
        gSeat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
// Does nothing, but the slot must be filled: libwayland aborts if an event arrives for a null
// handler.
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kListener = {Global, GlobalRemove};

// Event time in milliseconds: 12 s and 345678901 ns give 12345. The cast to 32 bits makes it wrap
// after about 49 days, as Wayland timestamps may.
uint32_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

int ButtonCode(const std::string& name) {
    if (name == "left") return BTN_LEFT;
    if (name == "right") return BTN_RIGHT;
    if (name == "middle") return BTN_MIDDLE;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wl_test_pointer WIDTH HEIGHT\n");
        return 2;
    }
    const uint32_t width = static_cast<uint32_t>(std::stoul(argv[1])), height = static_cast<uint32_t>(std::stoul(argv[2]));
    wl_display* d = wl_display_connect(nullptr);
    if (!d) {
        std::fprintf(stderr, "wl_test_pointer: no Wayland compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(d);
    wl_registry_add_listener(registry, &kListener, nullptr);
    // Globals arrive as events, so gManager and gSeat are not set until this roundtrip has
    // dispatched them.
    wl_display_roundtrip(d);
    if (!gManager) {
        std::fprintf(stderr, "wl_test_pointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    // gSeat may still be null here; the protocol allows a virtual pointer without a seat.
    zwlr_virtual_pointer_v1* p = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(gManager, gSeat);
    wl_display_roundtrip(d);
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        bool ok = true;
        // An unknown name returns false before anything is sent. The frame closes the group of
        // events, which a compositor may hold back until then.
        const auto button = [&](const std::string& name, bool down) {
            const int code = ButtonCode(name);
            if (code < 0) return false;
            zwlr_virtual_pointer_v1_button(p, Now(), static_cast<uint32_t>(code),
                                           down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(p);
            return true;
        };
        // The bounds are checked before the casts, as a negative value would become a huge
        // unsigned one. With a width of 1920, 1919 is the last x accepted. The extents go along
        // because the compositor scales by them: 960 of 1920 is half way across.
        const auto move = [&](long x, long y) {
            if (x < 0 || y < 0 || x >= width || y >= height) return false;
            zwlr_virtual_pointer_v1_motion_absolute(p, Now(), static_cast<uint32_t>(x), static_cast<uint32_t>(y), width,
                                                    height);
            zwlr_virtual_pointer_v1_frame(p);
            return true;
        };
        if (what == "move") {
            // A number absent from the line leaves its -1 in place, so "move" or "move 5" is
            // refused by the range check.
            long x = -1, y = -1;
            in >> x >> y;
            ok = move(x, y);
        } else if (what == "by") {
            double dx = 0, dy = 0;
            in >> dx >> dy;
            // wl_fixed_t counts in 1/256 of a unit, so 0.5 is sent as 128.
            zwlr_virtual_pointer_v1_motion(p, Now(), wl_fixed_from_double(dx), wl_fixed_from_double(dy));
            zwlr_virtual_pointer_v1_frame(p);
        } else if (what == "down" || what == "up") {
            std::string name;
            in >> name;
            ok = button(name, what == "down");
        } else if (what == "click") {
            long x = -1, y = -1;
            std::string name;
            in >> x >> y >> name;
            // The order matters: a point outside the layout stops the chain before any press. An
            // unknown button is found only after the pointer has moved.
            ok = move(x, y) && button(name, true) && button(name, false);
        } else {
            ok = false;
        }
        // Requests sit in the client's buffer until flushed. The roundtrip sends them and waits
        // for the compositor to work through them, so the answer below cannot come too early.
        wl_display_roundtrip(d);
        std::cout << (ok ? "ok" : "error " + line) << std::endl;
    }
    zwlr_virtual_pointer_v1_destroy(p);
    // Disconnecting does not flush, so this makes sure the destroy request gets out first.
    wl_display_roundtrip(d);
    wl_display_disconnect(d);
    return 0;
}
