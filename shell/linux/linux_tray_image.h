// The tray icon's picture at the size a tray or a status host asks for: the program icon's best
// image scaled with alpha, and the byte layout a StatusNotifierItem's IconPixmap carries.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/linux/linux_icon.h"

namespace hv::lnx {

// A square picture with straight (not premultiplied) alpha, each pixel 0xAARRGGBB.
struct ArgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // row-major, top row first
};

// The icon at `side` x `side` pixels: an image of exactly that size as it is; otherwise the
// smallest image larger than `side` (or the largest, when none is) scaled by area averaging,
// which leaves partly covered pixels at the outline half transparent rather than jagged. Empty
// when there are no images or `side` is not positive; `side` is capped at 256.
ArgbImage ScaledIcon(const std::vector<IconImage>& images, int side);

// The pixels as ARGB32 in network byte order (A, R, G, B per pixel), the layout of an
// IconPixmap entry's bytes.
std::vector<std::uint8_t> NetworkArgb(const ArgbImage& image);

// `pixel` over a background colour (0x00RRGGBB), the result as 0x00RRGGBB.
std::uint32_t Over(std::uint32_t pixel, std::uint32_t background);

// `pixel` premultiplied by its alpha, as an ARGB visual's pixel wants it.
std::uint32_t Premultiplied(std::uint32_t pixel);

}  // namespace hv::lnx
