// contact-sheet OUT.png: draws every picture resource and each dial as the clock shows it (the
// program itself runs on the simulator) at three moments, enlarged, into one PNG for review.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "render/dib.h"
#include "render/region.h"
#include "render/surface.h"
#include "resources/embedded.h"
#include "settings/settings_file.h"
#include "app/clock_app.h"
#include "shell/sim/sim_platform.h"
#include "tools/png/png_write.h"

namespace {

using namespace hv;

constexpr int kScale = 3;
constexpr int kPad = 8;
constexpr int kLabel = 14;
constexpr Colour kSheet = 0xE8E4DC;

struct Moment {
    int year, month, day;
    int h, m, s;
};

// Three moments that show the dials at rest, just before the hour hand's end and at the day's end,
// each on a different date so the weekday colours and one- and two-digit numbers all appear.
const Moment kMoments[] = {
    {2025, 3, 5, 10, 10, 30},    // a Wednesday
    {2022, 12, 25, 5, 59, 59},   // a Sunday
    {2024, 10, 12, 23, 59, 59},  // a Saturday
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

// The visible dial at one moment as the program itself draws it: the clock runs on the simulator
// with that dial from a few seconds before the moment (animation off: sprite frame 0).
Surface ComposeDial(DialKind kind, const Moment& t) {
    sim::SimDesktop desk;
    desk.keepLog = false;
    SettingsRecord r;
    r.initialised = 1;
    r.left = r.top = 1500;
    r.face = StoredByte(kind);
    r.notTopmost = 1;
    const std::vector<std::uint8_t> bytes = SerializeSettings(r);
    std::ofstream(desk.programDirectory() + "/halvane.ini", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    sim::SimPlatform pf(desk);
    ClockApp app(pf);
    const int start = (t.h * 60 + t.m) * 60 + t.s - 5;
    desk.setLocalTime(sim::CivilTime{t.year, t.month, t.day, start / 3600, start / 60 % 60, start % 60, 0});
    app.start();
    desk.runFor(5100);
    Surface dial = app.surfaces().visibleDial;

    // Outside the window's circle the desktop shows; paint it as the sheet so the tile reads as
    // the round clock it is on screen.
    for (int y = 0; y < 112; ++y) {
        for (int x = 0; x < 112; ++x) {
            if (!EllipseContains(0, 0, 111, 111, x, y)) dial.set(x, y, kSheet);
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
    // Rows: one per dial (its bare picture, then the three moments), then the other pictures.
    std::vector<std::vector<Tile>> rows;
    for (const DialStyle& dial : kDials) {
        PicturePtr pic = Load(dial.picture);
        if (!pic) return 1;
        std::vector<Tile> row;
        row.push_back({FromPicture(pic), "pic" + std::string(dial.picture < 10 ? "0" : "") + std::to_string(dial.picture)});
        for (const Moment& t : kMoments) row.push_back({ComposeDial(dial.kind, t), TimeLabel(t)});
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
