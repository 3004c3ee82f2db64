// The X11 program's entry. The command line is read first: help, version and mistakes never
// touch the display.
#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/x11/x11_run.h"

int main(int argc, char** argv) {
    const std::string program = argc > 0 && argv[0][0] ? std::filesystem::path(argv[0]).filename().string() : "halvane";
    const hv::lnx::Options options = hv::lnx::ParseOptions(argc, argv);
    if (const auto status = hv::lnx::AnswerWithoutRunning(program, options)) return *status;
    if (options.session == hv::lnx::Options::Session::Wayland) {
        std::fprintf(stderr, "%s: this program runs on X11 only; 'halvane --wayland' runs on Wayland\n", program.c_str());
        return 2;
    }
    return hv::x11::RunClock(program, options);
}
