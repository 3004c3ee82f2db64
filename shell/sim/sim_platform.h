// The simulator backend: a complete Platform on a virtual clock. One virtual millisecond counter
// drives the local time, the tick count, the timers, paced waits and the sound player, so a run
// is exactly repeatable. Every operation the program asks for is recorded as one JSON line.
//
// A SimDesktop is the simulated machine (screen, pointer, clock, sound device, the windows of
// every running instance, the program's folder); each program instance gets its own SimPlatform
// on it, which is how a second start finds the first.
//
// What it implements: every Platform call; every Capability offered (a test's subclass may
// refuse one); device scale 1 or 2 (`scale`). Of the events it delivers onTimer, onTimerSkipped
// (behind `skip on`, asking quietMs), onPanelActivated, onSoundEnded and onDeviceScaleChanged
// itself; the mouse (with its capture), tray, menu-key and close events come from its driver
// (halvane-sim's script runner, the tests), by the same rules.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/events.h"
#include "platform/platform.h"
#include "shell/sim/sim_records.h"

namespace hv::sim {

// ---- civil calendar (proleptic Gregorian, no time zone) -------------------------------------

struct CivilTime {
    int year = 2026, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};
inline constexpr CivilTime kDefaultLocalTime{};  // 2026-01-01 00:00:00.000, a Thursday

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Days since 1970-01-01 and back.
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);
// Sunday = 1 .. Saturday = 7.
int WeekdayFromDays(std::int64_t days);
// Milliseconds since 1970-01-01 00:00:00 of the local clock, and back.
std::int64_t CivilToMs(const CivilTime& t);
LocalTime LocalTimeFromMs(std::int64_t ms);
// True when every field lies in its range (day within its month; years 1..9999).
bool ValidCivil(const CivilTime& t);
// "YYYY-MM-DD HH:MM:SS.mmm"
std::string FormatLocalTime(const LocalTime& t);

// ---- recorded state --------------------------------------------------------------------------

struct SimRegion {
    enum class Kind : std::uint8_t { None, Ellipse, Polygon };
    Kind kind = Kind::None;
    int left = 0, top = 0, right = 0, bottom = 0;  // ellipse bounds, right and bottom exclusive
    std::vector<PointI> points;                    // polygon, winding fill
    int scale = 1;  // the program gives logical pixels; the window is cut at this scale
    // Whether the window's device pixel (x, y) lies inside (its centre is tested).
    bool contains(int x, int y) const;
    Json json() const;
};

struct SimWindow {
    bool exists = false;
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;  // screen (device) pixels, like a real window
    bool visible = false;
    bool topmost = false;
    SimRegion region;
    int surfaceX = 0, surfaceY = 0;  // surface offset inside the window, logical pixels
    bool presented = false;
    Surface image;                   // copy of the last presented surface
    std::uint64_t presents = 0;
};

struct SimSound {
    std::string file;  // file name only
    std::string path;
    std::uint64_t start = 0, end = 0;  // virtual ms; plays while start <= now < end
    int owner = 0;                     // instance that started it
    bool endTold = false;              // the programs were told it ended (skipping only)
};

struct SimSoundRequest {
    std::uint64_t t = 0;
    std::string file;     // file name, or empty for a stop request
    unsigned flags = 0;
    bool accepted = false;  // the call's result
    std::string outcome;  // "playing", "refused", "missing", "malformed", "stopped", "default"
    std::string cut;      // the sound this request cut off, if any
};

struct WindowKey {
    int instance = 0;
    WindowId id = WindowId::Clock;
    friend bool operator==(const WindowKey&, const WindowKey&) = default;
};

const char* WindowName(WindowId w);  // "Clock", "Shadow", "Panel"
// The timers' names in the record and in `state` ("tim01" tick, "tim02" dissolve, "tim03"
// music): scripts outside the repository read them, so they stay as they are.
const char* TimerName(TimerId t);

class SimPlatform;

// How many of the latest sound requests and record lines a desktop keeps (about 17 minutes of
// music requests, about 5 minutes of a running clock's record).
inline constexpr std::size_t kKeptSoundRequests = 1024;
inline constexpr std::size_t kKeptLogLines = 16384;

