// The program's windows: the hidden application window that owns the clock, its shadow and the
// settings panel; each of the three shows its visible surface in a child control that takes the
// mouse. Positions and sizes pass in twips and are kept by the system in pixels.
#include "shell/win32/win32_platform.h"
// System headers that need <windows.h> first.
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/units.h"
#include "platform/win32_args.h"
#include "settings/panel_layout.h"

namespace hv::win32 {

namespace {

constexpr Colour kClockBackground = 0x808080;

Win32Platform* PlatformOf(HWND hwnd) {
    return reinterpret_cast<Win32Platform*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// Keeps the platform pointer passed at creation in the window's user data.
void RememberPlatform(HWND hwnd, UINT msg, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
}

// Where events go, or nullptr once the program has ended (late messages go nowhere).
PlatformEvents* LiveEvents(Win32Platform* p) {
    if (!p || p->ended()) return nullptr;
    return p->state().events;
}

unsigned HeldButtons(WPARAM wp) {
    unsigned b = 0;
    if (wp & MK_LBUTTON) b |= static_cast<unsigned>(MouseButton::Left);
    if (wp & MK_RBUTTON) b |= static_cast<unsigned>(MouseButton::Right);
    if (wp & MK_MBUTTON) b |= static_cast<unsigned>(MouseButton::Middle);
    return b;
}

MouseButton ButtonOf(UINT msg) {
    switch (msg) {
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: return MouseButton::Left;
        case WM_RBUTTONDOWN: case WM_RBUTTONUP: return MouseButton::Right;
        default: return MouseButton::Middle;
    }
}

int ToPixels(double twips, double twipsPerPixel) { return TwipsToPixels(twips, twipsPerPixel); }

HICON LoadProgramIcon(HINSTANCE instance) {
    HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
    return icon ? icon : LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // IDI_APPLICATION
}

void Register(HINSTANCE instance, const char* name, WNDPROC proc, HICON icon, HBRUSH background) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hIconSm = icon;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassExA(&wc);
}

COLORREF ToColorRef(Colour c) {
    return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// How long a window just shown keeps the place the program gave it.
constexpr DWORD kHoldPlaceMs = 1000;

// Marks the program's own moves, which HoldPlace lets through.
struct Placing {
    explicit Placing(Win32State& st) : st_(st) { st_.placing = true; }
    ~Placing() { st_.placing = false; }
    Placing(const Placing&) = delete;
    Placing& operator=(const Placing&) = delete;
    Win32State& st_;
};

// A window that is being shown is handed to the window manager under wine, and for a moment
// the manager and wine disagree with the program about its place: the manager pushes a window
// that juts out of the screen (the clock starts 3 pixels past the right edge on a first run)
// back inside, and it reparents the window into a frame that it creates at (0, 0) and then
// moves into place; when wine reads the position between those two steps it takes (0, 0) for
// a move, although the window never left its place, and moves it there on the next z-order
// change (a raise from a second start, say). Taken as moves, these would shift the clock off
// its shadow and the saved place by 3 pixels a start. For a moment after being shown, then, a
// window moves only where the program moves it; later moves by others (the manager's own move
// command) are taken as they come.
void HoldPlace(Win32Platform* p, HWND hwnd, WINDOWPOS* pos) {
    if (!p || !pos || (pos->flags & SWP_NOMOVE) || p->state().placing) return;
    for (const WindowSlot& w : p->state().windows) {
        if (w.hwnd != hwnd) continue;
        if (static_cast<LONG>(GetTickCount() - w.holdPlaceUntil) < 0) pos->flags |= SWP_NOMOVE;
        return;
    }
}

}  // namespace

// --- creation -------------------------------------------------------------------------------

void Win32Platform::createWindows() {
    if (st_.owner) return;
    chooseScale();
    const int k = st_.scale;
    HINSTANCE inst = st_.instance;
    st_.icon = LoadProgramIcon(inst);
    // Class brushes stay for the life of the program; the system frees them at its end.
    HBRUSH grey = CreateSolidBrush(ToColorRef(kClockBackground));
    HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
    Register(inst, kOwnerClass, OwnerProc, st_.icon, nullptr);
    Register(inst, kClockClass, ClockProc, st_.icon, grey);
    Register(inst, kShadowClass, ShadowProc, st_.icon, grey);
    Register(inst, kPanelClass, PanelProc, st_.icon, window);
    Register(inst, kSurfaceClass, SurfaceProc, nullptr, nullptr);

    // Owned, frameless tool windows: none of them appears in the taskbar or the task switcher.
    // The system menu style draws nothing on a window without a caption; it is what makes wine
    // hand a pop-up to the X window manager, which then stacks the clock, its shadow and the
    // panel among the desktop's other windows by their z-order band, as Windows does.
    st_.owner = CreateWindowExA(WS_EX_TOOLWINDOW, kOwnerClass, kClockTitle, WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, inst, this);
    constexpr DWORD kPopup = WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN;
    const int panelW = kPanelWindowWidth * k;
    const int panelH = kPanelWindowHeight * k;
    const int dial = kDialSize * k;
    struct WindowStyle {
        const char* cls;
        const char* title;
        DWORD style;
        int w, h;       // window
        int sw, sh;     // surface control
        int ox, oy;     // surface offset
    };
    const WindowStyle styles[3] = {
        {kClockClass, kClockTitle, kPopup, dial, dial, dial, dial, 0, 0},
        {kShadowClass, kClockTitle, kPopup | WS_DISABLED, dial, dial, dial, dial, -1, -1},
        {kPanelClass, kPanelTitle, kPopup, panelW, panelH, kPanelPictureWidth * k, kPanelPictureHeight * k, 0, 0},
    };
    // Created panel first and clock last, so that the clock lies over its shadow from the start.
    for (std::size_t i = 3; i-- > 0;) {
        const WindowStyle& s = styles[i];
        WindowSlot& w = st_.windows[i];
        w.hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, s.cls, s.title, s.style, 0, 0, s.w, s.h, st_.owner, nullptr,
                                 inst, this);
        w.logicalOffsetX = s.ox;
        w.logicalOffsetY = s.oy;
        w.offsetX = s.ox * k;
        w.offsetY = s.oy * k;
        w.surface = CreateWindowExA(0, kSurfaceClass, "", WS_CHILD | WS_VISIBLE, w.offsetX, w.offsetY, s.sw, s.sh, w.hwnd,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(i + 1)), inst, this);
    }
    // The panel belongs to the clock: an owned window always lies over its owner, and comes
    // into the topmost band with it, so the panel never opens under the clock, In front or not.
    SetWindowLongPtrA(slot(WindowId::Panel).hwnd, GWLP_HWNDPARENT,
                      reinterpret_cast<LONG_PTR>(slot(WindowId::Clock).hwnd));
}

