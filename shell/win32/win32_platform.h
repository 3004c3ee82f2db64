// The Windows backend: the platform interface over the Win32 API, for the 32-bit desktop
// program. All of its state lives in one Win32State; each concern has its own file.
//
// What it implements: every Platform call; every Capability offered; device scale 1. Events:
// onTimer (every firing: no sleeping between changes), the mouse with its capture, the tray
// icon's buttons, the menu key, the close requests and the panel's activation; no onSoundEnded
// (the music polls the player) and no scale changes.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/platform.h"
#include "render/damage.h"

namespace hv::win32 {

// Window class names. The clock's class is what a second start looks for; the shadow has a
// class of its own so that the search cannot find it instead.
inline constexpr char kOwnerClass[] = "HalvaneApp";
inline constexpr char kClockClass[] = "HalvaneClock";
inline constexpr char kShadowClass[] = "HalvaneShadow";
inline constexpr char kPanelClass[] = "HalvanePanel";
inline constexpr char kSurfaceClass[] = "HalvaneSurface";
inline constexpr char kClockTitle[] = "Halvane";
inline constexpr char kPanelTitle[] = "halvane";
// The name the running clock holds for its whole life, from before its first window until its
// settings are saved at the end; one per user session.
inline constexpr char kInstanceName[] = "Local\\Halvane.Clock";
// Set on the clock window of a program that is shutting down: a new start waits for it to end.
inline constexpr char kEndingProperty[] = "Halvane.Ending";
// Sent by a second start to the running clock's window: the clock comes forward over the
// desktop's other windows (see comeForward).
inline constexpr char kComeForwardMessage[] = "Halvane.ComeForward";

// Resource ids besides the pictures (which use their own numbers).
inline constexpr int kIconResource = 1;

// Posted to the panel when it became active, so the panel's Activate handler runs after the
// handler that showed it has returned, as a queued event would.
inline constexpr UINT kMsgPanelActivated = WM_APP + 1;

// A device-independent bitmap section with a memory DC that has it selected: 32 bits per pixel,
// top-down, so that a row of 0x00RRGGBB Colours is exactly its pixel row.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;

    bool ensure(int w, int h);  // keeps the content when the size is unchanged
    void release();
};

// One of the three program windows and the child control that shows its visible surface.
struct WindowSlot {
    HWND hwnd = nullptr;
    HWND surface = nullptr;
    int offsetX = 0;  // device pixels
    int offsetY = 0;
    // What the program gave, in logical pixels, for cutting and placing again at a new scale.
    int logicalOffsetX = 0, logicalOffsetY = 0;
    enum class Region : std::uint8_t { None, Ellipse, Polygon } region = Region::None;
    int ellipse[4] = {0, 0, 0, 0};
    std::vector<POINT> polygon;
    Dib image;  // the last presented surface, repainted on WM_PAINT
    ChangeTracker changes;  // what `image` holds, for sending only what changes
    // Until this tick count a window just shown keeps the place the program gave it (see
    // HoldPlace in win32_window.cpp).
    DWORD holdPlaceUntil = 0;
    // The buttons (MouseButton bits) whose press reached the surface and whose release has
    // not, and the one whose press took the mouse capture (0: the surface holds none).
    unsigned pressed = 0;
    unsigned captureButton = 0;
    // Hidden by an empty window region while it stays mapped (the shadow under a held clock;
    // see hideWindow in win32_window.cpp).
    bool veiled = false;
};

class GdiFont;

struct Win32State {
    HINSTANCE instance = nullptr;
    PlatformEvents* events = nullptr;
    HWND owner = nullptr;
    std::array<WindowSlot, 3> windows{};
    HICON icon = nullptr;
    std::array<bool, 3> timers{};
    // The display's dots per inch as last read (0: read it at the next use); read again after
    // the display or the system's settings change.
    int dpiX = 0, dpiY = 0;
    // Device pixels to the program's logical pixel (win32args::DeviceScaleForDpi), and whether
    // the system tells windows their monitor's dpi.
    int scale = 1;
    bool perWindowDpi = false;
    bool ended = false;
    // The folder of the settings file, chosen once at the first ask (win32_settings_file.cpp).
    bool settingsFolderChosen = false;
    std::string settingsFolder;
    // The single-instance name, and whether this program holds it.
    HANDLE instanceName = nullptr;
    bool instanceHeld = false;
    bool quitSeen = false;
    int quitCode = 0;
    // A move the program asked for is under way.
    bool placing = false;
    // The help file the viewer was asked to show, and the window that asked (for closing it).
    std::string helpFile;
    HWND helpOwner = nullptr;
    std::map<int, std::unique_ptr<GdiFont>> fonts;
    bool fontChecked = false;
    bool fontAvailable = false;
};

