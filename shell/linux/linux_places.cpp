// The Linux program's file places: the settings folder under the user's configuration folder,
// made with mode 0700 when missing and checked for writing at start-up, and the folder of the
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
#include <fstream>
#include <vector>

#include "settings/settings_file.h"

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
// any configuration folder made for it belong to the user alone.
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
                chmod(part.c_str(), 0700);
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
    const std::string path = folder + "/" + kSettingsFile;
    // Opened for writing as the save will open it, without truncating. Non-blocking, so a FIFO
    // of that name is refused rather than holding up the start.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        place.problem = "cannot write the settings file " + path + " (" + std::strerror(errno) + ")";
        return place;
    }
    struct stat info{};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) place.problem = "the settings file " + path + " is not an ordinary file";
    return place;
}

bool SettingsFileHolds(const std::string& path, const SettingsRecord& record) {
    const std::vector<std::uint8_t> want = SerializeSettings(record);
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<std::uint8_t> got(want.size());
    in.read(reinterpret_cast<char*>(got.data()), static_cast<std::streamsize>(got.size()));
    return static_cast<std::size_t>(in.gcount()) == want.size() && got == want;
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

void ReportUnsavedSettings(const std::optional<SettingsPlace>& place, const SettingsRecord& saved) {
    // A place already found wanting was reported at the start; this catches what goes wrong
    // later (a full disk, a folder taken away).
    if (!place || place->folder.empty() || !place->problem.empty()) return;
    const std::string path = place->folder + "/" + kSettingsFile;
    if (!SettingsFileHolds(path, saved))
        std::fprintf(stderr, "%s: the settings could not be saved to %s\n", program_invocation_short_name,
                     path.c_str());
}

}  // namespace hv::lnx