// The simulated machine, shared by every program instance on it.
struct SimDesktop {
    SimDesktop();
    ~SimDesktop();
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // --- screen and pointer ---
    int screenWidth = 1024, screenHeight = 768, dpi = 96;
    PointI cursor{512, 384};
    bool nt = true;  // platform id 2 (NT family) or 1
    // Device pixels to the programs' logical pixel (1 or 2). The screen, the windows and the
    // pointer are in device pixels; the programs see logical ones.
    int scale = 1;
    // Twips per device pixel; the programs' twips per (logical) pixel are `scale` times this.
    double twipsPerPixel() const { return 1440.0 / dpi; }
    // Changes the display; windows keep their pixels, the pointer stays on the screen.
    void setScreen(int width, int height, int newDpi);
    // A new device scale: the windows keep their logical place and size (their device pixels
    // follow), and every running program is told.
    void setScale(int newScale);
    // The wallpaper's colour at a screen pixel (deterministic: a gradient with a fine weave).
    static Colour Wallpaper(int x, int y, int width, int height);
    // What the screen shows at (x, y): the topmost visible window there, else the wallpaper;
    // black off the screen.
    Colour screenPixel(int x, int y) const;

    // --- clock ---
    std::uint64_t now = 0;                  // virtual milliseconds
    std::int64_t localAtZero = 0;           // local clock at now = 0, ms since 1970
    std::uint32_t tickBase = 1'000'000;     // tick count at now = 0 (non-zero, as after a boot)
    void setLocalTime(const CivilTime& t);  // the clock jumps; the tick count does not
    void setTickCount(std::uint32_t ticks); // the tick count is `ticks` now and runs on from there
    LocalTime localTime() const { return LocalTimeFromMs(localAtZero + static_cast<std::int64_t>(now)); }
    std::uint32_t tickCount() const { return static_cast<std::uint32_t>(tickBase + now); }

    // --- the event loop ---
    // Off (the default): every timer fires on its interval, as the published record shows.
    // On: the programs sleep between changes the way the Linux program does: each instance is
    // asked after everything it handles which firings would change nothing, those are left
    // out and reported (PlatformEvents::quietMs, onTimerSkipped), and the player tells the
    // programs when a sound ends. Tests compare both ways.
    bool skipQuiet = false;
    void setSkipQuiet(bool on);
    // Fires everything due up to `target` in time order (ties: timers Tick, Dissolve, Music of
    // each instance, then scheduled events in the order scheduled), then sets the clock to
    // `target` if it is not past it already. Handlers may run the loop again (nested).
    void runUntil(std::uint64_t target);
    void runFor(std::uint64_t ms) { runUntil(now + ms); }
    // Fires what is due now; time does not move.
    void dispatchDue() { runUntil(now); }
    // An event delivered when the clock reaches now + delay. `owner` is the instance it belongs
    // to (-1: none); an instance's events go when it is destroyed.
    void schedule(std::uint64_t delay, std::function<void()> fn, int owner = -1);
    void cancelScheduled(int owner);
    std::size_t scheduledCount() const { return scheduled_.size(); }

    // --- program folder ---
    // The configured folder; when none was given, a new temporary folder is made on first use
    // (holding copies of the shipped sounds and help file) and removed with the desktop.
    std::string programDirectory();
    void setProgramDirectory(std::string path);

    // --- instances and windows ---
    std::vector<SimPlatform*> instances;  // by instance number
    std::vector<WindowKey> zorder;        // bottom to top; topmost band above the normal one
    std::optional<WindowKey> active;
    SimWindow* window(const WindowKey& key);
    const SimWindow* window(const WindowKey& key) const;
    void raise(const WindowKey& key);  // to the top of its band
    void dropFromZorder(const WindowKey& key);
    // Whether the window lies in the topmost band: topmost itself, or a panel whose clock is.
    bool inTopmostBand(const WindowKey& key) const;

    // --- sound device ---
    std::optional<SimSound> sound;
    // Every request, for tests: the latest ones only (halvane-sim keeps none, nothing reads them).
    RecentRecords<SimSoundRequest> soundRequests{kKeptSoundRequests};
    // The sound playing now, or nullptr (a finished sound is cleared here).
    const SimSound* playing();

