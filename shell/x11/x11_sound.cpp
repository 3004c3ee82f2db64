// The WAV reader and the sound worker. The main thread decides every request at once (it holds
// the "playing" state under the mutex, so a refused request is refused exactly while a sound is
// still audible); the worker only turns samples into sound and clears "playing" at the end of
// the sound it was given, never of a newer one.
#include "shell/x11/x11_sound.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string_view>

#if HALVANE_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include "shell/x11/x11_xlib.h"

namespace hv::x11 {

namespace {

std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool Refuse(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

constexpr std::uint32_t kFormatPcm = 1;
constexpr std::uint32_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kMaxFileBytes = 256u << 20;

#if HALVANE_HAVE_ALSA
// ALSA reports a missing card on stderr by itself; a clock without a sound card is normal.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

}  // namespace

bool ParseWav(std::span<const std::uint8_t> bytes, WavSound& out, std::string* error) {
    const std::size_t size = bytes.size();
    const std::uint8_t* d = bytes.data();
    if (size < 12) return Refuse(error, "shorter than a RIFF header");
    if (std::string_view(reinterpret_cast<const char*>(d), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<const char*>(d + 8), 4) != "WAVE")
        return Refuse(error, "not a RIFF WAVE file");
    WavSound w;
    bool haveFormat = false;
    std::span<const std::uint8_t> data;
    bool haveData = false;
    std::size_t at = 12;
    while (at + 8 <= size && !(haveFormat && haveData)) {
        const std::size_t length = Le32(d + at + 4);
        const std::size_t body = at + 8;
        if (length > size - body) return Refuse(error, "chunk runs past the end of the file");
        const std::string_view id(reinterpret_cast<const char*>(d + at), 4);
        if (id == "fmt ") {
            if (length < 16) return Refuse(error, "format chunk too short");
            std::uint32_t tag = Le16(d + body);
            if (tag == kFormatExtensible && length >= 26) tag = Le16(d + body + 24);  // the sub-format's tag
            if (tag != kFormatPcm) return Refuse(error, "not PCM");
            w.channels = Le16(d + body + 2);
            w.sampleRate = Le32(d + body + 4);
            w.bitsPerSample = Le16(d + body + 14);
            haveFormat = true;
        } else if (id == "data") {
            data = bytes.subspan(body, length);
            haveData = true;
        }
        at = body + length + (length & 1);  // chunks are padded to an even size
    }
    if (!haveFormat) return Refuse(error, "no format chunk");
    if (!haveData) return Refuse(error, "no data chunk");
    if (w.channels != 1 && w.channels != 2) return Refuse(error, "not mono or stereo");
    if (w.bitsPerSample != 8 && w.bitsPerSample != 16) return Refuse(error, "not 8 or 16 bits per sample");
    if (w.sampleRate < 1000 || w.sampleRate > 384000) return Refuse(error, "sample rate out of range");
    const std::size_t frameBytes = w.channels * (w.bitsPerSample / 8);
    w.samples.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / frameBytes * frameBytes));
    out = std::move(w);
    return true;
}

bool LoadWav(const std::string& path, WavSound& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Refuse(error, "missing");
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    if (!in || end < 0) return Refuse(error, "unreadable");
    if (static_cast<std::size_t>(end) > kMaxFileBytes) return Refuse(error, "too large");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) return Refuse(error, "unreadable");
    return ParseWav(bytes, out, error);
}

// --- the player ---------------------------------------------------------------------------------

SoundPlayer::SoundPlayer(bool useDevice) : useDevice_(useDevice) {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
#if HALVANE_HAVE_ALSA
    if (useDevice_) snd_lib_error_set_handler(QuietAlsa);
#endif
}

SoundPlayer::~SoundPlayer() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        ++generation_;
    }
    changed_.notify_all();
    wake();
    if (thread_.joinable()) thread_.join();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void SoundPlayer::wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void SoundPlayer::start(std::shared_ptr<const WavSound> sound) {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        next_ = std::move(sound);
        playing_ = next_ != nullptr;
        // The worker starts with the first sound, so a clock that never sounds runs one thread.
        if (!thread_.joinable()) thread_ = std::thread([this] { worker(); });
    }
    changed_.notify_all();
    wake();
}

void SoundPlayer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!playing_ && !next_) return;
        ++generation_;
        next_.reset();
        playing_ = false;
    }
    changed_.notify_all();
    wake();
}

