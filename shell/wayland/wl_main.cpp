// The Wayland program's entry. The command line is read first: help, version and mistakes
// never touch the compositor.
#include <filesystem>
#include <string>

#include "shell/wayland/wl_run.h"

int main(int argc, char** argv) {
    const std::string program = argc > 0 && argv[0][0] ? std::filesystem::path(argv[0]).filename().string() : "halvane";
    const hv::lnx::Options options = hv::lnx::ParseOptions(argc, argv);
    if (const auto status = hv::lnx::AnswerWithoutRunning(program, options)) return *status;
    return hv::wl::RunClock(program, options);
}
