// Time, the system facts the clock asks for (program directory, version, screen and pointer),
// the pictures built into the program, the help file opened in the desktop's viewer, and
// messages for the user.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <vector>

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

std::string X11Platform::programDirectory() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buf.size()) {
            const std::string path(buf.data(), static_cast<std::size_t>(n));
            const std::size_t slash = path.find_last_of('/');
            return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        }
        buf.resize(buf.size() * 2);  // the path was cut short
    }
}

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

bool X11Platform::openHelp(WindowId, const std::string&) {
    return false;  // the desktop has no viewer for the Windows help format
}

bool X11Platform::openDocument(WindowId, const std::string& path) {
    std::string html = path;
    struct stat info{};
    if (html.empty() || stat(html.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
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
    const bool started = posix_spawnp(&child, opener, nullptr, &attr, argv, environ) == 0;
    if (started) st_.helpers.push_back(child);
    posix_spawnattr_destroy(&attr);
    return started;
}

void X11Platform::showMessage(WindowId, const std::string& text) {
    // The program has no dialog of its own; the terminal or session log that started it shows it.
    std::fprintf(stderr, "halvane: %s\n", text.c_str());
}

}  // namespace hv::x11
