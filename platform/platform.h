// The one interface between the clock and the operating system, in the program's terms. Each
// backend (shell/win32, shell/x11, shell/wayland, shell/sim) implements it; events come back
// through PlatformEvents (platform/events.h). Nothing outside a backend's folder includes an OS
// header. Each call below says what the program relies on; a backend that meets those words is
// a backend the program runs on. The rules for every call:
// - No call reports failure unless it says so: the program uses delivered values as they come.
// - No call runs a PlatformEvents handler before it returns, except dispatchPending and
//   pacedWait (and the ones that say so): an event a call causes (the panel's activation after
//   showWindow, a move under a held pointer after moveWindow) is delivered later, from the loop.
// - Pixels are logical pixels (see deviceScale); window places and sizes are twips.
// - What a desktop may not let a backend do is a Capability: the backend says whether it
//   offers it, the program asks before it relies on it, and the call that needs it says what
//   it does without it. No call silently does nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/types.h"
#include "settings/settings_record.h"
#include "render/surface.h"

namespace hv {

class PlatformEvents;

enum class WindowId : std::uint8_t { Clock = 0, Shadow = 1, Panel = 2 };
enum class TimerId : std::uint8_t { Tick = 0, Dissolve = 1, Music = 2 };

// Timer intervals in milliseconds, by TimerId.
inline constexpr int kTimerInterval[3] = {60, 100, 50};

// A program version, major.minor.
struct ProgramVersion {
    int majorVersion = 0;
    int minorVersion = 0;
};

// A window rectangle in twips.
struct TwipsRect {
    double left = 0, top = 0, width = 0, height = 0;
};

enum class MouseButton : std::uint8_t { None = 0, Left = 1, Right = 2, Middle = 4 };

// How a new sound meets the one playing: Replace cuts it off; OnlyIfSilent is refused while
// a sound plays.
enum class SoundMode : std::uint8_t { Replace, OnlyIfSilent };

// Whether a z-order change also makes the window the active one.
enum class Activation : std::uint8_t { Activate, NoActivate };

// What a desktop may not let a program do (Wayland lets a client do none of the last three).
enum class Capability : std::uint8_t {
    PlaceWindows,    // a window stands where moveWindow puts it, anywhere on the screen
    GlobalPointer,   // cursorPos reads the pointer wherever it is on the screen
    CaptureDesktop,  // captureDesktop copies what the screen shows
    StackWindows,    // setTopmost and showWindow order the windows among all of the desktop's
};

// The colour a backend that offers no CaptureDesktop shows as whatever lies behind the clock
// and its shadow while the opening dissolve runs: the program fills the picture the dissolve
// starts from with it instead of a capture.
inline constexpr Colour kSeeThrough = 0xFE01FE;

class Platform {
public:
    virtual ~Platform() = default;

    // Where the backend delivers events from now on (the program, or a test's own handler);
    // nullptr: none are delivered.
    virtual void setEvents(PlatformEvents* events) = 0;
    // Whether this backend's desktop lets it do `c` (the same answer for the whole run).
    virtual bool offers(Capability c) = 0;

    // --- time ---------------------------------------------------------------------------
    // One sample of the local date and time.
    virtual LocalTime localTime() = 0;
    // Milliseconds since system start; wraps modulo 2^32.
    virtual std::uint32_t tickCount() = 0;

