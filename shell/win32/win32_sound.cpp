// Sound through the system's single-sound player.
#include "shell/win32/win32_platform.h"
// System headers that need <windows.h> first.
#include <mmsystem.h>

#include "platform/win32_args.h"

namespace hv::win32 {

bool Win32Platform::playSound(const std::string& path, SoundMode mode) {
    return sndPlaySoundA(path.c_str(), win32args::SoundFlags(mode)) != FALSE;
}

void Win32Platform::stopSound() { sndPlaySoundA(nullptr, win32args::kStopSoundFlags); }

}  // namespace hv::win32
