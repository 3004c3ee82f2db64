// The exact arguments the Windows build passes to the system for the platform's neutral calls:
// z-order flags, sound flags and the notification-icon record. Portable, so the simulator can
// record the same values the Windows program uses.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace hv::win32args {

// SetWindowPos flags.
inline constexpr unsigned kSwpNoSize = 0x0001;
inline constexpr unsigned kSwpNoMove = 0x0002;
inline constexpr unsigned kSwpNoActivate = 0x0010;
inline constexpr unsigned kSwpShowWindow = 0x0040;
// The flags of a topmost / not-topmost change: shown, in place, activated or not.
unsigned TopmostFlags(Activation activation);

// PlaySound flags.
inline constexpr unsigned kSndAsync = 0x0001;
inline constexpr unsigned kSndNoDefault = 0x0002;
inline constexpr unsigned kSndNoStop = 0x0010;
// The flags of a sound request, and of the stop request (a null sound).
unsigned SoundFlags(SoundMode mode);
inline constexpr unsigned kStopSoundFlags = kSndNoDefault;

// The notification icon: the record's callback message is a mouse move (WM_MOUSEMOVE) to the
// clock window whose x is the mouse message on the icon.
inline constexpr std::uint32_t kTrayCallbackMessage = 0x0200;
inline constexpr std::uint32_t kTrayLeftButtonDown = 0x0201;   // WM_LBUTTONDOWN
inline constexpr std::uint32_t kTrayRightButtonDown = 0x0204;  // WM_RBUTTONDOWN
// The tray button a callback's mouse message stands for, or None for the others.
MouseButton TrayButtonOf(std::uint32_t mouseMessage);

inline constexpr std::size_t kTrayRecordSize = 88;
inline constexpr std::size_t kTrayTipSize = 64;
// The ANSI notification-icon record (NOTIFYICONDATAA of the first shell version) for icon id 1
// of `window`, with message, icon and tip: the tip padded with blanks after its terminating
// NUL, cut to 63 characters.
std::array<std::uint8_t, kTrayRecordSize> TrayRecord(std::uint32_t window, std::uint32_t icon, const std::string& tip);
// The record before any icon was added: no window, no icon, an empty tip.
std::array<std::uint8_t, kTrayRecordSize> EmptyTrayRecord();

// The device scale of the Windows program: 2 on a monitor of 144 dpi and more where the system
// tells each window its monitor's dpi (GetDpiForWindow, Windows 10 and later), else 1: older
// systems keep the program as it always was, sized in twips from the system dpi at 1x.
int DeviceScaleForDpi(int dpi, bool perWindowDpi);
// WM_DPICHANGED, which a per-monitor aware window gets when it moves onto a monitor of another
// dpi (or that monitor's dpi changes); its wParam's low word is the new dpi.
inline constexpr std::uint32_t kWmDpiChanged = 0x02E0;

}  // namespace hv::win32args
