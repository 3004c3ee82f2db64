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
// The weekday mark's box and a number's stamp.
constexpr int kWeekdayW = 14, kWeekdayH = 12;
constexpr int kNumberW = 16, kNumberH = 14;

void AndStamp(Surface& dest, int x, int y, int w, int h, const Surface& cell) {
    Blit(dest, x, y, w, h, cell, 0, 0, RasterOp::Erase);
    Blit(dest, x, y, w, h, cell, 0, 0, RasterOp::Invert);
}

}  // namespace

void DrawDateMarks(Surface& dial, Surface& cell, const DateMarks& date) {
    const DialStyle& style = DialOf(date.kind);
    const WeekdayMark& wd = kWeekdays[(date.weekday >= 1 && date.weekday <= 7) ? date.weekday : 0];
    cell.foreground = wd.colour;
    ClearDrawing(cell);
    Print(cell, wd.text);
    AndStamp(dial, style.weekday.x, style.weekday.y, kWeekdayW, kWeekdayH, cell);

    cell.foreground = kDateInk;
    ClearDrawing(cell);
    PrintNumber(cell, date.day);
    const PointI day = style.day.at(date.day);
    AndStamp(dial, day.x, day.y, kNumberW, kNumberH, cell);

    switch (style.month) {
        case MonthShown::Number: {
            ClearDrawing(cell);
            PrintNumber(cell, date.month);
            const PointI month = style.monthNumber.at(date.month);
            AndStamp(dial, month.x, month.y, kNumberW, kNumberH, cell);
            break;
        }
        case MonthShown::Hand: {
            const HandStyle& hand = style.of(Hand::Month);
            dial.penWidth = hand.pen;
            const Colour ink = hand.colour == kSystemTextColour ? dial.foreground : hand.colour;
            Line(dial, style.monthPivot.x, style.monthPivot.y, date.monthTip.x, date.monthTip.y, ink);
            break;
        }
    }
}

}  // namespace hv
