// The Windows arguments of the neutral platform calls.
#include "platform/win32_args.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"

namespace hv::win32args {

namespace {

constexpr std::uint32_t kTrayFlags = 7;  // NIF_MESSAGE | NIF_ICON | NIF_TIP

// The tip starts after six 32-bit fields, so `tipBytes` may be at most 64: 24 + 64 fills the
// 88-byte record exactly, and a longer copy would run past the array.
std::array<std::uint8_t, kTrayRecordSize> Record(std::uint32_t window, std::uint32_t icon, const char* tip,
                                                 std::size_t tipBytes) {
    std::array<std::uint8_t, kTrayRecordSize> out{};
    WriteLe32(out.data() + 0, static_cast<std::uint32_t>(kTrayRecordSize));
    WriteLe32(out.data() + 4, window);
    WriteLe32(out.data() + 8, 1);  // icon id
    WriteLe32(out.data() + 12, kTrayFlags);
    WriteLe32(out.data() + 16, kTrayCallbackMessage);
    WriteLe32(out.data() + 20, icon);
    std::memcpy(out.data() + 24, tip, tipBytes);
    return out;
}

}  // namespace

unsigned TopmostFlags(Activation activation) {
    // No-move and no-size make SetWindowPos ignore its place and size arguments. Activate yields
    // 0x43, NoActivate 0x53.
    const unsigned flags = kSwpShowWindow | kSwpNoMove | kSwpNoSize;
    return activation == Activation::NoActivate ? flags | kSwpNoActivate : flags;
}

unsigned SoundFlags(SoundMode mode) {
    // Without the no-default flag, PlaySound would play the system's default sound when the file
    // is missing.
    const unsigned flags = kSndAsync | kSndNoDefault;
    return mode == SoundMode::OnlyIfSilent ? flags | kSndNoStop : flags;
}

// Both conditions must hold: 144 with `perWindowDpi` gives 2, while 143, or 192 without it, gives
// 1.
int DeviceScaleForDpi(int dpi, bool perWindowDpi) { return perWindowDpi && dpi >= 144 ? 2 : 1; }

MouseButton TrayButtonOf(std::uint32_t mouseMessage) {
    switch (mouseMessage) {
        case kTrayLeftButtonDown: return MouseButton::Left;
        case kTrayRightButtonDown: return MouseButton::Right;
        default: return MouseButton::None;
    }
}

std::array<std::uint8_t, kTrayRecordSize> TrayRecord(std::uint32_t window, std::uint32_t icon, const std::string& tip) {
    char text[kTrayTipSize];
    // Filling first leaves no indeterminate bytes behind the NUL, since all 64 are copied into the
    // record.
    std::fill(std::begin(text), std::end(text), ' ');
    // Reserves the last byte for the NUL: a 100-byte tip gives n = 63.
    const std::size_t n = std::min(tip.size(), kTrayTipSize - 1);
    std::memcpy(text, tip.data(), n);
    text[n] = '\0';
    return Record(window, icon, text, kTrayTipSize);
}

std::array<std::uint8_t, kTrayRecordSize> EmptyTrayRecord() {
    static constexpr char kNone[kTrayTipSize] = {};
    // Size, icon id, flags and callback message are still filled in here.
    return Record(0, 0, kNone, kTrayTipSize);
}

}  // namespace hv::win32args