namespace {

// How long a second start waits for a clock that is still starting to show its window, or for
// one that is shutting down to be gone, and how often it looks meanwhile.
constexpr DWORD kInstanceWaitMs = 5000;
constexpr DWORD kInstanceLookMs = 50;

// The running clock's window, unless that clock is shutting down.
HWND LiveClockWindow() {
    HWND running = FindWindowA(kClockClass, kClockTitle);
    if (running && GetPropA(running, kEndingProperty)) return nullptr;
    return running;
}

// How long a second start waits for the running clock to come forward, and what it answers.
constexpr UINT kComeForwardWaitMs = 2000;
constexpr LRESULT kComeForwardAnswer = 0x4876;

// Brings a running clock forward: the clock over its shadow, and the panel over both when it
// was the window in use.
void BringForward(HWND running) {
    HWND owner = GetWindow(running, GW_OWNER);
    HWND popup = GetLastActivePopup(owner ? owner : running);
    // The last active pop-up is the panel or the clock; a closed panel, and the hidden
    // application window itself, stand for the clock.
    if (!popup || popup == owner || !IsWindowVisible(popup)) popup = running;
    // Each is raised in turn, and before it is activated: activation alone leaves a window of
    // another program that covers it on top under wine's window manager, and wine without a
    // manager restacks only a window that becomes the top one. A clock hidden by auto-hide
    // stays hidden.
    // The running clock does it itself; one that does not answer (hung, or of an earlier build)
    // is raised from here, its shadow first.
    DWORD_PTR answer = 0;
    const bool came = SendMessageTimeoutA(running, RegisterWindowMessageA(kComeForwardMessage), 0, 0,
                                          SMTO_ABORTIFHUNG, kComeForwardWaitMs, &answer) != 0 &&
                      answer == kComeForwardAnswer;
    const UINT raise = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (!came && IsWindowVisible(running)) {
        if (HWND shadow = FindWindowA(kShadowClass, kClockTitle)) SetWindowPos(shadow, HWND_TOP, 0, 0, 0, 0, raise);
        SetWindowPos(running, HWND_TOP, 0, 0, 0, 0, raise);
    }
    if (!IsWindowVisible(popup)) return;
    SetWindowPos(popup, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(popup);
}

}  // namespace

bool Win32Platform::activateRunningInstance() {
    // The name decides, not the window: a clock that has just started holds the name before it
    // has made a window, so two starts close together cannot both become the clock.
    if (!st_.instanceName) st_.instanceName = CreateMutexA(nullptr, FALSE, kInstanceName);
    if (!st_.instanceName) {
        // The system gave no name: the window is all there is to go by.
        HWND running = LiveClockWindow();
        if (running) BringForward(running);
        return running != nullptr;
    }
    const DWORD started = GetTickCount();
    for (DWORD wait = 0;; wait = kInstanceLookMs) {
        // Free, or left behind by a program that died: this is the clock. A program that is
        // shutting down gives the name up once its settings are saved.
        const DWORD got = WaitForSingleObject(st_.instanceName, wait);
        if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
            st_.instanceHeld = true;
            return false;
        }
        if (HWND running = LiveClockWindow()) {
            BringForward(running);
            return true;
        }
        // A clock that neither shows a window nor ends in that time is stuck; a second one
        // would still be one too many.
        if (GetTickCount() - started >= kInstanceWaitMs) return true;
    }
}

