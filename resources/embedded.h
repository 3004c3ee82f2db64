// The resource files built into the program: the bitmaps by id, and they and the icon by name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace hv {

// The bytes of resources/picNN.bmp for the picture ids 2..10 and 12; empty for any other id or
// when that file was not there at build time.
std::span<const std::uint8_t> EmbeddedPicture(int id);

// The bytes of a built-in file of resources/ by its name ("halvane.ico", "pic12.bmp"); empty
// for any other name (the sounds and help are files beside the program, never built in).
std::span<const std::uint8_t> EmbeddedFile(std::string_view name);

}  // namespace hv
