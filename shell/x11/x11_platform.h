// The X11 backend: the platform interface over Xlib and the XShape and MIT-SHM extensions, for
// the clock on a Linux desktop, on the services both Linux programs share (shell/linux: sound,
// the StatusNotifierItem, places, help, time, the timers). All of its state lives in one
// X11State; each concern has its own file. No Xlib header is included here: its macros (None,
// Bool, Status ...) would clash with the program's own names, so the X types appear as their
// plain integer kinds.
//
// What it implements: every Platform call; every Capability offered; device scale 1. Every
// event but onDeviceScaleChanged: the mouse with its capture, the tray (StatusNotifierItem or
// the XEmbed tray), the menu key, the close requests, the panel's activation, the player's
// end of a sound, and sleeping between changes (quietMs, onTimerSkipped).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/events.h"
#include "platform/platform.h"
#include "render/damage.h"
#include "shell/linux/linux_help.h"
#include "shell/linux/linux_icon.h"
#include "shell/linux/linux_loop.h"
#include "shell/linux/linux_places.h"
#include "shell/linux/linux_quiet.h"
#include "shell/linux/linux_shape.h"
#include "shell/linux/linux_sni.h"
#include "shell/linux/linux_time.h"
#include "shell/linux/linux_tray_image.h"

struct _XDisplay;
union _XEvent;

namespace hv::lnx {
class SoundPlayer;
}

namespace hv::x11 {

// The shared Linux services are this backend's own.
using namespace hv::lnx;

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

// Where each bit group of a pixel lies in the visual's pixel value. A visual with an alpha
// channel gets it fully set on every pixel encoded.
struct PixelFormat {
    unsigned long redMask = 0xFF0000, greenMask = 0x00FF00, blueMask = 0x0000FF;
    unsigned long alphaMask = 0;
    // Every channel a byte wide: the shifts that place each (the usual 24- and 32-bit visuals).
    bool bytes = true;
    int redShift = 16, greenShift = 8, blueShift = 0;

