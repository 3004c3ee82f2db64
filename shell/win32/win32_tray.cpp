// The notification-area icon, passed in the system's original 88-byte ANSI record; the icon's
// callback reaches the clock window as a mouse move.
#include "shell/win32/win32_platform.h"
// System headers that need <windows.h> first.
#include <shellapi.h>

#include <cstddef>
#include <cstring>

#include "platform/win32_args.h"

namespace hv::win32 {

namespace {

static_assert(sizeof(void*) == 4, "the notification record carries 32-bit handles");
static_assert(offsetof(NOTIFYICONDATAA, szTip) == 24 && sizeof(NOTIFYICONDATAA::szTip) >= 64,
              "the first 88 bytes of NOTIFYICONDATAA are the original record");

void Notify(DWORD message, const std::array<std::uint8_t, win32args::kTrayRecordSize>& bytes) {
    NOTIFYICONDATAA data{};
    std::memcpy(&data, bytes.data(), bytes.size());
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    Shell_NotifyIconA(message, &data);
}

std::uint32_t Handle(const void* h) { return static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(h)); }

}  // namespace

void Win32Platform::addTrayIcon(const std::string& tip) {
    Notify(NIM_ADD, win32args::TrayRecord(Handle(slot(WindowId::Clock).hwnd), Handle(st_.icon), tip));
}

void Win32Platform::removeTrayIcon() {
    // The icon is known by its window and id; the rest of the record is not read.
    Notify(NIM_DELETE, win32args::TrayRecord(Handle(slot(WindowId::Clock).hwnd), Handle(st_.icon), ""));
}

}  // namespace hv::win32
