// The resource files built into the program: the bitmaps by id and the other shipped files by name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace hv {

// The bytes of resources/picNN.bmp for the picture ids 2..10 and 12; empty for any other id or
// when that file was not there at build time.
std::span<const std::uint8_t> EmbeddedPicture(int id);

// The bytes of a shipped file of resources/ by its name ("chime01.wav", "halvane.ico", ...);
// empty when there is no such file.
std::span<const std::uint8_t> EmbeddedFile(std::string_view name);

}  // namespace hv
