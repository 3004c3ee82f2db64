// Lookups over the panel layout table.
#include "settings/panel_layout.h"

namespace hv {

namespace {

// A lamp entry carries -1 as its value, which a stored dial byte can never equal.
struct Mark {
    PanelChoice choice;
    int value;
    int y;
};

// PANEL_ROW expands to nothing here, so only the marks and lamps of the include reach this table.
constexpr Mark kMarks[] = {
#define PANEL_ROW(x0, x1, y0, y1, choice, value, label)
#define PANEL_MARK(choice, value, y) {PanelChoice::choice, value, y},
#define PANEL_LAMP(choice, y) {PanelChoice::choice, -1, y},
#include "settings/panel_layout.inc"
#undef PANEL_ROW
#undef PANEL_MARK
#undef PANEL_LAMP
};

int MarkY(PanelChoice choice, int value) {
    for (const Mark& m : kMarks) {
        if (m.choice == choice && m.value == value) return m.y;
    }
    return -1;
}

}  // namespace

// Bounds are strict, so a point exactly on a row's edge misses it. The result points into the
// static table and needs no freeing.
const PanelRow* PanelRowAt(double x, double y) {
    for (const PanelRow& row : kPanelRows) {
        if (x > row.x0 && x < row.x1 && y > row.y0 && y < row.y1) return &row;
    }
    return nullptr;
}

int DialMarkY(std::uint8_t storedDial) { return MarkY(PanelChoice::Dial, storedDial); }
int ChimeMarkY(ChimeMode chime) { return MarkY(PanelChoice::Chime, chime); }
int LampY(PanelChoice option) { return MarkY(option, -1); }

}  // namespace hv