    // --- record ---
    // When set and true, a run stops at once (a signal asked the simulator to end).
    const std::atomic<bool>* interrupt = nullptr;
    bool keepLog = true;           // keep the lines in `log`
    std::FILE* echo = nullptr;     // and/or print each as it happens
    RecentRecords<std::string> log{kKeptLogLines};  // the latest lines
    // One record {"t":now,"op":op,("app":n,)...fields}; the instance number shows when not 0.
    void record(int instance, const char* op, Json fields = Json::object());
    // Whether records go anywhere (callers skip costly fields when not).
    bool recording() const { return keepLog || echo; }

private:
    struct Scheduled {
        std::uint64_t due;
        int owner;
        std::function<void()> fn;
    };
    std::vector<Scheduled> scheduled_;  // in scheduling order
    // With skipQuiet: reports every instance's skipped firings due up to `t`, and asks again.
    void catchUpAll(std::uint64_t t);
    void planAll();
    std::string programDir_;
    bool ownsProgramDir_ = false;
};

// One program instance's view of the machine.
class SimPlatform : public Platform {
public:
    explicit SimPlatform(SimDesktop& desktop);
    ~SimPlatform() override;

    // Where the events go (the program, or a test's own handler); nullptr drops them.
    PlatformEvents* events() const { return events_; }

    int instance() const { return instance_; }
    SimDesktop& desktop() { return desk_; }
    const SimWindow& window(WindowId w) const { return st_.windows[static_cast<int>(w)]; }
    WindowKey key(WindowId w) const { return WindowKey{instance_, w}; }
    // When the timer fires next, if enabled.
    std::optional<std::uint64_t> timerDue(TimerId t) const;
    bool trayIconPresent() const { return st_.trayIcon; }
    // The help file or page opened last.
    const std::string& lastHelpPath() const { return st_.helpPath; }
    // The text of the message shown last, if any.
    const std::optional<std::string>& lastMessage() const { return st_.message; }
    // The notification record of the icon as last added (the empty record before that), the
    // bytes the Windows program would pass.
    const std::array<std::uint8_t, 88>& trayRecord() const { return st_.trayRecord; }
    // The platform handles the Windows program would see for a window and for the icon.
    std::uint32_t windowHandle(WindowId w) const;
    std::uint32_t iconHandle() const;
    // Makes the window the active one (as a click on it would); an inactive panel that becomes
    // active gets its activation event at once.
    void activate(WindowId w);
    bool isActive(WindowId w) const;
    // Whether a surface pixel of window w lies on the visible window (inside its rectangle and
    // region); where a real click on that pixel would land.
    bool hitsWindow(WindowId w, double surfaceX, double surfaceY) const;

    // --- the mouse, as a window system delivers it --------------------------------------------
    // The drivers of the simulator (halvane-sim's scripts, the tests) give the mouse here, in
    // pixels of the surface of the window the pointer is on. A press must land on the visible
    // window inside its shape; that window is activated first and captures the mouse: while a
    // button is held, presses, moves and releases go to it (in its own surface's pixels),
    // wherever the pointer is, until the last button comes up. Without a capture a move or a
    // release goes to the window under the pointer, if it lies on it.
    enum class Mouse : std::uint8_t { Delivered, OffWindow, Ended };
    Mouse mousePress(WindowId w, MouseButton button, double x, double y);
    Mouse mouseMove(WindowId w, unsigned buttons, double x, double y);
    Mouse mouseRelease(WindowId w, MouseButton button, double x, double y);
    // The window that has the mouse while buttons are held, and the buttons.
    std::optional<WindowId> mouseCapture() const { return mouse_.held ? mouse_.window : std::nullopt; }
    unsigned mouseHeld() const { return mouse_.held; }
    // The buttons are let go of without a release reaching the program (it was started anew).
    void forgetMouse() { mouse_ = {}; }

