// libFuzzer target for the settings file: any bytes must parse without a crash or a read past
// the end, writing back what was parsed must reproduce the record it came from, and loading and
// saving through a real file must do the same while keeping the file's tail.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings_file.h"
#include "shell/posix/posix_settings_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// One scratch file per fuzzing process, made by mkstemp in TMPDIR (so parallel fuzzing jobs
// never share one), removed when the process ends normally.
struct ScratchFile {
    std::string path;
    ScratchFile() {
        path = (std::filesystem::temp_directory_path() / "halvane-fuzz-XXXXXX").string();
        const int fd = ::mkstemp(path.data());
        Check(fd >= 0);
        ::close(fd);
    }
    ~ScratchFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

ScratchFile& Scratch() {
    static ScratchFile file;
    return file;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Check(f.good());
}

// A cheap hash so the same input always takes the same path (a crash then reproduces).
std::uint32_t Hash(std::span<const std::uint8_t> bytes) {
    std::uint32_t h = 2166136261u;
    for (std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

// Steering towards long texts. The parser takes the same path for a text of 5 bytes and of
// 60000, so by coverage alone libFuzzer keeps only short inputs and hardly ever makes a long
// record. Each length class (the text length's bit width, whole record or cut short) therefore
// calls a function of its own: reaching a new class is new coverage, and the input is kept.
template <std::size_t Class>
[[gnu::noinline]] void Reached() {
    asm volatile("" ::"i"(Class));
}

template <std::size_t... Classes>
void ReachClass(std::size_t c, std::index_sequence<Classes...>) {
    ((c == Classes ? Reached<Classes>() : void()), ...);
}

void SteerByLength(std::span<const std::uint8_t> in) {
    if (in.size() < 4) return;
    const std::size_t length = static_cast<std::size_t>(in[2] | (in[3] << 8));
    const bool whole = in.size() >= 16 + length;
    ReachClass(static_cast<std::size_t>(std::bit_width(length)) * 2 + (whole ? 1 : 0), std::make_index_sequence<34>());
}

void CheckBytes(std::span<const std::uint8_t> in, const hv::SettingsRecord& r) {
    const Bytes out = hv::SerializeSettings(r);
    Check(out.size() == 16 + r.reservedText.size());
    // Whenever the input holds a whole record, writing back gives exactly its first 16 + L bytes.
    if (in.size() >= 4) {
        const std::size_t length = static_cast<std::size_t>(in[2] | (in[3] << 8));
        if (in.size() >= 16 + length) {
            Check(out.size() == 16 + length);
            Check(std::memcmp(out.data(), in.data(), out.size()) == 0);
        }
    }
    // What is written always reads back the same, whatever was damaged in the input: the record
    // alone, or with the place extension when the place needs one.
    const Bytes head = hv::SettingsFileHead(r, {});
    Check(std::equal(out.begin(), out.end(), head.begin()));
    Check(hv::ParseSettings(head) == r);
    Check((head.size() > out.size()) == r.widePlace);
}

void CheckStartup(const hv::SettingsRecord& r) {
    // Ordinary, huge, tiny and nonsensical screens: the position must saturate, never wrap.
    struct Screen {
        double w, h;
        int tx, ty;
    };
    static const Screen screens[] = {
        {15360, 11520, 15, 15}, {60000, 45000, 15, 15}, {1500, 1500, 12, 12},
        {-1e12, 1e12, 15, 15},  {1e308, -1e308, 1, 1},  {std::nan(""), std::nan(""), 15, 15},
    };
    for (const Screen& s : screens) {
        hv::SettingsRecord after = r;
        hv::ApplyStartupSettings(after, s.w, s.h, s.tx, s.ty);
        Check(after.initialised != 0);
        Check(after.reservedText == r.reservedText && after.reservedByte == r.reservedByte);
        if (r.initialised != 0) {
            Check(after.face == r.face && after.chime == r.chime && after.music == r.music &&
                  after.autoHide == r.autoHide);
            // The check only ever moves the clock towards the screen: back from the right and
            // bottom, or in from far above or left of it, never past the top left corner.
            Check(after.left <= r.left || (r.left < 0 && after.left <= 0));
            Check(after.top <= r.top || (r.top < 0 && after.top <= 0));
        }
    }
    // Desktops of several monitors, with a negative origin where one lies left of or above the
    // primary, and nonsensical ones: a place only ever moves towards the desktop, back from its
    // right and bottom or in to its left and top edge, never past them.
    static const hv::DesktopTwips desktops[] = {
        {-19200, 0, 34560, 11520},        {-38400, -3000, 53760, 21600}, {0, -16200, 15360, 27720},
        {-1e12, -1e12, 2e12, 2e12},       {1e308, 1e308, -1e308, 1e308},
        {std::nan(""), 0, 15360, 11520},
    };
    for (const hv::DesktopTwips& d : desktops) {
        hv::SettingsRecord after = r;
        hv::ApplyStartupSettings(after, d, 15360, 15, 15);
        Check(after.initialised != 0);
        Check(after.reservedText == r.reservedText && after.reservedByte == r.reservedByte);
        if (r.initialised == 0) continue;
        Check(after.face == r.face && after.chime == r.chime && after.music == r.music && after.autoHide == r.autoHide);
        const hv::PointI was = hv::SettingsPlace(r), now = hv::SettingsPlace(after);
        Check(now.x <= was.x || (was.x < d.left && now.x <= d.left + 0.5));
        Check(now.y <= was.y || (was.y < d.top && now.y <= d.top + 0.5));
    }
}

void CheckFile(std::span<const std::uint8_t> in, const hv::SettingsRecord& parsed) {
    const std::string& path = Scratch().path;
    WriteAll(path, in);
    hv::SettingsRecord loaded;
    Check(hv::posix::LoadSettings(path, loaded));
    Check(loaded == parsed);
    Check(ReadAll(path) == Bytes(in.begin(), in.end()));  // loading changes nothing

    Check(hv::posix::SaveSettings(path, loaded));
    const std::size_t record = 16 + loaded.reservedText.size();
    const Bytes out = hv::SettingsFileHead(loaded, in.size() > record ? in.subspan(record) : std::span<const std::uint8_t>{});
    Bytes expected(in.begin(), in.end());
    if (expected.size() < out.size()) expected.resize(out.size());
    std::copy(out.begin(), out.end(), expected.begin());
    Check(ReadAll(path) == expected);  // the record (and extension) at offset 0, the tail kept
    hv::SettingsRecord again;
    Check(hv::posix::LoadSettings(path, again) && again == loaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    SteerByLength(in);
    const hv::SettingsRecord r = hv::ParseSettings(in);
    CheckBytes(in, r);
    CheckStartup(r);
    // The file round trip costs real I/O; every eighth input is plenty to cover it.
    if (Hash(in) % 8 == 0) CheckFile(in, r);
    return 0;
}
