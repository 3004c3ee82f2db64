// The command line of halvane on X11: the options an X user expects and nothing else.
#include "shell/linux/linux_options.h"

#include <cstring>

namespace hv::lnx {

namespace {

bool Is(const char* arg, const char* a, const char* b) { return std::strcmp(arg, a) == 0 || std::strcmp(arg, b) == 0; }

}  // namespace

Options ParseOptions(int argc, const char* const* argv) {
    Options o;
    auto fail = [&o](std::string why) {
        o.action = Options::Action::Fail;
        o.error = std::move(why);
        return o;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') return fail(std::string("unexpected argument '") + arg + "'");
        if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (Is(arg, "--help", "-help") || std::strcmp(arg, "-h") == 0) {
            o.action = Options::Action::Help;
            return o;
        } else if (Is(arg, "--version", "-version")) {
            o.action = Options::Action::Version;
            return o;
        } else if (Is(arg, "--display", "-display")) {
            if (i + 1 >= argc) return fail(std::string("option '") + arg + "' needs a display name");
            o.display = argv[++i];
            if (o.display.empty()) return fail(std::string("option '") + arg + "' needs a display name");
        } else if (std::strncmp(arg, "--display=", 10) == 0) {
            o.display = arg + 10;
            if (o.display.empty()) return fail("option '--display' needs a display name");
        } else {
            return fail(std::string("unknown option '") + arg + "'");
        }
    }
    return o;
}

std::string UsageText(const std::string& program) {
    return "Usage: " + program + " [OPTION]...\n"
           "A small analog clock that floats over the X11 desktop.\n"
           "\n"
           "  -display, --display NAME  show the clock on the X display NAME (default: $DISPLAY)\n"
           "  -help, --help             show this help and exit\n"
           "  -version, --version       show the version and exit\n"
           "\n"
           "Drag the clock with the left button; the right button opens its settings panel.\n"
           "Only one clock runs on a display: a second start brings the first one forward.\n"
           "\n"
           "Files:\n"
           "  $XDG_CONFIG_HOME/halvane/halvane.ini  the settings and the clock's place, written\n"
           "                                        when the clock ends (default: ~/.config)\n"
           "  <prefix>/share/halvane                the sounds and the help page, unless they\n"
           "                                        lie beside the program\n";
}

std::string VersionLine() {
    return "halvane " + std::to_string(HALVANE_VERSION_MAJOR) + "." + std::to_string(HALVANE_VERSION_MINOR) + "\n";
}

}  // namespace hv::lnx