void Win32Platform::comeForward() {
    // Shown again rather than raised: a raise of a window that another covers is, to window
    // managers such as icewm, a request for the user's attention, and they flag the window
    // instead of raising it; a window that is shown comes up on top of the others. The shadow
    // comes first, so that the clock lies over it.
    HWND clock = slot(WindowId::Clock).hwnd;
    if (!IsWindowVisible(clock)) return;
    for (const WindowId id : {WindowId::Shadow, WindowId::Clock}) {
        WindowSlot& s = slot(id);
        if (s.veiled || !IsWindowVisible(s.hwnd)) continue;
        ShowWindow(s.hwnd, SW_HIDE);
        holdPlaceIfShown(id);
        SetWindowPos(s.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        RedrawWindow(s.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
}

void Win32Platform::shuttingDown() {
    if (HWND clock = slot(WindowId::Clock).hwnd) SetPropA(clock, kEndingProperty, reinterpret_cast<HANDLE>(1));
}

void Win32Platform::releaseInstanceName() {
    if (st_.instanceHeld) ReleaseMutex(st_.instanceName);
    st_.instanceHeld = false;
    if (st_.instanceName) CloseHandle(st_.instanceName);
    st_.instanceName = nullptr;
}

// --- geometry --------------------------------------------------------------------------------

TwipsRect Win32Platform::windowRect(WindowId w) {
    RECT r{};
    GetWindowRect(slot(w).hwnd, &r);
    const double tx = deviceTwipsX(), ty = deviceTwipsY();
    return {r.left * tx, r.top * ty, (r.right - r.left) * tx, (r.bottom - r.top) * ty};
}

void Win32Platform::moveWindow(WindowId w, double left, double top) {
    const Placing placing(st_);
    SetWindowPos(slot(w).hwnd, nullptr, ToPixels(left, deviceTwipsX()), ToPixels(top, deviceTwipsY()), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Platform::moveResizeWindow(WindowId w, double left, double top, double width, double height) {
    const double tx = deviceTwipsX(), ty = deviceTwipsY();
    const Placing placing(st_);
    SetWindowPos(slot(w).hwnd, nullptr, ToPixels(left, tx), ToPixels(top, ty), ToPixels(width, tx),
                 ToPixels(height, ty), SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Platform::holdPlaceIfShown(WindowId w) {
    if (!IsWindowVisible(slot(w).hwnd)) slot(w).holdPlaceUntil = GetTickCount() + kHoldPlaceMs;
}

void Win32Platform::showWindow(WindowId w) {
    HWND h = slot(w).hwnd;
    WindowSlot& s = slot(w);
    if (s.veiled) {
        // A veiled shadow lies where it lay, under the clock: it shows again where it stands.
        s.veiled = false;
        if (s.region == WindowSlot::Region::None) SetWindowRgn(h, nullptr, TRUE);
        cutRegion(w);
        // What was presented meanwhile was cut away: it is painted now.
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        if (IsWindowVisible(h)) return;
    }
    // A clock that shows already keeps its place in the z-order: a raise would restack it, and a
    // window manager may take a raise the user did not ask for as a request for attention.
    if (w == WindowId::Clock && IsWindowVisible(h)) return;
    holdPlaceIfShown(w);
    if (w == WindowId::Panel) {
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(h);
        return;
    }
    // The clock and its shadow come up without taking the keyboard from the user's window.
    SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void Win32Platform::hideWindow(WindowId w) {
    WindowSlot& s = slot(w);
    // A window that goes gives up the mouse. The panel hides on the press of Close or Exit, so
    // the release never reaches it: kept, the capture would send the next clicks on the clock
    // to the hidden panel.
    const HWND captured = GetCapture();
    if (captured && (captured == s.hwnd || captured == s.surface)) ReleaseCapture();
    s.pressed = 0;
    s.captureButton = 0;
    // The shadow of a clock that shows (held in a drag, or going at the end) is veiled, not
    // hidden: an empty region takes it off the screen while it stays mapped, where it lies under
    // the clock. Shown again, it needs no restack over which the clock would have to be raised
    // again, which window managers such as icewm take for a request for attention.
    if (w == WindowId::Shadow && IsWindowVisible(slot(WindowId::Clock).hwnd) && IsWindowVisible(s.hwnd)) {
        if (!s.veiled) SetWindowRgn(s.hwnd, CreateRectRgn(0, 0, 0, 0), TRUE);
        s.veiled = true;
        return;
    }
    ShowWindow(s.hwnd, SW_HIDE);
    // A clock that goes takes its veiled shadow with it; the shadow's region comes back when it shows.
    if (w == WindowId::Clock && slot(WindowId::Shadow).veiled) ShowWindow(slot(WindowId::Shadow).hwnd, SW_HIDE);
}

bool Win32Platform::windowVisible(WindowId w) {
    return !slot(w).veiled && IsWindowVisible(slot(w).hwnd) != FALSE;
}

void Win32Platform::setTopmost(WindowId w, bool topmost, Activation activation) {
    HWND h = slot(w).hwnd;
    const UINT flags = win32args::TopmostFlags(activation);
    const bool wasVisible = IsWindowVisible(h) != FALSE;
    holdPlaceIfShown(w);
    SetWindowPos(h, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    // HWND_NOTOPMOST leaves an ordinary window where it lies; a window this call shows still
    // comes up on top of its band, as every shown window does (the clock over its shadow).
    if ((flags & SWP_SHOWWINDOW) && !wasVisible)
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Platform::setEllipseRegion(WindowId w, int left, int top, int right, int bottom) {
    WindowSlot& s = slot(w);
    s.region = WindowSlot::Region::Ellipse;
    s.ellipse[0] = left;
    s.ellipse[1] = top;
    s.ellipse[2] = right;
    s.ellipse[3] = bottom;
    cutRegion(w);
}

void Win32Platform::setPolygonRegion(WindowId w, std::span<const PointI> points) {
    WindowSlot& s = slot(w);
    s.region = WindowSlot::Region::Polygon;
    s.polygon.clear();
    s.polygon.reserve(points.size());
    for (const PointI& p : points) s.polygon.push_back({p.x, p.y});
    cutRegion(w);
}

void Win32Platform::cutRegion(WindowId w) {
    // The program's region, in logical pixels, cut by the system at the device scale: the
    // circle and the outline are as fine as the pixels. The window owns the region.
    WindowSlot& s = slot(w);
    if (s.veiled) return;  // cut when it shows again
    const int k = st_.scale;
    if (s.region == WindowSlot::Region::Ellipse) {
        const RECT r{s.ellipse[0] * k, s.ellipse[1] * k, s.ellipse[2] * k, s.ellipse[3] * k};
        SetWindowRgn(s.hwnd, CreateEllipticRgnIndirect(&r), TRUE);
    } else if (s.region == WindowSlot::Region::Polygon) {
        std::vector<POINT> pts(s.polygon);
        for (POINT& p : pts) p = {p.x * k, p.y * k};
        SetWindowRgn(s.hwnd, CreatePolygonRgn(pts.data(), static_cast<int>(pts.size()), WINDING), TRUE);
    }
}

void Win32Platform::setSurfaceOffset(WindowId w, int x, int y) {
    WindowSlot& s = slot(w);
    s.logicalOffsetX = x;
    s.logicalOffsetY = y;
    s.offsetX = x * st_.scale;
    s.offsetY = y * st_.scale;
    if (s.surface)
        SetWindowPos(s.surface, nullptr, s.offsetX, s.offsetY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Platform::applyScale(int scale) {
    const int before = st_.scale;
    if (scale == before) return;
    st_.scale = scale;
    // Each window keeps its place on the screen and takes its size at the new scale; one that
    // lay wholly on its monitor's work area moves in as far as it must to stay so.
    for (const WindowId id : {WindowId::Clock, WindowId::Shadow, WindowId::Panel}) {
        WindowSlot& s = slot(id);
        if (!s.hwnd) continue;
        RECT r{};
        GetWindowRect(s.hwnd, &r);
        int x = r.left, y = r.top;
        const int w = (r.right - r.left) * scale / before, h = (r.bottom - r.top) * scale / before;
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        if (GetMonitorInfoA(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &mi)) {
            const RECT& a = mi.rcWork;
            if (r.left >= a.left && r.top >= a.top && r.right <= a.right && r.bottom <= a.bottom) {
                x = std::max(static_cast<int>(a.left), std::min(x, static_cast<int>(a.right) - w));
                y = std::max(static_cast<int>(a.top), std::min(y, static_cast<int>(a.bottom) - h));
            }
        }
        const Placing placing(st_);
        SetWindowPos(s.hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        setSurfaceOffset(id, s.logicalOffsetX, s.logicalOffsetY);
        cutRegion(id);
    }
    if (PlatformEvents* events = LiveEvents(this)) events->onDeviceScaleChanged();
}

// --- window procedures -----------------------------------------------------------------------

namespace {

// The display's resolution or a system setting changed (sent to every top-level window).
void NoteDisplayChange(Win32Platform* p, UINT msg) {
    if (p && (msg == WM_DISPLAYCHANGE || msg == WM_SETTINGCHANGE)) p->forgetDisplayMetrics();
}

}  // namespace

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    RememberPlatform(hwnd, msg, lp);
    NoteDisplayChange(PlatformOf(hwnd), msg);
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ClockProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    RememberPlatform(hwnd, msg, lp);
    Win32Platform* p = PlatformOf(hwnd);
    NoteDisplayChange(p, msg);
    static const UINT comeForward = RegisterWindowMessageA(kComeForwardMessage);
    if (comeForward && msg == comeForward) {
        if (!p || p->ended()) return 0;
        p->comeForward();
        return kComeForwardAnswer;
    }
    switch (msg) {
        case WM_WINDOWPOSCHANGING:
            HoldPlace(p, hwnd, reinterpret_cast<WINDOWPOS*>(lp));
            return DefWindowProcA(hwnd, msg, wp, lp);
        case WM_TIMER:
            if (p && !p->ended()) p->onTimerMessage(wp);
            return 0;
        case WM_MOUSEMOVE:
            // The dial covers the whole round window, so what arrives here is the notification
            // icon's callback, whose x is the icon's own mouse message.
            if (PlatformEvents* events = LiveEvents(p)) {
                const MouseButton button = win32args::TrayButtonOf(static_cast<std::uint32_t>(GET_X_LPARAM(lp)));
                if (button != MouseButton::None) events->onTrayButton(button);
            }
            return 0;
        case WM_CLOSE:
            if (PlatformEvents* events = LiveEvents(p)) events->onCloseRequest();
            return 0;
        case win32args::kWmDpiChanged:
            // The clock is on a monitor of another dpi now: the windows and the program take
            // that monitor's scale where the clock stands (not the place the system suggests,
            // which is for windows that keep their size in inches).
            if (p) p->dpiChanged(LOWORD(wp));
            return 0;
        case WM_CONTEXTMENU:
            // From the keyboard (the menu key or Shift+F10, which the system turns into this
            // message with no place): the panel opens. The right button has opened it already.
            if (lp == -1)
                if (PlatformEvents* events = LiveEvents(p)) events->onMenuKey();
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // Logging off closes the clock the ordinary way, so its settings are kept.
            if (wp)
                if (PlatformEvents* events = LiveEvents(p)) events->onCloseRequest();
            return 0;
        default:
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

LRESULT CALLBACK ShadowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    RememberPlatform(hwnd, msg, lp);
    NoteDisplayChange(PlatformOf(hwnd), msg);
    if (msg == WM_WINDOWPOSCHANGING) HoldPlace(PlatformOf(hwnd), hwnd, reinterpret_cast<WINDOWPOS*>(lp));
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    RememberPlatform(hwnd, msg, lp);
    Win32Platform* p = PlatformOf(hwnd);
    NoteDisplayChange(p, msg);
    switch (msg) {
        case WM_WINDOWPOSCHANGING:
            HoldPlace(p, hwnd, reinterpret_cast<WINDOWPOS*>(lp));
            return DefWindowProcA(hwnd, msg, wp, lp);
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE) PostMessageA(hwnd, kMsgPanelActivated, 0, 0);
            return DefWindowProcA(hwnd, msg, wp, lp);
        case kMsgPanelActivated:
            if (PlatformEvents* events = LiveEvents(p))
                if (IsWindowVisible(hwnd)) events->onPanelActivated();
            return 0;
        case WM_CLOSE:
            // Alt+F4 on the panel does what its Close button does.
            if (PlatformEvents* events = LiveEvents(p)) events->onPanelCloseRequest();
            return 0;
        case WM_KEYDOWN:
            // So does Escape.
            if (wp == VK_ESCAPE) {
                if (PlatformEvents* events = LiveEvents(p)) events->onPanelCloseRequest();
                return 0;
            }
            return DefWindowProcA(hwnd, msg, wp, lp);
        default:
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

LRESULT CALLBACK SurfaceProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    RememberPlatform(hwnd, msg, lp);
    Win32Platform* p = PlatformOf(hwnd);
    if (!p) return DefWindowProcA(hwnd, msg, wp, lp);
    const auto id = static_cast<WindowId>(GetDlgCtrlID(hwnd) - 1);
    Win32State& st = p->state();
    WindowSlot& slot = st.windows[static_cast<std::size_t>(id)];
    // Mouse positions in the program's logical pixels.
    const double x = p->logical(GET_X_LPARAM(lp)), y = p->logical(GET_Y_LPARAM(lp));

    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintSurface(slot, dc, ps.rcPaint);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the image covers the control
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            const auto button = static_cast<unsigned>(ButtonOf(msg));
            slot.pressed |= button;
            // The drag follows the pointer even where it leaves the control; the press that
            // takes the mouse is the one whose release gives it back.
            if (GetCapture() != hwnd) {
                SetCapture(hwnd);
                slot.captureButton = button;
            }
            if (PlatformEvents* events = LiveEvents(p)) events->onPress(id, ButtonOf(msg), x, y);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            const auto button = static_cast<unsigned>(ButtonOf(msg));
            // A release whose press this surface never saw belongs to another window (the
            // press that hid the panel over the clock comes up on the clock).
            const bool ours = (slot.pressed & button) != 0;
            slot.pressed &= ~button;
            if (ours)
                if (PlatformEvents* events = LiveEvents(p)) events->onRelease(id, ButtonOf(msg), x, y);
            if (slot.captureButton == button || slot.pressed == 0) {
                slot.captureButton = 0;
                if (GetCapture() == hwnd) ReleaseCapture();
            }
            return 0;
        }
        case WM_MOUSEMOVE: {
            // Only buttons pressed on this surface count as held. A press the program never saw
            // (on another window, or one whose release the system lost when the window under
            // it went) must not make the clock creep after the pointer; a button the system
            // no longer reports held is up, whatever became of its release.
            slot.pressed &= HeldButtons(wp);
            if (PlatformEvents* events = LiveEvents(p)) events->onMove(id, HeldButtons(wp) & slot.pressed, x, y);
            return 0;
        }
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lp) == hwnd) return 0;
            slot.captureButton = 0;
            // Another window took the mouse while the dial was held: end the drag as a
            // release would, so the clock does not stay sunk and stopped.
            if (id == WindowId::Clock && (slot.pressed & static_cast<unsigned>(MouseButton::Left)) != 0) {
                slot.pressed = 0;
                POINT pt{};
                GetCursorPos(&pt);
                ScreenToClient(hwnd, &pt);
                if (PlatformEvents* events = LiveEvents(p))
                    events->onRelease(id, MouseButton::Left, p->logical(pt.x), p->logical(pt.y));
            }
            // The releases of the other buttons go elsewhere now.
            slot.pressed = 0;
            return 0;
        default:
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

}  // namespace hv::win32
