// Opening WAV files and the sound worker. The main thread decides every request at once (it holds
// the "playing" state under the mutex, so a refused request is refused exactly while a sound is
// still audible); the worker only turns samples into sound and clears "playing" at the end of
// the sound it was given, never of a newer one.
#include "shell/linux/linux_sound.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <alsa/asoundlib.h>

#include "shell/posix/posix_files.h"


namespace hv::lnx {

namespace {

// About a fifth of a second of the music: the one buffer a sound needs.
constexpr std::size_t kBlockBytes = 16 * 1024;

// ALSA reports a missing card on stderr by itself; a clock without a sound card is normal.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

WavStream::~WavStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t WavStream::read(std::uint64_t at, std::span<std::uint8_t> out) const {
    const std::uint64_t total = info_.playableBytes();
    if (at >= total) return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), total - at));
    for (;;) {
        const ssize_t n = ::pread(fd_, out.data(), want, static_cast<off_t>(info_.dataOffset + at));
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

std::shared_ptr<const WavStream> OpenWav(const std::string& path, std::string* error) {
    // Never blocks: a FIFO or device named like a sound is refused at once.
    const int fd = posix::OpenOrdinaryFile(path, error);
    if (fd < 0) return nullptr;
    WavInfo header;
    if (!posix::ReadWavHeaderOf(fd, header, error) || !PlayablePcm(header, error)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<const WavStream>(fd, header);
}

// --- the player ---------------------------------------------------------------------------------

SoundPlayer::SoundPlayer(bool useDevice) : useDevice_(useDevice) {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    endedFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (useDevice_) snd_lib_error_set_handler(QuietAlsa);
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
    if (endedFd_ >= 0) ::close(endedFd_);
}

bool SoundPlayer::takeEnded() {
    std::uint64_t count = 0;
    if (endedFd_ < 0 || ::read(endedFd_, &count, sizeof count) != sizeof count) return false;
    return !playing();
}

void SoundPlayer::wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void SoundPlayer::start(std::shared_ptr<const WavStream> sound) {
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
        const std::shared_ptr<const WavStream> sound = std::move(next_);
        next_.reset();
        const std::uint64_t generation = generation_;
        lock.unlock();
        bool played = false;
        if (useDevice_) playOnDevice(*sound, generation, played);
        if (!played) playSilently(*sound, generation);
        lock.lock();
        if (generation_ == generation) {
            playing_ = false;
            // Played to its end: the loop tells the program the player is silent.
            if (endedFd_ >= 0 && !quit_) {
                const std::uint64_t one = 1;
                [[maybe_unused]] const ssize_t n = ::write(endedFd_, &one, sizeof one);
            }
        }
        changed_.notify_all();
    }
}

void SoundPlayer::playSilently(const WavStream& sound, std::uint64_t generation) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(sound.durationMs());
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, until, [&] { return quit_ || generation_ != generation; });
}

void SoundPlayer::playOnDevice([[maybe_unused]] const WavStream& sound, [[maybe_unused]] std::uint64_t generation,
                               bool& played) {
    played = false;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
    const WavInfo& wav = sound.info();
    const snd_pcm_format_t format = wav.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, wav.channels, wav.sampleRate, 1, 100000) <
        0) {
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

    // The samples go from the file through one small block; what the file no longer holds
    // (it was cut short while playing) is not heard.
    const std::size_t frameBytes = wav.frameBytes();
    std::vector<std::uint8_t> block(kBlockBytes / frameBytes * frameBytes);
    std::uint64_t readAt = 0;
    std::size_t start = 0, end = 0;
    for (;;) {
        if (cancelled(generation)) {
            snd_pcm_drop(pcm);
            snd_pcm_close(pcm);
            return;
        }
        if (start == end) {
            start = 0;
            end = sound.read(readAt, block) / frameBytes * frameBytes;
            readAt += end;
            if (end == 0) break;
        }
        const snd_pcm_sframes_t n =
            snd_pcm_writei(pcm, block.data() + start, static_cast<snd_pcm_uframes_t>((end - start) / frameBytes));
        if (n > 0) {
            start += static_cast<std::size_t>(n) * frameBytes;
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
        const auto ms = static_cast<int>(delay * 1000 / static_cast<snd_pcm_sframes_t>(wav.sampleRate));
        const pollfd wake{wakeFd_, POLLIN, 0};
        pollfd one = wake;
        poll(&one, 1, std::min(std::max(ms, 1), 20));
        std::uint64_t drained = 0;
        if (one.revents & POLLIN) [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &drained, sizeof drained);
    }
    snd_pcm_close(pcm);
}

// --- the platform's single-sound player ------------------------------------------------------------

bool PlaySound(SoundPlayer& player, const std::string& path, SoundMode mode) {
    // Refused before the file is even looked at: the music asks every second.
    if (mode == SoundMode::OnlyIfSilent && player.playing()) return false;
    // The old sound goes before the new file is read, so even a request that then plays
    // nothing silences what was playing.
    player.stop();
    std::shared_ptr<const WavStream> sound = OpenWav(path, nullptr);
    if (!sound) return false;  // a missing or damaged file plays nothing
    player.start(std::move(sound));
    return true;
}

}  // namespace hv::lnx
