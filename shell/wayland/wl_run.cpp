// The Wayland clock's run: connects to the compositor, runs the clock and its event loop, and
// closes down. A stop request by signal closes the clock the ordinary way (settings saved); so
// does the compositor going away.
#include "shell/wayland/wl_run.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/clock_app.h"
#include "shell/wayland/wl_platform.h"

namespace hv::wl {

int RunClock(const std::string& program, const lnx::Options&) {
    // The tray's tip writes the date as the user's locale does. Only the time category: numbers
    // and everything else keep the C locale's rules.
    std::setlocale(LC_TIME, "");
    WaylandPlatform platform;
    std::string error;
#ifdef HALVANE_TEST_BUILD
    // The test build runs its local time from a test's moment; the shipped program always
    // shows the real time, whatever its environment says.
    if (const char* clock = std::getenv("HALVANE_TEST_CLOCK")) {
        if (!platform.setTestClock(clock, error)) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
            return 2;
        }
    }
#endif
    if (!platform.open(error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 1;
    }
    lnx::InstallStopSignals(platform.state().signalPipe[1]);
    // For measuring and comparing: every timer fires on its interval, as before the loop slept
    // between changes.
    if (const char* every = std::getenv("HALVANE_EVERY_TICK"); every && std::string(every) == "1")
        platform.setSkipQuiet(false);
    ClockApp app(platform);
    platform.setConnectionLost([&app] { app.saveSettings(); });
    if (!app.start()) return 0;  // a running clock was brought forward instead
    platform.run();
    platform.close();
    return 0;
}

bool SessionOffersLayerShell() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) return false;
    return CompositorOffersLayerShell();
}

}  // namespace hv::wl
