// The X11 program's entry: connects to the display, runs the clock and its event loop, and
// closes down. A stop request by signal closes the clock the ordinary way (settings saved).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/x11/x11_xlib.h"

namespace hv::x11 {

namespace {

int gSignalWrite = -1;

void OnStopSignal(int) {
    const char c = 1;
    if (gSignalWrite >= 0) [[maybe_unused]] const ssize_t n = ::write(gSignalWrite, &c, 1);
}

}  // namespace

void InstallStopSignals(int writeFd) {
    gSignalWrite = writeFd;
    struct sigaction sa{};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace hv::x11

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "%s: takes no arguments (got \"%s\"); the settings live in halvane.ini beside it\n",
                     argv[0], argv[1]);
        return 2;
    }
    hv::x11::X11Platform platform;
    std::string error;
    if (const char* clock = std::getenv("HALVANE_TEST_CLOCK")) {
        if (!platform.setTestClock(clock, error)) {
            std::fprintf(stderr, "halvane-x11: %s\n", error.c_str());
            return 2;
        }
    }
    if (!platform.open(error)) {
        std::fprintf(stderr, "halvane-x11: %s\n", error.c_str());
        return 1;
    }
    hv::x11::InstallStopSignals(platform.state().signalPipe[1]);
    hv::ClockApp app(platform);
    platform.attach(app);
    if (!app.StartClock()) return 0;  // a running clock was brought forward instead
    platform.run();
    platform.close();
    return 0;
}
