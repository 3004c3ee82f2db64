// The single-sound player behind playSound: WAV files opened through the one header reader
// and the player that streams their samples to ALSA from one worker thread. Linux has no
// asynchronous "play this file" call, and feeding a PCM device blocks, so this is the one place
// the backend runs a second thread; the program's logic never runs on it. Without a sound
// device a sound "plays" silently for as long as its samples last, so a request that may not
// interrupt is refused just as it would be.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "sound/wav.h"

namespace hv::lnx {

// A WAV file opened for playing: its header read, the file kept open so the player streams
// the samples from it in small blocks (the music is never held whole in memory).
class WavStream {
public:
    WavStream(int fd, const WavInfo& info) : fd_(fd), info_(info) {}
    ~WavStream();
    WavStream(const WavStream&) = delete;
    WavStream& operator=(const WavStream&) = delete;

    const WavInfo& info() const { return info_; }
    std::uint64_t frames() const { return info_.frames(); }
    std::uint64_t durationMs() const { return info_.durationMs(); }
    // Up to out.size() bytes of the samples from `at` (counted from the first sample) on; the
    // count read, 0 at the end or when the file can no longer be read.
    std::size_t read(std::uint64_t at, std::span<std::uint8_t> out) const;

private:
    int fd_;
    WavInfo info_;
};

// Opens the file at `path` and reads its header; a missing, unreadable, damaged or unplayable
// file is refused with a reason in *error ("missing" when there is no such file).
std::shared_ptr<const WavStream> OpenWav(const std::string& path, std::string* error);

class SoundPlayer {
public:
    // `useDevice` false: never open a device, every sound plays silently (tests).
    explicit SoundPlayer(bool useDevice);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts `sound`, cutting whatever plays.
    void start(std::shared_ptr<const WavStream> sound);
    // Cuts whatever plays; the device stops at once.
    void stop();
    // True from start() until the last sample has been played (or stop()).
    bool playing();
    // Blocks until nothing plays.
    void waitUntilDone();
    // Whether sounds reach a device (false: silent timing only). Valid after the first sound.
    bool deviceUsed();
    // Becomes readable when a sound has played to its end (not when it was cut or stopped);
    // the loop then calls takeEnded(). -1 when it could not be made.
    int endedFd() const { return endedFd_; }
    // Reads what endedFd() holds: true when a sound ended and nothing plays now.
    bool takeEnded();

private:
    void worker();
    bool cancelled(std::uint64_t generation);
    void playOnDevice(const WavStream& sound, std::uint64_t generation, bool& played);
    void playSilently(const WavStream& sound, std::uint64_t generation);
    void wake();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<const WavStream> next_;
    std::uint64_t generation_ = 0;
    bool playing_ = false;
    bool quit_ = false;
    bool useDevice_;
    bool deviceUsed_ = false;
    int wakeFd_ = -1;   // an eventfd that interrupts the worker's wait on the device
    int endedFd_ = -1;  // an eventfd the worker signals when a sound has played out
    std::thread thread_;
};

// The platform's playSound on `player`: false when the sound is refused (OnlyIfSilent while
// another plays) or its file cannot be played; whatever played before stops either way.
bool PlaySound(SoundPlayer& player, const std::string& path, SoundMode mode);

}  // namespace hv::lnx
