// Sound through the system's single-sound player, and the help file. Where the system has no
// help viewer for the .hlp file (or there is none beside the program) the HTML help beside it
// opens in the user's browser instead.
#include "shell/win32/win32_platform.h"
// System headers that need <windows.h> first.
#include <mmsystem.h>
#include <shellapi.h>

namespace hv::win32 {

namespace {

bool FileExists(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// "x\halvane.hlp" -> "x\halvane.html".
std::string HtmlSibling(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".html";
    return path.substr(0, dot) + ".html";
}

}  // namespace

bool Win32Platform::playSound(const char* path, unsigned flags) {
    return sndPlaySoundA(path, flags) != FALSE;
}

void Win32Platform::openHelp(WindowId owner, const std::string& path) {
    HWND hwnd = slot(owner).hwnd;
    if (FileExists(path) && WinHelpA(hwnd, path.c_str(), HELP_CONTENTS, 0)) return;
    const std::string html = HtmlSibling(path);
    if (!FileExists(html)) return;
    ShellExecuteA(hwnd, "open", html.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace hv::win32
