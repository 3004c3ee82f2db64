// Time, the system facts the clock asks for (platform family, program directory, version,
// screen and pointer, system colours) and the picture resources linked into the program.
#include <cstring>
#include <vector>

#include "shell/win32/win32_platform.h"
#include "halvane_version.h"

#include "platform/win32_args.h"

namespace hv::win32 {

namespace {

static_assert(sizeof(OSVERSIONINFOA) == 148, "the version record the platform family is read from");

std::string ModulePath() {
    std::vector<char> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return std::string(buf.data(), n);
        buf.resize(buf.size() * 2);  // the path was cut short
    }
}

// The program's version from its own VERSIONINFO resource (the fixed record's file version).
bool ResourceVersion(int& major, int& minor) {
    HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));  // RT_VERSION
    if (!res) return false;
    HGLOBAL mem = LoadResource(nullptr, res);
    const void* data = mem ? LockResource(mem) : nullptr;
    const DWORD size = SizeofResource(nullptr, res);
    if (!data || size == 0) return false;
    // VerQueryValue wants a copy it may write to.
    std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    void* value = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(copy.data(), "\\", &value, &len) || len < sizeof(VS_FIXEDFILEINFO)) return false;
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, value, sizeof info);
    if (info.dwSignature != 0xFEEF04BD) return false;
    major = HIWORD(info.dwFileVersionMS);
    minor = LOWORD(info.dwFileVersionMS);
    return true;
}

ProgramVersion Version() {
    int major = HALVANE_VERSION_MAJOR, minor = HALVANE_VERSION_MINOR;
    ResourceVersion(major, minor);  // the built-in numbers stand when the record is missing
    return {major, minor};
}

}  // namespace

LocalTime Win32Platform::localTime() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    LocalTime lt;
    lt.year = t.wYear;
    lt.month = t.wMonth;
    lt.day = t.wDay;
    lt.hour = t.wHour;
    lt.minute = t.wMinute;
    lt.second = t.wSecond;
    lt.millisecond = t.wMilliseconds;
    lt.weekday = t.wDayOfWeek + 1;  // the system counts Sunday as 0
    return lt;
}

std::uint32_t Win32Platform::tickCount() { return GetTickCount(); }

