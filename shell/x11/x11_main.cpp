// The X11 program's entry: connects to the display, runs the clock and its event loop, and
// closes down. A stop request by signal closes the clock the ordinary way (settings saved).
// The command line is read first: help, version and mistakes never touch the display.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/x11/x11_options.h"
#include "shell/x11/x11_sound.h"
#include "shell/x11/x11_xlib.h"

namespace hv::x11 {

namespace {

int gSignalWrite = -1;

void OnStopSignal(int) {
    const char c = 1;
    if (gSignalWrite >= 0) [[maybe_unused]] const ssize_t n = ::write(gSignalWrite, &c, 1);
}

}  // namespace

X11Platform::X11Platform() {
    if (pipe2(st_.signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) st_.signalPipe[0] = st_.signalPipe[1] = -1;
}

X11Platform::~X11Platform() {
    close();
    for (int& fd : st_.signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void X11Platform::close() {
    st_.sound.reset();  // stops the worker before anything it might use goes
    if (!st_.dpy) return;
    if (st_.tray.icon) XDestroyWindow(st_.dpy, st_.tray.icon);
    st_.tray.icon = 0;
    for (WindowSlot& w : st_.windows) {
        if (w.xid) XDestroyWindow(st_.dpy, w.xid);
        w = WindowSlot{};
    }
    if (st_.gc) XFreeGC(st_.dpy, GcOf(st_));
    st_.gc = nullptr;
    XCloseDisplay(st_.dpy);
    st_.dpy = nullptr;
}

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
    const std::string program = argc > 0 && argv[0][0] ? std::filesystem::path(argv[0]).filename().string() : "halvane";
    const hv::x11::Options options = hv::x11::ParseOptions(argc, argv);
    switch (options.action) {
        case hv::x11::Options::Action::Help: std::fputs(hv::x11::UsageText(program).c_str(), stdout); return 0;
        case hv::x11::Options::Action::Version: std::fputs(hv::x11::VersionLine().c_str(), stdout); return 0;
        case hv::x11::Options::Action::Fail:
            std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                         options.error.c_str(), program.c_str());
            return 2;
        case hv::x11::Options::Action::Run: break;
    }
    // Through the environment, so the help viewer opens on the clock's display too.
    if (!options.display.empty()) setenv("DISPLAY", options.display.c_str(), 1);

    hv::x11::X11Platform platform;
    std::string error;
    if (!platform.open(error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 1;
    }
    hv::x11::InstallStopSignals(platform.state().signalPipe[1]);
    hv::ClockApp app(platform);
    platform.attach(app);
    if (!app.StartClock()) return 0;  // a running clock was brought forward instead
    platform.run();
    platform.reportUnsavedSettings(app.state().settings);
    platform.close();
    return 0;
}
