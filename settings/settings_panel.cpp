// The settings panel: a polygon window covered by one picture on which every choice is a
// region of pixels. Choices change the record in memory at once; the file is written when the
// clock closes. Marks and stamps show each choice's state over the picture.
#include <cmath>

#include "shell/clock_app.h"

namespace hv {

namespace {

// None has no row in kHitMap; it stands for a press that hit no region, which starts a drag of the
// panel.
enum class Choice : std::uint8_t {
    Dial, Chime, InFront, Animation, Music, Effects, AutoHide, Help, About, Close, Exit, None,
};

struct HitRow {
    double x0, x1, y0, y1;  // strict bounds: x0 < x < x1, y0 < y < y1
    Choice choice;
    std::uint8_t value;     // the dial or chime value of the row
};

// With strict bounds and whole pixels, the first row takes y from 60 to 74. A press at (50, 76)
// falls between the first two rows and hits nothing.
constexpr HitRow kHitMap[] = {
    {23, 130, 59, 75, Choice::Dial, FlybackA},
    {23, 130, 77, 94, Choice::Dial, FlybackB},
    {23, 91, 95, 112, Choice::Dial, Hours12},
    {23, 91, 114, 130, Choice::Dial, Hours24},
    {23, 76, 173, 190, Choice::Chime, ChimeHourly},
    {23, 76, 192, 208, Choice::Chime, ChimeHalfHourly},
    {23, 76, 210, 226, Choice::Chime, ChimeQuarterly},
    {23, 76, 228, 243, Choice::Chime, ChimeOff},
    {149, 242, 20, 36, Choice::InFront, 0},
    {149, 242, 40, 54, Choice::Animation, 0},
    {149, 242, 58, 72, Choice::Music, 0},
    {149, 242, 75, 91, Choice::Effects, 0},
    {149, 242, 93, 108, Choice::AutoHide, 0},
    {192, 224, 179, 195, Choice::Help, 0},
    {192, 235, 196, 209, Choice::About, 0},
    {192, 242, 213, 228, Choice::Close, 0},
    {192, 237, 230, 246, Choice::Exit, 0},
};

constexpr int kDialMarkY[4] = {59, 77, 95, 112};                 // by FaceKind
// Off comes first by value but has the lowest row on the panel, hence 228 ahead of 173.
constexpr int kChimeMarkY[4] = {228, 173, 192, 210};             // by ChimeMode
constexpr int kStampX = 225;
constexpr int kStampY[5] = {19, 38, 56, 74, 91};                 // in front, animation, music, effects, auto-hide

const HitRow* HitAt(double x, double y) {
    for (const HitRow& row : kHitMap) {
        if (x > row.x0 && x < row.x1 && y > row.y0 && y < row.y1) return &row;
    }
    return nullptr;
}

// Any nonzero byte read from the file counts as on, so 7 becomes 0 and the next press gives 1.
std::uint8_t Toggled(std::uint8_t v) { return v == 0 ? 1 : 0; }

}  // namespace

// The cue plays only if the panel was not open already; settingsOpen is set later, in
// HvSetActivate, so the test must come first. All three pictures must be loaded before that call,
// which draws from them.
void ClockApp::OpenSettings() {
    if (st_.settingsOpen == 0 && st_.settings.effects == 1) PlayCue("open.wav");
    pf_.setPolygonRegion(WindowId::Panel, st_.panelPolygon);
    LoadPictureInto(picsub01[0], kPicturePanel);
    LoadPictureInto(picsub01[1], kPictureMark);
    LoadPictureInto(picsub01[2], kPictureStamps);
    pf_.setSurfaceOffset(WindowId::Panel, 0, 0);
    const TwipsRect panel = pf_.windowRect(WindowId::Panel);
    // Centres the panel in twips: 4110 wide on a 28800 wide screen gives a left of 12345.
    pf_.moveWindow(WindowId::Panel, (pf_.screenWidthTwips() - panel.width) / 2,
                   (pf_.screenHeightTwips() - panel.height) / 2);
    pf_.showWindow(WindowId::Panel);
    HvSetActivate();
}

// Draws the current state onto the panel picture and presents it. It removes no earlier selection
// mark, so after a change the caller must reload the plain picture first, or the old row would
// stay marked.
void ClockApp::HvSetActivate() {
    st_.settingsOpen = 1;
    Surface& panel = picsub01[0];
    const Surface& mark = picsub01[1];
    const Surface& stamps = picsub01[2];
    const SettingsRecord& set = st_.settings;

    // Two passes build the mark: the lower half of its picture goes down first, then the upper
    // half is combined with that result, so their order matters.
    auto selection = [&](int y) {
        Blit(panel, 23, y, 16, 16, mark, 0, 16, RasterOp::Erase);
        Blit(panel, 23, y, 16, 16, mark, 0, 0, RasterOp::Invert);
    };
    // The record may hold a byte outside the known values; the check keeps it from indexing past
    // the table, and no mark is drawn.
    if (set.face <= Hours24) selection(kDialMarkY[set.face]);
    if (set.chime <= ChimeQuarterly) selection(kChimeMarkY[set.chime]);

    // The first field is stored inverted: notTopmost 1 means the in-front stamp shows off. The
    // order must match kStampY.
    const bool on[5] = {set.notTopmost != 1, set.animation != 0, set.music != 0, set.effects != 0,
                        set.autoHide != 0};
    for (int k = 0; k < 5; ++k) {
        Blit(panel, kStampX, kStampY[k], 17, 17, stamps, 0, on[k] ? 0 : 17, RasterOp::Copy);
    }
    pf_.present(WindowId::Panel, panel);
}

void ClockApp::picsub01MouseDown(MouseButton button, double x, double y) {
    SettingsRecord& set = st_.settings;
    if (button == MouseButton::Left) {
        // Clears the state of an earlier drag, which would otherwise stop this press at the check
        // after the switch.
        st_.panelDrag = 0;
        const HitRow* row = HitAt(x, y);
        switch (row ? row->choice : Choice::None) {
            case Choice::Dial:
                if (set.face != row->value) {
                    set.face = row->value;
                    // Close looks at this flag to start the dissolve to the new dial. Tick is
                    // stopped meanwhile, and nothing in this function starts it again.
                    st_.dialChangePending = 1;
                    pf_.disableTimer(TimerId::Tick);
                }
                break;
            case Choice::Chime:
                set.chime = row->value;
                break;
            case Choice::InFront: {
                // The new state, not the current one: with notTopmost 1 this is true, both windows
                // go topmost and the field becomes 0.
                const bool topmost = set.notTopmost != 0;
                set.notTopmost = topmost ? 0 : 1;
                const unsigned flags = kSwpShowWindow | kSwpNoActivate | kSwpNoMove | kSwpNoSize;
                pf_.setTopmost(WindowId::Shadow, topmost, flags);
                pf_.setTopmost(WindowId::Clock, topmost, flags);
                break;
            }
            case Choice::Animation: set.animation = Toggled(set.animation); break;
            case Choice::Effects: set.effects = Toggled(set.effects); break;
            case Choice::AutoHide: set.autoHide = Toggled(set.autoHide); break;
            case Choice::Music:
                if (set.music == 0) {
                    set.music = 1;
                    pf_.enableTimer(TimerId::Music);
                } else {
                    set.music = 0;
                    pf_.disableTimer(TimerId::Music);
                }
                break;
            case Choice::Help:
                pf_.openHelp(WindowId::Panel, st_.appPath + "halvane.hlp");
                break;
            case Choice::About:
                ShowAbout();
                return;
            case Choice::Close:
                Close();
                // Returning here matters: going on to HvSetActivate would set settingsOpen back to
                // 1 after Close cleared it. Close also plays the push cue itself.
                return;
            case Choice::Exit:
                pf_.hideWindow(WindowId::Panel);
                Unload();
                return;
            case Choice::None:
                st_.pressPoint = {static_cast<std::int32_t>(std::nearbyint(x)), static_cast<std::int32_t>(std::nearbyint(y))};
                st_.panelDrag = 1;
                break;
        }
    }
    // A press that began a drag changes no choice, so it gets neither sound nor redraw.
    if (st_.panelDrag != 0) return;
    // Effects has already been toggled here, so switching it on is heard and switching it off is
    // silent.
    if (set.effects == 1) PlayCue("push.wav");
    LoadPictureInto(picsub01[0], kPicturePanel);
    HvSetActivate();
}

// panelDrag stays 1 after the button is released, so the button test is what ends the movement. It
// wants the left button alone.
void ClockApp::picsub01MouseMove(unsigned buttons, double x, double y) {
    if (buttons != static_cast<unsigned>(MouseButton::Left) || st_.panelDrag != 1) return;
    const TwipsRect panel = pf_.windowRect(WindowId::Panel);
    // x and y are relative to the panel, so once it has moved the pointer is over the press point
    // again and pressPoint needs no update. Pressed at x 100 and now at 103, with 15 twips per
    // pixel, the panel moves 45 twips right.
    pf_.moveWindow(WindowId::Panel, panel.left + (x - st_.pressPoint.x) * st_.twipsPerPixelX,
                   panel.top + (y - st_.pressPoint.y) * st_.twipsPerPixelY);
}

// Hides the panel and, if the dial has to change, copies the shown dial to picmain[3], loads the
// chosen one into picmain[1] and only then starts the Dissolve timer. With no change pending, just
// the cue is left to play.
void ClockApp::Close() {
    pf_.hideWindow(WindowId::Panel);
    st_.settingsOpen = 0;
    if (st_.aboutShown == 1) {
        Blit(picmain[3], 0, 0, 112, 112, picmain[0], 0, 0, RasterOp::Copy);
        LoadPictureInto(picmain[1], DialPicture(st_.settings.face));
        st_.aboutShown = 0;
        // Set even when the face is the same, since leaving the about display needs the dissolve
        // as well.
        st_.dialChangePending = 1;
        pf_.enableTimer(TimerId::Dissolve);
    } else if (st_.dialChangePending == 1) {
        Blit(picmain[3], 0, 0, 112, 112, picmain[0], 0, 0, RasterOp::Copy);
        LoadPictureInto(picmain[1], DialPicture(st_.settings.face));
        pf_.enableTimer(TimerId::Dissolve);
    }
    if (st_.settings.effects == 1) PlayCue("push.wav");
}

}  // namespace hv