bool SoundPlayer::playing() {
    std::lock_guard lock(mutex_);
    return playing_;
}

bool SoundPlayer::deviceUsed() {
    std::lock_guard lock(mutex_);
    return deviceUsed_;
}

void SoundPlayer::waitUntilDone() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !playing_; });
}

bool SoundPlayer::cancelled(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    return quit_ || generation_ != generation;
}

void SoundPlayer::worker() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        changed_.wait(lock, [this] { return quit_ || next_; });
        if (quit_) break;
        const std::shared_ptr<const WavSound> sound = std::move(next_);
        next_.reset();
        const std::uint64_t generation = generation_;
        lock.unlock();
        bool played = false;
        if (useDevice_) playOnDevice(*sound, generation, played);
        if (!played) playSilently(*sound, generation);
        lock.lock();
        if (generation_ == generation) playing_ = false;
        changed_.notify_all();
    }
}

void SoundPlayer::playSilently(const WavSound& sound, std::uint64_t generation) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(sound.durationMs());
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, until, [&] { return quit_ || generation_ != generation; });
}

void SoundPlayer::playOnDevice([[maybe_unused]] const WavSound& sound, [[maybe_unused]] std::uint64_t generation,
                               bool& played) {
    played = false;
#if HALVANE_HAVE_ALSA
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
    const snd_pcm_format_t format = sound.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, sound.channels, sound.sampleRate, 1,
                           100000) < 0) {
        snd_pcm_close(pcm);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        deviceUsed_ = true;
    }
    played = true;

    // Waits for the device or for a wake-up from the main thread, whichever comes first.
    const int count = snd_pcm_poll_descriptors_count(pcm);
    std::vector<pollfd> fds(static_cast<std::size_t>(count > 0 ? count : 0) + 1);
    if (count > 0) snd_pcm_poll_descriptors(pcm, fds.data(), static_cast<unsigned>(count));
    fds.back() = pollfd{wakeFd_, POLLIN, 0};
    auto waitForDevice = [&](int timeoutMs) {
        poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
        std::uint64_t drained = 0;
        if (fds.back().revents & POLLIN) [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &drained, sizeof drained);
    };

    const std::size_t frameBytes = sound.channels * (sound.bitsPerSample / 8);
    const std::uint64_t total = sound.frames();
    std::uint64_t done = 0;
    while (done < total) {
        if (cancelled(generation)) {
            snd_pcm_drop(pcm);
            snd_pcm_close(pcm);
            return;
        }
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, sound.samples.data() + done * frameBytes,
                                                   static_cast<snd_pcm_uframes_t>(total - done));
        if (n > 0) {
            done += static_cast<std::uint64_t>(n);
        } else if (n == -EAGAIN || n == 0) {
            waitForDevice(100);
        } else if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
            break;  // the device went away; what is left is not heard
        }
    }
    // A sound shorter than the start threshold has not started yet.
    if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm);
    // Let the device play out what it holds, still cut at once by a stop.
    for (;;) {
        if (cancelled(generation)) {
            snd_pcm_drop(pcm);
            break;
        }
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm, &delay) < 0 || delay <= 0) break;
        const auto ms = static_cast<int>(delay * 1000 / static_cast<snd_pcm_sframes_t>(sound.sampleRate));
        const pollfd wake{wakeFd_, POLLIN, 0};
        pollfd one = wake;
        poll(&one, 1, std::min(std::max(ms, 1), 20));
        std::uint64_t drained = 0;
        if (one.revents & POLLIN) [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &drained, sizeof drained);
    }
    snd_pcm_close(pcm);
#endif
}

// --- the platform's single-sound player ------------------------------------------------------------

void X11Platform::stopSound() { st_.sound->stop(); }

bool X11Platform::playSound(const std::string& path, SoundMode mode) {
    SoundPlayer& player = *st_.sound;
    // Refused before the file is even looked at: the music asks every second.
    if (mode == SoundMode::OnlyIfSilent && player.playing()) return false;
    // The old sound goes before the new file is read, so even a request that then plays
    // nothing silences what was playing.
    player.stop();
    auto sound = std::make_shared<WavSound>();
    if (!LoadWav(path.c_str(), *sound, nullptr)) return false;  // a missing or damaged file plays nothing
    player.start(std::move(sound));
    return true;
}

}  // namespace hv::x11
