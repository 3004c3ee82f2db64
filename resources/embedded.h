// The resource files built into the program: the bitmaps by id, and they and the icon by name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace hv {

// The bytes of resources/picNN.bmp for the picture ids 2..10 and 12, and of the 2x art
// resources/2x/picNN.bmp for the ids 102..110 (kPicture2x + 2..10); empty for any other id or
// when that file was not there at build time.
std::span<const std::uint8_t> EmbeddedPicture(int id);

// What is added to a picture's id for its art at twice the pixels (the same on Windows).
inline constexpr int kPicture2x = 100;

// The bytes of a built-in file of resources/ by its name ("halvane.ico", "pic12.bmp"); empty
// for any other name (the sounds and help are files beside the program, never built in).
std::span<const std::uint8_t> EmbeddedFile(std::string_view name);

}  // namespace hv
