// The settings panel: a polygon window covered by one picture on which every choice is a
// region of pixels. Choices change the record in memory at once; the file is written when the
// clock closes. Marks and lamps show each choice's state over the picture.
#include <cmath>

#include "app/clock_app.h"
#include "settings/panel_layout.h"

namespace hv {

namespace {

std::uint8_t Toggled(std::uint8_t v) { return v == 0 ? 1 : 0; }

}  // namespace

std::string HelpMissingMessage(const std::string& folder) {
    return "The help could not be opened.\n\nNeither halvane.hlp nor halvane.html in this folder could be shown:\n" +
           folder;
}

void ClockApp::openPanel() {
    if (state_.settingsOpen == 0 && state_.settings.effects == 1) playCue("open.wav");
    platform_.setPolygonRegion(WindowId::Panel, kPanelOutline);
    if (surfaces_.panelPicture.width() == 0) {
        // The first opening: the pictures' surfaces get their size (a picture then gives its own).
        surfaces_.panelPicture.resize(kPanelPictureWidth, kPanelPictureHeight);
        surfaces_.selectionMark.resize(16, 32);
        surfaces_.lampSheet.resize(18, 36);
    }
    loadPicture(surfaces_.panelPicture, kPicturePanel);
    loadPicture(surfaces_.selectionMark, kPictureMark);
    loadPicture(surfaces_.lampSheet, kPictureStamps);
    platform_.setSurfaceOffset(WindowId::Panel, 0, 0);
    // Centred on the monitor the clock is on.
    const TwipsRect panel = platform_.windowRect(WindowId::Panel);
    const TwipsRect area = platform_.workArea(WindowId::Clock);
    platform_.moveWindow(WindowId::Panel, area.left + (area.width - panel.width) / 2,
                   area.top + (area.height - panel.height) / 2);
    platform_.showWindow(WindowId::Panel);
    refreshPanel();
}

void ClockApp::refreshPanel() {
    state_.settingsOpen = 1;
    Surface& panel = surfaces_.panelPicture;
    const Surface& mark = surfaces_.selectionMark;
    const SettingsRecord& set = state_.settings;

    auto selection = [&](int y) {
        if (y < 0) return;
        Blit(panel, kPanelMarkX, y, kPanelMarkSize, kPanelMarkSize, mark, 0, kPanelMarkSize, RasterOp::Erase);
        Blit(panel, kPanelMarkX, y, kPanelMarkSize, kPanelMarkSize, mark, 0, 0, RasterOp::Invert);
    };
    selection(DialMarkY(set.face));
    selection(ChimeMarkY(set.chime));

    const struct {
        PanelChoice option;
        bool on;
    } lamps[kPanelLampCount] = {
        {PanelChoice::InFront, set.notTopmost != 1}, {PanelChoice::Animation, set.animation != 0},
        {PanelChoice::Music, set.music != 0},        {PanelChoice::Effects, set.effects != 0},
        {PanelChoice::AutoHide, set.autoHide != 0},
    };
    for (const auto& lamp : lamps) {
        Blit(panel, kPanelLampX, LampY(lamp.option), kPanelLampSize, kPanelLampSize, surfaces_.lampSheet, 0,
             lamp.on ? 0 : kPanelLampSize, RasterOp::Copy);
    }
    platform_.present(WindowId::Panel, panel);
}

void ClockApp::onPanelPress(MouseButton button, double x, double y) {
    SettingsRecord& set = state_.settings;
    if (button == MouseButton::Left) {
        state_.panelDrag = 0;
        const PanelRow* row = PanelRowAt(x, y);
        if (!row) {
            // Off every choice: the press starts dragging the panel.
            state_.pressPoint = {static_cast<std::int32_t>(std::nearbyint(x)), static_cast<std::int32_t>(std::nearbyint(y))};
            state_.panelDrag = 1;
        } else {
            switch (row->choice) {
                case PanelChoice::Dial:
                    if (set.face != row->value) {
                        set.face = row->value;
                        state_.dialChangePending = 1;
                        platform_.disableTimer(TimerId::Tick);
                    }
                    break;
                case PanelChoice::Chime:
                    set.chime = row->value;
                    break;
                case PanelChoice::InFront: {
                    const bool topmost = set.notTopmost != 0;
                    set.notTopmost = topmost ? 0 : 1;
                    platform_.setTopmost(WindowId::Shadow, topmost, Activation::NoActivate);
                    platform_.setTopmost(WindowId::Clock, topmost, Activation::NoActivate);
                    break;
                }
                case PanelChoice::Animation: set.animation = Toggled(set.animation); break;
                case PanelChoice::Effects: set.effects = Toggled(set.effects); break;
                case PanelChoice::AutoHide: set.autoHide = Toggled(set.autoHide); break;
                case PanelChoice::Music:
                    if (set.music == 0) {
                        set.music = 1;
                        platform_.enableTimer(TimerId::Music);
                    } else {
                        set.music = 0;
                        platform_.disableTimer(TimerId::Music);
                    }
                    break;
                case PanelChoice::Help:
                    openHelp();
                    break;
                case PanelChoice::About:
                    showAbout();
                    return;
                case PanelChoice::Close:
                    closePanel();
                    return;
                case PanelChoice::Exit:
                    platform_.hideWindow(WindowId::Panel);
                    shutDown();
                    return;
            }
        }
    }
    if (state_.panelDrag != 0) return;
    if (set.effects == 1) playCue("push.wav");
    loadPicture(surfaces_.panelPicture, kPicturePanel);
    refreshPanel();
}

void ClockApp::openHelp() {
    // The system's help file where it has a viewer for it, else the same help as a web page;
    // a Help button that does nothing at all would leave the user guessing.
    if (platform_.openHelp(WindowId::Panel, state_.appPath + "halvane.hlp")) return;
    if (platform_.openDocument(WindowId::Panel, state_.appPath + "halvane.html")) return;
    platform_.showMessage(WindowId::Panel, HelpMissingMessage(state_.appPath));
}

void ClockApp::onPanelMove(unsigned buttons, double x, double y) {
    if (buttons != static_cast<unsigned>(MouseButton::Left) || state_.panelDrag != 1) return;
    const TwipsRect panel = platform_.windowRect(WindowId::Panel);
    platform_.moveWindow(WindowId::Panel, panel.left + (x - state_.pressPoint.x) * state_.twipsPerPixelX,
                   panel.top + (y - state_.pressPoint.y) * state_.twipsPerPixelY);
}

void ClockApp::closePanel() {
    platform_.hideWindow(WindowId::Panel);
    state_.settingsOpen = 0;
    // A dial chosen while a transition ran may have lost its flag to that transition (the
    // opening takes it at its 19th step); the dial shown tells, and the choice still comes in.
    if (state_.aboutShown == 0 && dialShown_ != state_.settings.face) state_.dialChangePending = 1;
    const bool newPicture = state_.aboutShown == 1 || state_.dialChangePending == 1;
    if (newPicture) {
        // The dial (or the about picture) gives way to the chosen dial by a dissolve.
        Blit(surfaces_.outgoingDial, 0, 0, kDialSize, kDialSize, surfaces_.visibleDial, 0, 0, RasterOp::Copy);
        loadDial();
        if (state_.aboutShown == 1) {
            state_.aboutShown = 0;
            state_.dialChangePending = 1;
        }
        platform_.enableTimer(TimerId::Dissolve);
    }
    if (state_.settings.effects == 1) playCue("push.wav");
}

}  // namespace hv
