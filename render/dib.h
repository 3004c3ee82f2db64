// Reading and writing 8-bit palettized device-independent bitmaps: the one decoder every
// platform uses for the picture resources, and the small encoder the tools write them with.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/surface.h"

namespace hv {

// The largest bitmap accepted: the program's pictures are a few hundred pixels a side, and with
// these bounds a decoded picture takes at most 20 MB whatever a file's header claims.
inline constexpr int kDibMaxSide = 4096;
inline constexpr long long kDibMaxPixels = 4096LL * 1024;

// Accepts 8 bpp BI_RGB bitmaps with or without the 14-byte "BM" file header, an info header of
// 40 bytes or a larger (V4/V5) one, bottom-up or top-down rows. On success fills `out` (rows top
// first) and returns true; otherwise leaves `out` untouched, sets *error (when given) and
// returns false. Never reads outside `bytes`.
bool DecodeDib(std::span<const std::uint8_t> bytes, Picture& out, std::string* error);

// Writes `pic` as an 8 bpp bottom-up bitmap with a 40-byte info header, with or without the file
// header. Uses pic.palette and pic.indices when they describe the pixels; otherwise builds a
// palette from the pixels. Returns an empty vector when the picture cannot be written (more than
// 256 colours, inconsistent sizes).
std::vector<std::uint8_t> EncodeDib8(const Picture& pic, bool withFileHeader);

}  // namespace hv
