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
    if (platform_.activateRunningInstance()) return false;
    platform_.createWindows();
    started_ = true;
    // Everything that reaches the screen is drawn at the screen's device scale.
    setSurfaceScale(platform_.deviceScale());

    state_.appPath = platform_.programDirectory();
    const char sep = platform_.pathSeparator();
    if (state_.appPath.empty() || state_.appPath.back() != sep) state_.appPath += sep;

    state_.sweepStep = -1;
    circle_ = MakeCircleConstants();
    state_.twipsPerPixelX = static_cast<std::int16_t>(RoundToInt(platform_.twipsPerPixelX()));
    state_.twipsPerPixelY = static_cast<std::int16_t>(RoundToInt(platform_.twipsPerPixelY()));
    const int tppX = state_.twipsPerPixelX;
    const int tppY = state_.twipsPerPixelY;

    platform_.loadSettings(state_.settings);
    if (startPlaceGiven_) SetSettingsPlace(state_.settings, startLeft_, startTop_);
    const double screenW = platform_.screenWidthTwips();
    const bool firstRun = state_.settings.initialised == 0;
    // A saved place is checked against the whole desktop, so a clock left on any monitor comes
    // back there; the first run's place is the primary screen's top right corner.
    const TwipsRect desktop = platform_.desktopRect();
    ApplyStartupSettings(state_.settings, DesktopTwips{desktop.left, desktop.top, desktop.width, desktop.height},
                         screenW, tppX, tppY);

    // The clock starts 3 pixels right of and below its saved place, exactly over its shadow;
    // the opening transition lifts it back.
    PointI place = SettingsPlace(state_.settings);
    platform_.moveWindow(WindowId::Clock, place.x + kShadowOffset * tppX, place.y + kShadowOffset * tppY);
    if (firstRun) {
        // The first run's corner may lie under a panel of the desktop: the clock goes into the
        // work area of the monitor it is on instead.
        const TwipsRect area = platform_.workArea(WindowId::Clock);
        FitFirstRunPlace(state_.settings, area.left, area.top, area.width, screenW, tppX);
        const PointI fitted = SettingsPlace(state_.settings);
        if (fitted.x != place.x || fitted.y != place.y) {
            place = fitted;
            platform_.moveWindow(WindowId::Clock, place.x + kShadowOffset * tppX, place.y + kShadowOffset * tppY);
        }
    }
    sunkX_ = kShadowOffset * tppX, sunkY_ = kShadowOffset * tppY;
    TwipsRect clock = platform_.windowRect(WindowId::Clock);
    platform_.moveWindow(WindowId::Shadow, clock.left, clock.top);
    platform_.moveResizeWindow(WindowId::Clock, clock.left, clock.top, kDialSize * tppX, kDialSize * tppY);

    loadDial();
    loadPicture(surfaces_.spriteSheet, kPictureSprite);

    // Both windows first show the desktop that lies under them, so they appear invisible; where
    // the desktop cannot be read, they show see-through and the dial dissolves in from nothing.
    clock = platform_.windowRect(WindowId::Clock);
    if (platform_.offers(Capability::CaptureDesktop)) {
        platform_.captureDesktop(surfaces_.outgoingDial, RoundToInt(clock.left / tppX - 1),
                                 RoundToInt(clock.top / tppY - 1), kDialSize, kDialSize);
    } else {
        surfaces_.outgoingDial.fill(kSeeThrough);
    }
    Blit(surfaces_.visibleDial, 0, 0, kDialSize, kDialSize, surfaces_.outgoingDial, 0, 0, RasterOp::Copy);
    Blit(surfaces_.shadow, 0, 0, kDialSize, kDialSize, surfaces_.outgoingDial, 0, 0, RasterOp::Copy);

    platform_.setEllipseRegion(WindowId::Clock, 0, 0, kDialSize - 1, kDialSize - 1);
    const int inset = platform_.insetDialSurface() ? -1 : 0;
    platform_.setSurfaceOffset(WindowId::Clock, inset, inset);

    surfaces_.maskCell.resize(8, 8);
    chooseDialFont();

    const TwipsRect shadow = platform_.windowRect(WindowId::Shadow);
    platform_.moveResizeWindow(WindowId::Shadow, shadow.left, shadow.top, kDialSize * tppX, kDialSize * tppY);
    platform_.setEllipseRegion(WindowId::Shadow, 0, 0, kDialSize - 1, kDialSize - 1);
    platform_.moveWindow(WindowId::Shadow, clock.left, clock.top);
    platform_.setSurfaceOffset(WindowId::Shadow, -1, -1);

    // The panel keeps its pixel size at every dpi and is centred by it on the clock's monitor.
    platform_.setSurfaceOffset(WindowId::Panel, 0, 0);
    const double panelW = kPanelWindowWidth * platform_.twipsPerPixelX();
    const double panelH = kPanelWindowHeight * platform_.twipsPerPixelY();
    const TwipsRect area = platform_.workArea(WindowId::Clock);
    platform_.moveResizeWindow(WindowId::Panel, area.left + (area.width - panelW) / 2, area.top + (area.height - panelH) / 2,
                         panelW, panelH);

    presentShadow();
    presentDial();
    const bool topmost = state_.settings.notTopmost == 0;
    platform_.setTopmost(WindowId::Shadow, topmost, Activation::NoActivate);
    platform_.setTopmost(WindowId::Clock, topmost, Activation::Activate);

    platform_.enableTimer(TimerId::Dissolve);
    platform_.addTrayIcon(kTrayTip);
    return true;
}

void ClockApp::shutDown() {
    if (shutDown_ || !started_) return;
    shutDown_ = true;
    platform_.shuttingDown();
    platform_.stopSound();
    soundPlaying_ = false;
    platform_.removeTrayIcon();
    saveSettings();
    platform_.hideWindow(WindowId::Shadow);
    platform_.endProgram();
}

void ClockApp::saveSettings() {
    if (!started_) return;
    // A clock closed while it is held or before the opening transition lifted it is saved
    // where it stands lifted: five quick restarts must not walk it down the screen.
    const TwipsRect clock = platform_.windowRect(WindowId::Clock);
    SetSettingsPlace(state_.settings, clock.left - sunkX_, clock.top - sunkY_);
    platform_.saveSettings(state_.settings);
}

}  // namespace hv