class Win32Platform final : public Platform {
public:
    explicit Win32Platform(HINSTANCE instance);
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    // The message loop of the program; returns the exit code once the program has ended.
    int run();
    // Frees the windows and GDI objects after the loop has ended.
    void destroyWindows();

    // time
    LocalTime localTime() override;
    std::uint32_t tickCount() override;
    // program and system facts
    void setEvents(PlatformEvents* events) override { st_.events = events; }
    bool insetDialSurface() override;
    bool offers(Capability) override { return true; }
    std::string programDirectory() override;
    std::string settingsDirectory() override;
    bool loadSettings(SettingsRecord& record) override;
    bool saveSettings(const SettingsRecord& record) override;
    // The settings file in the settings folder; empty when there is no folder.
    std::string settingsFilePath();
    char pathSeparator() override { return '\\'; }
    ProgramVersion version() override;
    double screenWidthTwips() override;
    double screenHeightTwips() override;
    TwipsRect desktopRect() override;
    double twipsPerPixelX() override;
    double twipsPerPixelY() override;
    int deviceScale() override { return st_.scale; }
    TwipsRect workArea(WindowId near) override;
    PointI cursorPos() override;
    Colour windowColour() override;
    Colour windowTextColour() override;
    const Font* dialFont(int points) override;
    // single instance and windows
    bool activateRunningInstance() override;
    void shuttingDown() override;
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
    // desktop and pictures
    void captureDesktop(Surface& dest, int x, int y, int w, int h) override;
    std::span<const std::uint8_t> pictureResource(int id) override;
    // timers
    void enableTimer(TimerId t) override;
    void disableTimer(TimerId t) override;
    bool timerEnabled(TimerId t) override;
    void onTimerMessage(UINT_PTR id);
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

    Win32State& state() { return st_; }
    // The display or a system setting changed: its dots per inch are read again when next used,
    // and a change of the scale they mean is applied.
    void forgetDisplayMetrics();
    // The clock's monitor now has `dpi` (WM_DPICHANGED): the windows and the program follow.
    void dpiChanged(int dpi);
    // A device pixel distance in the program's logical pixels (fractions kept).
    double logical(int device) const { return static_cast<double>(device) / st_.scale; }
    // A second start asks (kComeForwardMessage): the clock and its shadow, when they show, come
    // forward over the other windows.
    void comeForward();

private:
    WindowSlot& slot(WindowId w) { return st_.windows[static_cast<std::size_t>(w)]; }
    // Gives up the single-instance name, so a start that waits for this program can run.
    void releaseInstanceName();
    // Closes the help viewer this program opened, if any (win32_help.cpp).
    void closeHelp();
    // A hidden window about to be shown keeps its place for a moment (win32_window.cpp).
    void holdPlaceIfShown(WindowId w);
    int dpiX();
    int dpiY();
    // Twips per device pixel: what window places on the screen convert by.
    double deviceTwipsX() { return 1440.0 / dpiX(); }
    double deviceTwipsY() { return 1440.0 / dpiY(); }
    // The scale the windows are made at: the system dpi's (before there is a clock window).
    void chooseScale();
    // The windows, their regions and offsets to a new device scale; the program is told.
    void applyScale(int scale);
    void cutRegion(WindowId w);

    Win32State st_;
};

// Window procedures (win32_window.cpp); the platform is found through the window's user data.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK ClockProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK ShadowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK SurfaceProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Paints a window slot's last presented image into its surface control (win32_present.cpp).
// Puts the rectangle `r` (surface pixels) of the slot's image into the control's DC.
void PaintSurface(WindowSlot& slot, HDC dc, const RECT& r);

// The colour of a COLORREF (0x00BBGGRR) as a Colour (0x00RRGGBB), and back.
inline Colour FromColorRef(COLORREF c) {
    return (static_cast<Colour>(GetRValue(c)) << 16) | (static_cast<Colour>(GetGValue(c)) << 8) | GetBValue(c);
}

}  // namespace hv::win32
