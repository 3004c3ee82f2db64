// The date marks on the dial background: the weekday as two letters, the day as a number, and
// the month as a number or as the small month hand of the fly-back dials. Text is printed into
// the text cell and AND-stamped, so only the glyphs darken the dial.
#include "dial/dial.h"

namespace hv {

namespace {

struct WeekdayMark {
    const char* text;
    Colour colour;
};

// By weekday number, Sunday = 1.
constexpr WeekdayMark kWeekdays[8] = {
    {"", 0x404040},      {"Su", 0xFF8080}, {"Mo", 0x404040}, {"Tu", 0x404040},
    {"We", 0x404040},    {"Th", 0x404040}, {"Fr", 0x404040}, {"Sa", 0x8080FF},
};

constexpr Colour kDateInk = 0x404040;

void AndStamp(Surface& dest, int x, int y, int w, int h, const Surface& cell) {
    Blit(dest, x, y, w, h, cell, 0, 0, RasterOp::Erase);
    Blit(dest, x, y, w, h, cell, 0, 0, RasterOp::Invert);
}

}  // namespace

void DrawDateMarks(Surface& dial, Surface& cell, const DateMarks& date) {
    const WeekdayMark& wd = kWeekdays[(date.weekday >= 1 && date.weekday <= 7) ? date.weekday : 0];
    cell.foreground = wd.colour;
    ClearDrawing(cell);
    Print(cell, wd.text);
    AndStamp(dial, 51, 67, 14, 12, cell);

    cell.foreground = kDateInk;
    ClearDrawing(cell);
    PrintNumber(cell, date.day);

    if (!date.flyback) {
        AndStamp(dial, date.day < 10 ? 63 : 60, 78, 16, 14, cell);
        ClearDrawing(cell);
        PrintNumber(cell, date.month);
        AndStamp(dial, date.month < 10 ? 38 : 35, 78, 16, 14, cell);
    } else {
        AndStamp(dial, date.day < 10 ? 65 : 62, 81, 16, 14, cell);
        dial.penWidth = 3;
        Line(dial, 38, 85, date.monthTip.x, date.monthTip.y);
    }
}

}  // namespace hv
