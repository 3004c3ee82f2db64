// Time, the system facts the clock asks for (version, screen and pointer) and the pictures
// built into the program.
#include <ctime>

#include "resources/embedded.h"
#include "shell/x11/x11_xlib.h"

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

bool X11Platform::openHelp(WindowId, const std::string&) {
    return false;  // the desktop has no viewer for the Windows help format
}

}  // namespace hv::x11
