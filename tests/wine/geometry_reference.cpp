// Native tool: writes the dial geometry of every case (geometry_cases.h) as bit patterns, the
// reference the 32-bit Windows build is compared with under wine.
// Usage: geometry_reference OUTPUT-FILE
#include <cstdio>

#include "tests/wine/geometry_cases.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: geometry_reference OUTPUT-FILE\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    hv::geometry_cases::ForEachCase([&](const hv::geometry_cases::Case& c) {
        std::fprintf(out, "%s\n", hv::geometry_cases::Format(c).c_str());
    });
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
