// The Linux program's file places: the settings folder under the user's configuration folder,
// made with mode 0700 when missing and checked at start-up (the user's own, writable by no one
// else, the file writable), and the folder of the
// sounds and help (beside the program in a build, <prefix>/share/halvane once installed). What
// would cost the user their settings is said on standard error.
#include "shell/linux/linux_places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "settings/settings_file.h"
#include "shell/posix/posix_settings_file.h"

#ifndef HALVANE_DATA_FROM_BIN
#define HALVANE_DATA_FROM_BIN "../share/halvane"
#endif

namespace hv::lnx {

namespace {

constexpr char kSettingsFile[] = "halvane.ini";
// The files the program looks up in its data folder; a folder holding any of them is the one.
constexpr const char* kDataFiles[] = {"chime01.wav", "bgm.wav", "open.wav", "change.wav", "push.wav", "halvane.html"};

bool Absolute(const char* path) { return path && path[0] == '/'; }

// `base` + "/" + `tail`, with no doubled slash when base is the root or ends in slashes.
std::string Join(std::string base, const char* tail) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + tail;
}

// mkdir -p, where each folder made is given 0700 whatever the umask: the settings folder and
// any configuration folder made for it belong to the user alone. The mode is set through the
// folder just made, never through a link put in its place.
bool MakeFolders(const std::string& folder, std::string& why) {
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        struct stat info{};
        if (stat(part.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                why = part + ": " + std::strerror(errno);
                return false;
            }
            if (mkdir(part.c_str(), 0700) == 0) {
                const int fd = ::open(part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) {
                    fchmod(fd, 0700);
                    ::close(fd);
                }
            } else if (errno != EEXIST) {  // EEXIST: made by someone else in the meantime
                why = part + ": " + std::strerror(errno);
                return false;
            }
            if (stat(part.c_str(), &info) != 0) {
                why = part + ": " + std::strerror(errno);
                return false;
            }
        }
        if (!S_ISDIR(info.st_mode)) {
            why = part + " is not a folder";
            return false;
        }
        if (end == std::string::npos) return true;
    }
}

bool HoldsData(const std::string& folder) {
    for (const char* name : kDataFiles) {
        struct stat info{};
        if (stat((folder + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) return true;
    }
    return false;
}

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string SettingsFolderFor(const char* xdgConfigHome, const char* home) {
    if (Absolute(xdgConfigHome)) return Join(xdgConfigHome, "halvane");
    if (Absolute(home)) return Join(home, ".config/halvane");
    return {};
}

SettingsPlace PrepareSettingsPlace(const char* xdgConfigHome, const char* home) {
    SettingsPlace place;
    const std::string folder = SettingsFolderFor(xdgConfigHome, home);
    if (folder.empty()) {
        place.problem = "neither XDG_CONFIG_HOME nor HOME names a folder for the settings";
        return place;
    }
    std::string why;
    if (!MakeFolders(folder, why)) {
        place.problem = "cannot make the settings folder (" + why + ")";
        return place;
    }
    place.folder = folder;
    // A folder of another user, or one others may write in, is read but never written.
    const std::string path = folder + "/" + kSettingsFile;
    if (std::string unfit = posix::FolderProblem(folder); !unfit.empty()) {
        place.problem = unfit;
        return place;
    }
    // Read as the program will read it, which makes a missing file empty and refuses links that
    // may not be followed, FIFOs and folders without blocking; then the file must be writable.
    std::vector<std::uint8_t> bytes;
    if (!posix::ReadSettingsFile(path, bytes, 0, true, why)) {
        place.problem = why;
        return place;
    }
    if (!why.empty()) {
        place.problem = why;
        return place;
    }
    if (access(path.c_str(), W_OK) != 0)
        place.problem = "cannot write the settings file " + path + " (" + std::strerror(errno) + ")";
    return place;
}

std::string ExecutableFolder() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buf.size()) {
            const std::string path(buf.data(), static_cast<std::size_t>(n));
            const std::size_t slash = path.find_last_of('/');
            return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        }
        buf.resize(buf.size() * 2);  // the path was cut short
    }
}

std::string InstalledDataFolder(const std::string& exeFolder, const std::string& relativeData) {
    return WithSlash(std::filesystem::path(WithSlash(exeFolder) + relativeData).lexically_normal().string());
}

std::string DataFolderFor(const std::string& exeFolder, const std::string& relativeData) {
    const std::string beside = WithSlash(exeFolder);
    if (beside.empty() || HoldsData(beside)) return beside;
    const std::string installed = InstalledDataFolder(beside, relativeData);
    return HoldsData(installed) ? installed : beside;
}

// --- the platform's calls --------------------------------------------------------------------

std::string ProgramDataFolder(std::optional<std::string>& chosen) {
    if (!chosen) {
        const std::string exe = ExecutableFolder();
        chosen = DataFolderFor(exe, HALVANE_DATA_FROM_BIN);
        if (!HoldsData(*chosen))
            std::fprintf(stderr, "%s: no sounds or help in %s or in %s; the clock stays silent\n",
                         program_invocation_short_name, chosen->c_str(),
                         InstalledDataFolder(exe, HALVANE_DATA_FROM_BIN).c_str());
    }
    return *chosen;
}

std::string SettingsFolder(std::optional<SettingsPlace>& chosen) {
    if (!chosen) {
        chosen = PrepareSettingsPlace(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
        if (!chosen->problem.empty())
            std::fprintf(stderr, "%s: %s; changes to the settings will not be kept\n", program_invocation_short_name,
                         chosen->problem.c_str());
    }
    return chosen->folder;
}

bool LoadSettingsFrom(std::optional<SettingsPlace>& chosen, SettingsRecord& record) {
    record = SettingsRecord{};
    const std::string folder = SettingsFolder(chosen);
    if (folder.empty()) return false;
    // A place found wanting at the start was said then; what it holds is still read, and a
    // missing file is not made there.
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!posix::ReadSettingsFile(folder + "/" + kSettingsFile, bytes, kSettingsFileStart, chosen->problem.empty(), why))
        return false;
    record = ParseSettings(bytes);
    return true;
}

bool SaveSettingsTo(std::optional<SettingsPlace>& chosen, const SettingsRecord& record) {
    const std::string folder = SettingsFolder(chosen);
    // A place already found wanting was said at the start; nothing is written there.
    if (folder.empty() || !chosen->problem.empty()) return false;
    const std::string path = folder + "/" + kSettingsFile;
    std::string why;
    if (posix::SaveSettings(path, record, &why)) return true;
    // What goes wrong later (a full disk, a folder taken away) is said when it happens.
    std::fprintf(stderr, "%s: the settings could not be saved to %s (%s); the file keeps what it held\n",
                 program_invocation_short_name, path.c_str(), why.c_str());
    return false;
}

}  // namespace hv::lnx
