// Local time, in the time zone as it is now (a change of it shows within a second), and the
// test clock.
#include "shell/linux/linux_time.h"

#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "shell/linux/linux_loop.h"

namespace hv::lnx {

namespace {

// How often the time zone's source is looked at again.
constexpr std::int64_t kZoneCheckMs = 500;

// The file a TZ value takes its zone from ("" for a value that is a rule of its own).
std::string ZoneFile(const char* tz) {
    std::string name = tz;
    if (!name.empty() && name.front() == ':') name.erase(0, 1);
    if (name.empty()) return {};
    if (name.front() == '/') return name;
    const char* dir = std::getenv("TZDIR");
    return std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
}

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

namespace {

// The file the zone is read from now.
std::string ZoneSource() {
    const char* tz = std::getenv("TZ");
    if (!tz) return "/etc/localtime";
    return ZoneFile(tz);
}

// Watches the zone's file (and what a link there points at) and the folders they lie in, for
// the changes that replace or rewrite them; the folders' events are for any name in them.
void AddZoneWatches(ZoneWatch& z) {
    const std::string file = ZoneSource();
    if (file.empty()) return;
    constexpr std::uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE;
    auto folderOf = [](const std::string& path) {
        const auto slash = path.find_last_of('/');
        return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    };
    inotify_add_watch(z.notifyFd, file.c_str(), kFileEvents);
    inotify_add_watch(z.notifyFd, folderOf(file).c_str(), kFolderEvents);
    char target[PATH_MAX];
    if (realpath(file.c_str(), target) && file != target) {
        inotify_add_watch(z.notifyFd, target, kFileEvents);
        inotify_add_watch(z.notifyFd, folderOf(target).c_str(), kFolderEvents);
    }
}

}  // namespace

int ZoneNotifyFd(ZoneWatch& z) {
    if (!z.notifyTried) {
        z.notifyTried = true;
        z.notifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (z.notifyFd >= 0) AddZoneWatches(z);
        z.changed = true;  // look once now
    }
    return z.notifyFd;
}

void TakeZoneChanges(ZoneWatch& z) {
    if (z.notifyFd < 0) return;
    alignas(inotify_event) char buf[4096];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(z.notifyFd, buf, sizeof buf);
        if (n <= 0) break;
        any = true;
    }
    if (!any) return;
    z.changed = true;
    // A file replaced by another (a new link, an update of the zone data) is watched anew.
    AddZoneWatches(z);
}

void CloseZoneWatch(ZoneWatch& z) {
    if (z.notifyFd >= 0) ::close(z.notifyFd);
    z.notifyFd = -1;
    z.notifyTried = false;
}

void FollowTimeZone(ZoneWatch& z) {
    const std::int64_t now = MonotonicMs();
    if (z.notifyFd >= 0) {
        // Told by inotify: nothing to look at until the files change.
        if (!z.changed) return;
        z.changed = false;
    } else if (z.checkedAt >= 0 && now - z.checkedAt < kZoneCheckMs) {
        return;
    }
    z.checkedAt = now;
    const char* tz = std::getenv("TZ");
    if (!tz) {
        // The C library looks at /etc/localtime again and reads it when it changed.
        tzset();
        return;
    }
    // With TZ set it keeps the zone it read for that value: the file it names is watched here.
    const std::string file = ZoneFile(tz);
    struct stat info{};
    ZoneWatch seen;
    seen.known = !file.empty() && stat(file.c_str(), &info) == 0;
    if (seen.known) {
        seen.device = info.st_dev;
        seen.inode = info.st_ino;
        seen.size = static_cast<unsigned long long>(info.st_size);
        seen.mtimeNs = static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    }
    const bool first = !z.watching;
    const bool changed = seen.known != z.known || seen.device != z.device || seen.inode != z.inode ||
                         seen.size != z.size || seen.mtimeNs != z.mtimeNs;
    z.known = seen.known;
    z.device = seen.device;
    z.inode = seen.inode;
    z.size = seen.size;
    z.mtimeNs = seen.mtimeNs;
    if (first) {
        z.watching = true;
        tzset();
        return;
    }
    if (!changed) return;
    // Another value in between makes the library read the file again. TZ is already in the
    // environment, so each change only swaps its text, which a reader elsewhere sees whole.
    const std::string value = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
    setenv("TZ", value.c_str(), 1);
    tzset();
}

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

namespace {

// The broken-down time as the program counts it (month 1..12, Sunday = 1), a leap second as :59.
LocalTime FromTm(const tm& t, int millisecond) {
    LocalTime lt;
    lt.year = t.tm_year + 1900;
    lt.month = t.tm_mon + 1;
    lt.day = t.tm_mday;
    lt.hour = t.tm_hour;
    lt.minute = t.tm_min;
    lt.second = t.tm_sec > 59 ? 59 : t.tm_sec;
    lt.millisecond = millisecond;
    lt.weekday = t.tm_wday + 1;  // Sunday is 0 in tm
    return lt;
}

}  // namespace

LocalTime ReadLocalTime(const TestClock& c, ZoneWatch& zone) { return ReadLocalTimeAgo(c, zone, 0); }

LocalTime ReadLocalTimeAgo(const TestClock& c, ZoneWatch& zone, std::int64_t agoMs) {
    if (c.on) {
        const std::int64_t ms = c.startMs + std::clamp(MonotonicMs() - agoMs - c.since, std::int64_t{0}, c.runMs);
        const time_t secs = static_cast<time_t>(ms / 1000);
        tm t{};
        gmtime_r(&secs, &t);
        return FromTm(t, static_cast<int>(ms % 1000));
    }
    FollowTimeZone(zone);
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::int64_t ms = static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000 - agoMs;
    const time_t secs = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    tm t{};
    localtime_r(&secs, &t);
    return FromTm(t, static_cast<int>(ms - static_cast<std::int64_t>(secs) * 1000));
}

}  // namespace hv::lnx

namespace hv::lnx {

std::string DateText(const LocalTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = 12;
    tm.tm_wday = (t.weekday + 6) % 7;  // Sunday is 1 here and 0 there
    tm.tm_isdst = -1;
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, "%A, %x", &tm);
    return std::string(buf, n);
}

}  // namespace hv::lnx
