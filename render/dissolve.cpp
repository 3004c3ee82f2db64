// The dissolve transition (tim02, 100 ms): the old picture in picmain[3] gives way to the new
// one in picmain[1] through sixteen 8 x 8 dither masks. The opening transition also turns the
// shadow grey and lifts the clock off it; at the end the clock tick restarts unless the about
// picture is shown.
#include "shell/clock_app.h"

namespace hv {

void ClockApp::tim02Timer() {
    Surface& dial = picmain[0];
    Surface& oldPicture = picmain[3];
    Surface& cell = picmain[4];
    Surface& masks = picmain[5];
    const int n = st_.transitionStep;

    if (n == 0) {
        if (st_.settings.effects == 1) PlayCue("change.wav");
        LoadPictureInto(masks, kPictureMasks);
    }

    // Frames from 16 on lie beyond the strip: their mask is all black.
    const bool inStrip = n < 16 && 8 * n + 8 <= masks.width() && masks.height() >= 8;
    if (inStrip) Blit(cell, 0, 0, 8, 8, masks, 8 * n, 0, RasterOp::Copy);
    else cell.fill(0x000000);
    const Pattern mask = MakePattern(cell);
    Blit(oldPicture, 0, 0, 112, 112, oldPicture, 0, 0, RasterOp::MergeCopy, &mask);

    if (inStrip) Blit(cell, 0, 0, 8, 8, masks, 8 * n, 0, RasterOp::NotCopy);
    else cell.fill(0xFFFFFF);
    const Pattern inverse = MakePattern(cell);
    Blit(dial, 0, 0, 112, 112, picmain[1], 0, 0, RasterOp::MergeCopy, &inverse);
    Blit(dial, 0, 0, 112, 112, oldPicture, 0, 0, RasterOp::Paint);
    presentDial();

    const int next = n + 1;
    st_.transitionStep = static_cast<std::int16_t>(next);
    if (next == 17) {
        ClearPicture(picsub02);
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
        if (st_.aboutShown == 0) pf_.enableTimer(TimerId::Tick);
        st_.transitionStep = 0;
        ClearPicture(oldPicture);
        ClearPicture(masks);
        if (st_.settings.music == 1) pf_.enableTimer(TimerId::Music);
    }
}

}  // namespace hv
