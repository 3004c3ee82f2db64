// The about picture: the medallion with the program's version engraved into it (a light copy
// one pixel down and right of a dark one), brought in by a dissolve while the clock stands.
#include <string>

#include "shell/clock_app.h"

namespace hv {

std::string VersionText(int major, int minor) {
    return "Ver " + std::to_string(major) + "." + std::to_string(minor);
}

void ClockApp::ShowAbout() {
    if (st_.aboutShown != 0) return;
    st_.aboutShown = 1;
    pf_.disableTimer(TimerId::Tick);
    Blit(picmain[3], 0, 0, 112, 112, picmain[0], 0, 0, RasterOp::Copy);
    LoadPictureInto(picmain[1], kPictureAbout);

    const std::string text = VersionText(pf_.versionMajor(), pf_.versionMinor());
    Surface& cell = picmain[6];
    Surface& about = picmain[1];

    // Light copy: clear the glyph pixels, then put them in #E0E0E0.
    ClearDrawing(cell);
    cell.foreground = 0x000000;
    Print(cell, text);
    Blit(about, 40, 93, 34, 12, cell, 0, 0, RasterOp::Erase);
    ClearDrawing(cell);
    cell.foreground = 0xE0E0E0;
    Print(cell, text);
    Blit(about, 40, 93, 34, 12, cell, 0, 0, RasterOp::Invert);

    // Dark copy, one pixel up and left, AND-stamped.
    ClearDrawing(cell);
    cell.foreground = 0x000000;
    Print(cell, text);
    Blit(about, 39, 92, 34, 12, cell, 0, 0, RasterOp::Erase);
    Blit(about, 39, 92, 34, 12, cell, 0, 0, RasterOp::Invert);

    pf_.enableTimer(TimerId::Dissolve);
}

}  // namespace hv