    // --- Platform ---
    LocalTime localTime() override;
    std::uint32_t tickCount() override;
    void setEvents(PlatformEvents* events) override { events_ = events; }
    bool insetDialSurface() override { return desk_.nt; }
    // The simulated desktop lets the program do all a desktop may (a test platform may refuse).
    bool offers(Capability) override { return true; }
    std::string programDirectory() override;
    std::string settingsDirectory() override { return programDirectory(); }
    bool loadSettings(SettingsRecord& record) override;
    bool saveSettings(const SettingsRecord& record) override;
    char pathSeparator() override { return '/'; }
    ProgramVersion version() override;
    double screenWidthTwips() override;
    double screenHeightTwips() override;
    double twipsPerPixelX() override;
    double twipsPerPixelY() override;
    TwipsRect workArea(WindowId near) override;
    PointI cursorPos() override;
    int deviceScale() override { return desk_.scale; }
    Colour windowColour() override { return 0xFFFFFF; }
    Colour windowTextColour() override { return 0x000000; }
    const Font* dialFont(int) override { return nullptr; }
    bool activateRunningInstance() override;
    void createWindows() override;
    TwipsRect windowRect(WindowId w) override;
    void moveWindow(WindowId w, double left, double top) override;
    void moveResizeWindow(WindowId w, double left, double top, double width, double height) override;
    void showWindow(WindowId w) override;
    void hideWindow(WindowId w) override;
    bool windowVisible(WindowId w) override;
    void setTopmost(WindowId w, bool topmost, Activation activation) override;
    void setEllipseRegion(WindowId w, int left, int top, int right, int bottom) override;
    void setPolygonRegion(WindowId w, std::span<const PointI> points) override;
    void setSurfaceOffset(WindowId w, int x, int y) override;
    void present(WindowId w, const Surface& s) override;
    void captureDesktop(Surface& dest, int x, int y, int w, int h) override;
    std::span<const std::uint8_t> pictureResource(int id) override;
    void enableTimer(TimerId t) override;
    void disableTimer(TimerId t) override;
    bool timerEnabled(TimerId t) override;
    void dispatchPending() override;
    void pacedWait(int ms) override;
    bool playSound(const std::string& path, SoundMode mode) override;
    void stopSound() override;
    bool openHelp(WindowId owner, const std::string& path) override;
    bool openDocument(WindowId owner, const std::string& path) override;
    void showMessage(WindowId owner, const std::string& text) override;
    void addTrayIcon(const std::string& tip) override;
    void removeTrayIcon() override;
    void endProgram() override;
    bool ended() override { return st_.ended; }

private:
    friend struct SimDesktop;

    struct State {
        SimWindow windows[3];
        std::optional<std::uint64_t> timerDue[3];  // next firing of each enabled timer
        // With skipping: firings of the timer due before this moment change nothing.
        std::optional<std::uint64_t> quietUntil[3];
        std::optional<WindowId> lastActive;        // the owner's last active pop-up
        bool trayIcon = false;
        std::array<std::uint8_t, 88> trayRecord{};
        std::string helpPath;
        std::optional<std::string> message;
        bool ended = false;
    };

    SimWindow& win(WindowId w) { return st_.windows[static_cast<int>(w)]; }
    void record(const char* op, Json fields = Json::object());
    void setActive(std::optional<WindowId> w);
    // Fires timer t of this instance, due at `due` (called by the desktop's loop).
    void fireTimer(TimerId t, std::uint64_t due);
    // When timer t fires next: its next due firing, or with skipping the first one that is
    // not quiet; nullopt when it waits for an event.
    std::optional<std::uint64_t> nextFiring(TimerId t) const;
    // Reports the quiet firings of every timer due up to `t`; asks the program again.
    void catchUp(std::uint64_t t);
    void plan();

    // The system's player: a null path stops, the flags are the Windows program's.
    bool playSoundFile(const char* path, unsigned flags);

    // The point (x, y) of window `from`'s surface in the surface pixels of window `to`.
    void surfacePointOn(WindowId from, WindowId to, double& x, double& y) const;

    SimDesktop& desk_;
    int instance_;
    State st_;
    PlatformEvents* events_ = nullptr;
    struct {
        std::optional<WindowId> window;  // where the held buttons went down
        unsigned held = 0;
    } mouse_;
};

}  // namespace hv::sim
