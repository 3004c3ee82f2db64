// The Wayland backend: the platform interface over libwayland-client and the wlr-layer-shell
// protocol (sway, Hyprland, labwc, river, Wayfire, KDE), on the services both Linux programs
// share (shell/linux). The clock and the panel are layer surfaces placed by margins from their
// output's top-left corner; the shadow is a subsurface under the clock. What Wayland does not
// let a client do it does not pretend to: no client reads the desktop (the opening dissolve
// starts from transparent), there is no global pointer (the pointer is known over the program's
// own surfaces and, while the clock is hidden, over 1-px strips at the layout's outer edges),
// and stacking is the layer's (top for "In front", bottom under ordinary windows). All state
// lives in one WlState; each concern has its own file.
//
// What it implements: every Platform call; of the Capabilities only PlaceWindows (no
// GlobalPointer, CaptureDesktop or StackWindows, as above); device scale 1 or 2 by the clock's
// output, with onDeviceScaleChanged. Events: onTimer (every firing), the mouse with its capture,
// the tray item's buttons, the close requests (Escape on the panel among them) and the panel's
// activation; no menu key and no onSoundEnded.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/platform.h"
#include "shell/linux/linux_help.h"
#include "shell/linux/linux_loop.h"
#include "shell/linux/linux_places.h"
#include "shell/linux/linux_quiet.h"
#include "shell/linux/linux_shape.h"
#include "shell/linux/linux_sni.h"
#include "shell/linux/linux_time.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_subcompositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_output;
struct wl_surface;
struct wl_subsurface;
struct wl_buffer;
struct wl_callback;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwp_relative_pointer_manager_v1;
struct zwp_relative_pointer_v1;
struct wl_cursor_theme;
struct wl_cursor_image;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace hv::lnx {
class SoundPlayer;
}

namespace hv::wl {

using namespace hv::lnx;

inline constexpr char kNamespace[] = "halvane";

// A rectangle in the layout's logical pixels.
struct LayoutRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LayoutRect&) const = default;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// One output (monitor): where it lies in the layout (xdg-output's logical place, else its mode
// at the origin) and its scale.
struct Output {
    std::uint32_t name = 0;  // the registry's name of the global
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    LayoutRect rect;
    bool logicalKnown = false;  // xdg-output told the place
    int modeWidth = 0, modeHeight = 0;
    int scale = 1;
};

// A shared-memory buffer of ARGB pixels (premultiplied), reused once the compositor let go.
struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    std::size_t bytes = 0;
    bool busy = false;  // attached and not yet released
};

// Which layer-surface role a surface plays.
enum class Role : std::uint8_t { Clock, Shadow, Panel, Strip };

// One surface of the program: the clock and the panel are layer surfaces, the shadow a
// subsurface of the clock, the strips layer surfaces of their own. Positions are the program's
// pixels (the layout's, from its top-left corner).
struct WindowSlot {
    Role role = Role::Clock;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    wl_subsurface* subsurface = nullptr;
    Output* on = nullptr;  // the output the layer surface was made for
    std::uint32_t stripAnchor = 0;  // a strip's edges (layer-surface anchors)
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool topmost = false;
    int offsetX = 0, offsetY = 0;
    bool shaped = false;
    std::vector<ShapeRect> shape;
    // The layer surface's state: it waits for its first configure before a buffer is attached.
    bool configured = false;
    bool mapped = false;  // a buffer is attached and committed
    int configuredWidth = 0, configuredHeight = 0;
    // The last presented picture, drawn into a buffer on the next frame callback (none is
    // pending while nothing is drawn, or the surface is hidden).
    Surface source;
    bool hasSource = false;
    bool dirty = false;
    wl_callback* frame = nullptr;
    std::array<ShmBuffer, 2> buffers{};
    // Layer-surface state last sent, so that a commit carries only what changed.
    int sentMarginX = INT32_MIN, sentMarginY = INT32_MIN, sentWidth = -1, sentHeight = -1;
    int sentLayer = -1;
    int sentKeyboard = 0;  // keyboard interactivity: 0 none, 1 exclusive, 2 on demand
};

