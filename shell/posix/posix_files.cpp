// Opening files without blocking: O_NONBLOCK makes open() return at once whatever lies at the
// path, and the descriptor is kept only when it is an ordinary file (where the flag changes
// nothing about reads).
#include "shell/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hv::posix {
namespace {

bool Refuse(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// Header reads through the open file.
class FileSource final : public WavSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

}  // namespace

int OpenOrdinaryFile(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Refuse(error, errno == ENOENT || errno == ENOTDIR ? "missing" : "unreadable");
        return -1;
    }
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        Refuse(error, "not a file");
        return -1;
    }
    return fd;
}

bool ReadWavHeaderOf(int fd, WavInfo& out, std::string* error) {
    struct stat info{};
    if (fstat(fd, &info) != 0) return Refuse(error, "unreadable");
    FileSource source(fd);
    return ReadWavHeader(source, static_cast<std::uint64_t>(info.st_size), out, error);
}

bool ReadWavFile(const std::string& path, WavInfo& out, std::string* error) {
    const int fd = OpenOrdinaryFile(path, error);
    if (fd < 0) return false;
    const bool ok = ReadWavHeaderOf(fd, out, error);
    ::close(fd);
    return ok;
}

}  // namespace hv::posix
