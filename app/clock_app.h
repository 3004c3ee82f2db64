// The program: owns the clock state and the surfaces, and turns the backend's events into the
// clock's behaviour (the tick, the drag, the panel, transitions, sounds, start-up and shut-down).
// It is the only part that knows the program; a backend talks to it through PlatformEvents.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "dial/dial.h"
#include "engine/geometry.h"
#include "engine/types.h"
#include "platform/events.h"
#include "platform/platform.h"
#include "render/surface.h"

namespace hv {

// Ids of the picture resources.
inline constexpr int kPictureDialFirst = 2;  // dial of FaceKind f is picture f + 2
inline constexpr int kPictureSprite = 6;
inline constexpr int kPictureAbout = 7;
inline constexpr int kPicturePanel = 8;
inline constexpr int kPictureMark = 9;
inline constexpr int kPictureStamps = 10;
inline constexpr int kPictureMasks = 12;

// The dial picture of a face value.
int DialPicture(FaceKind face);

// What the user is told when neither the help file nor its web page in `folder` would open.
std::string HelpMissingMessage(const std::string& folder);

// Every surface the program draws on.
struct ClockSurfaces {
    Surface visibleDial;    // what the clock window shows
    Surface dialBackground; // the dial picture with the date marks (or the about picture)
    Surface sweepBackdrop;  // the frame without the sweeping hand, kept for its sweep
    Surface outgoingDial;   // the picture a dissolve starts from (the desktop at start-up)
    Surface maskCell;       // the 8 x 8 work cell of a dissolve step
    Surface maskStrip;      // the sixteen dissolve masks
    Surface textCell;       // text is printed here and stamped onto the dial
    Surface spriteSheet;    // the centre mechanism's frames
    Surface shadow;         // what the shadow window shows
    Surface panelPicture;   // the settings panel with its marks
    Surface selectionMark;  // the panel's mark of the chosen dial and chime
    Surface lampSheet;      // the panel's on and off lamps
};

class ClockApp final : public PlatformEvents {
public:
    explicit ClockApp(Platform& platform);
    ~ClockApp() override;
    ClockApp(const ClockApp&) = delete;
    ClockApp& operator=(const ClockApp&) = delete;

    // The program's start. Returns false when a running instance was brought forward instead.
    bool start();
    // Silences the clock, removes the tray icon, saves the settings and ends the program.
    void shutDown();
    // Writes the settings with the clock's place now; touches nothing but the file (the
    // backend calls it when its display has gone, before the program ends).
    void saveSettings();

    // --- PlatformEvents -------------------------------------------------------------------
    void onTimer(TimerId t) override;
    void onPress(WindowId w, MouseButton button, double x, double y) override;
    void onMove(WindowId w, unsigned buttons, double x, double y) override;
    void onRelease(WindowId w, MouseButton button, double x, double y) override;
    void onTrayButton(MouseButton button) override;
    void onCloseRequest() override;
    void onPanelCloseRequest() override;
    void onPanelActivated() override;

    // --- what tests and tools look at -----------------------------------------------------
    const ClockState& state() const { return st_; }
    const ClockSurfaces& surfaces() const { return sf_; }
    const CircleConstants& circle() const { return circle_; }
    bool tickRunning() const { return inTick_; }

private:
    // Tests reach the handlers and the state directly through this (tests/sim/app_probe.h).
    friend class ClockAppProbe;

    // The timers.
    void onTick();
    void onDissolveStep();
    void onMusicPoll();
    // The tick's parts.
    void followShadow();
    void composeFrame();
    void sweep(Hand hand);
    // The marks of `date`, the tick's one sample of the time, on the dial background.
    void drawDateMarks(const LocalTime& date);
    // The clock window's mouse.
    void onDialPress(MouseButton button, double x, double y);
    void onDialMove(unsigned buttons, double x, double y);
    void onDialRelease(MouseButton button);
    // The panel.
    void openPanel();
    void refreshPanel();
    void onPanelPress(MouseButton button, double x, double y);
    void onPanelMove(unsigned buttons, double x, double y);
    void closePanel();
    void openHelp();
    void showAbout();
    // Sounds.
    void playCue(const char* file);
    // Helpers.
    void loadPicture(Surface& s, int id);
    // The chosen dial's picture into the dial background, wiping the date marks.
    void loadDial();
    void showClockAndShadow();
    void presentDial();
    void presentShadow();
    std::string settingsPath() const;

    // The date the dial background's marks show, if they show one.
    struct Day {
        int year, month, day;
        friend bool operator==(const Day&, const Day&) = default;
    };
    static Day DayOf(const LocalTime& t);

    Platform& pf_;
    ClockState st_;
    ClockSurfaces sf_;
    CircleConstants circle_{};
    bool inTick_ = false;
    bool started_ = false;
    bool shutDown_ = false;
    bool dialLeftPressed_ = false;  // a left press on the dial waits for its release
    std::optional<Day> markedDate_;
    // The dial whose picture the dial background holds; none while it holds the about picture.
    std::optional<FaceKind> dialShown_;
};

}  // namespace hv
