// The dissolve transition (every 100 ms): the old picture gives way to the new one. The opening
// transition also turns the shadow grey and lifts the clock off it; at the end the clock tick
// restarts unless the about picture is shown. And the about picture, brought in by a dissolve
// while the clock stands.
#include "app/clock_app.h"

namespace hv {

void ClockApp::onDissolveStep() {
    const int n = st_.transitionStep;
    if (n == 0) {
        if (st_.settings.effects == 1) playCue("change.wav");
        loadPicture(sf_.maskStrip, kPictureMasks);
    }

    lastFrame_.reset();  // the window shows the transition now
    DrawDissolveStep(sf_.visibleDial, sf_.outgoingDial, sf_.dialBackground, sf_.maskCell, sf_.maskStrip, n);
    presentDial();

    const int next = n + 1;
    st_.transitionStep = static_cast<std::int16_t>(next);
    if (next == 17) {
        ClearPicture(sf_.shadow);
        presentShadow();
    } else if (next == 19 || next == 20) {
        if (st_.dialChangePending != 0 || st_.aboutShown != 0) {
            st_.dialChangePending = 0;
            st_.transitionStep = 21;
        } else {
            const TwipsRect clock = pf_.windowRect(WindowId::Clock);
            const int lift = next - 18;
            pf_.moveWindow(WindowId::Clock, clock.left - lift * st_.twipsPerPixelX,
                           clock.top - lift * st_.twipsPerPixelY);
        }
    } else if (next > 20) {
        pf_.disableTimer(TimerId::Dissolve);
        // A dial chosen while the transition ran keeps the clock standing until the panel's
        // Close brings it in, like any dial choice.
        if (st_.aboutShown == 0 && dialShown_ == st_.settings.face) pf_.enableTimer(TimerId::Tick);
        st_.transitionStep = 0;
        ClearPicture(sf_.outgoingDial);
        ClearPicture(sf_.maskStrip);
        if (st_.settings.music == 1) pf_.enableTimer(TimerId::Music);
    }
}

void ClockApp::showAbout() {
    if (st_.aboutShown != 0) return;
    st_.aboutShown = 1;
    pf_.disableTimer(TimerId::Tick);
    Blit(sf_.outgoingDial, 0, 0, 112, 112, sf_.visibleDial, 0, 0, RasterOp::Copy);
    loadPicture(sf_.dialBackground, kPictureAbout);
    dialShown_.reset();
    EngraveVersion(sf_.dialBackground, sf_.textCell, VersionText(pf_.versionMajor(), pf_.versionMinor()));
    ++backgroundRevision_;
    pf_.enableTimer(TimerId::Dissolve);
}

}  // namespace hv