// Where an edge strip lies: which outer edge of the layout, on which output.
struct Strip {
    WindowSlot slot;
    Output* output = nullptr;
    std::uint32_t anchor = 0;
    bool top = false, bottom = false, left = false, right = false;
};

// Events the backend posts to itself, delivered by the loop after the handler that caused them
// has returned.
enum class Posted : std::uint8_t { PanelActivated, PointerMoved };

struct Pointer {
    wl_pointer* pointer = nullptr;
    zwp_relative_pointer_v1* relative = nullptr;
    wl_surface* focus = nullptr;  // the surface the pointer is over (nullptr: none of ours)
    double sx = 0, sy = 0;        // its position on that surface
    std::uint32_t enterSerial = 0;
    unsigned buttons = 0;         // MouseButton bits held
    int pressedOn = -1;           // the window a held button went down on (WindowId), -1 none
    // The pointer in layout pixels while known: over one of our surfaces, or followed by
    // relative motion while a button is held on the clock.
    bool known = false;
    double lx = 0, ly = 0;
    // The pointer touched an edge strip since the program last asked where it is: the point on
    // the layout's edge it touched.
    std::optional<PointI> edgeTouched;
    bool onStrip = false;
    // The arrow shown over the program's surfaces.
    wl_cursor_theme* cursorTheme = nullptr;
    wl_cursor_image* cursorImage = nullptr;
    wl_surface* cursorSurface = nullptr;
};

struct Keyboard {
    wl_keyboard* keyboard = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    wl_surface* focus = nullptr;
};

struct WlState {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    std::uint32_t layerShellVersion = 0;
    zxdg_output_manager_v1* xdgOutputManager = nullptr;
    zwp_relative_pointer_manager_v1* relativeManager = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;

    PlatformEvents* events = nullptr;
    std::array<WindowSlot, 3> windows{};
    std::vector<std::unique_ptr<Strip>> strips;
    Timers timers{};
    std::deque<Posted> posted;
    bool ended = false;
    bool lost = false;  // the connection to the compositor broke
    std::function<void()> connectionLost;

    Pointer pointer;
    Keyboard keyboard;
    bool panelActive = false;
    bool windowsMade = false;
    // Device pixels a logical one: the scale of the clock's output, 1 or 2.
    int deviceScale = 1;
    // The layout's top-left corner in the compositor's coordinates, once known.
    bool originKnown = false;
    int originX = 0, originY = 0;
    // Until the opening dissolve ends, pixels of the desktop "capture" (which a Wayland client
    // cannot make) are shown transparent.
    bool captureShown = false;

    // One clock a session: the lock held and the socket a second start knocks on.
    int lockFd = -1;
    int instanceFd = -1;
    std::string instancePath;

    // The tray: the StatusNotifierItem alone (a Wayland desktop has no XEmbed trays).
    bool trayWanted = false;
    std::string trayTip;
    std::unique_ptr<StatusItem> tray;
    std::string trayDate;              // the date the tip shows
    std::int64_t trayDateCheckedAt = -1;

    TestClock testClock;
    ZoneWatch zone;
    std::unique_ptr<SoundPlayer> sound;
    int signalPipe[2] = {-1, -1};
    // Sleeping past the firings the program calls quiet, and what wakes the loop for that.
    QuietLoop quiet;
    HelpOpener help;
    std::optional<std::string> dataFolder;
    std::optional<SettingsPlace> settingsPlace;
};

class WaylandPlatform final : public Platform {
public:
    WaylandPlatform();
    ~WaylandPlatform() override;
    WaylandPlatform(const WaylandPlatform&) = delete;
    WaylandPlatform& operator=(const WaylandPlatform&) = delete;

