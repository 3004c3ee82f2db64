// The surfaces, the routing of backend events to the handlers, and the small helpers the
// handlers share.
#include "app/clock_app.h"

#include "render/dib.h"

namespace hv {

namespace {

constexpr Colour kGrey = 0x808080;
constexpr Colour kWhite = 0xFFFFFF;

}  // namespace

int DialPicture(std::uint8_t stored) { return DialOf(DialKindOf(stored)).picture; }

ClockApp::ClockApp(Platform& platform) : platform_(platform) {
    const Colour window = platform_.windowColour();
    const Colour windowText = platform_.windowTextColour();
    surfaces_.visibleDial = Surface(kDialSize, kDialSize, kGrey, 0x404040);
    surfaces_.dialBackground = Surface(kDialSize, kDialSize, 0xFFFFC0, windowText);
    surfaces_.sweepBackdrop = Surface(kDialSize, kDialSize, kWhite);
    surfaces_.outgoingDial = Surface(kDialSize, kDialSize, kGrey);
    surfaces_.maskCell = Surface(8, 8, kWhite);
    surfaces_.maskStrip = Surface(128, 8, kWhite, 0x000000, true);
    surfaces_.textCell = Surface(38, 19, kWhite);
    surfaces_.spriteSheet = Surface(287, 76, kWhite, 0x000000, true);
    // The panel's pictures take their pixels when the panel first opens (openPanel): a clock
    // whose panel stays closed never holds them.
    surfaces_.panelPicture = Surface(0, 0, window, windowText, true);
    surfaces_.selectionMark = Surface(0, 0, window, 0x000000, true);
    surfaces_.lampSheet = Surface(0, 0, window, 0x000000, true);
    surfaces_.shadow = Surface(kDialSize, kDialSize, kGrey);
    platform_.setEvents(this);
}

ClockApp::~ClockApp() { platform_.setEvents(nullptr); }

void ClockApp::loadPicture(Surface& s, int id) {
    ++backgroundRevision_;  // counted for every surface: cheap, and never misses the dial's
    auto picture = std::make_shared<Picture>();
    std::string error;
    // The 2x art where the surface is at scale 2 and the picture has it (the masks have none).
    if (s.scale() == 2 && id != kPictureMasks &&
        DecodeDib(platform_.pictureResource(id + kPictureTwiceOffset), *picture, &error) && picture->width % 2 == 0 &&
        picture->height % 2 == 0) {
        picture->scale = 2;
        SetPicture(s, std::move(picture));
        return;
    }
    picture = std::make_shared<Picture>();
    if (!DecodeDib(platform_.pictureResource(id), *picture, &error)) {
        // A missing or damaged resource leaves the surface plain rather than stopping the clock.
        ClearPicture(s);
        return;
    }
    SetPicture(s, std::move(picture));
}

void ClockApp::chooseDialFont() {
    const int points = static_cast<int>(state_.twipsPerPixelX / 15.0 * 8.0);
    surfaces_.textCell.font = platform_.dialFont(points);
    if (surfaces_.textCell.font == nullptr)
        surfaces_.textCell.font = &BuiltinFont(points, state_.twipsPerPixelX, scale_);
}

void ClockApp::setSurfaceScale(int scale) {
    scale_ = scale == 2 ? 2 : 1;
    // What a surface shows without its art (a frame, a captured desktop) goes across to the
    // new scale; a picture is drawn again from the art of the new scale by its owner.
    auto rescale = [&](Surface& s) {
        if (s.scale() == scale_) return;
        const Surface before = s;
        const PicturePtr picture = s.picture;
        s.picture.reset();
        s.setScale(scale_);
        Blit(s, 0, 0, s.logicalWidth(), s.logicalHeight(), before, 0, 0, RasterOp::Copy);
        s.picture = picture;
    };
    ClockSurfaces& sf = surfaces_;
    for (Surface* s : {&sf.visibleDial, &sf.dialBackground, &sf.sweepBackdrop, &sf.outgoingDial, &sf.textCell,
                       &sf.spriteSheet, &sf.shadow, &sf.panelPicture, &sf.selectionMark, &sf.lampSheet})
        rescale(*s);
}

void ClockApp::onDeviceScaleChanged() {
    if (shutDown_ || !started_) return;
    const int scale = platform_.deviceScale() == 2 ? 2 : 1;
    if (scale == scale_) return;
    setSurfaceScale(scale);
    chooseDialFont();
    // The art at the new scale: the dial (its marks drawn again) or the about picture with its
    // engraving, the sprites, the panel's pictures while it is open.
    if (state_.aboutShown != 0) {
        loadPicture(surfaces_.dialBackground, kPictureAbout);
        EngraveVersion(surfaces_.dialBackground, surfaces_.textCell,
                       VersionText(platform_.version().majorVersion, platform_.version().minorVersion));
    } else if (dialShown_) {
        const bool marked = markedDate_.has_value();
        loadDial();
        lastMarks_.reset();
        if (marked) drawDateMarks(platform_.localTime());
    }
    lastFrame_.reset();
    if (surfaces_.spriteSheet.picture) loadPicture(surfaces_.spriteSheet, kPictureSprite);
    if (platform_.windowVisible(WindowId::Panel)) {
        loadPicture(surfaces_.panelPicture, kPicturePanel);
        loadPicture(surfaces_.selectionMark, kPictureMark);
        loadPicture(surfaces_.lampSheet, kPictureStamps);
        refreshPanel();
    }
    // A running clock shows its frame at the new scale at once; a standing one (a transition,
    // the about picture) what it showed, until its next step.
    if (platform_.timerEnabled(TimerId::Tick) && !inTick_ && dialShown_ && state_.aboutShown == 0) composeFrame();
    else presentDial();
    presentShadow();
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

void ClockApp::onMenuKey() {
    // The keyboard's way to the panel, as the right button on the dial.
    if (shutDown_ || !started_) return;
    openPanel();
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
