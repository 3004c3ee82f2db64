// The about picture's engraving: the program's version as a light copy one pixel down and right
// of a dark one.
#include <string>

#include "dial/dial.h"

namespace hv {

std::string VersionText(int major, int minor) {
    return "Ver " + std::to_string(major) + "." + std::to_string(minor);
}

void EngraveVersion(Surface& about, Surface& cell, const std::string& text) {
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
}

}  // namespace hv