    // --- program and system facts -------------------------------------------------------
    // Whether the dial's surface sits one pixel up and left inside its round window: true on
    // the NT family of Windows and everywhere else that draws windows without the older
    // systems' one-pixel border (X11, the simulator unless told `nt 0`).
    virtual bool insetDialSurface() = 0;
    // The program's directory; may or may not end in a separator. The sounds and the help are
    // looked up there (on X11: the installed data folder when they are not beside the program).
    virtual std::string programDirectory() = 0;
    // The folder of the settings file; may or may not end in a separator. Empty when the
    // desktop offers no place for it: the program then runs on the first-run defaults.
    virtual std::string settingsDirectory() = 0;
    // The record in the settings file (all zero when there is none; a missing file is made
    // empty where it may be). False when there is no file that may be read: the record is then
    // all zero and the program runs on the first-run defaults.
    virtual bool loadSettings(SettingsRecord& record) = 0;
    // Saves the record at the start of the settings file, with what the file's rules put after
    // it (settings/settings_file.h), keeping the bytes that follow; at every moment the file is
    // either the old one or the new one. False when it could not be saved (the backend says
    // why, where it can), the old file then whole.
    virtual bool saveSettings(const SettingsRecord& record) = 0;
    // The separator the program appends to the program directory ('\\' on Windows).
    virtual char pathSeparator() = 0;
    // The program's version as the system records it (the Windows program's version resource;
    // elsewhere the one it was built with), for the about picture.
    virtual ProgramVersion version() = 0;
    // Screen size in twips (on Windows the primary monitor's).
    virtual double screenWidthTwips() = 0;
    virtual double screenHeightTwips() = 0;
    // The rectangle in twips that every monitor together spans, where a place saved on any of
    // them is still on the desktop. The screen from (0, 0) unless the backend knows better; on
    // Windows the virtual screen, whose origin is negative when a monitor lies left of or above
    // the primary.
    virtual TwipsRect desktopRect() { return {0, 0, screenWidthTwips(), screenHeightTwips()}; }
    // The display's twips per pixel right now, unrounded (15 at 96 dpi, 12 at 120 dpi): per
    // logical pixel (at device scale 2 on a 192-dpi screen, 15).
    virtual double twipsPerPixelX() = 0;
    virtual double twipsPerPixelY() = 0;
    // Device pixels to the program's logical pixel on the clock's screen: 1, or 2 on screens of
    // about 144 dpi and more. Every pixel the program passes or is given through this interface
    // is a logical one (window regions and surface offsets, the desktop capture's rectangle,
    // the pointer, mouse positions, screen pixels); the backend shows each logical pixel as
    // S x S device pixels, cuts regions at S times their size, and takes a surface of scale S
    // as S x S device pixels a logical pixel. When it changes while the program runs, the
    // backend calls PlatformEvents::onDeviceScaleChanged.
    virtual int deviceScale() { return 1; }
    // The work area, in twips, of the monitor window `near` lies on (the one under its centre,
    // else the nearest): that monitor less the taskbars and docked bars the system knows of
    // (a backend that knows of none gives the whole monitor). Where the program centres what it
    // opens beside it, and where a first run places the clock.
    virtual TwipsRect workArea(WindowId near) = 0;
    // Screen pixel position of the pointer. Without GlobalPointer: where the pointer is over one
    // of the program's windows, and otherwise the place it last touched the screen's outer edge
    // (once, so a touch is seen by the next tick), else the screen's centre.
    virtual PointI cursorPos() = 0;
    // The system window colour and window-text colour (white and black in the usual scheme).
    virtual Colour windowColour() = 0;
    virtual Colour windowTextColour() = 0;
    // The font used for text printed on the dial, at that size, in the device pixels of the
    // device scale (its glyphs for twice the pixels at scale 2); nullptr means the built-in font.
    virtual const Font* dialFont(int points) = 0;

    // --- single instance ----------------------------------------------------------------
    // When another clock of this program runs, brings its last active window (the panel if
    // open, else the clock) to the front and returns true. Creates nothing. A clock that is
    // still starting is waited for briefly; one that is shutting down is waited out, and then
    // this one runs (false).
    virtual bool activateRunningInstance() = 0;
    // Shut-down has begun (the settings are about to be saved): from now on a new start waits
    // for this program to end instead of handing over to it. Backends whose hand-over cannot
    // meet a program that is ending have nothing to do.
    virtual void shuttingDown() {}
    // Creates the three windows, hidden.
    virtual void createWindows() = 0;

