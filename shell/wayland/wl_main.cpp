// The Wayland program's entry. The command line is read first: help, version and mistakes
// never touch the compositor.
#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/wayland/wl_run.h"

int main(int argc, char** argv) {
    const std::string program = argc > 0 && argv[0][0] ? std::filesystem::path(argv[0]).filename().string() : "halvane";
    const hv::lnx::Options options = hv::lnx::ParseOptions(argc, argv);
    if (const auto status = hv::lnx::AnswerWithoutRunning(program, options)) return *status;
    if (options.session == hv::lnx::Options::Session::X11 || !options.display.empty()) {
        std::fprintf(stderr, "%s: this program runs on Wayland only; 'halvane --x11' runs on X11\n", program.c_str());
        return 2;
    }
    return hv::wl::RunClock(program, options);
}