    // Connects to the compositor ($WAYLAND_DISPLAY) and finds what it offers; false with a
    // message in `error` when it cannot connect or offers no layer shell.
    bool open(std::string& error);
    void run();
    void close();
    bool setTestClock(const std::string& text, std::string& error);
    // Off: every timer fires on its interval (for measuring and comparing).
    void setSkipQuiet(bool on) { st_.quiet.on = on; }
    // What runs when the compositor goes away (it saves the settings); the program then ends
    // with status 1. It must not use the connection.
    void setConnectionLost(std::function<void()> saved) { st_.connectionLost = std::move(saved); }
    WlState& state() { return st_; }

    // time
    LocalTime localTime() override;
    std::uint32_t tickCount() override;
    // program and system facts
    void setEvents(PlatformEvents* events) override { st_.events = events; }
    bool insetDialSurface() override { return true; }
    // Layer surfaces stand where their margins put them; no client reads the pointer beyond
    // its own surfaces, reads the desktop, or orders itself among other clients' windows (the
    // layer is all: top for "In front", bottom under ordinary windows).
    bool offers(Capability c) override { return c == Capability::PlaceWindows; }
    std::string programDirectory() override;
    std::string settingsDirectory() override;
    bool loadSettings(SettingsRecord& record) override;
    bool saveSettings(const SettingsRecord& record) override;
    char pathSeparator() override { return '/'; }
    ProgramVersion version() override;
    double screenWidthTwips() override;
    double screenHeightTwips() override;
    double twipsPerPixelX() override { return 15; }
    double twipsPerPixelY() override { return 15; }
    int deviceScale() override { return st_.deviceScale; }
    TwipsRect workArea(WindowId near) override;
    PointI cursorPos() override;
    Colour windowColour() override { return 0xFFFFFF; }
    Colour windowTextColour() override { return 0x000000; }
    const Font* dialFont(int) override { return nullptr; }
    // single instance and windows
    bool activateRunningInstance() override;
    void createWindows() override;
    TwipsRect windowRect(WindowId w) override;
    void moveWindow(WindowId w, double left, double top) override;
    void moveResizeWindow(WindowId w, double left, double top, double width, double height) override;
    void showWindow(WindowId w) override;
    void hideWindow(WindowId w) override;
    bool windowVisible(WindowId w) override { return slot(w).visible; }
    void setTopmost(WindowId w, bool topmost, Activation activation) override;
    void setEllipseRegion(WindowId w, int left, int top, int right, int bottom) override;
    void setPolygonRegion(WindowId w, std::span<const PointI> points) override;
    void setSurfaceOffset(WindowId w, int x, int y) override;
    void present(WindowId w, const Surface& s) override;
    // desktop and pictures
    void captureDesktop(Surface& dest, int x, int y, int w, int h) override;
    std::span<const std::uint8_t> pictureResource(int id) override;
    // timers
    void enableTimer(TimerId t) override;
    void disableTimer(TimerId t) override;
    bool timerEnabled(TimerId t) override { return st_.timers[static_cast<std::size_t>(t)].enabled; }
    // events
    void dispatchPending() override;
    void pacedWait(int ms) override;
    // sound, help, messages, tray
    bool playSound(const std::string& path, SoundMode mode) override;
    void stopSound() override;
    bool openHelp(WindowId owner, const std::string& path) override;
    bool openDocument(WindowId owner, const std::string& path) override;
    void showMessage(WindowId owner, const std::string& text) override;
    void addTrayIcon(const std::string& tip) override;
    void removeTrayIcon() override;
    // end
    void endProgram() override;
    bool ended() override { return st_.ended; }

