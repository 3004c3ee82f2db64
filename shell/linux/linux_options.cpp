// The command line of halvane on Linux: the options an X user expects, and the choice between
// the Wayland and the X11 program.
#include "shell/linux/linux_options.h"
#include "halvane_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hv::lnx {

namespace {

// Turns the command line into an Options value, answers the requests that need no clock, and
// settles the drawing scale. ParseOptions goes through the arguments once and returns at the first
// help, version or mistake; it leaves the place to ParseGeometry, whose offsets GeometryPlace
// turns into a corner once the screen and window sizes are known. AnswerWithoutRunning then prints
// what the action asks for and gives an exit status, or none for Run. DeviceScaleFor weighs the
// parsed scale against the environment's values and the dpi.
bool Is(const char* arg, const char* a, const char* b) { return std::strcmp(arg, a) == 0 || std::strcmp(arg, b) == 0; }

// Digits at `i` as a number (at most 5 of them: X coordinates are 16-bit); false for none.
bool Number(const std::string& t, std::size_t& i, int& out) {
    const std::size_t start = i;
    long v = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && i - start < 5) v = v * 10 + (t[i++] - '0');
    // Five digits keep the value at 99999 or less, so it fits an int; a sixth, as in "123456",
    // refuses the number and leaves `out` untouched.
    if (i < t.size() && t[i] >= '0' && t[i] <= '9') return false;  // too long
    out = static_cast<int>(v);
    return i > start;
}

}  // namespace

bool ParseGeometry(const std::string& text, Geometry& out) {
    // Filled apart from `out`, so a refused text leaves the caller's geometry as it was.
    Geometry g;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '=') ++i;
    // Whatever does not start with a sign here has to be a size; "200x200" alone passes, with
    // `place` still false.
    if (i < text.size() && text[i] != '+' && text[i] != '-') {
        int w = 0, h = 0;
        if (!Number(text, i, w) || i >= text.size() || (text[i] != 'x' && text[i] != 'X')) return false;
        ++i;
        if (!Number(text, i, h)) return false;
    }
    if (i < text.size()) {
        g.place = true;
        // The sign is kept as a flag because a negative number could not tell "-0" from "+0":
        // "-0-0" means the right bottom corner, "+0+0" the left top one.
        g.fromRight = text[i] == '-';
        if (text[i] != '+' && text[i] != '-') return false;
        ++i;
        if (!Number(text, i, g.x) || i >= text.size() || (text[i] != '+' && text[i] != '-')) return false;
        g.fromBottom = text[i++] == '-';
        if (!Number(text, i, g.y) || i != text.size()) return false;
    }
    // An empty text and a lone "=" skip both parts above without an error, so they are refused
    // here.
    if (i == 0 || (text.size() == 1 && text[0] == '=')) return false;  // nothing at all
    out = g;
    return true;
}

void GeometryPlace(const Geometry& g, int screenW, int screenH, int windowW, int windowH, int& x, int& y) {
    // From the right edge the window's own width counts too: offset 10, screen 1920 and window 200
    // give x = 1710. Nothing is clamped, so a large offset can put the corner off the screen.
    x = g.fromRight ? screenW - windowW - g.x : g.x;
    y = g.fromBottom ? screenH - windowH - g.y : g.y;
}

Options ParseOptions(int argc, const char* const* argv) {
    Options o;
    // Returns a copy of the options read so far with the action set to Fail, so each mistake can
    // end the parse in one statement.
    auto fail = [&o](std::string why) {
        o.action = Options::Action::Fail;
        o.error = std::move(why);
        return o;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // An empty argument fails on its first character and a lone "-" on its second, so the
        // branches below see at least two characters. After "--" every further argument is
        // refused, since the program takes no operands.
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
            // Steps over the value, so the loop does not read it as an option; a name that starts
            // with "-" is taken as a name.
            o.display = argv[++i];
            if (o.display.empty()) return fail(std::string("option '") + arg + "' needs a display name");
        } else if (Is(arg, "--scale", "-scale") || std::strncmp(arg, "--scale=", 8) == 0) {
            const char* value = nullptr;
            if (std::strncmp(arg, "--scale=", 8) == 0) value = arg + 8;
            else if (i + 1 < argc) value = argv[++i];
            if (!value || (std::strcmp(value, "1") != 0 && std::strcmp(value, "2") != 0))
                return fail(std::string("option '--scale' takes 1 or 2") +
                            (value ? std::string(", not '") + value + "'" : std::string()));
            // The check above leaves only the one-character strings "1" and "2", so the first
            // digit is the whole value.
            o.scale = value[0] - '0';
        } else if (Is(arg, "--geometry", "-geometry") || std::strncmp(arg, "--geometry=", 11) == 0) {
            // "--geometry" has ten characters, so index 10 holds either "=" or the terminator.
            // "-geometry" is one shorter and is ruled out by arg[1] before index 10 is read.
            const bool joined = arg[1] == '-' && arg[10] == '=';
            if (!joined && i + 1 >= argc) return fail(std::string("option '") + arg + "' needs a place such as +100+50");
            const std::string value = joined ? arg + 11 : argv[++i];
            if (!ParseGeometry(value, o.geometry))
                return fail("'" + value + "' is not a geometry: give the place as +X+Y (-X or -Y from the right or bottom edge)");
        } else if (std::strncmp(arg, "--display=", 10) == 0) {
            o.display = arg + 10;
            if (o.display.empty()) return fail("option '--display' needs a display name");
        } else if (std::strcmp(arg, "--x11") == 0) {
            if (o.session == Options::Session::Wayland) return fail("options '--x11' and '--wayland' exclude each other");
            o.session = Options::Session::X11;
        } else if (std::strcmp(arg, "--wayland") == 0) {
            if (o.session == Options::Session::X11) return fail("options '--x11' and '--wayland' exclude each other");
            o.session = Options::Session::Wayland;
        } else {
            return fail(std::string("unknown option '") + arg + "'");
        }
    }
    // Checked after the loop, so the two options clash in either order. Only a display given as an
    // option counts; $DISPLAY is not looked at here.
    if (o.session == Options::Session::Wayland && !o.display.empty())
        return fail("option '--display' names an X display, which '--wayland' does not use");
    return o;
}

