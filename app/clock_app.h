// The program: owns the clock state and the surfaces, and turns the backend's events into the
// clock's behaviour (the tick, the drag, the panel, transitions, sounds, start-up and shut-down).
// It is the only part that knows the program; a backend talks to it through PlatformEvents.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/clock_state.h"
#include "dial/dial.h"
#include "engine/geometry.h"
#include "engine/types.h"
#include "platform/events.h"
#include "platform/platform.h"
#include "render/surface.h"

namespace hv {

// Ids of the picture resources.
// (the dials' pictures are in their table, engine/dials.inc)
inline constexpr int kPictureSprite = 6;
inline constexpr int kPictureAbout = 7;
inline constexpr int kPicturePanel = 8;
inline constexpr int kPictureMark = 9;
inline constexpr int kPictureStamps = 10;
inline constexpr int kPictureMasks = 12;
// What is added to a picture's id for its art at twice the pixels (102..110; the masks have
// none). The resources and the Windows resource script number them the same.
inline constexpr int kPictureTwiceOffset = 100;

// The picture of the dial a stored dial byte chooses.
int DialPicture(std::uint8_t stored);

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

    // A place for the clock, in twips, that this start takes instead of the saved one (a
    // command line's -geometry); where the clock is left is saved as always. Before start().
    void placeAtStart(double leftTwips, double topTwips) {
        startPlaceGiven_ = true;
        startLeft_ = leftTwips;
        startTop_ = topTwips;
    }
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
    void onMenuKey() override;
    void onCloseRequest() override;
    void onPanelCloseRequest() override;
    void onPanelActivated() override;
    std::int64_t quietMs(TimerId t) override;
    void onTimerSkipped(TimerId t, const SkippedFirings& skipped) override;
    void onSoundEnded() override;
    void onDeviceScaleChanged() override;

    // --- what tests and tools look at -----------------------------------------------------
    const ClockState& state() const { return state_; }
    const ClockSurfaces& surfaces() const { return surfaces_; }
    const CircleConstants& circle() const { return circle_; }
    bool tickRunning() const { return inTick_; }
    // Device pixels to the logical pixel of the surfaces that reach the screen.
    int deviceScale() const { return scale_; }
    // True once start() has created the windows (false for an instance that handed over).
    bool started() const { return started_; }

private:
    // Tests reach the handlers and the state directly through this (tests/sim/app_probe.h).
    friend class ClockAppProbe;

    // The timers.
    void onTick();
    void onDissolveStep();
    void onMusicPoll();
    // The tick's parts.
    void followShadow();
    // Whether the shadow is off its place beside the clock (the tick moves it).
    bool shadowDetached();
    // Composes and presents a frame; `tickStamp` is the tick count the tick rate is measured
    // by (the time of a replayed tick), else the tick count now.
    void composeFrame(std::optional<std::uint32_t> tickStamp = std::nullopt);
    // The effects of `count` ticks that would have composed the same frame as the last one
    // (the sprite frame, the tick-rate measurement), the last at `lastStamp`.
    void advanceQuietTicks(std::uint32_t count, std::uint32_t lastStamp, int intervalMs);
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
    // The picture's art at the device scale (its 1x art, drawn doubled, where none is shipped).
    void loadPicture(Surface& s, int id);
    // The surfaces that reach the screen to `scale`, what they show kept where the art does
    // not give it again; the work cells of the dissolve stay at 1x (their pattern is logical).
    void setSurfaceScale(int scale);
    // The text cell's font at the device scale.
    void chooseDialFont();
    // The chosen dial's picture into the dial background, wiping the date marks.
    void loadDial();
    void showClockAndShadow();
    void presentDial();
    void presentShadow();

    // The date the dial background's marks show, if they show one.
    struct Day {
        int year, month, day;
        friend bool operator==(const Day&, const Day&) = default;
    };
    static Day DayOf(const LocalTime& t);

    // Everything a frame is composed from besides the surfaces' pictures: two frames composed
    // from equal inputs are the same picture and leave the same state behind.
    struct FrameInputs {
        DialKind kind;
        std::uint8_t hour, minute;
        std::int16_t second;
        HandSet hands;
        std::uint8_t spriteFrame, animation;
        int penWidth;
        std::uint64_t backgroundRevision;
        friend bool operator==(const FrameInputs&, const FrameInputs&) = default;
    };
    FrameInputs frameInputs() const;

    // What the date marks were last drawn from, on which dial background.
    struct MarkInputs {
        DateMarks marks;
        std::uint64_t backgroundRevision;
    };

    Platform& platform_;
    ClockState state_;
    ClockSurfaces surfaces_;
    CircleConstants circle_{};
    bool inTick_ = false;
    int scale_ = 1;  // device pixels to the logical pixel
    bool started_ = false;
    bool startPlaceGiven_ = false;
    double startLeft_ = 0, startTop_ = 0;
    bool shutDown_ = false;
    bool dialLeftPressed_ = false;  // a left press on the dial waits for its release
    // How far the clock stands sunk onto its shadow (twips, right and down, as far as it was
    // moved): while it is held and until the opening transition has lifted it. The saved place
    // is the lifted one.
    double sunkX_ = 0, sunkY_ = 0;
    std::optional<Day> markedDate_;
    // Counts every change the program makes to the dial background's picture.
    std::uint64_t backgroundRevision_ = 0;
    std::optional<FrameInputs> lastFrame_;  // the inputs of the frame the clock window shows
    std::optional<MarkInputs> lastMarks_;
    // A sound the program started plays (until the player says it ended or it is stopped).
    bool soundPlaying_ = false;
    // The stored dial byte whose picture the dial background holds; none while it holds the
    // about picture.
    std::optional<std::uint8_t> dialShown_;
};

}  // namespace hv
