// The Linux program's command line, in the manner of X programs: -display/--display NAME picks
// the X display, -help/--help and -version/--version answer on standard output; anything else
// is a usage error.
#pragma once

#include <string>

namespace hv::lnx {

struct Options {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    std::string display;  // empty: $DISPLAY
    std::string error;    // what was wrong, for Fail
};

// Reads the arguments after the program name, in order: the first help, version or mistake
// decides.
Options ParseOptions(int argc, const char* const* argv);
// The text of --help for the program invoked as `program`.
std::string UsageText(const std::string& program);
// The line of --version: the program's name and version.
std::string VersionLine();

}  // namespace hv::lnx
