// The X11 program's entry: connects to the display, runs the clock and its event loop, and
// closes down. A stop request by signal closes the clock the ordinary way (settings saved).
#include <cstdio>
#include <string>

#include "app/clock_app.h"
#include "shell/x11/x11_platform.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "%s: takes no arguments (got \"%s\"); the settings live in halvane.ini beside it\n",
                     argv[0], argv[1]);
        return 2;
    }
    hv::x11::X11Platform platform;
    std::string error;
    if (!platform.open(error)) {
        std::fprintf(stderr, "halvane-x11: %s\n", error.c_str());
        return 1;
    }
    hv::x11::InstallStopSignals(platform.state().signalPipe[1]);
    hv::ClockApp app(platform);
    // The X server going away still keeps the clock's place and settings.
    platform.setConnectionLost([&app] { app.saveSettings(); });
    if (!app.start()) return 0;  // a running clock was brought forward instead
    platform.run();
    platform.close();
    return 0;
}