    void setMasks(unsigned long red, unsigned long green, unsigned long blue);
    bool plain() const { return redMask == 0xFF0000 && greenMask == 0x00FF00 && blueMask == 0x0000FF; }
    std::uint32_t encode(Colour c) const;
    Colour decode(unsigned long pixel) const;
    // `n` surface pixels into visual pixels: a copy for the plain layout, shifts for one of
    // byte-wide channels, the general encoding otherwise.
    void encodeRow(const Colour* from, std::uint32_t* to, int n) const;
};

// A rectangle in screen pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// One of the three program windows. The position is held here in pixels: the program reads it
// back right after every move. An override-redirect window is where we put it; a managed one
// is asked for that place with static gravity, and the manager puts it there.
struct WindowSlot {
    XId xid = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool topmost = false;
    int offsetX = 0, offsetY = 0;  // device pixels
    // What the program gave, in logical pixels, for cutting and placing again at a new scale.
    int logicalOffsetX = 0, logicalOffsetY = 0;
    enum class Region : std::uint8_t { None, Ellipse, Polygon } region = Region::None;
    int ellipse[4] = {0, 0, 0, 0};
    std::vector<PointI> polygon;
    // The last presented surface in the visual's 32-bit pixels, repainted on Expose: in a
    // shared memory segment the server reads (MIT-SHM), or in `image` sent through the
    // connection. `pixels` points at whichever holds it.
    std::vector<std::uint32_t> image;
    std::uint32_t* pixels = nullptr;
    int imageWidth = 0, imageHeight = 0;
    // The window's region as the program set it (none: the whole window).
    bool shaped = false;
    std::vector<ShapeRect> shape;
    // With an alpha channel the bounding shape goes on once the mapped window has been painted
    // whole, so that what lies outside it is transparent and not a copy of the screen.
    bool shapePending = false;
    bool mapped = false;  // the server says it is viewable
    // Places asked of the window manager and not yet answered: an answer that matches none of
    // them is a move the manager made by itself (the user moved the window with it).
    int movesAsked = 0;
    // When the window was last asked to be mapped under a manager (monotonic ms, -1: not
    // since): a place the manager gives it straight after is answered with the program's own
    // place, as floating windows of tiling managers are placed anew at each mapping.
    std::int64_t mapAskedAt = -1;
    int placesReasked = 0;
    // The root's child that holds the window: the manager's frame, or the window itself.
    XId topLevel = 0;
    // Hidden while still mapped: the shadow under a manager goes out of sight with an empty
    // shape, so the manager never places it anew.
    bool shapedAway = false;
    void* ximage = nullptr;   // XImage* over the pixels
    void* shmInfo = nullptr;  // XShmSegmentInfo* of the segment, when shared
    // What the window was last given, for sending only what changes.
    ChangeTracker changes;
};

// Events the backend posts to itself, delivered by the loop after the handler that caused them
// has returned (as a queued window message would be).
enum class Posted : std::uint8_t { PanelActivated, ClockPointerMoved };

enum class RestackWay : std::uint8_t { Message, Raising, Activating };

struct Atoms {
    XId wmProtocols = 0, wmDeleteWindow = 0, wmWindowRole = 0;
    XId netWmName = 0, netWmPid = 0, utf8String = 0, netWmState = 0, netWmStateAbove = 0;
    XId netWmStateSkipTaskbar = 0, netWmStateSkipPager = 0, netWmWindowType = 0, netWmWindowTypeUtility = 0;
    XId netActiveWindow = 0, resourceManager = 0;
    XId traySelection = 0, trayOpcode = 0, manager = 0, xembed = 0, xembedInfo = 0;
    XId motifWmHints = 0, netSupportingWmCheck = 0, compositorSelection = 0;
    XId instanceSelection = 0, instanceWindows = 0;
    XId netWmDesktop = 0, netWmStateSticky = 0;  // every workspace
    XId netWorkArea = 0, netCurrentDesktop = 0;  // the desktop's work area, looked up on first use
    XId netWmUserTime = 0, netRestackWindow = 0, netSupported = 0, netWmIcon = 0, netWmWindowTypeDialog = 0;
};

// What the clock knows of another program's top-level window, for keeping a topmost clock
// above ordinary windows where no window manager runs.
struct ForeignWindow {
    bool overrideRedirect = false;
    bool viewable = false;
    PixelRect rect;
    std::int64_t raisedOverAt = -1;  // when the clock last went above it (monotonic ms)
    bool yielded = false;            // it came straight back over the clock: it stays on top
};

struct TrayState {
    bool wanted = false;         // addTrayIcon was called and removeTrayIcon not since
    XId icon = 0;                // our icon window, docked or waiting for a tray
    XId manager = 0;             // the tray's selection owner we docked with
    int width = 0, height = 0;   // the icon window's size as the tray gave it
    std::string tip;
    std::vector<IconImage> images;  // the program icon's images, decoded once
    // The icon window's visual: the tray's own (_NET_SYSTEM_TRAY_VISUAL) where it names one,
    // else the program's. With an alpha channel the icon is drawn with it; without, over the
    // tray's background (ParentRelative).
    void* visual = nullptr;   // Visual*
    int depth = 0;
    XId colormap = 0;         // created for the tray's visual, 0 when the program's is used
    bool argb = false;
    PixelFormat format;
    XId visualAtom = 0;       // _NET_SYSTEM_TRAY_VISUAL
    XId orientationAtom = 0;  // _NET_SYSTEM_TRAY_ORIENTATION
    bool vertical = false;    // the tray's icons stand in a column
    int hintSide = 0;         // the square size the icon's normal hints ask for
    ArgbImage scaled;         // the icon at the size last painted
    // The StatusNotifierItem, while the session bus is there. While a watcher holds it and a
    // host shows it (or while that is still being asked) the XEmbed icon stays out of the trays.
    std::unique_ptr<StatusItem> item;
    // The tip's second line, the weekday and date, looked at once a second.
    std::string date;
    std::int64_t dateCheckedAt = -1;
    // The XEmbed icon's tip: a small window of our own under the pointer while it rests on
    // the icon (trays show no tips of their own for embedded icons).
    XId tipWindow = 0;
    std::vector<std::string> tipLines;
};

struct X11State {
    _XDisplay* dpy = nullptr;
    int screen = 0;
    XId root = 0;
    void* visual = nullptr;  // Visual*
    int depth = 24;
    XId colormap = 0;
    PixelFormat format;
    void* gc = nullptr;  // GC of `depth`
    // MIT-SHM: offered by the server and not yet failed (a remote server, another IPC
    // namespace); the extension's request code tells its errors apart.
    bool shmUsable = false;
    int shmOpcode = 0;
    Atoms atoms;
    double dpi = 96;
    // Device pixels to the program's logical pixel, from the dpi and the desktop's settings
    // (DeviceScaleFor); `scaleOption` is --scale (0: not given).
    int scale = 1;
    int scaleOption = 0;

    // The clock, shadow and panel windows' own visual: the one above, or one with an alpha
    // channel where a compositor runs (then pixels outside a window's shape are transparent).
    bool argb = false;
    void* argbVisual = nullptr;
    XId argbColormap = 0;
    PixelFormat argbFormat;
    void* argbGc = nullptr;

    // A window manager runs (_NET_SUPPORTING_WM_CHECK): the windows are managed by it, and it
    // keeps "In front" windows above the others. Without one they are override-redirect.
    bool managed = false;
    std::unordered_map<XId, ForeignWindow> foreign;  // other programs' top-level windows