std::string UsageText(const std::string& program) {
    return "Usage: " + program + " [OPTION]...\n"
           "A small analog clock that floats over the desktop.\n"
           "\n"
           "  -display, --display NAME  show the clock on the X display NAME (default: $DISPLAY)\n"
           "  -scale, --scale 1|2       draw at twice the pixels (2) or not (1); default: 2 when\n"
           "                            the desktop's Xft.dpi is 144 or more or GDK_SCALE is 2,\n"
           "                            or as HALVANE_SCALE says\n"
           "  -geometry, --geometry +X+Y\n"
           "                            put the clock there for this run (-X, -Y: from the\n"
           "                            right or bottom edge); where it is left is saved\n"
           "      --wayland             run on the Wayland compositor ($WAYLAND_DISPLAY); it must\n"
           "                            offer the layer shell (sway, Hyprland, labwc, KDE ...)\n"
           "      --x11                 run on the X display, also in a Wayland session\n"
           "  -help, --help             show this help and exit\n"
           "  -version, --version       show the version and exit\n"
           "\n"
           "Drag the clock with the left button; the right button opens its settings panel.\n"
           "Only one clock runs on a display: a second start brings the first one forward.\n"
           "In a Wayland session whose compositor offers the layer shell the clock runs there;\n"
           "elsewhere (GNOME, or no $WAYLAND_DISPLAY) it runs on X11.\n"
           "\n"
           "Files:\n"
           "  $XDG_CONFIG_HOME/halvane/halvane.ini  the settings and the clock's place, written\n"
           "                                        when the clock ends (default: ~/.config)\n"
           "  <prefix>/share/halvane                the sounds and the help page, unless they\n"
           "                                        lie beside the program\n";
}

int DeviceScaleFor(int option, const char* halvaneScale, const char* gdkScale, double dpi) {
    if (option == 1 || option == 2) return option;
    auto exactly = [](const char* v, const char* want) { return v && std::strcmp(v, want) == 0; };
    // Only the exact strings count: "2.0" or an empty value falls through to the next source.
    if (exactly(halvaneScale, "1")) return 1;
    if (exactly(halvaneScale, "2")) return 2;
    if (gdkScale && *gdkScale) {
        char* end = nullptr;
        const long g = std::strtol(gdkScale, &end, 10);
        // The whole value has to be a number: "2.5" stops at the point and is passed over, while
        // "3" gives 2. A value of "1" does not settle it either, so the dpi can still raise the
        // scale to 2.
        if (*end == '\0' && g >= 2) return 2;
    }
    return dpi >= 144 ? 2 : 1;
}

std::string VersionLine() {
    return "halvane " + std::to_string(HALVANE_VERSION_MAJOR) + "." + std::to_string(HALVANE_VERSION_MINOR) + "\n";
}

std::optional<int> AnswerWithoutRunning(const std::string& program, const Options& options) {
    switch (options.action) {
        case Options::Action::Help: std::fputs(UsageText(program).c_str(), stdout); return 0;
        case Options::Action::Version: std::fputs(VersionLine().c_str(), stdout); return 0;
        case Options::Action::Fail:
            std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                         options.error.c_str(), program.c_str());
            // Mistakes go to standard error with status 2, while help and version go to standard
            // output with 0, so a script can tell them apart.
            return 2;
        case Options::Action::Run: break;
    }
    // Reached for Run alone: the caller goes on to start the clock.
    return std::nullopt;
}

}  // namespace hv::lnx
