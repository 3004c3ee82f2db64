// The connection to the compositor: the globals it offers (compositor, shm, the seat, the
// layer shell, xdg-output, relative pointer), the outputs and their places in the layout, and
// the seat's pointer and keyboard, whose events go to the platform's handlers.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "relative-pointer-unstable-v1-client-protocol.h"
#include "shell/linux/linux_sound.h"
#include "shell/wayland/wl_platform.h"
#include "shell/wayland/wl_layer_shell.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace hv::wl {

namespace {

// Valid only for listeners registered with the platform itself as data. The output listeners carry
// an OutputData instead and must not use this.
WaylandPlatform& Of(void* data) { return *static_cast<WaylandPlatform*>(data); }

// --- outputs ------------------------------------------------------------------------------------

struct OutputData {
    // One OutputData is allocated per output in Global and freed in FreeOutput; it owns neither
    // pointer. The Output is held by a unique_ptr, so its address stays the same when the list of
    // outputs grows.
    WaylandPlatform* platform;
    Output* output;
};

// Events of no interest still need a handler, because libwayland aborts when it has to dispatch to
// a null listener entry.
void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {}

void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    // An output may report several modes; only the one in use counts. Its size is kept in physical
    // pixels until OutputDone turns it into a logical size.
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    Output& o = *static_cast<OutputData*>(data)->output;
    o.modeWidth = width;
    o.modeHeight = height;
}

// Closes a batch of output events. Mode, scale and logical size may come in separate events, so
// the layout is told only here, when they belong together.
void OutputDone(void* data, wl_output*) {
    auto* d = static_cast<OutputData*>(data);
    Output& o = *d->output;
    if (!o.logicalKnown) {
        // Without xdg-output: the mode in logical pixels, side by side from the origin is not
        // known, so each output is taken to start there.
        const int s = std::max(1, o.scale);
        // A mode of 3840 by 2160 at scale 2 gives a rectangle of 1920 by 1080; the division drops
        // any remainder.
        o.rect.width = o.modeWidth / s;
        o.rect.height = o.modeHeight / s;
    }
    d->platform->outputChanged(o);
}

void OutputScale(void* data, wl_output*, int32_t factor) { static_cast<OutputData*>(data)->output->scale = std::max(1, factor); }
void OutputName(void*, wl_output*, const char*) {}
void OutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale, OutputName,
                                            OutputDescription};

// Setting logicalKnown stops OutputDone from replacing the rectangle with one worked out from the
// mode. The layout is not recomputed here but at the next wl_output.done.
void XdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    Output& o = *static_cast<OutputData*>(data)->output;
    o.rect.x = x;
    o.rect.y = y;
    o.logicalKnown = true;
}

void XdgSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    Output& o = *static_cast<OutputData*>(data)->output;
    o.rect.width = width;
    o.rect.height = height;
    o.logicalKnown = true;
}

void XdgDone(void*, zxdg_output_v1*) {}  // wl_output.done follows from version 3 on
void XdgName(void*, zxdg_output_v1*, const char*) {}
void XdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {XdgPosition, XdgSize, XdgDone, XdgName, XdgDescription};

// Called from both sides, since the manager and the outputs may be announced in either order:
// whichever comes second makes the connection. Without a manager, or when the output is already
// watched, it does nothing. The data is the same OutputData the wl_output listener uses.
void WatchXdgOutput(WlState& st, Output& o, OutputData* data) {
    if (!st.xdgOutputManager || o.xdgOutput) return;
    o.xdgOutput = zxdg_output_manager_v1_get_xdg_output(st.xdgOutputManager, o.output);
    zxdg_output_v1_add_listener(o.xdgOutput, &kXdgOutputListener, data);
}

// --- seat -------------------------------------------------------------------------------------

void PointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    // Wayland coordinates are fixed point with 8 fraction bits, so a raw 384 becomes 1.5. They are
    // relative to the surface, not to the layout.
    Of(data).pointerEnter(surface, serial, wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface) { Of(data).pointerLeave(surface); }
void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    Of(data).pointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void PointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
    Of(data).pointerButton(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
}
// Scrolling has no use here, so the axis events are dropped.
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void PointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}

