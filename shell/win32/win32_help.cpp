// Help in the system's help viewer where it has one, documents in the viewer the system
// associates with them, and messages for the user in the system's message box.
#include "shell/win32/win32_platform.h"
// System headers that need <windows.h> first.
#include <shellapi.h>

namespace hv::win32 {

namespace {

bool FileExists(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Wine, whatever Windows release it passes for: it says so through its own export from ntdll.
bool RunsOnWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Windows releases before 6.0 came with the help viewer, winhlp32.exe in the Windows folder.
// Later ones keep a file of that name that only says the viewer is no longer included, so
// there the program offers its web page instead. Wine's own winhlp32 is a working viewer
// whichever release wine passes for (6.1 by default).
bool SystemHasHelpViewer() {
    OSVERSIONINFOA vi{};
    vi.dwOSVersionInfoSize = sizeof vi;
    if (!GetVersionExA(&vi)) return false;
    if (vi.dwMajorVersion >= 6 && !RunsOnWine()) return false;
    char dir[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    std::string viewer(dir, n);
    if (viewer.back() != '\\') viewer += '\\';
    return FileExists(viewer + "winhlp32.exe");
}

}  // namespace

bool Win32Platform::openHelp(WindowId owner, const std::string& path) {
    if (!FileExists(path) || !SystemHasHelpViewer()) return false;
    HWND window = slot(owner).hwnd;
    if (!WinHelpA(window, path.c_str(), HELP_CONTENTS, 0)) return false;
    // Kept for closing the viewer when the program ends; the viewer knows its caller by both.
    st_.helpFile = path;
    st_.helpOwner = window;
    return true;
}

void Win32Platform::closeHelp() {
    if (st_.helpFile.empty()) return;
    // As Windows programs do: the help a program opened goes with it.
    WinHelpA(st_.helpOwner, st_.helpFile.c_str(), HELP_QUIT, 0);
    st_.helpFile.clear();
    st_.helpOwner = nullptr;
}

bool Win32Platform::openDocument(WindowId owner, const std::string& path) {
    if (!FileExists(path)) return false;
    // ShellExecute reports success with a value above 32.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(slot(owner).hwnd, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

void Win32Platform::showMessage(WindowId owner, const std::string& text) {
    MessageBoxA(slot(owner).hwnd, text.c_str(), kClockTitle, MB_OK | MB_ICONINFORMATION);
}

}  // namespace hv::win32
