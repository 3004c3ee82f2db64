// A 64-bit fingerprint of a picture (its size and every pixel), cheap enough to take of every
// frame the program shows, so two frames can be told apart in a record without keeping them.
#pragma once

#include <cstdint>
#include <span>

#include "render/surface.h"

namespace hv {

// Equal pictures give equal fingerprints. A change of any one pixel, or of the size, always
// gives a different one; other changes do unless by a chance of about 2^-64. The values are
// not stable across program versions and must not be stored.
std::uint64_t PixelFingerprint(std::span<const Colour> pixels, int width, int height);
inline std::uint64_t PixelFingerprint(const Surface& s) { return PixelFingerprint(s.pixels(), s.width(), s.height()); }

}  // namespace hv
