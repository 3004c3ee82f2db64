// The settings file on a POSIX system: the folder and link rules, and the save by a new file
// renamed over the old one. Every step after the folder is opened works relative to the open
// folder, so the folder cannot be swapped for another between the check and the write.
#include "shell/posix/posix_settings_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "settings/settings_file.h"

namespace hv::posix {
namespace {

// A file descriptor closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes now and says whether the close reported an error (a late write error on some file
    // systems).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_ = -1;
};

std::string Why(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

// A group nobody but the user belongs to: the user's own primary group with no other members
// (the usual "user private group"), where a group write bit lets no one else in.
bool GroupOfTheUserAlone(gid_t gid) {
    const passwd* user = getpwuid(geteuid());
    if (!user || user->pw_gid != gid) return false;
    const group* g = getgrgid(gid);
    if (!g) return false;
    for (char** member = g->gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user->pw_name) != 0) return false;
    // Another account may share the group as its primary one.
    setpwent();
    bool alone = true;
    while (const passwd* other = getpwent()) {
        if (other->pw_gid == gid && other->pw_uid != user->pw_uid) {
            alone = false;
            break;
        }
    }
    endpwent();
    return alone;
}

// Why a folder with these facts may not hold the settings, or empty.
std::string FolderFactsProblem(const std::string& folder, const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
    if (info.st_uid != geteuid()) return folder + " belongs to another user";
    if (info.st_mode & S_IWOTH) return "others may write in " + folder;
    if ((info.st_mode & S_IWGRP) && !GroupOfTheUserAlone(info.st_gid)) return "others may write in " + folder;
    return {};
}

// The folder opened, when it is the user's own (a link to it must be the user's own too).
// `problem` names what is wrong; the folder is still returned when it is only unfit for
// saving (another owner, others may write), so what it holds can be read.
Fd OpenFolder(const std::string& folder, std::string& problem) {
    struct stat link{};
    if (lstat(folder.c_str(), &link) != 0) {
        problem = Why("cannot open the settings folder " + folder);
        return {};
    }
    if (S_ISLNK(link.st_mode) && link.st_uid != geteuid()) {
        problem = "the settings folder " + folder + " is a link of another user";
        return {};
    }
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        problem = Why("cannot open the settings folder " + folder);
        return {};
    }
    struct stat info{};
    if (fstat(fd.get(), &info) != 0) {
        problem = Why("cannot open the settings folder " + folder);
        return {};
    }
    problem = FolderFactsProblem(folder, info);
    return fd;
}

// The place of the settings file: its open folder and its name there.
struct Place {
    Fd folder;
    std::string folderPath;
    std::string name;
    bool exists = false;
    struct stat info{};  // of the file, when it exists
    // Why nothing may be read (fatal) or why nothing may be saved.
    std::string readProblem, saveProblem;
};

void Split(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

Place Locate(const std::string& path) {
    Place p;
    if (path.empty() || path.back() == '/') {
        p.readProblem = "no place for the settings file";
        return p;
    }
    Split(path, p.folderPath, p.name);
    std::string problem;
    p.folder = OpenFolder(p.folderPath, problem);
    if (!p.folder) {
        p.readProblem = problem;
        return p;
    }
    p.saveProblem = problem;

    struct stat info{};
    if (fstatat(p.folder.get(), p.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) p.readProblem = Why("cannot read the settings file " + path);
        return p;
    }
    if (S_ISLNK(info.st_mode)) {
        // A link (a dotfile manager's) is followed only when it is the user's own and leads to a
        // file in a folder of the user's own; a file is never made where a link points nowhere.
        if (!p.saveProblem.empty()) {
            p.readProblem = p.saveProblem;
            return p;
        }
        if (info.st_uid != geteuid()) {
            p.readProblem = "the settings file " + path + " is a link of another user";
            return p;
        }
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved)) {
            p.readProblem = errno == ENOENT ? "the settings file " + path + " is a link to nothing"
                                            : Why("cannot follow the settings file " + path);
            return p;
        }
        Place target;
        Split(resolved, target.folderPath, target.name);
        target.folder = OpenFolder(target.folderPath, problem);
        if (!target.folder || !problem.empty()) {
            p.readProblem = "the settings file " + path + " links into a folder not fit for it: " +
                            (problem.empty() ? std::string("cannot open it") : problem);
            return p;
        }
        if (fstatat(target.folder.get(), target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            p.readProblem = Why("cannot follow the settings file " + path);
            return p;
        }
        p = std::move(target);
    }
    if (!S_ISREG(info.st_mode)) {
        p.readProblem = "the settings file " + path + " is not an ordinary file";
        return p;
    }
    p.exists = true;
    p.info = info;
    return p;
}

