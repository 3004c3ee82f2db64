// The virtual clock: the civil calendar, the local time and tick count derived from one virtual
// millisecond counter, the timers, and the event loop that fires everything in time order.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "shell/sim/sim_platform.h"

namespace hv::sim {

// ---- calendar ----------------------------------------------------------------------------------

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from civil and back by eras of 400 years (146097 days), which makes the proleptic
// Gregorian calendar exact for any year without tables.
std::int64_t DaysFromCivil(int year, int month, int day) {
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;                                       // 0..399
    const std::int64_t mp = (month + 9) % 12;                                     // March = 0
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;                        // 0..365
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;               // 0..146096
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int WeekdayFromDays(std::int64_t days) {
    // 1970-01-01 was a Thursday (5 when Sunday is 1).
    const std::int64_t w = ((days % 7) + 7 + 4) % 7;  // 0 = Sunday
    return static_cast<int>(w) + 1;
}

std::int64_t CivilToMs(const CivilTime& t) {
    const std::int64_t days = DaysFromCivil(t.year, t.month, t.day);
    return ((days * 24 + t.hour) * 60 + t.minute) * 60'000 + t.second * 1000 + t.millisecond;
}

LocalTime LocalTimeFromMs(std::int64_t ms) {
    constexpr std::int64_t kDay = 86'400'000;
    std::int64_t days = ms / kDay;
    std::int64_t rest = ms % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    LocalTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.weekday = WeekdayFromDays(days);
    t.hour = static_cast<int>(rest / 3'600'000);
    t.minute = static_cast<int>(rest / 60'000 % 60);
    t.second = static_cast<int>(rest / 1000 % 60);
    t.millisecond = static_cast<int>(rest % 1000);
    return t;
}

bool ValidCivil(const CivilTime& t) {
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59 && t.second >= 0 && t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

std::string FormatLocalTime(const LocalTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return buf;
}

// ---- the desktop's clock and event loop --------------------------------------------------------

void SimDesktop::setLocalTime(const CivilTime& t) {
    localAtZero = CivilToMs(t) - static_cast<std::int64_t>(now);
    record(0, "setTime", {{"local", FormatLocalTime(localTime())}});
}

void SimDesktop::setTickCount(std::uint32_t ticks) {
    tickBase = static_cast<std::uint32_t>(ticks - static_cast<std::uint32_t>(now));
    record(0, "setTicks", {{"tick", tickCount()}});
}

void SimDesktop::schedule(std::uint64_t delay, std::function<void()> fn, int owner) {
    scheduled_.push_back(Scheduled{now + delay, owner, std::move(fn)});
}

void SimDesktop::cancelScheduled(int owner) {
    std::erase_if(scheduled_, [owner](const Scheduled& s) { return s.owner == owner; });
}

void SimDesktop::setSkipQuiet(bool on) {
    if (on == skipQuiet) return;
    catchUpAll(now);
    skipQuiet = on;
    for (SimPlatform* p : instances)
        if (p)
            for (auto& q : p->st_.quietUntil) q.reset();
    if (on) planAll();
}

void SimDesktop::catchUpAll(std::uint64_t t) {
    if (!skipQuiet) return;
    for (SimPlatform* p : instances)
        if (p && !p->st_.ended) p->catchUp(t);
}

void SimDesktop::planAll() {
    if (!skipQuiet) return;
    for (SimPlatform* p : instances)
        if (p && !p->st_.ended) p->plan();
}

void SimDesktop::runUntil(std::uint64_t target) {
    // What was handled outside the loop (a script's command) may have changed what is quiet.
    catchUpAll(now);
    planAll();
    for (;;) {
        if (interrupt && interrupt->load()) return;
        // The earliest due item: (due, a sound's end, timers before scheduled events, instance,
        // timer id, scheduling order).
        std::uint64_t bestDue = 0;
        SimPlatform* bestPlatform = nullptr;
        int bestTimer = -1;
        std::ptrdiff_t bestScheduled = -1;
        bool found = false;
        bool soundEnd = false;
        // With skipping the player tells the programs when its sound ends, before anything
        // else due at that moment (a timer then finds the player silent, as without).
        if (skipQuiet && sound && !sound->endTold) {
            found = soundEnd = true;
            bestDue = sound->end;
        }
        for (SimPlatform* p : instances) {
            if (!p || p->st_.ended) continue;
            for (int t = 0; t < 3; ++t) {
                const auto due = p->nextFiring(static_cast<TimerId>(t));
                if (due && (!found || *due < bestDue)) {
                    found = true;
                    soundEnd = false;
                    bestDue = *due;
                    bestPlatform = p;
                    bestTimer = t;
                }
            }
        }
        for (std::size_t i = 0; i < scheduled_.size(); ++i) {
            const auto& s = scheduled_[i];
            // Strictly earlier only: at equal times timers go first, then the event scheduled
            // first (the list is in scheduling order).
            if (!found || s.due < bestDue) {
                found = true;
                soundEnd = false;
                bestDue = s.due;
                bestPlatform = nullptr;
                bestTimer = -1;
                bestScheduled = static_cast<std::ptrdiff_t>(i);
            }
        }
        if (!found || bestDue > target) break;
        if (bestDue > now) now = bestDue;
        catchUpAll(bestDue);
        if (soundEnd) {
            sound->endTold = true;
            for (SimPlatform* p : instances)
                if (p && !p->st_.ended && p->events_) p->events_->onSoundEnded();
        } else if (bestTimer >= 0) {
            bestPlatform->fireTimer(static_cast<TimerId>(bestTimer), bestDue);
        } else {
            auto fn = std::move(scheduled_[static_cast<std::size_t>(bestScheduled)].fn);
            scheduled_.erase(scheduled_.begin() + bestScheduled);
            fn();
        }
        planAll();
    }
    // Whatever looks at the programs next sees every firing up to now accounted for.
    catchUpAll(target);
    if (target > now) now = target;
}

// ---- the instance's time and timers ------------------------------------------------------------

LocalTime SimPlatform::localTime() { return desk_.localTime(); }
std::uint32_t SimPlatform::tickCount() { return desk_.tickCount(); }

std::optional<std::uint64_t> SimPlatform::timerDue(TimerId t) const { return st_.timerDue[static_cast<int>(t)]; }

void SimPlatform::enableTimer(TimerId t) {
    auto& due = st_.timerDue[static_cast<int>(t)];
    const bool change = !due && !st_.ended;
    if (change) {
        due = desk_.now + static_cast<std::uint64_t>(kTimerInterval[static_cast<int>(t)]);
        st_.quietUntil[static_cast<int>(t)].reset();
    }
    record("enableTimer", {{"timer", TimerName(t)}, {"changed", change}});
}

void SimPlatform::disableTimer(TimerId t) {
    st_.quietUntil[static_cast<int>(t)].reset();
    auto& due = st_.timerDue[static_cast<int>(t)];
    const bool change = due.has_value();
    due.reset();
    record("disableTimer", {{"timer", TimerName(t)}, {"changed", change}});
}

bool SimPlatform::timerEnabled(TimerId t) { return st_.timerDue[static_cast<int>(t)].has_value(); }

void SimPlatform::fireTimer(TimerId t, std::uint64_t due) {
    // The next firing is one interval on; periods that passed while the thread was blocked
    // (a synchronous sound) fold into this one, as the system's timer message does.
    const auto interval = static_cast<std::uint64_t>(kTimerInterval[static_cast<int>(t)]);
    std::uint64_t next = due + interval;
    while (next <= desk_.now) next += interval;
    st_.timerDue[static_cast<int>(t)] = next;
    record("timer", {{"timer", TimerName(t)}});
    if (events_) events_->onTimer(t);
}

std::optional<std::uint64_t> SimPlatform::nextFiring(TimerId t) const {
    const int i = static_cast<int>(t);
    const auto& due = st_.timerDue[i];
    const auto& quiet = st_.quietUntil[i];
    if (!due || !quiet || *due >= *quiet) return due;
    if (*quiet == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    const auto interval = static_cast<std::uint64_t>(kTimerInterval[i]);
    return *due + (*quiet - *due + interval - 1) / interval * interval;
}

void SimPlatform::catchUp(std::uint64_t t) {
    for (int i = 0; i < 3; ++i) {
        auto& due = st_.timerDue[i];
        const auto& quiet = st_.quietUntil[i];
        if (!due || !quiet || *due > t || *due >= *quiet) continue;
        // The firings due from `due` up to t, all before the quiet time ends.
        const auto interval = static_cast<std::uint64_t>(kTimerInterval[i]);
        const std::uint64_t last = std::min(t, *quiet - 1);
        const std::uint64_t count = (last - *due) / interval + 1;
        const std::uint64_t lastDue = *due + (count - 1) * interval;
        due = *due + count * interval;
        SkippedFirings skipped;
        skipped.count = static_cast<std::uint32_t>(count);
        skipped.lastTickCount = static_cast<std::uint32_t>(desk_.tickBase + lastDue);
        skipped.lastTime = LocalTimeFromMs(desk_.localAtZero + static_cast<std::int64_t>(lastDue));
        skipped.intervalMs = kTimerInterval[i];
        if (events_) events_->onTimerSkipped(static_cast<TimerId>(i), skipped);
        if (st_.ended) return;
    }
}

void SimPlatform::plan() {
    for (int i = 0; i < 3; ++i) {
        auto& quiet = st_.quietUntil[i];
        quiet.reset();
        if (!st_.timerDue[i] || !events_) continue;
        const std::int64_t ms = events_->quietMs(static_cast<TimerId>(i));
        if (ms == kQuietUntilWoken) quiet = std::numeric_limits<std::uint64_t>::max();
        else if (ms > 0) quiet = desk_.now + static_cast<std::uint64_t>(ms);
    }
}

void SimPlatform::dispatchPending() {
    if (st_.ended) return;
    desk_.dispatchDue();
}

void SimPlatform::pacedWait(int ms) {
    if (st_.ended) return;
    desk_.runFor(ms > 0 ? static_cast<std::uint64_t>(ms) : 0);
}

}  // namespace hv::sim