    // The screen: its monitors (RandR), in pixels; one monitor, the whole screen, without RandR.
    int randrEventBase = -1;
    std::vector<PixelRect> monitors;

    // The owner of the single-instance selection.
    XId instanceOwner = 0;
    ZoneWatch zone;
    // Runs when the X connection breaks, before the program ends; no Xlib call is made after.
    std::function<void()> connectionLost;
    bool lost = false;

    PlatformEvents* events = nullptr;
    std::array<WindowSlot, 3> windows{};
    Timers timers{};
    std::deque<Posted> posted;
    bool ended = false;

    // Pointer: whether we hold the pointer for a drag, and the button set held on the clock.
    bool pointerGrabbed = false;
    unsigned clockButtons = 0;
    bool panelActive = false;
    bool panelFocusPending = false;
    // The server time of the user's last press on the program's windows (0: none yet), told to
    // the manager as _NET_WM_USER_TIME and with activation requests, so focus-stealing
    // prevention knows the user asked for what comes forward.
    unsigned long userTime = 0;
    // Restacks of the shadow asked in answer to the manager's restacking, counted per second
    // so a manager that refuses them is not asked for ever.
    std::int64_t restackSecond = -1;
    int restacksAsked = 0;
    // When to look whether the manager carried out a restack of the shadow (-1: not asked),
    // and the way it is asked: a manager that did not carry it out is asked the next way
    // from then on (the EWMH restack, raising the shadow and then the clock, activating them).
    std::int64_t restackCheckAt = -1;
    std::int64_t restackAnswerAt = -1;  // when to answer a restack the manager made (-1: none)
    std::int64_t restackBurstAt = 0;    // when the restacking being waited out began
    RestackWay restackWay = RestackWay::Message;
    int aboveSupported = -1;  // the manager lists _NET_WM_STATE_ABOVE (-1: not looked yet)

    TrayState tray;
    TestClock testClock;
    std::unique_ptr<SoundPlayer> sound;
    int signalPipe[2] = {-1, -1};
    HelpOpener help;  // the help page's openers, reaped by the loop

    // Where the files are, chosen on first use (shell/linux/linux_places.cpp).
    std::optional<std::string> dataFolder;
    std::optional<SettingsPlace> settingsPlace;
    // What the last wait saw ready: the X connection and the signal pipe are read only then,
    // so a wake-up for a timer alone makes no system call for them.
    bool xReadable = true;
    bool signalReadable = true;

    // Sleeping past the firings the program calls quiet, and what wakes the loop for that.
    QuietLoop quiet;
    // The request number after the last flush: no flush while nothing was queued since.
    unsigned long flushedRequest = 0;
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
    // The device scale asked for on the command line (1 or 2; 0: the desktop's), before open.
    void setScaleOption(int scale) { st_.scaleOption = scale; }
    // Runs the local time from a test's moment (see TestClock); false with a reason in `error`.
    bool setTestClock(const std::string& text, std::string& error);
    // Off: every timer fires on its interval, as before the loop slept between changes (for
    // measuring and comparing).
    void setSkipQuiet(bool on) { st_.quiet.on = on; }

    // time
    LocalTime localTime() override;
    std::uint32_t tickCount() override;
    // program and system facts
    void setEvents(PlatformEvents* events) override { st_.events = events; }
    bool insetDialSurface() override { return true; }
    // X lets a client place, stack and read every window and the pointer.
    bool offers(Capability) override { return true; }
    std::string programDirectory() override;  // where the sounds and help are
    std::string settingsDirectory() override;
    bool loadSettings(SettingsRecord& record) override;
    bool saveSettings(const SettingsRecord& record) override;
    char pathSeparator() override { return '/'; }
    ProgramVersion version() override;
    double screenWidthTwips() override;
    double screenHeightTwips() override;
    // Per logical pixel: S device pixels of 1440 / dpi twips each.
    double twipsPerPixelX() override { return 1440.0 * st_.scale / st_.dpi; }
    double twipsPerPixelY() override { return 1440.0 * st_.scale / st_.dpi; }
    int deviceScale() override { return st_.scale; }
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

    X11State& state() { return st_; }
    // What runs when the X server goes away (it saves the program's settings); the program
    // then ends with status 1. It must not use the display.
    void setConnectionLost(std::function<void()> saved) { st_.connectionLost = std::move(saved); }

private:
    WindowSlot& slot(WindowId w) { return st_.windows[static_cast<std::size_t>(w)]; }
    PlatformEvents* liveEvents() { return st_.ended ? nullptr : st_.events; }