bool Win32Platform::insetDialSurface() {  // the NT family
    OSVERSIONINFOA vi{};
    vi.dwOSVersionInfoSize = sizeof vi;
    GetVersionExA(&vi);
    return vi.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

std::string Win32Platform::programDirectory() {
    const std::string path = ModulePath();
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

ProgramVersion Win32Platform::version() { return Version(); }

namespace {

// The screen's dots per inch along one axis (LOGPIXELSX or LOGPIXELSY).
int ReadDpi(int axis) {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, axis);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// GetDpiForWindow (user32, Windows 10 1607 and later), looked up so that the program still
// starts on the systems before it.
using DpiForWindowFn = UINT(WINAPI*)(HWND);
DpiForWindowFn DpiForWindow() {
    static const DpiForWindowFn fn = [] {
        HMODULE user = GetModuleHandleA("user32.dll");
        return user ? reinterpret_cast<DpiForWindowFn>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")))
                    : nullptr;
    }();
    return fn;
}

}  // namespace

// Kept between calls: the program asks for the display's twips per pixel several times a tick,
// and each reading is a round trip to the window system. WM_DISPLAYCHANGE and WM_SETTINGCHANGE
// make the next call read it again, WM_DPICHANGED tells the new value. Where the system tells a
// window its monitor's dpi, the clock's monitor's is the one.
int Win32Platform::dpiX() {
    if (st_.dpiX == 0) {
        const DpiForWindowFn forWindow = DpiForWindow();
        HWND clock = slot(WindowId::Clock).hwnd;
        const int dpi = forWindow && clock ? static_cast<int>(forWindow(clock)) : 0;
        st_.dpiX = dpi > 0 ? dpi : ReadDpi(LOGPIXELSX);
    }
    return st_.dpiX;
}

int Win32Platform::dpiY() {
    if (st_.dpiY == 0) {
        const DpiForWindowFn forWindow = DpiForWindow();
        HWND clock = slot(WindowId::Clock).hwnd;
        const int dpi = forWindow && clock ? static_cast<int>(forWindow(clock)) : 0;
        st_.dpiY = dpi > 0 ? dpi : ReadDpi(LOGPIXELSY);
    }
    return st_.dpiY;
}

// Per logical pixel: S device pixels of 1440 / dpi twips each, so a saved place is the same
// spot of the logical screen at either scale.
double Win32Platform::twipsPerPixelX() { return 1440.0 * st_.scale / dpiX(); }
double Win32Platform::twipsPerPixelY() { return 1440.0 * st_.scale / dpiY(); }

void Win32Platform::chooseScale() {
    st_.perWindowDpi = DpiForWindow() != nullptr;
    st_.dpiX = st_.dpiY = 0;
    st_.scale = win32args::DeviceScaleForDpi(ReadDpi(LOGPIXELSX), st_.perWindowDpi);
}

void Win32Platform::forgetDisplayMetrics() {
    st_.dpiX = st_.dpiY = 0;
    if (slot(WindowId::Clock).hwnd) applyScale(win32args::DeviceScaleForDpi(dpiX(), st_.perWindowDpi));
}

void Win32Platform::dpiChanged(int dpi) {
    if (dpi <= 0) return;
    st_.dpiX = st_.dpiY = dpi;
    applyScale(win32args::DeviceScaleForDpi(dpi, st_.perWindowDpi));
}

double Win32Platform::screenWidthTwips() { return GetSystemMetrics(SM_CXSCREEN) * deviceTwipsX(); }
double Win32Platform::screenHeightTwips() { return GetSystemMetrics(SM_CYSCREEN) * deviceTwipsY(); }
TwipsRect Win32Platform::desktopRect() {
    // The virtual screen spans every monitor; its origin is the primary's top left corner less
    // whatever lies left of or above it.
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0) return {0, 0, screenWidthTwips(), screenHeightTwips()};
    return {GetSystemMetrics(SM_XVIRTUALSCREEN) * deviceTwipsX(), GetSystemMetrics(SM_YVIRTUALSCREEN) * deviceTwipsY(),
            width * deviceTwipsX(), height * deviceTwipsY()};
}
TwipsRect Win32Platform::workArea(WindowId w) {
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT r{};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HWND window = slot(w).hwnd;
    if (window && GetWindowRect(window, &r)) {
        const POINT centre{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
        if (GetMonitorInfoA(MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST), &info)) work = info.rcWork;
    } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);  // the primary monitor's
    }
    // The monitor reports device pixels.
    const double tx = deviceTwipsX(), ty = deviceTwipsY();
    return {work.left * tx, work.top * ty, (work.right - work.left) * tx, (work.bottom - work.top) * ty};
}

PointI Win32Platform::cursorPos() {
    POINT p{};
    GetCursorPos(&p);
    // In logical pixels, as the program measures the screen.
    return {p.x / st_.scale, p.y / st_.scale};
}

Colour Win32Platform::windowColour() { return FromColorRef(GetSysColor(COLOR_WINDOW)); }
Colour Win32Platform::windowTextColour() { return FromColorRef(GetSysColor(COLOR_WINDOWTEXT)); }

std::span<const std::uint8_t> Win32Platform::pictureResource(int id) {
    HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));  // RT_BITMAP
    if (!res) return {};
    HGLOBAL mem = LoadResource(nullptr, res);
    const void* data = mem ? LockResource(mem) : nullptr;
    if (!data) return {};
    // Resource memory stays mapped for the life of the program.
    return {static_cast<const std::uint8_t*>(data), SizeofResource(nullptr, res)};
}

}  // namespace hv::win32
