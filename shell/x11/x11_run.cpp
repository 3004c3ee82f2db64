// The X11 clock's run: connects to the display, runs the clock and its event loop, and closes
// down. A stop request by signal closes the clock the ordinary way (settings saved).
#include "shell/x11/x11_run.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/clock_app.h"
#include "shell/x11/x11_platform.h"

namespace hv::x11 {

int RunClock(const std::string& program, const lnx::Options& options) {
    // The tray's tip writes the date as the user's locale does. Only the time category: numbers
    // and everything else keep the C locale's rules.
    std::setlocale(LC_TIME, "");
    // Through the environment, so the help viewer opens on the clock's display too.
    if (!options.display.empty()) setenv("DISPLAY", options.display.c_str(), 1);

    X11Platform platform;
    platform.setScaleOption(options.scale);
    std::string error;
#ifdef HALVANE_TEST_BUILD
    // The test build runs its local time from a test's moment; the shipped program always
    // shows the real time, whatever its environment says.
    if (const char* clock = std::getenv("HALVANE_TEST_CLOCK")) {
        if (!platform.setTestClock(clock, error)) {
            std::fprintf(stderr, "halvane-x11: %s\n", error.c_str());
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
    // The X server going away still keeps the clock's place and settings.
    platform.setConnectionLost([&app] { app.saveSettings(); });
    if (options.geometry.place) {
        // -geometry places the clock's window (112 px) on the screen, as X programs do.
        const double tppX = platform.twipsPerPixelX(), tppY = platform.twipsPerPixelY();
        int x = 0, y = 0;
        lnx::GeometryPlace(options.geometry, static_cast<int>(platform.screenWidthTwips() / tppX + 0.5),
                           static_cast<int>(platform.screenHeightTwips() / tppY + 0.5), 112, 112, x, y);
        app.placeAtStart(x * tppX, y * tppY);
    }
    if (!app.start()) return 0;  // a running clock was brought forward instead
    platform.run();
    platform.close();
    return 0;
}

}  // namespace hv::x11
