// The dissolve transition (every 100 ms): the old picture gives way to the new one. The opening
// transition also turns the shadow grey and lifts the clock off it; at the end the clock tick
// restarts unless the about picture is shown. And the about picture, brought in by a dissolve
// while the clock stands.
#include "app/clock_app.h"

namespace hv {

void ClockApp::onDissolveStep() {
    const int n = state_.transitionStep;
    if (n == 0) {
        if (state_.settings.effects == 1) playCue("change.wav");
        loadPicture(surfaces_.maskStrip, kPictureMasks);
    }

    lastFrame_.reset();  // the window shows the transition now
    DrawDissolveStep(surfaces_.visibleDial, surfaces_.outgoingDial, surfaces_.dialBackground, surfaces_.maskCell, surfaces_.maskStrip, n);
    presentDial();

    const int next = n + 1;
    state_.transitionStep = static_cast<std::int16_t>(next);
    if (next == 17) {
        ClearPicture(surfaces_.shadow);
        presentShadow();
    } else if (next == 19 || next == 20) {
        if (state_.dialChangePending != 0 || state_.aboutShown != 0) {
            state_.dialChangePending = 0;
            state_.transitionStep = 21;
        } else {
            const TwipsRect clock = platform_.windowRect(WindowId::Clock);
            const int lift = next - 18;
            platform_.moveWindow(WindowId::Clock, clock.left - lift * state_.twipsPerPixelX,
                           clock.top - lift * state_.twipsPerPixelY);
            sunkX_ -= lift * state_.twipsPerPixelX, sunkY_ -= lift * state_.twipsPerPixelY;
        }
    } else if (next > 20) {
        platform_.disableTimer(TimerId::Dissolve);
        // A dial chosen while the transition ran keeps the clock standing until the panel's
        // Close brings it in, like any dial choice.
        if (state_.aboutShown == 0 && dialShown_ == state_.settings.face) platform_.enableTimer(TimerId::Tick);
        state_.transitionStep = 0;
        ClearPicture(surfaces_.outgoingDial);
        ClearPicture(surfaces_.maskStrip);
        if (state_.settings.music == 1) platform_.enableTimer(TimerId::Music);
    }
}

void ClockApp::showAbout() {
    if (state_.aboutShown != 0) return;
    state_.aboutShown = 1;
    platform_.disableTimer(TimerId::Tick);
    Blit(surfaces_.outgoingDial, 0, 0, kDialSize, kDialSize, surfaces_.visibleDial, 0, 0, RasterOp::Copy);
    loadPicture(surfaces_.dialBackground, kPictureAbout);
    dialShown_.reset();
    EngraveVersion(surfaces_.dialBackground, surfaces_.textCell, VersionText(platform_.version().majorVersion, platform_.version().minorVersion));
    ++backgroundRevision_;
    platform_.enableTimer(TimerId::Dissolve);
}

}  // namespace hv
