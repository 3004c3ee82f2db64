// The one `halvane` command of the Linux desktops: in a Wayland session whose compositor
// offers the layer shell (sway, Hyprland, labwc, river, Wayfire, KDE) it runs the Wayland
// program; elsewhere (GNOME's Wayland, which has no layer shell, runs it through Xwayland; an X
// session; no $WAYLAND_DISPLAY) the X11 one. --wayland and --x11 choose for themselves.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/wayland/wl_run.h"
#include "shell/x11/x11_run.h"

int main(int argc, char** argv) {
    const std::string program = argc > 0 && argv[0][0] ? std::filesystem::path(argv[0]).filename().string() : "halvane";
    const hv::lnx::Options options = hv::lnx::ParseOptions(argc, argv);
    if (const auto status = hv::lnx::AnswerWithoutRunning(program, options)) return *status;
    using Session = hv::lnx::Options::Session;
    const bool wayland = options.session == Session::Wayland ||
                         (options.session == Session::Any && options.display.empty() && hv::wl::SessionOffersLayerShell());
    if (wayland) return hv::wl::RunClock(program, options);
    const char* display = std::getenv("DISPLAY");
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    if (options.session == Session::Any && options.display.empty() && (!display || !*display) && waylandDisplay &&
        *waylandDisplay) {
        // A Wayland session without the layer shell and without Xwayland: say why neither runs.
        std::fprintf(stderr,
                     "%s: the Wayland compositor \"%s\" does not answer or offers no layer shell, and there is no X display "
                     "($DISPLAY) to run on instead\n",
                     program.c_str(), waylandDisplay);
        return 1;
    }
    return hv::x11::RunClock(program, options);
}
