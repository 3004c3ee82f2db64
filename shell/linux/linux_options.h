// The Linux program's command line, in the manner of X programs: -display/--display NAME picks
// the X display, --x11 and --wayland the kind of session, -help/--help and -version/--version
// answer on standard output; anything else is a usage error.
#pragma once

#include <optional>
#include <string>

namespace hv::lnx {

struct Options {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    // Which program runs: chosen from the session (Any), or the one asked for.
    enum class Session { Any, X11, Wayland };
    Session session = Session::Any;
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
// Answers help, version and mistakes on the terminal for the program invoked as `program`: the
// exit status, or none when the clock is to run.
std::optional<int> AnswerWithoutRunning(const std::string& program, const Options& options);

}  // namespace hv::lnx
