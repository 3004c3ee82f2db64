// What a backend tells the program. The program implements it; a backend calls nothing else
// of the program. Mouse positions are logical pixels of the window's visible surface (device
// pixels divided by the device scale, fractions kept).
//
// What the program relies on in every backend:
// - Handlers run one at a time on the program's thread, from the event loop, dispatchPending or
//   pacedWait, never from inside another Platform call (see platform/platform.h); a handler may
//   call dispatchPending or pacedWait itself (a sweep does) and must then check ended().
// - Two unwritten-until-now rules of the windows: a window that moves under a pointer held on it
//   produces onMove for the pointer's new place on it, and showing the panel (showWindow, or
//   setTopmost with Activate) produces onPanelActivated after the call returns.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/platform.h"

namespace hv {

// What quietMs() answers when firings change nothing until an event wakes the program (the
// music waits for its player to fall silent).
inline constexpr std::int64_t kQuietUntilWoken = std::numeric_limits<std::int64_t>::max();

// Firings of a timer a backend left out because the program had said they change nothing:
// `count` of them, `intervalMs` apart, the last due when the tick count read `lastTickCount`
// and the local time was `lastTime`.
struct SkippedFirings {
    std::uint32_t count = 0;
    std::uint32_t lastTickCount = 0;
    LocalTime lastTime;
    int intervalMs = 0;
};

class PlatformEvents {
public:
    virtual ~PlatformEvents() = default;

    // An enabled timer's interval (kTimerInterval) has passed.
    virtual void onTimer(TimerId t) = 0;
    // A button went down, the pointer moved (with the set of MouseButton bits held), a button
    // came up, on the clock or the panel surface. The pointer is captured by a press: moves and
    // the release go to the window the press went to, wherever the pointer is, until the last
    // button held comes up. A press is only reported where the window's region takes it.
    virtual void onPress(WindowId w, MouseButton button, double x, double y) = 0;
    virtual void onMove(WindowId w, unsigned buttons, double x, double y) = 0;
    virtual void onRelease(WindowId w, MouseButton button, double x, double y) = 0;
    // A button went down on the tray icon.
    virtual void onTrayButton(MouseButton button) = 0;
    // The menu key (Menu, or Shift+F10) was pressed while the clock had the keyboard focus.
    virtual void onMenuKey() = 0;
    // The system (or the window manager) asks the clock window to close.
    virtual void onCloseRequest() = 0;
    // The system asks the panel to close (the panel's own close box or key, Escape).
    virtual void onPanelCloseRequest() = 0;
    // The panel became the active window (after showing it, or when the user brings it back).
    virtual void onPanelActivated() = 0;

    // --- sleeping between changes (optional: a backend that fires every timer ignores them) ---
    // For how many milliseconds from now the firings of enabled timer `t` would change nothing
    // anyone can see or hear, with nothing but time passing: 0 when the next firing counts,
    // kQuietUntilWoken when only an event can change that. A backend that leaves such firings
    // out reports them with onTimerSkipped before it delivers anything else, and asks again
    // after every event and every firing it delivers.
    virtual std::int64_t quietMs(TimerId) { return 0; }
    // Firings of `t` that were due were left out; their effects are replayed.
    virtual void onTimerSkipped(TimerId, const SkippedFirings&) {}
    // The sound player has fallen silent: the sound it played came to its end.
    virtual void onSoundEnded() {}

    // --- the screen -----------------------------------------------------------------------
    // Platform::deviceScale() changed (the desktop's dpi setting, or the clock moved to a
    // screen of another density): the program draws everything again at the new scale.
    virtual void onDeviceScaleChanged() {}
};

}  // namespace hv
