// Sound through the system's single-sound player, the help file in the system's help viewer,
// and documents in the viewer the system associates with them.
#include "shell/win32/win32_platform.h"
// System headers that need <windows.h> first.
#include <mmsystem.h>
#include <shellapi.h>

#include "platform/win32_args.h"

namespace hv::win32 {

namespace {

bool FileExists(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool Win32Platform::playSound(const std::string& path, SoundMode mode) {
    return sndPlaySoundA(path.c_str(), win32args::SoundFlags(mode)) != FALSE;
}

void Win32Platform::stopSound() { sndPlaySoundA(nullptr, win32args::kStopSoundFlags); }

bool Win32Platform::openHelp(WindowId owner, const std::string& path) {
    return FileExists(path) && WinHelpA(slot(owner).hwnd, path.c_str(), HELP_CONTENTS, 0) != FALSE;
}

bool Win32Platform::openDocument(WindowId owner, const std::string& path) {
    if (!FileExists(path)) return false;
    // ShellExecute reports success with a value above 32.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(slot(owner).hwnd, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace hv::win32
