// Byte layout of the notification-icon record.
#include "engine/types.h"

#include <cstring>

namespace hv {

// Packs the record into 88 zero-filled bytes, each number stored low byte first whatever the
// host's byte order.
std::array<std::uint8_t, 88> NotifyIconRecord::bytes() const {
    std::array<std::uint8_t, 88> out{};
    auto put32 = [&out](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, size);
    put32(4, window);
    put32(8, id);
    put32(12, flags);
    put32(16, callbackMessage);
    put32(20, icon);
    // Six 4-byte fields end at 24, which leaves 64 bytes for the tip.
    std::memcpy(out.data() + 24, tip.data(), tip.size());
    return out;
}

}  // namespace hv
