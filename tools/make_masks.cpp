// Writes picture 12, the dissolve mask strip, from the mask table as an 8-bit bitmap file.
// Usage: make-masks [OUTPUT.bmp]   (default: resources/pic12.bmp of the source tree)
#include <cstdio>
#include <fstream>
#include <string>

#include "render/dib.h"
#include "render/mask_table.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: make-masks [OUTPUT.bmp]\n");
        return 2;
    }
#ifdef HALVANE_SOURCE_DIR
    const std::string fallback = std::string(HALVANE_SOURCE_DIR) + "/resources/pic12.bmp";
#else
    const std::string fallback = "resources/pic12.bmp";
#endif
    const std::string path = argc == 2 ? argv[1] : fallback;
    const std::vector<std::uint8_t> bytes = hv::EncodeDib8(hv::MakeMaskPicture(), true);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make-masks: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
    return 0;
}
