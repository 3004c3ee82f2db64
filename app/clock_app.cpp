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

ClockApp::ClockApp(Platform& platform) : pf_(platform) {
    const Colour window = pf_.windowColour();
    const Colour windowText = pf_.windowTextColour();
    sf_.visibleDial = Surface(112, 112, kGrey, 0x404040);
    sf_.dialBackground = Surface(112, 112, 0xFFFFC0, windowText);
    sf_.sweepBackdrop = Surface(112, 112, kWhite);
    sf_.outgoingDial = Surface(112, 112, kGrey);
    sf_.maskCell = Surface(8, 8, kWhite);
    sf_.maskStrip = Surface(128, 8, kWhite, 0x000000, true);
    sf_.textCell = Surface(38, 19, kWhite);
    sf_.spriteSheet = Surface(287, 76, kWhite, 0x000000, true);
    sf_.panelPicture = Surface(269, 268, window, windowText, true);
    sf_.selectionMark = Surface(16, 32, window, 0x000000, true);
    sf_.lampSheet = Surface(18, 36, window, 0x000000, true);
    sf_.shadow = Surface(112, 112, kGrey);
    pf_.setEvents(this);
}

ClockApp::~ClockApp() { pf_.setEvents(nullptr); }

void ClockApp::loadPicture(Surface& s, int id) {
    ++backgroundRevision_;  // counted for every surface: cheap, and never misses the dial's
    auto picture = std::make_shared<Picture>();
    std::string error;
    if (!DecodeDib(pf_.pictureResource(id), *picture, &error)) {
        // A missing or damaged resource leaves the surface plain rather than stopping the clock.
        ClearPicture(s);
        return;
    }
    SetPicture(s, std::move(picture));
}

void ClockApp::loadDial() {
    loadPicture(sf_.dialBackground, DialPicture(st_.settings.face));
    dialShown_ = st_.settings.face;
}

void ClockApp::presentDial() { pf_.present(WindowId::Clock, sf_.visibleDial); }
void ClockApp::presentShadow() { pf_.present(WindowId::Shadow, sf_.shadow); }

void ClockApp::showClockAndShadow() {
    pf_.showWindow(WindowId::Shadow);
    pf_.showWindow(WindowId::Clock);
}

std::string ClockApp::settingsPath() const {
    std::string dir = pf_.settingsDirectory();
    if (dir.empty()) return {};  // no place: nothing is read or written
    if (dir.back() != pf_.pathSeparator()) dir += pf_.pathSeparator();
    return dir + "halvane.ini";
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
    else if (w == WindowId::Panel && pf_.windowVisible(WindowId::Panel)) onPanelPress(button, x, y);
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
    if (shutDown_ || !started_ || !pf_.windowVisible(WindowId::Panel)) return;
    closePanel();
}

void ClockApp::onPanelActivated() {
    if (shutDown_ || !started_) return;
    refreshPanel();
}

}  // namespace hv
