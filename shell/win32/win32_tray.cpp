// The notification-area icon. The clock hands over the record in the system's original 88-byte
// ANSI layout, which is how it is passed on: the icon's callback reaches the clock window.
#include "shell/win32/win32_platform.h"
// System headers that need <windows.h> first.
#include <shellapi.h>

#include <cstddef>
#include <cstring>

namespace hv::win32 {

namespace {

static_assert(sizeof(void*) == 4, "the notification record carries 32-bit handles");
static_assert(offsetof(NOTIFYICONDATAA, szTip) == 24 && sizeof(NOTIFYICONDATAA::szTip) >= 64,
              "the first 88 bytes of NOTIFYICONDATAA are the original record");

void Notify(DWORD message, const NotifyIconRecord& record) {
    NOTIFYICONDATAA data{};
    const std::array<std::uint8_t, 88> bytes = record.bytes();
    std::memcpy(&data, bytes.data(), bytes.size());
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    Shell_NotifyIconA(message, &data);
}

}  // namespace

void Win32Platform::addTrayIcon(const NotifyIconRecord& record) { Notify(NIM_ADD, record); }

void Win32Platform::removeTrayIcon(const NotifyIconRecord& record) { Notify(NIM_DELETE, record); }

}  // namespace hv::win32
