// The single-sound player behind playSound: the WAV reader and the player that sends the
// samples to ALSA from one worker thread. Linux has no asynchronous "play this file" call, and
// feeding a PCM device blocks, so this is the one place the backend runs a second thread; the
// program's logic never runs on it. Without a sound device a sound "plays" silently for as
// long as its samples last, so a request that may not interrupt is refused just as it would be.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace hv::x11 {

// An uncompressed PCM WAV file: 8-bit unsigned or 16-bit signed samples, mono or stereo.
struct WavSound {
    unsigned channels = 0;
    unsigned sampleRate = 0;
    unsigned bitsPerSample = 0;
    std::vector<std::uint8_t> samples;  // interleaved frames, whole frames only
    std::uint64_t frames() const { return samples.size() / (channels * (bitsPerSample / 8)); }
    std::uint64_t durationMs() const { return (frames() * 1000 + sampleRate - 1) / sampleRate; }
};

// Reads a RIFF WAVE image. Chunks are walked by their headers, every size checked against the
// bytes before it is used. False with a reason in *error for anything else.
bool ParseWav(std::span<const std::uint8_t> bytes, WavSound& out, std::string* error);
// The file at `path`; a missing or unreadable file is refused like a malformed one.
bool LoadWav(const std::string& path, WavSound& out, std::string* error);

class SoundPlayer {
public:
    // `useDevice` false: never open a device, every sound plays silently (tests).
    explicit SoundPlayer(bool useDevice);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts `sound`, cutting whatever plays.
    void start(std::shared_ptr<const WavSound> sound);
    // Cuts whatever plays; the device stops at once.
    void stop();
    // True from start() until the last sample has been played (or stop()).
    bool playing();
    // Blocks until nothing plays.
    void waitUntilDone();
    // Whether sounds reach a device (false: silent timing only). Valid after the first sound.
    bool deviceUsed();

private:
    void worker();
    bool cancelled(std::uint64_t generation);
    void playOnDevice(const WavSound& sound, std::uint64_t generation, bool& played);
    void playSilently(const WavSound& sound, std::uint64_t generation);
    void wake();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<const WavSound> next_;
    std::uint64_t generation_ = 0;
    bool playing_ = false;
    bool quit_ = false;
    bool useDevice_;
    bool deviceUsed_ = false;
    int wakeFd_ = -1;  // an eventfd that interrupts the worker's wait on the device
    std::thread thread_;
};

}  // namespace hv::x11
