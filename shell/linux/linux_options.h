// The Linux program's command line, in the manner of X programs: -display/--display NAME picks
// the X display, -scale/--scale 1|2 the device scale, -geometry/--geometry places the clock for
// the run (X11), --x11 and --wayland the kind of session, -help/--help and -version/--version
// answer on standard output; anything else is a usage error.
#pragma once

#include <optional>
#include <string>

namespace hv::lnx {

// Where -geometry puts the clock, as X programs read it: each offset from the left or top edge
// of the screen to the window's, or (negative) from the right or bottom edge to the window's.
struct Geometry {
    bool place = false;  // an offset pair was given (a size alone places nothing)
    int x = 0, y = 0;    // the offsets' sizes, in pixels
    bool fromRight = false, fromBottom = false;
};

// `text` as [=][WIDTHxHEIGHT][{+-}X{+-}Y]; false for anything else. The clock has one size, so
// a size is read and left unused.
bool ParseGeometry(const std::string& text, Geometry& out);
// The window's left-top corner for `g` on a screen of `screenW` x `screenH` pixels.
void GeometryPlace(const Geometry& g, int screenW, int screenH, int windowW, int windowH, int& x, int& y);

struct Options {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    // Which program runs: chosen from the session (Any), or the one asked for.
    enum class Session { Any, X11, Wayland };
    Session session = Session::Any;
    std::string display;  // empty: $DISPLAY
    int scale = 0;        // 1 or 2 as given; 0: as the desktop asks
    Geometry geometry;    // -geometry, for this run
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

// The device scale (1 or 2) the clock is drawn at: `option` (--scale) when given, else
// HALVANE_SCALE when it is 1 or 2, else 2 when GDK_SCALE asks for 2 or more, else 2 at a desktop
// font dpi (Xft.dpi) of 144 and more and 1 below. Null or unusable variables count as unset.
int DeviceScaleFor(int option, const char* halvaneScale, const char* gdkScale, double dpi);

}  // namespace hv::lnx
