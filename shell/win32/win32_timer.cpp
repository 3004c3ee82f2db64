// The clock window's three timers (ids 1 to 3). A WM_TIMER that was already queued when its
// timer was switched off is dropped, and a tick never starts inside a running one.
#include "shell/win32/win32_platform.h"

namespace hv::win32 {

namespace {

std::size_t Index(TimerId t) { return static_cast<std::size_t>(t); }

}  // namespace

void Win32Platform::enableTimer(TimerId t) {
    const std::size_t i = Index(t);
    // Setting a running timer again would restart its interval: enabling it changes nothing.
    if (st_.timers[i] || st_.ended || !st_.windows[0].hwnd) return;
    if (SetTimer(st_.windows[0].hwnd, i + 1, static_cast<UINT>(kTimerInterval[i]), nullptr) != 0)
        st_.timers[i] = true;
}

void Win32Platform::disableTimer(TimerId t) {
    const std::size_t i = Index(t);
    if (!st_.timers[i]) return;
    KillTimer(st_.windows[0].hwnd, i + 1);
    st_.timers[i] = false;
}

bool Win32Platform::timerEnabled(TimerId t) { return st_.timers[Index(t)]; }

void Win32Platform::onTimerMessage(UINT_PTR id) {
    if (id < 1 || id > st_.timers.size() || !st_.events) return;
    if (!st_.timers[id - 1]) return;
    st_.events->onTimer(static_cast<TimerId>(id - 1));
}

}  // namespace hv::win32