// The entries must stand in the order of the protocol's events, as libwayland picks a handler by
// event number.
const wl_pointer_listener kPointerListener = {PointerEnter,      PointerLeave,    PointerMotion,
                                              PointerButton,     PointerAxis,     PointerFrame,
                                              PointerAxisSource, PointerAxisStop, PointerAxisDiscrete,
                                              PointerAxisValue120};

void RelativeMotion(void* data, zwp_relative_pointer_v1*, uint32_t, uint32_t, wl_fixed_t dx, wl_fixed_t dy, wl_fixed_t,
                    wl_fixed_t) {
    // The accelerated motion: what the pointer on the screen did.
    Of(data).pointerRelative(wl_fixed_to_double(dx), wl_fixed_to_double(dy));
}

const zwp_relative_pointer_v1_listener kRelativeListener = {RelativeMotion};

// The descriptor belongs to the receiver, so it is closed whatever the format. A keymap in another
// format leaves the present one in use.
void KeyboardKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) Of(data).keyboardKeymap(fd, size);
    ::close(fd);
}
void KeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) { Of(data).keyboardEnter(surface); }
void KeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) { Of(data).keyboardLeave(surface); }
void KeyboardKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    Of(data).keyboardKey(key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
}
void KeyboardModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                       uint32_t group) {
    // Feeds the compositor's modifier masks into the xkb state, which keyboardKey later asks for
    // the key symbol and for Shift. Before the first keymap there is no state, and the masks are
    // dropped.
    WlState& st = Of(data).state();
    if (st.keyboard.state) xkb_state_update_mask(st.keyboard.state, depressed, latched, locked, 0, 0, group);
}
// Repeating a held key is the client's task in Wayland. The rate is ignored, so a held key counts
// as one press.
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {KeyboardKeymap, KeyboardEnter, KeyboardLeave, KeyboardKey,
                                                KeyboardModifiers, KeyboardRepeat};

void SeatCapabilities(void* data, wl_seat*, uint32_t caps) { Of(data).seatCapabilities(caps); }
void SeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

// --- registry ---------------------------------------------------------------------------------

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    WaylandPlatform& p = Of(data);
    WlState& st = p.state();
    // Binding a higher version than the compositor announced is a protocol error, so the lower of
    // the two is taken: announced 7 and wanted 5 binds 5, announced 3 and wanted 4 binds 3.
    const auto bind = [&](const wl_interface* iface, uint32_t want) {
        return wl_registry_bind(registry, name, iface, std::min(version, want));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        st.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
        st.subcompositor = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        st.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !st.seat) {
        // Only the first seat is used; the test on st.seat above passes over later ones. Its
        // capabilities arrive after this bind and create the pointer and keyboard.
        st.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        wl_seat_add_listener(st.seat, &kSeatListener, &p);
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        // The bound version is kept because close() must know whether the destroy request exists
        // in it.
        st.layerShellVersion = std::min(version, 4u);
        st.layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        st.xdgOutputManager = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
        // Outputs announced before the manager are caught up here. Their OutputData is read back
        // from the user data that adding the wl_output listener stored.
        for (auto& o : st.outputs)
            if (o->output) WatchXdgOutput(st, *o, static_cast<OutputData*>(wl_output_get_user_data(o->output)));
    } else if (std::strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) == 0) {
        st.relativeManager =
            static_cast<zwp_relative_pointer_manager_v1*>(bind(&zwp_relative_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto o = std::make_unique<Output>();
        // The registry's number for this global, by which outputGone finds the output again when
        // it is removed.
        o->name = name;
        o->output = static_cast<wl_output*>(bind(&wl_output_interface, 3));
        auto* od = new OutputData{&p, o.get()};
        wl_output_add_listener(o->output, &kOutputListener, od);
        WatchXdgOutput(st, *o, od);
        // Moving the unique_ptr into the list does not move the Output, so the raw pointer in od
        // stays good.
        st.outputs.push_back(std::move(o));
    }
}

void GlobalRemove(void* data, wl_registry*, uint32_t name) { Of(data).outputGone(name); }

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// The OutputData hangs on the wl_output proxy alone, so it must be fetched and deleted before the
// proxy is released. The pointers are cleared at the end, so a second call does nothing.
void FreeOutput(Output& o) {
    if (o.xdgOutput) zxdg_output_v1_destroy(o.xdgOutput);
    if (o.output) {
        delete static_cast<OutputData*>(wl_output_get_user_data(o.output));
        wl_output_release(o.output);
    }
    o.xdgOutput = nullptr;
    o.output = nullptr;
}

}  // namespace

