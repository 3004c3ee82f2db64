// The program icon for the tray: the images of a Windows icon file (resources/halvane.ico),
// decoded here because the Linux desktops have no loader for it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/surface.h"

namespace hv::lnx {

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;        // row-major, top row first
    std::vector<std::uint8_t> opaque;  // 1 where the icon's mask shows the pixel
};

// Every image of the icon file that decodes: uncompressed DIB entries of 1, 4, 8, 24 or 32 bits
// per pixel with their AND masks (32-bit images use their alpha). Entries that are damaged,
// compressed (PNG) or run past the end of `bytes` are skipped; nothing outside `bytes` is read.
std::vector<IconImage> DecodeIco(std::span<const std::uint8_t> bytes);

// The largest image that fits into w x h, or else the smallest one; nullptr when there is none.
const IconImage* PickIcon(const std::vector<IconImage>& images, int w, int h);

}  // namespace hv::lnx
