// Writing a surface as an 8-bit RGB PNG file.
#pragma once

#include <string>

#include "render/surface.h"

namespace hv {

// Writes `s` to `path` (replacing it). On failure returns false with a message in *error (when
// given); a partly written file is removed.
bool WritePng(const std::string& path, const Surface& s, std::string* error);

}  // namespace hv