// On failure it fills error and returns false. Whatever was made by then stays in st_, where
// close() releases it.
bool WaylandPlatform::open(std::string& error) {
    st_.display = wl_display_connect(nullptr);
    if (!st_.display) {
        // Connecting with a null name uses this variable and falls back to wayland-0, so the
        // message names the same display.
        const char* name = std::getenv("WAYLAND_DISPLAY");
        error = std::string("cannot connect to the Wayland compositor \"") + (name ? name : "wayland-0") + "\"";
        return false;
    }
    st_.registry = wl_display_get_registry(st_.display);
    wl_registry_add_listener(st_.registry, &kRegistryListener, this);
    // The globals, then what the outputs and the seat tell of themselves.
    wl_display_roundtrip(st_.display);
    // The binds are sent while the first round trip is being handled, so the events of the bound
    // objects can only be counted on after a second one.
    wl_display_roundtrip(st_.display);
    // Compositor, shared memory, layer shell and subcompositor are required. The seat, xdg-output
    // and the relative pointer are optional and are tested where they are used.
    if (!st_.compositor || !st_.shm) {
        error = "the Wayland compositor offers no compositor or shared memory";
        return false;
    }
    if (!st_.layerShell) {
        error = "the Wayland compositor offers no layer shell (zwlr_layer_shell_v1)";
        return false;
    }
    if (!st_.subcompositor) {
        error = "the Wayland compositor offers no subsurfaces";
        return false;
    }
    st_.sound = std::make_unique<SoundPlayer>(true);
    followLayout();
    followScale();
    return true;
}

// Asks over a short connection of its own, so no platform object is needed. One round trip is
// enough, because only the names of the globals matter and nothing is bound. No connection counts
// as no layer shell.
bool CompositorOffersLayerShell() {
    wl_display* d = wl_display_connect(nullptr);
    if (!d) return false;
    bool found = false;
    wl_registry* r = wl_display_get_registry(d);
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(r, &listener, &found);
    wl_display_roundtrip(d);
    wl_registry_destroy(r);
    wl_display_disconnect(d);
    return found;
}

// The layout spans the outputs together, so a change to one means working it out anew, whichever
// it was.
void WaylandPlatform::outputChanged(Output&) { followLayout(); }

void WaylandPlatform::outputGone(std::uint32_t name) {
    auto it = std::find_if(st_.outputs.begin(), st_.outputs.end(), [name](const auto& o) { return o->name == name; });
    // The registry reports the removal of globals of every kind; a number that is no output's is
    // passed over.
    if (it == st_.outputs.end()) return;
    Output* gone = it->get();
    // Surfaces on it are closed by the compositor; they are made again on another output.
    destroyStrips();
    // The windows' surfaces on the output go before the output itself. The strips went first, as
    // each holds a plain pointer to its Output, which erasing would leave dangling.
    for (WindowSlot& s : st_.windows)
        if (s.on == gone && s.layer) destroySurface(s);
    FreeOutput(*gone);
    st_.outputs.erase(it);
    // Runs after the erase, so that the layout counts only the outputs that remain.
    followLayout();
}

// Each event carries the full set of capabilities, not a change, so it is compared with the
// devices held: one is made when newly offered and released when no longer offered. An event that
// repeats the same set does nothing.
void WaylandPlatform::seatCapabilities(std::uint32_t caps) {
    Pointer& p = st_.pointer;
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !p.pointer) {
        p.pointer = wl_seat_get_pointer(st_.seat);
        wl_pointer_add_listener(p.pointer, &kPointerListener, this);
        // The manager must be known by now, as the relative pointer is made only together with the
        // pointer. During open() the capabilities answer the seat's bind, after the globals
        // already announced. Without it, drags follow the surface coordinates in pointerMotion.
        if (st_.relativeManager) {
            p.relative = zwp_relative_pointer_manager_v1_get_relative_pointer(st_.relativeManager, p.pointer);
            zwp_relative_pointer_v1_add_listener(p.relative, &kRelativeListener, this);
        }
    } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && p.pointer) {
        if (p.relative) zwp_relative_pointer_v1_destroy(p.relative);
        wl_pointer_release(p.pointer);
        // Also forgets the focus, the held buttons and the window they went down on, so that no
        // drag outlives the device.
        p = Pointer{};
    }
    Keyboard& k = st_.keyboard;
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !k.keyboard) {
        k.keyboard = wl_seat_get_keyboard(st_.seat);
        wl_keyboard_add_listener(k.keyboard, &kKeyboardListener, this);
    } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && k.keyboard) {
        wl_keyboard_release(k.keyboard);
        // The xkb context, keymap and state stay: a keyboard that comes back brings a keymap that
        // replaces them, and otherwise close() frees them.
        k.keyboard = nullptr;
        k.focus = nullptr;
    }
}

