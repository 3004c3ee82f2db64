// contact-sheet OUT.png: draws every picture resource and each dial as the clock shows it (hands,
// shadows, centre sprite, a sample date) at three moments, enlarged, into one PNG for review.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "render/dib.h"
#include "render/surface.h"
#include "resources/embedded.h"
#include "tools/png/png_write.h"

namespace {

using namespace hv;

constexpr int kScale = 3;
constexpr int kPad = 8;
constexpr int kLabel = 14;
constexpr Colour kSheet = 0xE8E4DC;
constexpr Colour kHand = 0x404040;
constexpr Colour kShadow = 0xC0C0C0;
constexpr Colour kStripe = 0x808080;

struct Moment {
    int h, m, s;
    int weekday;  // Sunday = 1
    int day, month;
};

// Three moments that show the dials at rest, just before the hour hand's end and at the day's end,
// each with a different date so the weekday colours and one- and two-digit numbers all appear.
const Moment kMoments[] = {
    {10, 10, 30, 4, 5, 3},     // Wednesday 5 March
    {5, 59, 59, 1, 25, 12},    // Sunday 25 December
    {23, 59, 59, 7, 12, 10},   // Saturday 12 October
};

struct WeekdayMark {
    const char* text;
    Colour colour;
};
const WeekdayMark kWeekdays[8] = {
    {"", kHand}, {"Su", 0xFF8080}, {"Mo", kHand}, {"Tu", kHand},
    {"We", kHand}, {"Th", kHand}, {"Fr", kHand}, {"Sa", 0x8080FF},
};

PicturePtr Load(int id) {
    auto pic = std::make_shared<Picture>();
    std::string error;
    if (!DecodeDib(EmbeddedPicture(id), *pic, &error)) {
        std::fprintf(stderr, "contact-sheet: picture %d: %s\n", id, error.c_str());
        return nullptr;
    }
    return pic;
}

Surface FromPicture(const PicturePtr& pic) {
    Surface s(pic->width, pic->height, 0xFFFFFF, 0x000000, true);
    SetPicture(s, pic);
    return s;
}

void AndStamp(Surface& dest, int x, int y, int w, int h, const Surface& cell) {
    Blit(dest, x, y, w, h, cell, 0, 0, RasterOp::Erase);
    Blit(dest, x, y, w, h, cell, 0, 0, RasterOp::Invert);
}

void StampDate(Surface& dial, FaceKind face, const Moment& t, const CircleConstants& c) {
    Surface cell(38, 19, 0xFFFFFF);
    const WeekdayMark& wd = kWeekdays[t.weekday];
    cell.foreground = wd.colour;
    ClearDrawing(cell);
    Print(cell, wd.text);
    AndStamp(dial, 51, 67, 14, 12, cell);
    cell.foreground = kHand;
    ClearDrawing(cell);
    PrintNumber(cell, t.day);
    if (!IsFlyback(face)) {
        AndStamp(dial, t.day < 10 ? 63 : 60, 78, 16, 14, cell);
        ClearDrawing(cell);
        PrintNumber(cell, t.month);
        AndStamp(dial, t.month < 10 ? 38 : 35, 78, 16, 14, cell);
    } else {
        AndStamp(dial, t.day < 10 ? 65 : 62, 81, 16, 14, cell);
        const Vec2 tip = HandVector(MonthAngle(c, t.month), kMonthLength);
        dial.penWidth = 3;
        Line(dial, 38, 85, tip.x, tip.y, 0x000000);
    }
}

// The visible dial at one moment: background with the date, shadows, sprite frame 0, hands.
Surface ComposeDial(FaceKind face, const Moment& t, const Surface& sprites, const CircleConstants& c) {
    PicturePtr pic = Load(face + 2);
    Surface background = FromPicture(pic);
    StampDate(background, face, t, c);
    Surface dial(112, 112, 0xFFFFFF, kHand);
    Blit(dial, 0, 0, 112, 112, background, 0, 0, RasterOp::Copy);

    const double end = SweepEndAngle(c);
    const double ah = HourAngle(c, face, t.h, t.m, t.s).value_or(end);
    const double am = MinuteAngle(c, face, t.m, t.s).value_or(end);
    const double as = SecondAngle(c, face, t.s).value_or(end);
    const Vec2 hourTip = HandVector(ah, kHourLength), hourTail = HandVector(ah, -kHourTailLength);
    const Vec2 minuteTip = HandVector(am, kMinuteLength), minuteTail = HandVector(am, -kMinuteTailLength);
    const Vec2 secondTip = HandVector(as, kSecondLength);

    dial.penWidth = 1;
    Line(dial, 57, 57, secondTip.x + 1, secondTip.y + 1, kShadow);
    dial.penWidth = 5;
    Line(dial, 57, 57, hourTip.x + 1, hourTip.y + 1, kShadow);
    dial.penWidth = 2;
    Line(dial, 57, 57, minuteTip.x + 1, minuteTip.y + 1, kShadow);

    Blit(dial, 36, 35, 41, 38, sprites, 0, 38, RasterOp::Erase);
    Blit(dial, 36, 35, 41, 38, sprites, 0, 0, RasterOp::Invert);

    dial.penWidth = 3;
    Line(dial, 56, 56, hourTip.x, hourTip.y);
    Line(dial, 56, 56, hourTail.x, hourTail.y);
    dial.penWidth = 1;
    Line(dial, 56, 56, hourTip.x, hourTip.y, kStripe);
    dial.penWidth = 2;
    Line(dial, 56, 56, minuteTip.x, minuteTip.y);
    Line(dial, 56, 56, minuteTail.x, minuteTail.y);
    dial.penWidth = 1;
    Line(dial, 56, 56, secondTip.x, secondTip.y);

    // Outside the window's circle the desktop shows; paint it as the sheet so the tile reads as
    // the round clock it is on screen.
    for (int y = 0; y < 112; ++y) {
        for (int x = 0; x < 112; ++x) {
            const double dx = x - 55.5, dy = y - 55.5;
            if (dx * dx + dy * dy > 55.5 * 55.5) dial.set(x, y, kSheet);
        }
    }
    return dial;
}

struct Tile {
    Surface image;
    std::string label;
};

void Paste(Surface& sheet, const Surface& img, int x0, int y0) {
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const Colour c = img.at(x, y);
            for (int dy = 0; dy < kScale; ++dy)
                for (int dx = 0; dx < kScale; ++dx) sheet.set(x0 + x * kScale + dx, y0 + y * kScale + dy, c);
        }
    }
}

