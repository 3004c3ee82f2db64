// The program: owns the clock state and the surfaces, and carries every event handler. The
// handlers live in the folder of their concern (engine/clock_tick.cpp, render/composer.cpp,
// settings/settings_panel.cpp, shell/startup.cpp, ...); a backend only forwards events here.
#pragma once

#include <array>
#include <string>

#include "engine/geometry.h"
#include "engine/types.h"
#include "render/surface.h"
#include "shell/platform.h"

namespace hv {

enum class Hand : std::uint8_t { Hour, Minute, Second };

// The drawing order of a frame: H and M draw the hand that sweeps at the next second last and
// keep the picture without it as the sweep's backdrop; N is the regular frame.
enum class FrameOrder : std::uint8_t { H, M, N };
FrameOrder ComposerOrder(FaceKind face, int hour, int minute, int second);
// The sweep step measured from the gap between two regular frames, in milliseconds.
std::int16_t SweepStepFromGap(std::uint32_t gapMs);
// The text engraved into the about picture.
std::string VersionText(int major, int minor);

// Ids of the picture resources.
inline constexpr int kPictureDialFirst = 2;  // dial of FaceKind f is picture f + 2
inline constexpr int kPictureSprite = 6;
inline constexpr int kPictureAbout = 7;
inline constexpr int kPicturePanel = 8;
inline constexpr int kPictureMark = 9;
inline constexpr int kPictureStamps = 10;
inline constexpr int kPictureMasks = 12;

class ClockApp {
public:
    explicit ClockApp(Platform& platform);

    // --- entry and exit -------------------------------------------------------------------
    // The program's start. Returns false when a running instance was brought forward instead.
    bool StartClock();
    // Hvmain Unload: stops sound, removes the tray icon, saves the settings, ends the program.
    void Unload();

    // --- events forwarded by a backend ----------------------------------------------------
    void onTimer(TimerId t);
    // Mouse events on the visible surfaces: `w` is Clock for picmain(0), Panel for picsub01(0).
    // x and y are pixels of that surface; `buttons` is the set of buttons held (MouseButton bits).
    void onMouseDown(WindowId w, MouseButton button, double x, double y);
    void onMouseMove(WindowId w, unsigned buttons, double x, double y);
    void onMouseUp(WindowId w, MouseButton button, double x, double y);
    void onClick(WindowId w);
    // The clock window's own mouse-move; the tray callback arrives here with x = message number.
    void onClockWindowMouseMove(unsigned buttons, double x, double y);
    // A close request to the clock window (the system's, or Exit in the panel).
    void onCloseRequest();
    // The panel became the active window.
    void onPanelActivated();

    // --- handlers and procedures, by the program's own names ------------------------------
    void tim01Timer();
    void tim02Timer();
    void tim03Timer();
    void ComposeFrame();
    void Sweep(Hand hand);
    void Sub_Calender();
    void ShowAbout();
    void OpenSettings();
    void HvSetActivate();
    void Close();
    void picsub01MouseDown(MouseButton button, double x, double y);
    void picsub01MouseMove(unsigned buttons, double x, double y);
    void picmainMouseDown(MouseButton button, double x, double y);
    void picmainMouseMove(unsigned buttons, double x, double y);
    void picmainMouseUp(MouseButton button, double x, double y);
    void picmainClick();
    void HvmainMouseMove(unsigned buttons, double x, double y);
    void PlayCue(const char* file);
    void StopSound();

    // Loads picture `id` into `s` through the platform (an unknown id leaves s plain).
    void LoadPictureInto(Surface& s, int id);
    // The dial picture of a face value.
    static int DialPicture(FaceKind face);

    ClockState& state() { return st_; }
    const ClockState& state() const { return st_; }
    Platform& platform() { return pf_; }
    const CircleConstants& circle() const { return circle_; }
    bool tickRunning() const { return inTick_; }

    // The surfaces, by the program's names.
    std::array<Surface, 7> picmain;
    Surface pic01;
    std::array<Surface, 3> picsub01;
    Surface picsub02;

private:
    void showClockAndShadow();
    void presentDial();
    void presentShadow();
    std::string settingsPath() const;

    Platform& pf_;
    ClockState st_;
    CircleConstants circle_{};
    bool inTick_ = false;
    bool started_ = false;
    bool unloaded_ = false;
};

}  // namespace hv
