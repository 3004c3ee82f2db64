// Start-up (single instance, settings, the round clock and shadow windows over a capture of the
// desktop, the opening transition, the tray icon) and shut-down (silence, icon, settings saved).
#include <cmath>
#include <cstring>

#include "settings/settings_file.h"
#include "shell/clock_app.h"

namespace hv {

namespace {

constexpr std::array<PointI, 10> kPanelPolygon{{
    {0, 0}, {128, 3}, {266, 0}, {266, 13}, {267, 13}, {267, 269}, {17, 269}, {17, 262}, {4, 262}, {4, 143},
}};
// In twips: at 15 twips per pixel the panel is 4110 / 15 = 274 pixels wide and 4005 / 15 = 267
// high.
constexpr double kPanelWidthTwips = 4110;
constexpr double kPanelHeightTwips = 4005;

// In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int RoundToInt(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// Returns false only when a running instance was activated instead, and that is asked before a
// window exists. A repeated call returns true and changes nothing.
bool ClockApp::StartClock() {
    if (started_) return true;
    if (pf_.activateRunningInstance()) return false;
    pf_.createWindows();
    started_ = true;

    st_.appPath = pf_.programDirectory();
    const char sep = pf_.pathSeparator();
    // PlayCue appends file names straight to appPath, so it must end in a separator. The empty
    // test comes first because back() needs at least one character.
    if (st_.appPath.empty() || st_.appPath.back() != sep) st_.appPath += sep;

    st_.sweepStep = -1;
    circle_ = MakeCircleConstants();
    st_.PI = circle_.PI;
    st_.TWO_PI = circle_.TWO_PI;
    st_.HALF_PI = circle_.HALF_PI;
    st_.twipsPerPixelX = static_cast<std::int16_t>(RoundToInt(pf_.twipsPerPixelX()));
    st_.twipsPerPixelY = static_cast<std::int16_t>(RoundToInt(pf_.twipsPerPixelY()));
    const int tppX = st_.twipsPerPixelX;
    const int tppY = st_.twipsPerPixelY;

    st_.panelPolygon = kPanelPolygon;

    // Everything below that reads the settings (place, face, topmost) depends on this load and on
    // the adjustment to the screen that follows it.
    LoadSettings(settingsPath(), st_.settings);
    const double screenW = pf_.screenWidthTwips();
    const double screenH = pf_.screenHeightTwips();
    ApplyStartupSettings(st_.settings, screenW, screenH, tppX, tppY);

    // The clock starts 3 pixels right of and below its saved place, exactly over its shadow;
    // the opening transition lifts it back.
    pf_.moveWindow(WindowId::Clock, st_.settings.left + 3.0 * tppX, st_.settings.top + 3.0 * tppY);
    TwipsRect clock = pf_.windowRect(WindowId::Clock);
    pf_.moveWindow(WindowId::Shadow, clock.left, clock.top);
    pf_.moveResizeWindow(WindowId::Clock, clock.left, clock.top, 112.0 * tppX, 112.0 * tppY);

    LoadPictureInto(picmain[1], DialPicture(st_.settings.face));
    LoadPictureInto(pic01, kPictureSprite);

    // Both windows first show the desktop that lies under them, so they appear invisible.
    clock = pf_.windowRect(WindowId::Clock);
    // The capture must precede the setTopmost calls that show the windows, or it would contain
    // them. It starts one pixel up and left of the clock: at 15 twips per pixel a left of 1545
    // gives 103 - 1 = 102.
    pf_.captureDesktop(picmain[3], RoundToInt(clock.left / tppX - 1), RoundToInt(clock.top / tppY - 1), 112, 112);
    Blit(picmain[0], 0, 0, 112, 112, picmain[3], 0, 0, RasterOp::Copy);
    Blit(picsub02, 0, 0, 112, 112, picmain[3], 0, 0, RasterOp::Copy);

    pf_.setEllipseRegion(WindowId::Clock, 0, 0, 111, 111);
    const bool nt = pf_.platformId() == 2;
    pf_.setSurfaceOffset(WindowId::Clock, nt ? -1 : 0, nt ? -1 : 0);

    picmain[4].resize(8, 8);
    // The size scales with the twips per pixel and is cut, not rounded: 15 gives 8, 12 gives 6.4
    // and so 6.
    const int points = static_cast<int>(tppX / 15.0 * 8.0);
    picmain[6].font = pf_.dialFont(points);
    if (picmain[6].font == nullptr) picmain[6].font = &BuiltinFont(points, tppX);

    const TwipsRect shadow = pf_.windowRect(WindowId::Shadow);
    pf_.moveResizeWindow(WindowId::Shadow, shadow.left, shadow.top, 112.0 * tppX, 112.0 * tppY);
    pf_.setEllipseRegion(WindowId::Shadow, 0, 0, 111, 111);
    pf_.moveWindow(WindowId::Shadow, clock.left, clock.top);
    pf_.setSurfaceOffset(WindowId::Shadow, -1, -1);

    pf_.setSurfaceOffset(WindowId::Panel, 0, 0);
    pf_.moveResizeWindow(WindowId::Panel, (screenW - kPanelWidthTwips) / 2, (screenH - kPanelHeightTwips) / 2,
                         kPanelWidthTwips, kPanelHeightTwips);

    presentShadow();
    presentDial();
    const bool topmost = st_.settings.notTopmost == 0;
    // The setting is stored inverted, so zero means topmost. Only the shadow is shown with
    // kSwpNoActivate.
    pf_.setTopmost(WindowId::Shadow, topmost, kSwpShowWindow | kSwpNoMove | kSwpNoSize | kSwpNoActivate);
    pf_.setTopmost(WindowId::Clock, topmost, kSwpShowWindow | kSwpNoMove | kSwpNoSize);

    pf_.enableTimer(TimerId::Dissolve);

    NotifyIconRecord& icon = st_.trayIcon;
    icon = NotifyIconRecord{};
    icon.window = pf_.windowHandle(WindowId::Clock);
    icon.icon = pf_.iconHandle();
    // The copy below writes seven letters and a NUL over the first eight characters; the rest stay
    // spaces.
    icon.tip.fill(' ');
    static constexpr char kTip[] = "Halvane";
    std::memcpy(icon.tip.data(), kTip, sizeof kTip);  // includes the terminating NUL
    pf_.addTrayIcon(icon);
    return true;
}

// Does its work once, and nothing at all if StartClock never got as far as making the windows.
void ClockApp::Unload() {
    if (unloaded_ || !started_) return;
    unloaded_ = true;
    StopSound();
    pf_.removeTrayIcon(st_.trayIcon);
    const TwipsRect clock = pf_.windowRect(WindowId::Clock);
    st_.settings.left = ToTwips16(clock.left);
    st_.settings.top = ToTwips16(clock.top);
    // The place is read and saved before endProgram, while the clock's window can still be asked
    // for it.
    SaveSettings(settingsPath(), st_.settings);
    pf_.hideWindow(WindowId::Shadow);
    pf_.endProgram();
}

}  // namespace hv
