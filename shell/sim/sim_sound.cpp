// The single-sound player with the system player's rules, over virtual time: a WAV file "plays"
// for as long as its header says, one sound at a time.
#include <filesystem>
#include <fstream>

#include "base/bytes.h"
#include "platform/win32_args.h"
#include "shell/sim/sim_platform.h"

namespace hv::sim {

namespace {

WavInfo Refuse(std::string why) {
    WavInfo info;
    info.error = std::move(why);
    return info;
}

bool ReadAt(std::istream& in, std::uint64_t at, unsigned char* buf, std::size_t n) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

std::string FileName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

WavInfo ReadWavInfo(std::istream& in) {
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    if (!in || end < 0) return Refuse("unreadable");
    const auto size = static_cast<std::uint64_t>(end);

    unsigned char head[12];
    if (size < 12 || !ReadAt(in, 0, head, 12)) return Refuse("shorter than a RIFF header");
    if (std::string_view(reinterpret_cast<char*>(head), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<char*>(head + 8), 4) != "WAVE")
        return Refuse("not a RIFF WAVE file");

    // Walk the chunks by their headers only; every size is checked against the file before it
    // is used, so a lying header cannot make us read or seek past the end.
    bool haveFormat = false, haveData = false;
    WavInfo info;
    std::uint64_t at = 12;
    while (at + 8 <= size && !(haveFormat && haveData)) {
        unsigned char chunk[8];
        if (!ReadAt(in, at, chunk, 8)) return Refuse("unreadable chunk header");
        const std::uint64_t length = ReadLe32(chunk + 4);
        const std::uint64_t body = at + 8;
        if (length > size - body) return Refuse("chunk runs past the end of the file");
        const std::string_view id(reinterpret_cast<char*>(chunk), 4);
        if (id == "fmt ") {
            if (length < 16) return Refuse("format chunk too short");
            unsigned char fmt[16];
            if (!ReadAt(in, body, fmt, 16)) return Refuse("unreadable format chunk");
            info.byteRate = ReadLe32(fmt + 8);
            haveFormat = true;
        } else if (id == "data") {
            info.dataBytes = length;
            haveData = true;
        }
        at = body + length + (length & 1);  // chunks are padded to an even size
    }
    if (!haveFormat) return Refuse("no format chunk");
    if (!haveData) return Refuse("no data chunk");
    if (info.byteRate == 0) return Refuse("byte rate is zero");
    info.durationMs = (info.dataBytes * 1000 + info.byteRate - 1) / info.byteRate;
    info.ok = true;
    return info;
}

WavInfo ReadWavFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return Refuse("missing");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Refuse("unreadable");
    return ReadWavInfo(in);
}

const SimSound* SimDesktop::playing() {
    if (sound && now >= sound->end) sound.reset();
    return sound ? &*sound : nullptr;
}

bool SimPlatform::playSound(const std::string& path, SoundMode mode) {
    return playSoundFile(path.c_str(), win32args::SoundFlags(mode));
}

void SimPlatform::stopSound() { playSoundFile(nullptr, win32args::kStopSoundFlags); }

bool SimPlatform::playSoundFile(const char* path, unsigned flags) {
    SimSoundRequest rq;
    rq.t = desk_.now;
    rq.flags = flags;
    if (path) rq.file = FileName(path);
    const SimSound* current = desk_.playing();
    Json fields{{"file", path ? Json(rq.file) : Json()}, {"flags", flags}};

    if (!path) {
        if (current) rq.cut = current->file;
        desk_.sound.reset();
        rq.accepted = true;
        rq.outcome = "stopped";
    } else if ((flags & win32args::kSndNoStop) && current) {
        rq.outcome = "refused";
    } else {
        const WavInfo wav = ReadWavFile(path);
        // The player lets go of the old sound before it looks at the new file, so even a
        // request that then plays nothing silences what was playing.
        if (current) rq.cut = current->file;
        desk_.sound.reset();
        if (wav.ok) {
            desk_.sound = SimSound{rq.file, path, desk_.now, desk_.now + wav.durationMs, instance_};
            rq.accepted = true;
            rq.outcome = "playing";
            fields.set("durationMs", wav.durationMs);
        } else {
            // The program never asks for the system's default sound: a missing or damaged file
            // plays nothing.
            rq.outcome = wav.error == "missing" ? "missing" : "malformed";
            fields.set("error", wav.error);
        }
    }
    fields.set("result", rq.accepted);
    fields.set("outcome", rq.outcome);
    if (!rq.cut.empty()) fields.set("cut", rq.cut);
    record("playSound", std::move(fields));
    const bool accepted = rq.accepted;
    desk_.soundRequests.push_back(std::move(rq));
    return accepted;
}

}  // namespace hv::sim
