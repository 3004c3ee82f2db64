// contact-sheet OUT.png [OUT-2X.png]: draws every picture resource and each dial as the clock
// shows it (the program itself runs on the simulator) at three moments, enlarged, into one PNG
// for review. The second sheet shows the clock at device scale 2: each dial at each moment as the
// 1x clock enlarged beside the 2x clock at the same size, then the 2x pictures.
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

// The 2x sheet: the 2x clock at twice its pixels, the 1x one at four times, the same size.
constexpr int kScale2x = 2;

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
Surface ComposeDial(DialKind kind, const Moment& t, int scale = 1) {
    sim::SimDesktop desk;
    desk.keepLog = false;
    if (scale == 2) {
        desk.setScreen(2048, 1536, 192);
        desk.setScale(2);
    }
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
    for (int y = 0; y < dial.height(); ++y) {
        for (int x = 0; x < dial.width(); ++x) {
            if (!EllipseContains(0, 0, 111 * scale, 111 * scale, x, y)) dial.set(x, y, kSheet);
        }
    }
    return dial;
}

struct Tile {
    Surface image;
    std::string label;
    int enlarge = kScale;  // sheet pixels to the image's pixel
};

void Paste(Surface& sheet, const Surface& img, int x0, int y0, int enlarge) {
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const Colour c = img.at(x, y);
            for (int dy = 0; dy < enlarge; ++dy)
                for (int dx = 0; dx < enlarge; ++dx) sheet.set(x0 + x * enlarge + dx, y0 + y * enlarge + dy, c);
        }
    }
}

// Lays the rows of tiles out on one sheet and writes it.
bool WriteSheet(const char* path, std::vector<std::vector<Tile>>& rows) {
    int width = 0, height = kPad;
    for (const auto& r : rows) {
        int w = kPad, h = 0;
        for (const Tile& t : r) {
            w += t.image.width() * t.enlarge + kPad;
            h = std::max(h, t.image.height() * t.enlarge);
        }
        width = std::max(width, w);
        height += kLabel + h + kPad;
    }
    Surface sheet(width, height, kSheet, 0x303030);
    sheet.fill(kSheet);
    int y = kPad;
    for (const auto& r : rows) {
        int x = kPad, h = 0;
        for (const Tile& t : r) {
            sheet.textX = x;
            sheet.textY = y;
            Print(sheet, t.label);
            Paste(sheet, t.image, x, y + kLabel, t.enlarge);
            x += t.image.width() * t.enlarge + kPad;
            h = std::max(h, t.image.height() * t.enlarge);
        }
        y += kLabel + h + kPad;
    }
    std::string error;
    if (!WritePng(path, sheet, &error)) {
        std::fprintf(stderr, "contact-sheet: %s\n", error.c_str());
        return false;
    }
    return true;
}

std::string PictureLabel(int id) { return "pic" + std::string(id < 10 ? "0" : "") + std::to_string(id); }

// The 2x sheet: per dial, each moment at 1x enlarged and at 2x; then the 2x pictures.
bool WriteTwiceSheet(const char* path);

std::string TimeLabel(const Moment& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.h, t.m, t.s);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: contact-sheet OUT.png [OUT-2X.png]\n");
        return 2;
    }
    // Rows: one per dial (its bare picture, then the three moments), then the other pictures.
    std::vector<std::vector<Tile>> rows;
    for (const DialStyle& dial : kDials) {
        PicturePtr pic = Load(dial.picture);
        if (!pic) return 1;
        std::vector<Tile> row;
        row.push_back({FromPicture(pic), PictureLabel(dial.picture)});
        for (const Moment& t : kMoments) row.push_back({ComposeDial(dial.kind, t), TimeLabel(t)});
        rows.push_back(std::move(row));
    }
    std::vector<Tile> rest;
    for (int id : {7, 6, 9, 10, 12}) {
        PicturePtr pic = Load(id);
        if (!pic) return 1;
        rest.push_back({FromPicture(pic), PictureLabel(id)});
    }
    rows.push_back(std::move(rest));
    PicturePtr panel = Load(8);
    if (!panel) return 1;
    std::vector<Tile> panelRow;
    panelRow.push_back({FromPicture(panel), "pic08"});
    rows.push_back(std::move(panelRow));
    if (!WriteSheet(argv[1], rows)) return 1;
    if (argc == 3 && !WriteTwiceSheet(argv[2])) return 1;
    return 0;
}

namespace {

bool WriteTwiceSheet(const char* path) {
    std::vector<std::vector<Tile>> rows;
    for (const DialStyle& dial : kDials) {
        std::vector<Tile> row;
        for (const Moment& t : kMoments) {
            row.push_back({ComposeDial(dial.kind, t, 1), TimeLabel(t) + " 1x", 2 * kScale2x});
            row.push_back({ComposeDial(dial.kind, t, 2), TimeLabel(t) + " 2x", kScale2x});
        }
        rows.push_back(std::move(row));
    }
    std::vector<Tile> rest;
    for (int id : {7, 6, 9, 10}) {
        PicturePtr pic = Load(id + kPicture2x);
        if (!pic) return false;
        rest.push_back({FromPicture(pic), PictureLabel(id) + " 2x", kScale2x});
    }
    rows.push_back(std::move(rest));
    PicturePtr panel = Load(8 + kPicture2x);
    if (!panel) return false;
    std::vector<Tile> panelRow;
    panelRow.push_back({FromPicture(panel), "pic08 2x", kScale2x});
    rows.push_back(std::move(panelRow));
    return WriteSheet(path, rows);
}

}  // namespace
