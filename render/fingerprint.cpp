// The frame fingerprint: four independent lanes, each taking every fourth pair of pixels, so
// the lanes' multiplies run side by side instead of each waiting on the one before, as they do
// in a hash that folds in one pixel at a time. Each step is a bijection of its lane (xor,
// multiply by an odd constant, rotate), which is why a single changed pixel can never go
// unnoticed; the final mix spreads every bit over the whole result.
#include "render/fingerprint.h"

#include <bit>
#include <cstring>

namespace hv {

namespace {

constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ull;  // odd: the multiply is invertible
constexpr std::uint64_t kMix1 = 0xFF51AFD7ED558CCDull;
constexpr std::uint64_t kMix2 = 0xC4CEB9FE1A85EC53ull;

inline std::uint64_t Step(std::uint64_t lane, std::uint64_t word) { return std::rotl((lane ^ word) * kStep, 29); }

inline std::uint64_t Pair(const Colour* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline std::uint64_t Spread(std::uint64_t h) {
    h ^= h >> 33;
    h *= kMix1;
    h ^= h >> 29;
    h *= kMix2;
    h ^= h >> 32;
    return h;
}

}  // namespace

std::uint64_t PixelFingerprint(std::span<const Colour> pixels, int width, int height) {
    const std::uint64_t size = static_cast<std::uint64_t>(static_cast<std::uint32_t>(width)) << 32 |
                               static_cast<std::uint32_t>(height);
    // Four lanes are enough to keep the multiplier busy every cycle; they are plain variables
    // so they stay in registers.
    std::uint64_t l0 = 0x243F6A8885A308D3ull ^ size, l1 = 0x13198A2E03707344ull, l2 = 0xA4093822299F31D0ull,
                  l3 = 0x082EFA98EC4E6C89ull ^ pixels.size();
    const Colour* p = pixels.data();
    std::size_t n = pixels.size();
    for (; n >= 8; n -= 8, p += 8) {
        l0 = Step(l0, Pair(p));
        l1 = Step(l1, Pair(p + 2));
        l2 = Step(l2, Pair(p + 4));
        l3 = Step(l3, Pair(p + 6));
    }
    for (; n >= 2; n -= 2, p += 2) l0 = Step(l0, Pair(p));
    if (n == 1) l1 = Step(l1, *p);
    // Each lane enters the sum through its own rotation; with the others fixed the sum is a
    // bijection of every lane.
    return Spread(std::rotl(l0, 1) + std::rotl(l1, 17) + std::rotl(l2, 31) + std::rotl(l3, 47));
}

}  // namespace hv
