// The local time of the Linux programs: read in the time zone as it is now (a change of the
// zone's file shows within a second), or from the test clock a test sets.
#pragma once

#include <cstdint>
#include <string>

#include "engine/types.h"

namespace hv::lnx {

// The time zone the local time is read in, and the file it came from when that can change.
struct ZoneWatch {
    std::int64_t checkedAt = -1;  // monotonic ms of the last look
    // inotify on the zone's file and its folder: the source is looked at again only when they
    // change. -1 where inotify is not to be had: then it is looked at twice a second.
    int notifyFd = -1;
    bool notifyTried = false;
    bool changed = false;  // the watched files changed since the last look
    bool watching = false;        // the file named by TZ has been looked at once
    bool known = false;           // and it was there
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtimeNs = 0;
};

// A local clock for tests, set from the environment (HALVANE_TEST_CLOCK): it starts at a given
// moment when the program starts and runs on for a given time, then stands still, so a test can
// look at the dial of a known moment. Timers and paced waits keep the real clock.
struct TestClock {
    bool on = false;
    std::int64_t startMs = 0;  // the moment, as milliseconds of a calendar without time zones
    std::int64_t runMs = 0;
    std::int64_t since = 0;    // MonotonicMs() when it was set
};
// Reads "YYYY-MM-DD HH:MM:SS SECONDS"; false with a reason in `error` for anything else.
bool ParseTestClock(const std::string& text, TestClock& out, std::string& error);

// Makes the C library read the time zone again when its source changed (looked at when inotify
// says it changed, else no more than twice a second).
void FollowTimeZone(ZoneWatch& zone);
// The descriptor a loop polls for changes of the zone's files (-1: none), and what it calls
// when that is readable.
int ZoneNotifyFd(ZoneWatch& zone);
void TakeZoneChanges(ZoneWatch& zone);
void CloseZoneWatch(ZoneWatch& zone);

// The local time now: the test clock's while it is on, else the real clock's in the zone.
LocalTime ReadLocalTime(const TestClock& clock, ZoneWatch& zone);
// The local time it was `agoMs` milliseconds ago, by the clock as it reads now.
LocalTime ReadLocalTimeAgo(const TestClock& clock, ZoneWatch& zone, std::int64_t agoMs);

// The weekday and date of `t` as the user's locale writes them (LC_TIME: its weekday name and
// its date format), for the tray icon's tip: "Friday, 12/18/26" where the locale is C.
std::string DateText(const LocalTime& t);

}  // namespace hv::lnx
