// Time, the system facts the clock asks for (version, screen and pointer),
// the pictures built into the program, and the help file opened in the desktop's viewer.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "resources/embedded.h"
#include "shell/x11/x11_xlib.h"

extern char** environ;

namespace hv::x11 {

LocalTime X11Platform::localTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t secs = ts.tv_sec;
    tm t{};
    localtime_r(&secs, &t);
    LocalTime lt;
    lt.year = t.tm_year + 1900;
    lt.month = t.tm_mon + 1;
    lt.day = t.tm_mday;
    lt.hour = t.tm_hour;
    lt.minute = t.tm_min;
    lt.second = t.tm_sec > 59 ? 59 : t.tm_sec;  // a leap second shows as :59
    lt.millisecond = static_cast<int>(ts.tv_nsec / 1'000'000);
    lt.weekday = t.tm_wday + 1;  // Sunday is 0 here
    return lt;
}

std::uint32_t X11Platform::tickCount() { return static_cast<std::uint32_t>(MonotonicMs()); }

int X11Platform::versionMajor() { return HALVANE_VERSION_MAJOR; }
int X11Platform::versionMinor() { return HALVANE_VERSION_MINOR; }

double X11Platform::screenWidthTwips() { return DisplayWidth(st_.dpy, st_.screen) * twipsPerPixelX(); }
double X11Platform::screenHeightTwips() { return DisplayHeight(st_.dpy, st_.screen) * twipsPerPixelY(); }

PointI X11Platform::cursorPos() {
    Window r = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(st_.dpy, st_.root, &r, &child, &rx, &ry, &wx, &wy, &mask)) return {};
    return {rx, ry};
}

std::span<const std::uint8_t> X11Platform::pictureResource(int id) { return EmbeddedPicture(id); }

void X11Platform::openHelp(WindowId, const std::string& path) {
    // The help beside the program is the HTML page of the same name.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    std::string html = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                           ? path + ".html"
                           : path.substr(0, dot) + ".html";
    struct stat info{};
    if (stat(html.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    // Handed over as one argument, never through a shell; a relative name cannot pass for an option.
    if (html.front() != '/') html = "./" + html;
    char opener[] = "xdg-open";
    char* argv[] = {opener, html.data(), nullptr};
    // The viewer is a program of its own: it starts in a new session and is reaped when it ends.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    // xdg-open hands the page to the browser and returns; the loop reaps it.
    if (posix_spawnp(&child, opener, nullptr, &attr, argv, environ) == 0) st_.helpers.push_back(child);
    posix_spawnattr_destroy(&attr);
}

}  // namespace hv::x11
