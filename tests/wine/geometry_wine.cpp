// Under wine: the 32-bit Windows build computes the same dial angles, bit for bit, as the native
// 64-bit build, and hand vectors within 1e-12 (the two C libraries' cos and sin may differ in
// the last bit). Reads the reference the native build wrote.
// Usage: geometry_wine.exe NATIVE-BINARY-DIR
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/wine/geometry_cases.h"

namespace gc = hv::geometry_cases;

namespace {

// Cuts a line at each bar and keeps empty fields. The result has at least one part even for an
// empty line, so r[0] below always exists.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = line.find('|', start);
        // At the last field bar is npos; the count is then larger than what is left, and substr
        // stops at the end of the line.
        parts.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos) return parts;
        start = bar + 1;
    }
}

// Takes exactly the 16 digits that Format writes for a double, and leaves value untouched when it
// returns false.
bool ParseBits(const std::string& text, double& value) {
    if (text.size() != 16) return false;
    char* end = nullptr;
    const unsigned long long b = std::strtoull(text.c_str(), &end, 16);
    if (end != text.c_str() + 16) return false;
    value = gc::FromBits(b);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: geometry_wine.exe NATIVE-BINARY-DIR\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/tests/wine/geometry_reference.txt";
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "geometry_wine: cannot read the reference %s (build the native tree first)\n",
                     path.c_str());
        return 2;
    }
    std::vector<std::string> reference;
    char buf[256];
    // Format builds its lines in 128 bytes, so each one fits this buffer whole with its newline.
    while (std::fgets(buf, sizeof buf, in)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        reference.push_back(line);
    }
    std::fclose(in);

    std::size_t index = 0, failures = 0, compared = 0;
    // Every failure counts towards the total and the exit code, but only the first 20 are printed.
    auto fail = [&](const std::string& what) {
        if (++failures <= 20) std::printf("MISMATCH %s\n", what.c_str());
    };
    // Walks the cases and the reference in step, one line per case, relying on ForEachCase giving
    // the same order in both builds.
    gc::ForEachCase([&](const gc::Case& c) {
        const std::string mine = gc::Format(c);
        if (index >= reference.size()) {
            fail("missing in reference: " + mine);
            ++index;
            return;
        }
        const std::string& ref = reference[index++];
        ++compared;
        const std::vector<std::string> r = Split(ref), m = Split(mine);
        // Different keys mean the two sides are out of step, so comparing their angles would say
        // nothing.
        if (r[0] != m[0]) {
            fail("case order differs: reference " + r[0] + ", here " + m[0]);
            return;
        }
        // The sizes are compared first, so r[1] is read only when the reference line has as many
        // fields as ours. Equal hex text means equal bits, so even 0.0 and -0.0 count as
        // different.
        if (r.size() != m.size() || r[1] != m[1]) {  // angle bits, or sweep now
            fail("angle: reference " + ref + ", here " + mine);
            return;
        }
        // A "sweep" line has two fields and no vector, and is fully compared by now.
        if (r.size() != 4) return;
        double rx = 0, ry = 0, mx = 0, my = 0;
        if (!ParseBits(r[2], rx) || !ParseBits(r[3], ry) || !ParseBits(m[2], mx) || !ParseBits(m[3], my)) {
            fail("unreadable vector: " + ref);
            return;
        }
        // Written as a negated <= so that a NaN on either side fails; a plain > would be false for
        // NaN and let it pass.
        if (!(std::fabs(rx - mx) <= 1e-12) || !(std::fabs(ry - my) <= 1e-12))
            fail("vector: reference " + ref + ", here " + mine);
    });
    if (index != reference.size()) fail("reference has " + std::to_string(reference.size() - index) + " extra lines");
    if (compared == 0) fail("the reference is empty");

    std::printf("geometry: %zu cases compared with the native build, %zu mismatches\n", compared, failures);
    // 1 means the geometry differs; 2, returned earlier, means the comparison could not run.
    return failures == 0 ? 0 : 1;
}