    // --- windows (positions and sizes in twips) -----------------------------------------
    // Where the window is now: what the last move put it at, once the system has done it (a
    // window manager may hold a window back; the program reads the place back and follows).
    virtual TwipsRect windowRect(WindowId w) = 0;
    // Moves keeping the size. When the window moves under a pointer whose button is held on it
    // (the drag), the backend delivers onMove for the pointer's new place on the window's
    // surface even if the pointer itself stood still: the dragged clock creeps after it. Without
    // PlaceWindows the window goes as near as the desktop lets it and windowRect says where.
    virtual void moveWindow(WindowId w, double left, double top) = 0;
    // Moves and sizes in one step; as moveWindow otherwise.
    virtual void moveResizeWindow(WindowId w, double left, double top, double width, double height) = 0;
    // Shows and raises within the window's z-order band (the second of two windows shown lies
    // on top). Showing the panel activates it: onPanelActivated follows, after this returns,
    // once for each time the panel becomes active. Without StackWindows, the band is all the
    // backend orders.
    virtual void showWindow(WindowId w) = 0;
    virtual void hideWindow(WindowId w) = 0;
    virtual bool windowVisible(WindowId w) = 0;
    // Puts the window into the always-on-top band or the ordinary one, at the top of that band,
    // and shows it; `activation` says whether it also becomes the active window (the panel's
    // activation is delivered as after showWindow).
    virtual void setTopmost(WindowId w, bool topmost, Activation activation) = 0;
    // The window is cut to the ellipse in the rectangle (pixels; right and bottom exclusive,
    // as the system's region call takes them) and owns the region.
    virtual void setEllipseRegion(WindowId w, int left, int top, int right, int bottom) = 0;
    // The window is cut to the polygon (pixels, winding fill) and owns the region.
    virtual void setPolygonRegion(WindowId w, std::span<const PointI> points) = 0;
    // Where the window's visible surface sits inside it, in pixels (may be negative).
    virtual void setSurfaceOffset(WindowId w, int x, int y) = 0;
    // Shows the surface's content in the window now, at the window's surface offset.
    virtual void present(WindowId w, const Surface& s) = 0;

    // --- desktop ------------------------------------------------------------------------
    // Copies the screen's pixels at (x, y) (screen pixels) into dest at (0, 0), w x h; at the
    // device scale, each logical pixel's S x S device pixels into a surface of that scale. The
    // program calls it only where the backend offers CaptureDesktop; one that does not fills
    // the rectangle with kSeeThrough.
    virtual void captureDesktop(Surface& dest, int x, int y, int w, int h) = 0;

    // --- pictures -----------------------------------------------------------------------
    // The bytes of bitmap resource `id` (a device-independent bitmap, with or without its
    // file header), or empty when there is none.
    virtual std::span<const std::uint8_t> pictureResource(int id) = 0;

    // --- timers -------------------------------------------------------------------------
    // Enabling an enabled timer changes nothing; intervals are kTimerInterval.
    virtual void enableTimer(TimerId t) = 0;
    virtual void disableTimer(TimerId t) = 0;
    virtual bool timerEnabled(TimerId t) = 0;

    // --- events -------------------------------------------------------------------------
    // Runs the handlers of events that are waiting now, then returns.
    virtual void dispatchPending() = 0;
    // Lets at least `ms` milliseconds pass while dispatching events.
    virtual void pacedWait(int ms) = 0;

    // --- sound, help, messages, tray ---------------------------------------------------
    // The single-sound player: plays the WAV file at `path` in the background. A missing file
    // plays nothing. Returns false when the sound was refused (OnlyIfSilent while a sound
    // plays) or could not start.
    virtual bool playSound(const std::string& path, SoundMode mode) = 0;
    // Stops the sound playing, if any.
    virtual void stopSound() = 0;
    // Opens the help file at `path`, in the system's help format, at its contents page, owned
    // by window `owner`. False when the file is missing or the system has no viewer for it:
    // the program then opens the web page.
    virtual bool openHelp(WindowId owner, const std::string& path) = 0;
    // Opens a document (the help as a web page) in the desktop's viewer for it. False when the
    // file is missing or no viewer could be started: the program then tells the user so with
    // showMessage. True means a viewer was started; if it fails later the backend tells the
    // user its own way.
    virtual bool openDocument(WindowId owner, const std::string& path) = 0;
    // Tells the user `text` in a message owned by window `owner` that the user dismisses (the
    // system's message box on Windows); returns once it is dismissed.
    virtual void showMessage(WindowId owner, const std::string& text) = 0;
    // The notification-area icon of the clock, with its tip text; its button-downs arrive as
    // PlatformEvents::onTrayButton.
    virtual void addTrayIcon(const std::string& tip) = 0;
    virtual void removeTrayIcon() = 0;

    // --- end ----------------------------------------------------------------------------
    // Ends the program: the windows and timers go, and the event loop returns after the
    // handler that asked has returned. Handlers that dispatch events check `ended()`.
    virtual void endProgram() = 0;
    virtual bool ended() = 0;
};

}  // namespace hv
