// The one interface between the clock and the operating system. Each backend (shell/win32,
// shell/x11, shell/sim) implements it; nothing outside a backend's folder includes an OS header.
// No call reports failure: the program uses delivered values as they come.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/types.h"
#include "render/surface.h"

namespace hv {

enum class WindowId : std::uint8_t { Clock = 0, Shadow = 1, Panel = 2 };  // Hvmain, Hvsub02, HvSet
enum class TimerId : std::uint8_t { Tick = 0, Dissolve = 1, Music = 2 };  // tim01, tim02, tim03

// Timer intervals in milliseconds, by TimerId.
inline constexpr int kTimerInterval[3] = {60, 100, 50};

struct LocalTime {
    int year = 2000, month = 1, day = 1;           // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int weekday = 7;                               // Sunday = 1 .. Saturday = 7
};

// A window rectangle in twips.
struct TwipsRect {
    double left = 0, top = 0, width = 0, height = 0;
};

// Flags of the single-sound player, with the system player's values and meaning.
inline constexpr unsigned kSndAsync = 1;      // return at once, play in the background
inline constexpr unsigned kSndNoDefault = 2;  // a missing file plays nothing
inline constexpr unsigned kSndNoStop = 16;    // refuse when a sound is playing
// Z-order flags, with the system's values.
inline constexpr unsigned kSwpNoSize = 1;
inline constexpr unsigned kSwpNoMove = 2;
inline constexpr unsigned kSwpNoActivate = 16;
inline constexpr unsigned kSwpShowWindow = 64;

enum class MouseButton : std::uint8_t { None = 0, Left = 1, Right = 2, Middle = 4 };

class Platform {
public:
    virtual ~Platform() = default;

    // --- time ---------------------------------------------------------------------------
    // One sample of the local date and time.
    virtual LocalTime localTime() = 0;
    // Milliseconds since system start; wraps modulo 2^32.
    virtual std::uint32_t tickCount() = 0;

    // --- program and system facts -------------------------------------------------------
    // 2 for the NT family, anything else otherwise (the version record's platform id).
    virtual int platformId() = 0;
    // The program's directory; may or may not end in a separator. The sounds and the help are
    // looked up there (on X11: the installed data folder when they are not beside the program).
    virtual std::string programDirectory() = 0;
    // The folder of the settings file; may or may not end in a separator. Empty when the
    // desktop offers no place for it: the program then runs on the first-run defaults.
    virtual std::string settingsDirectory() = 0;
    // The separator the core appends to the program directory ('\\' on Windows).
    virtual char pathSeparator() = 0;
    virtual int versionMajor() = 0;
    virtual int versionMinor() = 0;
    // Screen size in twips.
    virtual double screenWidthTwips() = 0;
    virtual double screenHeightTwips() = 0;
    // The display's twips per pixel right now, unrounded (15 at 96 dpi, 12 at 120 dpi).
    virtual double twipsPerPixelX() = 0;
    virtual double twipsPerPixelY() = 0;
    // Screen pixel position of the pointer.
    virtual PointI cursorPos() = 0;
    // The system window colour and window-text colour (white and black in the usual scheme).
    virtual Colour windowColour() = 0;
    virtual Colour windowTextColour() = 0;
    // The font used for text printed on the dial, at that size; nullptr means the built-in font.
    virtual const Font* dialFont(int points) = 0;

    // --- single instance ----------------------------------------------------------------
    // When a clock window titled "Halvane" of this program's class exists, brings its owner's
    // last active pop-up to the foreground and returns true. Creates nothing.
    virtual bool activateRunningInstance() = 0;
    // Creates the three windows, hidden, owned by one hidden application window.
    virtual void createWindows() = 0;

    // --- windows (positions and sizes in twips) -----------------------------------------
    virtual TwipsRect windowRect(WindowId w) = 0;
    // Moves keeping the size.
    virtual void moveWindow(WindowId w, double left, double top) = 0;
    virtual void moveResizeWindow(WindowId w, double left, double top, double width, double height) = 0;
    // Shows and raises within the window's z-order band (the second of two windows shown lies
    // on top). Showing the panel activates it.
    virtual void showWindow(WindowId w) = 0;
    virtual void hideWindow(WindowId w) = 0;
    virtual bool windowVisible(WindowId w) = 0;
    // SetWindowPos with HWND_TOPMOST or HWND_NOTOPMOST, 0, 0, 0, 0 and `flags` (kSwp*).
    virtual void setTopmost(WindowId w, bool topmost, unsigned flags) = 0;
    // The window is cut to the ellipse in the rectangle (pixels; right and bottom exclusive,
    // as the system's region call takes them) and owns the region.
    virtual void setEllipseRegion(WindowId w, int left, int top, int right, int bottom) = 0;
    // The window is cut to the polygon (pixels, winding fill) and owns the region.
    virtual void setPolygonRegion(WindowId w, std::span<const PointI> points) = 0;
    // Where the window's visible surface sits inside it, in pixels (may be negative).
    virtual void setSurfaceOffset(WindowId w, int x, int y) = 0;
    // Shows the surface's content in the window now, at the window's surface offset.
    virtual void present(WindowId w, const Surface& s) = 0;
    // The platform handle of a window and of the program icon, for the notification record.
    virtual std::uint32_t windowHandle(WindowId w) = 0;
    virtual std::uint32_t iconHandle() = 0;

    // --- desktop ------------------------------------------------------------------------
    // Copies the screen's pixels at (x, y) (screen pixels) into dest at (0, 0), w x h.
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

    // --- sound, help, tray --------------------------------------------------------------
    // The system's single-sound player: a new sound stops the one playing unless kSndNoStop
    // is given, in which case the call is refused (false) while a sound plays. A null path
    // stops any sound. A missing file plays nothing under kSndNoDefault.
    virtual bool playSound(const char* path, unsigned flags) = 0;
    // Opens the help file at its contents page, owned by `owner`.
    virtual void openHelp(WindowId owner, const std::string& path) = 0;
    virtual void addTrayIcon(const NotifyIconRecord& record) = 0;
    virtual void removeTrayIcon(const NotifyIconRecord& record) = 0;

    // --- end ----------------------------------------------------------------------------
    // Ends the program: the windows and timers go, and the event loop returns after the
    // handler that asked has returned. Handlers that dispatch events check `ended()`.
    virtual void endProgram() = 0;
    virtual bool ended() = 0;
};

}  // namespace hv
