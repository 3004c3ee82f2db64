// Direct access to the program's handlers, state and surfaces, for tests and benchmarks that
// pin one step of the clock without driving every event that leads to it.
#pragma once

#include <memory>
#include <optional>

#include "app/clock_app.h"

namespace hv {

class ClockAppProbe {
public:
    static ClockState& state(ClockApp& a) { return a.state_; }
    static ClockSurfaces& surfaces(ClockApp& a) { return a.surfaces_; }
    // The stored dial byte whose picture the dial background holds (none: the about picture).
    static std::optional<std::uint8_t> dialShown(const ClockApp& a) { return a.dialShown_; }
    static void composeFrame(ClockApp& a) { a.composeFrame(); }
    static void sweep(ClockApp& a, Hand hand) { a.sweep(hand); }
    static void drawDateMarks(ClockApp& a) { a.drawDateMarks(a.platform_.localTime()); }
    static void showAbout(ClockApp& a) { a.showAbout(); }
    static void refreshPanel(ClockApp& a) { a.refreshPanel(); }
    static void dissolveStep(ClockApp& a) { a.onDissolveStep(); }
    static void loadPicture(ClockApp& a, Surface& s, int id) { a.loadPicture(s, id); }
};

inline ClockSurfaces& surf(ClockApp& a) { return ClockAppProbe::surfaces(a); }
inline ClockSurfaces& surf(ClockApp* a) { return ClockAppProbe::surfaces(*a); }
inline ClockSurfaces& surf(const std::unique_ptr<ClockApp>& a) { return ClockAppProbe::surfaces(*a); }

}  // namespace hv