// Reads from `fd` at `offset` until `limit` bytes or the end.
bool ReadAt(int fd, std::uint64_t offset, std::size_t limit, std::vector<std::uint8_t>& out) {
    out.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = pread(fd, out.data() + got, limit - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

bool WriteAll(const SaveCalls& calls, int fd, const std::uint8_t* data, std::size_t size) {
    // In pieces, as the system may take them anyway.
    constexpr std::size_t kPiece = 16384;
    while (size > 0) {
        const ssize_t n = calls.write(fd, data, std::min(size, kPiece));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The prefix of a new file beside `name`; what a save cut short leaves behind carries it.
std::string NewFilePrefix(const std::string& name) { return "." + name + ".new-"; }

// Removes new files that earlier saves, cut short, left behind: only ordinary files of the
// user's own with the prefix.
void RemoveLeftovers(int folder, const std::string& name) {
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const std::string prefix = NewFilePrefix(name);
    while (const dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        struct stat info{};
        if (fstatat(folder, e->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == geteuid())
            unlinkat(folder, e->d_name, 0);
    }
    closedir(dir);
}

ssize_t SystemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int SystemFsync(int fd) { return ::fsync(fd); }
int SystemRenameat(int fromFolder, const char* from, int toFolder, const char* to) {
    return ::renameat(fromFolder, from, toFolder, to);
}

}  // namespace

const SaveCalls& SystemSaveCalls() {
    static const SaveCalls calls{SystemWrite, SystemFsync, SystemRenameat};
    return calls;
}

std::string FolderProblem(const std::string& folder) {
    std::string problem;
    const Fd fd = OpenFolder(folder, problem);
    return problem;
}

bool ReadSettingsFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit, bool create,
                      std::string& problem) {
    bytes.clear();
    Place p = Locate(path);
    problem = p.readProblem.empty() ? p.saveProblem : p.readProblem;
    if (!p.readProblem.empty()) return false;
    if (!p.exists) {
        // Made empty now, as the program always has, so a folder that cannot take it shows at
        // once; exclusively and never through a link.
        if (create && p.saveProblem.empty()) {
            const int fd = openat(p.folder.get(), p.name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
            } else if (errno != EEXIST) {
                problem = Why("cannot make the settings file " + path);
                return false;
            }
        }
        return true;
    }
    Fd fd(openat(p.folder.get(), p.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info{};
    if (!fd || fstat(fd.get(), &info) != 0) {
        problem = Why("cannot read the settings file " + path);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = "the settings file " + path + " is not an ordinary file";
        return false;
    }
    if (!ReadAt(fd.get(), 0, limit, bytes)) {
        bytes.clear();
        problem = Why("cannot read the settings file " + path);
        return false;
    }
    return true;
}

bool ReplaceSettingsFile(const std::string& path, std::span<const std::uint8_t> front, std::string& problem,
                         const SaveCalls& calls) {
    const std::vector<std::uint8_t> bytes(front.begin(), front.end());
    return ReplaceSettingsFile(path, [&bytes](std::span<const std::uint8_t>) { return bytes; }, problem, calls);
}

bool ReplaceSettingsFile(const std::string& path, const FrontFor& frontFor, std::string& problem,
                         const SaveCalls& calls) {
    problem.clear();
    Place p = Locate(path);
    if (!p.readProblem.empty() || !p.saveProblem.empty()) {
        problem = p.readProblem.empty() ? p.saveProblem : p.readProblem;
        return false;
    }
    const int folder = p.folder.get();

    Fd old;
    if (p.exists) {
        // A file the user made read-only stays as it is, though the folder would let us
        // replace it.
        if (faccessat(folder, p.name.c_str(), W_OK, AT_EACCESS) != 0) {
            problem = Why("cannot write the settings file " + path);
            return false;
        }
        old = Fd(openat(folder, p.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info{};
        if (!old || fstat(old.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            problem = old ? "the settings file " + path + " is not an ordinary file"
                          : Why("cannot read the settings file " + path);
            return false;
        }
        p.info = info;
    }
    std::vector<std::uint8_t> start;
    if (old && !ReadAt(old.get(), 0, kSettingsFileStart, start)) {
        problem = Why("cannot read the settings file " + path);
        return false;
    }
    const std::vector<std::uint8_t> front = frontFor(start);

    RemoveLeftovers(folder, p.name);
    // The new file, beside the old one so the rename stays on one file system.
    std::string newName;
    Fd out;
    std::random_device random;
    for (int attempt = 0; attempt < 100 && !out; ++attempt) {
        newName = NewFilePrefix(p.name) + std::to_string(random()) + std::to_string(getpid());
        out = Fd(openat(folder, newName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (!out && errno != EEXIST) break;
    }
    if (!out) {
        problem = Why("cannot write a new settings file in " + p.folderPath);
        return false;
    }
    const auto fail = [&](const std::string& what) {
        problem = Why(what);
        out.reset();
        unlinkat(folder, newName.c_str(), 0);
        return false;
    };

    if (!WriteAll(calls, out.get(), front.data(), front.size())) return fail("cannot write the settings to " + path);
    // What lay after the record stays after it, in pieces so a long tail costs little memory.
    if (old) {
        std::vector<std::uint8_t> piece;
        for (std::uint64_t at = front.size();; at += piece.size()) {
            if (!ReadAt(old.get(), at, 65536, piece)) return fail("cannot read the settings file " + path);
            if (piece.empty()) break;
            if (!WriteAll(calls, out.get(), piece.data(), piece.size()))
                return fail("cannot write the settings to " + path);
        }
    }
    // The old file's permissions, or the usual ones for a new file.
    mode_t mode = p.info.st_mode & 07777;
    if (!p.exists) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(out.get(), mode) != 0) return fail("cannot write the settings to " + path);
    if (calls.fsync(out.get()) != 0) return fail("cannot write the settings to " + path);
    if (!out.close()) {
        problem = Why("cannot write the settings to " + path);
        unlinkat(folder, newName.c_str(), 0);
        return false;
    }
    if (calls.renameat(folder, newName.c_str(), folder, p.name.c_str()) != 0) {
        problem = Why("cannot replace the settings file " + path);
        unlinkat(folder, newName.c_str(), 0);
        return false;
    }
    // The rename itself reaches the disk with the folder.
    calls.fsync(folder);
    return true;
}

bool LoadSettings(const std::string& path, SettingsRecord& record, std::string* problem) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    const bool ok = ReadSettingsFile(path, bytes, kSettingsFileStart, true, why);
    record = ok ? ParseSettings(bytes) : SettingsRecord{};
    if (problem) *problem = why;
    return ok;
}

bool SaveSettings(const std::string& path, const SettingsRecord& record, std::string* problem) {
    std::string why;
    const bool ok = ReplaceSettingsFile(
        path, [&record](std::span<const std::uint8_t> start) { return SettingsSaveHead(record, start); }, why);
    if (problem) *problem = why;
    return ok;
}

}  // namespace hv::posix