void WaylandPlatform::keyboardKeymap(int fd, std::uint32_t size) {
    Keyboard& k = st_.keyboard;
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return;
    if (!k.context) k.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // The size may count a terminating NUL, which is not part of the text, so strnlen finds the
    // true length without reading past the mapping. The mapping is needed only while the text is
    // compiled.
    xkb_keymap* keymap = k.context ? xkb_keymap_new_from_buffer(k.context, static_cast<const char*>(map),
                                                                  strnlen(static_cast<const char*>(map), size),
                                                                  XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                   : nullptr;
    munmap(map, size);
    if (!keymap) return;
    // The old keymap and state are let go only once the new keymap has compiled, so a failure
    // leaves the keyboard working as before. The new state starts with no modifiers held until the
    // next modifiers event.
    if (k.state) xkb_state_unref(k.state);
    if (k.keymap) xkb_keymap_unref(k.keymap);
    k.keymap = keymap;
    k.state = xkb_state_new(keymap);
}

void WaylandPlatform::close() {
    st_.sound.reset();  // stops the worker before anything it might use goes
    st_.tray.reset();
    // Also ends a repeated call, since both ways out below set the display to null.
    if (!st_.display) return;
    if (st_.lost) {
        // Nothing more is said to a compositor that went away; the descriptor goes with it.
        wl_display_disconnect(st_.display);
        st_.display = nullptr;
        return;
    }
    // From here things go in the order of their dependence: surfaces, input devices and outputs,
    // then the globals they were made from, and the connection last.
    destroyStrips();
    for (WindowSlot& s : st_.windows) destroySurface(s);
    Pointer& p = st_.pointer;
    if (p.relative) zwp_relative_pointer_v1_destroy(p.relative);
    if (p.pointer) wl_pointer_release(p.pointer);
    p = Pointer{};
    Keyboard& k = st_.keyboard;
    if (k.keyboard) wl_keyboard_release(k.keyboard);
    if (k.state) xkb_state_unref(k.state);
    if (k.keymap) xkb_keymap_unref(k.keymap);
    if (k.context) xkb_context_unref(k.context);
    k = Keyboard{};
    for (auto& o : st_.outputs) FreeOutput(*o);
    st_.outputs.clear();
    if (st_.relativeManager) zwp_relative_pointer_manager_v1_destroy(st_.relativeManager);
    if (st_.xdgOutputManager) zxdg_output_manager_v1_destroy(st_.xdgOutputManager);
    if (st_.layerShell) {
        // The destroy request came with version 3 of the layer shell. For an older one only the
        // client's proxy is dropped, as a request unknown to that version would be a protocol
        // error.
        if (st_.layerShellVersion >= 3) zwlr_layer_shell_v1_destroy(st_.layerShell);
        else wl_proxy_destroy(reinterpret_cast<wl_proxy*>(st_.layerShell));
    }
    if (st_.seat) wl_seat_release(st_.seat);
    if (st_.shm) wl_shm_destroy(st_.shm);
    if (st_.subcompositor) wl_subcompositor_destroy(st_.subcompositor);
    if (st_.compositor) wl_compositor_destroy(st_.compositor);
    if (st_.registry) wl_registry_destroy(st_.registry);
    // Disconnecting does not send what is still buffered, so the destroy requests above are
    // flushed first.
    wl_display_flush(st_.display);
    wl_display_disconnect(st_.display);
    st_.display = nullptr;
}

}  // namespace hv::wl
