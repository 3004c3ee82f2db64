// The Windows program's entry, its message loop, and the event pumping the clock uses between
// sweep frames and in paced waits.
#include "app/clock_app.h"
#include "shell/win32/win32_font.h"
#include "shell/win32/win32_platform.h"

#include <mmsystem.h>

namespace hv::win32 {

Win32Platform::Win32Platform(HINSTANCE instance) { st_.instance = instance; }

Win32Platform::~Win32Platform() { destroyWindows(); }

int Win32Platform::run() {
    MSG msg;
    while (!st_.quitSeen) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            st_.quitSeen = true;
            if (got == 0) st_.quitCode = static_cast<int>(msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return st_.quitCode;
}

void Win32Platform::dispatchPending() {
    if (st_.ended) return;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The program has ended; the outer loop must see the quit too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            st_.ended = true;
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (st_.ended) return;
    }
}

void Win32Platform::pacedWait(int ms) {
    // The tick count moves in steps of the system timer (often 15.6 ms), too coarse for a sweep
    // frame of a few milliseconds: measure with the performance counter, and ask for a 1 ms
    // timer while waiting so a frame is held for its time and not a whole system tick.
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const LONGLONG wanted = frequency.QuadPart * ms / 1000;
    timeBeginPeriod(1);
    for (;;) {
        dispatchPending();
        if (st_.ended) break;
        QueryPerformanceCounter(&now);
        const LONGLONG elapsed = now.QuadPart - start.QuadPart;
        if (ms <= 0 || elapsed >= wanted) break;
        const LONGLONG leftMs = (wanted - elapsed) * 1000 / frequency.QuadPart;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(leftMs), QS_ALLINPUT);
    }
    timeEndPeriod(1);
}

void Win32Platform::endProgram() {
    if (st_.ended) return;
    st_.ended = true;
    closeHelp();
    for (std::size_t t = 0; t < st_.timers.size(); ++t) {
        if (st_.timers[t]) KillTimer(st_.windows[0].hwnd, t + 1);
        st_.timers[t] = false;
    }
    // The windows go at once from the screen; they are destroyed after the loop has ended, so
    // the handler that asked can still return through them.
    for (WindowSlot& w : st_.windows)
        if (w.hwnd) ShowWindow(w.hwnd, SW_HIDE);
    // The settings are saved by now: a start that waits for this program may run.
    releaseInstanceName();
    PostQuitMessage(0);
}

void Win32Platform::destroyWindows() {
    if (HWND clock = st_.windows[0].hwnd) RemovePropA(clock, kEndingProperty);
    releaseInstanceName();
    for (WindowSlot& w : st_.windows) {
        if (w.hwnd) DestroyWindow(w.hwnd);  // destroys the surface control with it
        w.hwnd = nullptr;
        w.surface = nullptr;
        w.image.release();
    }
    if (st_.owner) DestroyWindow(st_.owner);
    st_.owner = nullptr;
    st_.fonts.clear();
}

}  // namespace hv::win32

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    hv::win32::Win32Platform platform(instance);
    hv::ClockApp app(platform);
    if (!app.start()) return 0;  // a running clock was brought forward instead
    const int code = platform.run();
    platform.destroyWindows();
    return code;
}
