// Time, the system facts the clock asks for (program directory, version, screen and pointer),
// the pictures built into the program, and the help file opened in the desktop's viewer.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "resources/embedded.h"
#include "shell/x11/x11_xlib.h"

extern char** environ;

namespace hv::x11 {

namespace {

// Whole digits of exactly `n` characters at `at`.
bool Digits(const std::string& s, std::size_t at, std::size_t n, long long& v) {
    if (at + n > s.size()) return false;
    v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    return true;
}

int DaysIn(long long year, long long month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool ParseTestClock(const std::string& text, TestClock& out, std::string& error) {
    long long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const bool shape = text.size() >= 21 && Digits(text, 0, 4, y) && text[4] == '-' && Digits(text, 5, 2, mo) &&
                       text[7] == '-' && Digits(text, 8, 2, d) && text[10] == ' ' && Digits(text, 11, 2, h) &&
                       text[13] == ':' && Digits(text, 14, 2, mi) && text[16] == ':' && Digits(text, 17, 2, s) &&
                       text[19] == ' ';
    long long run = 0;
    const std::size_t runDigits = text.size() - 20;
    if (!shape || runDigits > 7 || !Digits(text, 20, runDigits, run)) {
        error = "HALVANE_TEST_CLOCK is \"" + text + "\", not \"YYYY-MM-DD HH:MM:SS SECONDS\"";
        return false;
    }
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > DaysIn(y, mo) || h > 23 || mi > 59 || s > 59) {
        error = "HALVANE_TEST_CLOCK names no moment from 1970 on: \"" + text + "\"";
        return false;
    }
    tm t{};
    t.tm_year = static_cast<int>(y - 1900);
    t.tm_mon = static_cast<int>(mo - 1);
    t.tm_mday = static_cast<int>(d);
    t.tm_hour = static_cast<int>(h);
    t.tm_min = static_cast<int>(mi);
    t.tm_sec = static_cast<int>(s);
    out.on = true;
    out.startMs = static_cast<std::int64_t>(timegm(&t)) * 1000;
    out.runMs = run * 1000;
    return true;
}

bool X11Platform::setTestClock(const std::string& text, std::string& error) {
    TestClock clock;
    if (!ParseTestClock(text, clock, error)) return false;
    clock.since = MonotonicMs();
    st_.testClock = clock;
    return true;
}

LocalTime X11Platform::localTime() {
    if (st_.testClock.on) {
        const TestClock& c = st_.testClock;
        const std::int64_t ms = c.startMs + std::min(MonotonicMs() - c.since, c.runMs);
        const time_t secs = static_cast<time_t>(ms / 1000);
        tm t{};
        gmtime_r(&secs, &t);
        LocalTime lt;
        lt.year = t.tm_year + 1900;
        lt.month = t.tm_mon + 1;
        lt.day = t.tm_mday;
        lt.hour = t.tm_hour;
        lt.minute = t.tm_min;
        lt.second = t.tm_sec;
        lt.millisecond = static_cast<int>(ms % 1000);
        lt.weekday = t.tm_wday + 1;
        return lt;
    }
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
