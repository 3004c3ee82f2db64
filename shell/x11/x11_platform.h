// The X11 backend: the platform interface over Xlib and the XShape extension, with sound through
// ALSA, for the clock on a Linux desktop. All of its state lives in one X11State; each concern
// has its own file. No Xlib header is included here: its macros (None, Bool, Status ...) would
// clash with the program's own names, so the X types appear as their plain integer kinds.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/platform.h"
#include "shell/x11/x11_icon.h"

struct _XDisplay;
union _XEvent;

namespace hv::x11 {

using XId = unsigned long;  // Window, Atom, Colormap, Pixmap

// MouseButton::None under a name Xlib's None macro leaves alone.
inline constexpr MouseButton kNoButton = MouseButton::None;

inline constexpr char kClockTitle[] = "Halvane";
inline constexpr char kPanelTitle[] = "halvane";
inline constexpr char kClassName[] = "halvane";
// The role tells the clock from its shadow, which carries the same title.
inline constexpr char kRoleClock[] = "clock";
inline constexpr char kRoleShadow[] = "shadow";
inline constexpr char kRolePanel[] = "panel";

// Where each bit group of a pixel lies in the visual's pixel value.
struct PixelFormat {
    unsigned long redMask = 0xFF0000, greenMask = 0x00FF00, blueMask = 0x0000FF;
    bool plain() const { return redMask == 0xFF0000 && greenMask == 0x00FF00 && blueMask == 0x0000FF; }
    std::uint32_t encode(Colour c) const;
    Colour decode(unsigned long pixel) const;
};

// One of the three program windows. The position is held here in pixels: the program reads it
// back right after every move, and an override-redirect window is where we put it.
struct WindowSlot {
    XId xid = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool topmost = false;
    int offsetX = 0, offsetY = 0;
    // The last presented surface in the visual's pixel layout, repainted on Expose.
    std::vector<std::uint32_t> image;
    int imageWidth = 0, imageHeight = 0;
};

struct Timer {
    bool enabled = false;
    std::int64_t due = 0;  // CLOCK_MONOTONIC milliseconds
};

// Events the backend posts to itself, delivered by the loop after the handler that caused them
// has returned (as a queued window message would be).
enum class Posted : std::uint8_t { PanelActivated, ClockPointerMoved };

struct Atoms {
    XId wmProtocols = 0, wmDeleteWindow = 0, wmWindowRole = 0;
    XId netWmName = 0, netWmPid = 0, utf8String = 0, netWmState = 0, netWmStateAbove = 0;
    XId netWmStateSkipTaskbar = 0, netWmStateSkipPager = 0, netWmWindowType = 0, netWmWindowTypeUtility = 0;
    XId netActiveWindow = 0, resourceManager = 0;
    XId traySelection = 0, trayOpcode = 0, manager = 0, xembed = 0, xembedInfo = 0;
};

struct TrayState {
    bool wanted = false;         // addTrayIcon was called and removeTrayIcon not since
    XId icon = 0;                // our icon window, docked or waiting for a tray
    XId manager = 0;             // the tray's selection owner we docked with
    int width = 0, height = 0;   // the icon window's size as the tray gave it
    std::string tip;
    std::vector<IconImage> images;  // the program icon's images, decoded once
};

class SoundPlayer;

struct X11State {
    _XDisplay* dpy = nullptr;
    int screen = 0;
    XId root = 0;
    void* visual = nullptr;  // Visual*
    int depth = 24;
    XId colormap = 0;
    PixelFormat format;
    void* gc = nullptr;  // GC
    Atoms atoms;
    double dpi = 96;

    PlatformEvents* events = nullptr;
    std::array<WindowSlot, 3> windows{};
    std::array<Timer, 3> timers{};
    std::deque<Posted> posted;
    bool ended = false;

    // Pointer: whether we hold the pointer for a drag, and the button set held on the clock.
    bool pointerGrabbed = false;
    unsigned clockButtons = 0;
    bool panelActive = false;
    bool panelFocusPending = false;

    TrayState tray;
    std::unique_ptr<SoundPlayer> sound;
    int signalPipe[2] = {-1, -1};
    std::vector<int> helpers;  // help viewers started and not yet reaped
};

class X11Platform final : public Platform {
public:
    X11Platform();
    ~X11Platform() override;
    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

    // Connects to the display ($DISPLAY); false with a message in `error` when it cannot.
    bool open(std::string& error);
    // The event loop of the program; returns once the program has ended.
    void run();
    // Frees the windows and closes the display after the loop has ended.
    void close();

    // time
    LocalTime localTime() override;
    std::uint32_t tickCount() override;
    // program and system facts
    void setEvents(PlatformEvents* events) override { st_.events = events; }
    bool ntFamily() override { return true; }
    std::string programDirectory() override;
    char pathSeparator() override { return '/'; }
    int versionMajor() override;
    int versionMinor() override;
    double screenWidthTwips() override;
    double screenHeightTwips() override;
    double twipsPerPixelX() override { return 1440.0 / st_.dpi; }
    double twipsPerPixelY() override { return 1440.0 / st_.dpi; }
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

    X11State& state() { return st_; }

private:
    WindowSlot& slot(WindowId w) { return st_.windows[static_cast<std::size_t>(w)]; }
    PlatformEvents* liveEvents() { return st_.ended ? nullptr : st_.events; }

    // x11_window.cpp
    void handleWindowEvent(_XEvent& ev);
    void applyPosition(WindowId w);
    void keepTopmostAbove();
    void readDpi();
    // x11_present.cpp
    void paint(WindowId w);
    // x11_timer.cpp
    void handleEvents();
    void runPosted();
    void fireDueTimers();
    void waitForEvents(std::int64_t timeoutMs);
    std::int64_t nextTimerDue() const;
    void handleSignals();
    // x11_tray.cpp
    bool handleTrayEvent(_XEvent& ev);
    void dockTrayIcon();
    void paintTrayIcon();

    X11State st_;
};

// Monotonic milliseconds, the clock of the timers and paced waits.
std::int64_t MonotonicMs();

// SIGTERM, SIGINT and SIGHUP write a byte to `writeFd`; the loop then closes the clock.
void InstallStopSignals(int writeFd);

}  // namespace hv::x11
