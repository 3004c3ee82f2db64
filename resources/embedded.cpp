// Lookup of the resource byte arrays the build generates from the files in resources/.
#include "resources/embedded.h"

#include <cstdio>

namespace hv::embedded_data {
struct EmbeddedEntry {
    const char* name;
    const std::span<const std::uint8_t>* bytes;
};
}  // namespace hv::embedded_data

#include "embedded_index.inc"

namespace hv {

std::span<const std::uint8_t> EmbeddedFile(std::string_view name) {
    for (const embedded_data::EmbeddedEntry& e : embedded_data::kEmbedded)
        if (e.name && name == e.name) return *e.bytes;
    return {};
}

std::span<const std::uint8_t> EmbeddedPicture(int id) {
    const bool twice = id >= kPicture2x + 2 && id <= kPicture2x + 10;
    if (!((id >= 2 && id <= 10) || id == 12 || twice)) return {};
    char name[24];
    std::snprintf(name, sizeof name, twice ? "2x/pic%02d.bmp" : "pic%02d.bmp", twice ? id - kPicture2x : id);
    return EmbeddedFile(name);
}

}  // namespace hv
