// The single-sound player with the system player's rules, over virtual time: a WAV file "plays"
// for as long as its header says (read by the one WAV reader), one sound at a time.
#include "platform/win32_args.h"
#include "shell/posix/posix_files.h"
#include "shell/sim/sim_platform.h"
#include "sound/wav.h"

namespace hv::sim {

namespace {

std::string FileName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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
        WavInfo wav;
        std::string error;
        const bool readable = posix::ReadWavFile(path, wav, &error);
        // Whatever is no ordinary file (a folder, a FIFO) counts as missing, as it always has.
        if (error == "not a file") error = "missing";
        // The player lets go of the old sound before it looks at the new file, so even a
        // request that then plays nothing silences what was playing.
        if (current) rq.cut = current->file;
        desk_.sound.reset();
        if (readable) {
            const std::uint64_t ms = wav.playingMs();
            desk_.sound = SimSound{rq.file, path, desk_.now, desk_.now + ms, instance_};
            rq.accepted = true;
            rq.outcome = "playing";
            fields.set("durationMs", ms);
        } else {
            // The program never asks for the system's default sound: a missing or damaged file
            // plays nothing.
            rq.outcome = error == "missing" ? "missing" : "malformed";
            fields.set("error", error);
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
