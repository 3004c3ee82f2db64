// The surfaces, the routing of backend events to the handlers, and the small helpers the
// handlers share.
#include "shell/clock_app.h"

#include <cmath>

#include "render/dib.h"

namespace hv {

namespace {

constexpr Colour kGrey = 0x808080;
constexpr Colour kWhite = 0xFFFFFF;

}  // namespace

ClockApp::ClockApp(Platform& platform) : pf_(platform) {
    const Colour window = pf_.windowColour();
    const Colour windowText = pf_.windowTextColour();
    picmain[0] = Surface(112, 112, kGrey, 0x404040);
    picmain[1] = Surface(112, 112, 0xFFFFC0, windowText);
    picmain[2] = Surface(112, 112, kWhite);
    picmain[3] = Surface(112, 112, kGrey);
    picmain[4] = Surface(8, 8, kWhite);
    picmain[5] = Surface(128, 8, kWhite, 0x000000, true);
    picmain[6] = Surface(38, 19, kWhite);
    pic01 = Surface(287, 76, kWhite, 0x000000, true);
    picsub01[0] = Surface(269, 268, window, windowText, true);
    picsub01[1] = Surface(16, 32, window, 0x000000, true);
    picsub01[2] = Surface(18, 36, window, 0x000000, true);
    picsub02 = Surface(112, 112, kGrey);
}

void ClockApp::LoadPictureInto(Surface& s, int id) {
    auto picture = std::make_shared<Picture>();
    std::string error;
    if (!DecodeDib(pf_.pictureResource(id), *picture, &error)) {
        // A missing or damaged resource leaves the surface plain rather than stopping the clock.
        ClearPicture(s);
        return;
    }
    SetPicture(s, std::move(picture));
}

int ClockApp::DialPicture(FaceKind face) {
    // Values beyond the four dials follow the 24-hour rule for the hands and the numbers layout
    // for the date, so they get the 24-hour dial.
    return face <= Hours24 ? kPictureDialFirst + face : kPictureDialFirst + Hours24;
}

void ClockApp::presentDial() { pf_.present(WindowId::Clock, picmain[0]); }
void ClockApp::presentShadow() { pf_.present(WindowId::Shadow, picsub02); }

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
    if (unloaded_) return;
    switch (t) {
        case TimerId::Tick: tim01Timer(); break;
        case TimerId::Dissolve: tim02Timer(); break;
        case TimerId::Music: tim03Timer(); break;
    }
}

void ClockApp::onMouseDown(WindowId w, MouseButton button, double x, double y) {
    if (unloaded_) return;
    if (w == WindowId::Clock) picmainMouseDown(button, x, y);
    else if (w == WindowId::Panel) picsub01MouseDown(button, x, y);
}

void ClockApp::onMouseMove(WindowId w, unsigned buttons, double x, double y) {
    if (unloaded_) return;
    if (w == WindowId::Clock) picmainMouseMove(buttons, x, y);
    else if (w == WindowId::Panel) picsub01MouseMove(buttons, x, y);
}

void ClockApp::onMouseUp(WindowId w, MouseButton button, double x, double y) {
    if (unloaded_) return;
    if (w == WindowId::Clock) picmainMouseUp(button, x, y);
}

void ClockApp::onClick(WindowId w) {
    if (unloaded_) return;
    if (w == WindowId::Clock) picmainClick();
}

void ClockApp::onClockWindowMouseMove(unsigned buttons, double x, double y) {
    if (unloaded_) return;
    HvmainMouseMove(buttons, x, y);
}

void ClockApp::onCloseRequest() {
    if (unloaded_ || !started_) return;
    Unload();
}

void ClockApp::onPanelActivated() {
    if (unloaded_ || !started_) return;
    HvSetActivate();
}

}  // namespace hv