    // x11_window.cpp
    void handleWindowEvent(_XEvent& ev);
    void applyPosition(WindowId w);
    void mapWindow(WindowId w);
    void writeWmState(WindowId w);
    // The panel takes the clock's band (In front or not).
    void followClockBand();
    void setShape(WindowId w, std::vector<ShapeRect> shape);
    void applyShape(WindowId w);
    void setSizeHints(WindowId w);
    void readDpi();
    // Twips per device pixel: what the windows' places on the screen convert by.
    double deviceTwips() const { return 1440.0 / st_.dpi; }
    // A device pixel distance in the program's logical pixels (fractions kept).
    double Logical(int device) const { return static_cast<double>(device) / st_.scale; }
    // The windows, their regions and offsets to a new device scale; the program is told.
    void applyScale(int scale);
    void cutRegion(WindowId w);
    // x11_stacking.cpp
    void keepTopmostAbove();
    void placeOnTop(WindowId w);
    bool restackOver(const std::vector<WindowId>& ids, bool answering);
    ForeignWindow& foreignWindow(XId w);
    void trackForeign(_XEvent& ev);
    void askAbove(WindowId w, bool above);
    void keepShadowUnderClock();
    // Under a manager: the shadow's frame put back just under the clock's when the manager
    // restacked one of them and they came apart.
    void answerRestack(XId topLevel);
    bool shadowApart();
    // A clock in front with another program's window over it, under a manager that keeps no
    // "above" layer; `answering`: counted as an answer (a window that comes straight back over
    // the clock is let stay on top).
    bool coveredInFront(bool answering);
    void checkRestack();
    std::int64_t nextRestackDue() const;
    void raiseShadowAndClock();
    XId topLevelOf(XId w);
    bool managerSupports(XId atom);
    void activate(WindowId w);
    void setIcon();
    bool windowManagerRunning();
    // x11_screen.cpp
    void selectScreenChanges();
    bool handleScreenEvent(_XEvent& ev);
    void readMonitors();
    void bringBackOnScreen();
    // x11_instance.cpp
    void publishInstanceWindows();
    // A request for the clock's selection (refused, as the selection carries no data; the
    // refusal is also how a second start hears that this clock answers), and the selection
    // taken by a start that found this clock not answering: this clock then closes.
    bool handleInstanceEvent(_XEvent& ev);
    // x11_present.cpp (the outside of an alpha window's shape made transparent: x11_window.cpp)
    void clearOutsideShape(WindowId w);
    // x11_present.cpp
    void openSharedMemory();
    void paint(WindowId w);
    void putRect(WindowSlot& s, const ChangeRect& r);
    bool allocImage(WindowSlot& s, int width, int height);
    bool allocSharedImage(WindowSlot& s, int width, int height);
    void releaseImage(WindowSlot& s);
    // x11_timer.cpp
    void handleEvents();
    void runPosted();
    void fireDueTimers();
    void waitForEvents(std::int64_t timeoutMs);
    std::int64_t nextTimerDue() const;
    void handleSignals();
    // Sleeping between changes: reports the quiet firings due by `now`; asks the program again.
    void catchUpTimers(std::int64_t now);
    void planTimers();
    // Sends what was queued, if anything was.
    void flushIfSent();
    // x11_tray.cpp
    bool handleTrayEvent(_XEvent& ev);
    void dockTrayIcon();
    void paintTrayIcon();
    void createTrayWindow(XId manager);
    void destroyTrayWindow();
    void setTrayHints(int side);
    bool statusItemHolds() const;
    void chooseTray();
    void handleStatusItem();
    void refreshTrayDate();
    void showTrayTip(int rootX, int rootY);
    void paintTrayTip();
    void hideTrayTip();
    // The status item's connection for poll(): its descriptor (-1 for none), events and the
    // milliseconds until it has work of its own (-1 for none).
    int statusItemPollFd(short& events, std::int64_t& timeoutMs) const;

    X11State st_;
};

// Catches the X connection breaking (x11_connection.cpp): the platform's connectionLost runs and
// the program ends, without another Xlib call.
void WatchConnection(X11Platform& platform);

// The monitor a window rectangle belongs to: the one under its centre, else the nearest one.
// `monitors` is not empty.
PixelRect MonitorOf(const std::vector<PixelRect>& monitors, const PixelRect& window);
// The part of `monitor` inside the work area of workspace `desktop` (_NET_WORKAREA's list of x, y,
// width and height per workspace); the whole monitor when there is none, or too little of it.
PixelRect WorkAreaOn(const PixelRect& monitor, const std::vector<long>& workAreas, long desktop);
// Where a window rectangle goes after the screen changed: unchanged while at least a quarter of
// it shows on a monitor, else the nearest place wholly on its monitor (its top-left corner
// where the window is larger than the monitor).
PixelRect BroughtBack(const std::vector<PixelRect>& monitors, const PixelRect& window);

}  // namespace hv::x11
