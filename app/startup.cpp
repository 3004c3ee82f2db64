// Start-up (single instance, settings, the round clock and shadow windows over a capture of the
// desktop, the opening transition, the tray icon) and shut-down (silence, icon, settings saved).
#include <cmath>

#include "app/clock_app.h"
#include "settings/panel_layout.h"
#include "settings/settings_file.h"

namespace hv {

namespace {

int RoundToInt(double v) { return static_cast<int>(std::nearbyint(v)); }

constexpr char kTrayTip[] = "Halvane";

}  // namespace

bool ClockApp::start() {
    if (started_) return true;
    if (pf_.activateRunningInstance()) return false;
    pf_.createWindows();
    started_ = true;

    st_.appPath = pf_.programDirectory();
    const char sep = pf_.pathSeparator();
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

    st_.panelPolygon = kPanelOutline;

    LoadSettings(settingsPath(), st_.settings);
    const double screenW = pf_.screenWidthTwips();
    const double screenH = pf_.screenHeightTwips();
    ApplyStartupSettings(st_.settings, screenW, screenH, tppX, tppY);

    // The clock starts 3 pixels right of and below its saved place, exactly over its shadow;
    // the opening transition lifts it back.
    const PointI place = SettingsPlace(st_.settings);
    pf_.moveWindow(WindowId::Clock, place.x + 3.0 * tppX, place.y + 3.0 * tppY);
    TwipsRect clock = pf_.windowRect(WindowId::Clock);
    pf_.moveWindow(WindowId::Shadow, clock.left, clock.top);
    pf_.moveResizeWindow(WindowId::Clock, clock.left, clock.top, 112.0 * tppX, 112.0 * tppY);

    loadDial();
    loadPicture(sf_.spriteSheet, kPictureSprite);

    // Both windows first show the desktop that lies under them, so they appear invisible.
    clock = pf_.windowRect(WindowId::Clock);
    pf_.captureDesktop(sf_.outgoingDial, RoundToInt(clock.left / tppX - 1), RoundToInt(clock.top / tppY - 1), 112, 112);
    Blit(sf_.visibleDial, 0, 0, 112, 112, sf_.outgoingDial, 0, 0, RasterOp::Copy);
    Blit(sf_.shadow, 0, 0, 112, 112, sf_.outgoingDial, 0, 0, RasterOp::Copy);

    pf_.setEllipseRegion(WindowId::Clock, 0, 0, 111, 111);
    const int inset = pf_.ntFamily() ? -1 : 0;
    pf_.setSurfaceOffset(WindowId::Clock, inset, inset);

    sf_.maskCell.resize(8, 8);
    const int points = static_cast<int>(tppX / 15.0 * 8.0);
    sf_.textCell.font = pf_.dialFont(points);
    if (sf_.textCell.font == nullptr) sf_.textCell.font = &BuiltinFont(points, tppX);

    const TwipsRect shadow = pf_.windowRect(WindowId::Shadow);
    pf_.moveResizeWindow(WindowId::Shadow, shadow.left, shadow.top, 112.0 * tppX, 112.0 * tppY);
    pf_.setEllipseRegion(WindowId::Shadow, 0, 0, 111, 111);
    pf_.moveWindow(WindowId::Shadow, clock.left, clock.top);
    pf_.setSurfaceOffset(WindowId::Shadow, -1, -1);

    // The panel keeps its pixel size at every dpi and is centred by it on the clock's monitor.
    pf_.setSurfaceOffset(WindowId::Panel, 0, 0);
    const double panelW = kPanelWindowWidth * pf_.twipsPerPixelX();
    const double panelH = kPanelWindowHeight * pf_.twipsPerPixelY();
    const TwipsRect area = pf_.workArea(WindowId::Clock);
    pf_.moveResizeWindow(WindowId::Panel, area.left + (area.width - panelW) / 2, area.top + (area.height - panelH) / 2,
                         panelW, panelH);

    presentShadow();
    presentDial();
    const bool topmost = st_.settings.notTopmost == 0;
    pf_.setTopmost(WindowId::Shadow, topmost, Activation::NoActivate);
    pf_.setTopmost(WindowId::Clock, topmost, Activation::Activate);

    pf_.enableTimer(TimerId::Dissolve);
    pf_.addTrayIcon(kTrayTip);
    return true;
}

void ClockApp::shutDown() {
    if (shutDown_ || !started_) return;
    shutDown_ = true;
    pf_.stopSound();
    soundPlaying_ = false;
    pf_.removeTrayIcon();
    saveSettings();
    pf_.hideWindow(WindowId::Shadow);
    pf_.endProgram();
}

void ClockApp::saveSettings() {
    if (!started_) return;
    const TwipsRect clock = pf_.windowRect(WindowId::Clock);
    SetSettingsPlace(st_.settings, clock.left, clock.top);
    SaveSettings(settingsPath(), st_.settings);
}

}  // namespace hv