    // The listeners' way in (wl_*.cpp): what the compositor told.
    void outputChanged(Output& o);
    void outputGone(std::uint32_t name);
    void layerConfigured(WindowSlot& s, std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    void layerClosed(WindowSlot& s);
    void frameDone(WindowSlot& s);
    void pointerEnter(wl_surface* surface, std::uint32_t serial, double sx, double sy);
    void pointerLeave(wl_surface* surface);
    void pointerMotion(double sx, double sy);
    void pointerRelative(double dx, double dy);
    void pointerButton(std::uint32_t button, bool pressed);
    void keyboardEnter(wl_surface* surface);
    void keyboardLeave(wl_surface* surface);
    void keyboardKey(std::uint32_t key, bool pressed);
    void keyboardKeymap(int fd, std::uint32_t size);
    void seatCapabilities(std::uint32_t caps);

private:
    WindowSlot& slot(WindowId w) { return st_.windows[static_cast<std::size_t>(w)]; }
    PlatformEvents* liveEvents() { return st_.ended ? nullptr : st_.events; }

    // wl_window.cpp
    LayoutRect layout() const;
    Output* outputFor(const WindowSlot& s) const;
    void makeLayerSurface(WindowSlot& s, Output* o);
    void destroySurface(WindowSlot& s);
    void applyState(WindowSlot& s);
    void placeShadow();
    void mapSlot(WindowSlot& s);
    void unmapSlot(WindowSlot& s);
    void setShape(WindowId w, std::vector<ShapeRect> shape);
    void applyInputRegion(WindowSlot& s);
    int slotIndex(wl_surface* surface) const;
    // The scale of the clock's output, told to the program when it changes.
    void followScale();
    // After the outputs changed: the windows keep their layout places, come back onto an
    // output when left off them all, and move to the output they now belong to.
    void followLayout();
    // wl_input.cpp
    void setCursorImage(std::uint32_t serial);
    // wl_present.cpp
    void commitImage(WindowSlot& s);
    void requestFrame(WindowSlot& s);
    ShmBuffer* freeBuffer(WindowSlot& s, int width, int height);
    void fillImage(WindowSlot& s, const Surface& surface);
    // wl_edges.cpp
    void updateStrips();
    void destroyStrips();
    Strip* stripOf(wl_surface* surface);
    // wl_loop.cpp
    void readEvents();
    void runPosted();
    void fireDueTimers();
    void waitForEvents(std::int64_t timeoutMs);
    void handleSignals();
    void flush();
    void connectionBroke();
    // wl_instance.cpp
    void answerInstances();
    void raiseForSecondStart();
    void closeInstance();
    // wl_tray.cpp
    void handleTray();
    void refreshTrayDate();
    int trayPollFd(short& events, std::int64_t& timeoutMs) const;

    WlState st_;
};

// Buffers in shared memory (wl_present.cpp).
bool AllocateBuffer(wl_shm* shm, ShmBuffer& b, int width, int height);
void DestroyBuffer(ShmBuffer& b);
// The colour the program shows in place of a desktop capture (kSeeThrough): shown transparent
// until the opening dissolve ends (a Wayland client cannot read what lies under it).
inline constexpr Colour kCaptureKey = kSeeThrough;
// The surface's pixels as a window of width x height shows them: the surface at (offsetX,
// offsetY), premultiplied ARGB, transparent outside `shape` (when shaped), outside the surface
// and, when `keyed`, where it holds kCaptureKey.
// `width` x `height` and the offset and shape are logical pixels; `out` holds the window at
// `scale` (S x S device pixels a logical one), as the surface does.
void DrawWindowPixels(const Surface& source, int offsetX, int offsetY, bool shaped, const std::vector<ShapeRect>& shape,
                      bool keyed, std::uint32_t* out, int width, int height, int scale);
// Whether the compositor at $WAYLAND_DISPLAY offers the layer shell (the halvane command's
// choice of program).
bool CompositorOffersLayerShell();

// The layout pixel where the pointer touched a strip along `edge`, from where it entered it.
PointI EdgePoint(const LayoutRect& layout, const Strip& strip, double sx, double sy);

// The output a window rectangle belongs to: the one under its centre, else the nearest one;
// nullptr when there are none.
Output* OutputOf(const std::vector<std::unique_ptr<Output>>& outputs, const LayoutRect& window);

}  // namespace hv::wl
