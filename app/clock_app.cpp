// The surfaces, the routing of backend events to the handlers, and the small helpers the
// handlers share.
#include "app/clock_app.h"

#include "render/dib.h"

namespace hv {

namespace {

constexpr Colour kGrey = 0x808080;
constexpr Colour kWhite = 0xFFFFFF;

}  // namespace

int DialPicture(FaceKind face) {
    // Values beyond the four dials follow the 24-hour rule for the hands and the numbers layout
    // for the date, so they get the 24-hour dial.
    return face <= Hours24 ? kPictureDialFirst + face : kPictureDialFirst + Hours24;
}

ClockApp::ClockApp(Platform& platform) : platform_(platform) {
    const Colour window = platform_.windowColour();
    const Colour windowText = platform_.windowTextColour();
    surfaces_.visibleDial = Surface(112, 112, kGrey, 0x404040);
    surfaces_.dialBackground = Surface(112, 112, 0xFFFFC0, windowText);
    surfaces_.sweepBackdrop = Surface(112, 112, kWhite);
    surfaces_.outgoingDial = Surface(112, 112, kGrey);
    surfaces_.maskCell = Surface(8, 8, kWhite);
    surfaces_.maskStrip = Surface(128, 8, kWhite, 0x000000, true);
    surfaces_.textCell = Surface(38, 19, kWhite);
    surfaces_.spriteSheet = Surface(287, 76, kWhite, 0x000000, true);
    surfaces_.panelPicture = Surface(269, 268, window, windowText, true);
    surfaces_.selectionMark = Surface(16, 32, window, 0x000000, true);
    surfaces_.lampSheet = Surface(18, 36, window, 0x000000, true);
    surfaces_.shadow = Surface(112, 112, kGrey);
    platform_.setEvents(this);
}

ClockApp::~ClockApp() { platform_.setEvents(nullptr); }

void ClockApp::loadPicture(Surface& s, int id) {
    ++backgroundRevision_;  // counted for every surface: cheap, and never misses the dial's
    auto picture = std::make_shared<Picture>();
    std::string error;
    if (!DecodeDib(platform_.pictureResource(id), *picture, &error)) {
        // A missing or damaged resource leaves the surface plain rather than stopping the clock.
        ClearPicture(s);
        return;
    }
    SetPicture(s, std::move(picture));
}

void ClockApp::loadDial() {
    loadPicture(surfaces_.dialBackground, DialPicture(state_.settings.face));
    dialShown_ = state_.settings.face;
}

void ClockApp::presentDial() { platform_.present(WindowId::Clock, surfaces_.visibleDial); }
void ClockApp::presentShadow() { platform_.present(WindowId::Shadow, surfaces_.shadow); }

void ClockApp::showClockAndShadow() {
    platform_.showWindow(WindowId::Shadow);
    platform_.showWindow(WindowId::Clock);
}

// --- event routing -------------------------------------------------------------------------

void ClockApp::onTimer(TimerId t) {
    if (shutDown_) return;
    switch (t) {
        case TimerId::Tick: onTick(); break;
        case TimerId::Dissolve: onDissolveStep(); break;
        case TimerId::Music: onMusicPoll(); break;
    }
}

void ClockApp::onPress(WindowId w, MouseButton button, double x, double y) {
    if (shutDown_) return;
    if (w == WindowId::Clock) onDialPress(button, x, y);
    // A press can reach the panel after it closed (the mouse held there since before); its
    // choices are not on the screen then.
    else if (w == WindowId::Panel && platform_.windowVisible(WindowId::Panel)) onPanelPress(button, x, y);
}

void ClockApp::onMove(WindowId w, unsigned buttons, double x, double y) {
    if (shutDown_) return;
    if (w == WindowId::Clock) onDialMove(buttons, x, y);
    else if (w == WindowId::Panel) onPanelMove(buttons, x, y);
}

void ClockApp::onRelease(WindowId w, MouseButton button, double, double) {
    if (shutDown_) return;
    if (w == WindowId::Clock) onDialRelease(button);
}

void ClockApp::onCloseRequest() {
    if (shutDown_ || !started_) return;
    shutDown();
}

void ClockApp::onPanelCloseRequest() {
    if (shutDown_ || !started_ || !platform_.windowVisible(WindowId::Panel)) return;
    closePanel();
}

void ClockApp::onPanelActivated() {
    if (shutDown_ || !started_) return;
    refreshPanel();
}

}  // namespace hv