std::string TimeLabel(const Moment& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.h, t.m, t.s);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: contact-sheet OUT.png\n");
        return 2;
    }
    const CircleConstants c = MakeCircleConstants();
    PicturePtr spritePic = Load(6);
    if (!spritePic) return 1;
    const Surface sprites = FromPicture(spritePic);

    // Rows: one per dial (its bare picture, then the three moments), then the other pictures.
    std::vector<std::vector<Tile>> rows;
    for (FaceKind face = FlybackA; face <= Hours24; ++face) {
        PicturePtr pic = Load(face + 2);
        if (!pic) return 1;
        std::vector<Tile> row;
        row.push_back({FromPicture(pic), "pic" + std::string(face + 2 < 10 ? "0" : "") + std::to_string(face + 2)});
        for (const Moment& t : kMoments) row.push_back({ComposeDial(face, t, sprites, c), TimeLabel(t)});
        rows.push_back(std::move(row));
    }
    std::vector<Tile> rest;
    for (int id : {7, 6, 9, 10, 12}) {
        PicturePtr pic = Load(id);
        if (!pic) return 1;
        rest.push_back({FromPicture(pic), "pic" + std::string(id < 10 ? "0" : "") + std::to_string(id)});
    }
    std::vector<Tile> panelRow;
    PicturePtr panel = Load(8);
    if (!panel) return 1;
    panelRow.push_back({FromPicture(panel), "pic08"});

    int width = 0, height = kPad;
    std::vector<std::vector<Tile>*> all;
    for (auto& r : rows) all.push_back(&r);
    all.push_back(&rest);
    all.push_back(&panelRow);
    for (auto* r : all) {
        int w = kPad, h = 0;
        for (const Tile& t : *r) {
            w += t.image.width() * kScale + kPad;
            h = std::max(h, t.image.height() * kScale);
        }
        width = std::max(width, w);
        height += kLabel + h + kPad;
    }
    Surface sheet(width, height, kSheet, 0x303030);
    sheet.fill(kSheet);
    int y = kPad;
    for (auto* r : all) {
        int x = kPad, h = 0;
        for (const Tile& t : *r) {
            sheet.textX = x;
            sheet.textY = y;
            Print(sheet, t.label);
            Paste(sheet, t.image, x, y + kLabel);
            x += t.image.width() * kScale + kPad;
            h = std::max(h, t.image.height() * kScale);
        }
        y += kLabel + h + kPad;
    }
    std::string error;
    if (!WritePng(argv[1], sheet, &error)) {
        std::fprintf(stderr, "contact-sheet: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
