// The autostart entry: its place, its text, and writing or removing it.
#include "shell/linux/linux_autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace hv::lnx {

namespace {

bool Absolute(const char* p) { return p && p[0] == '/'; }

// Exec's rules: an argument holding a reserved character is quoted, and inside the quotes ",
// `, $ and \ take a backslash; a literal % is %%. The value then escapes each backslash once
// more, as every string value of the entry does.
std::string ExecArgument(const std::string& arg) {
    static constexpr char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    const bool quote = arg.find_first_of(kReserved) != std::string::npos;
    if (quote) quoted += '"';
    for (const char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    if (quote) quoted += '"';
    std::string value;
    for (const char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

}  // namespace

std::string AutostartPathFor(const char* xdgConfigHome, const char* home) {
    if (Absolute(xdgConfigHome)) return std::string(xdgConfigHome) + "/autostart/" + kAutostartName;
    if (Absolute(home)) return std::string(home) + "/.config/autostart/" + kAutostartName;
    return {};
}

std::string AutostartPath() { return AutostartPathFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

std::string AutostartEntry(const std::string& exe) {
    if (exe.empty() || exe[0] != '/') return {};
    for (const unsigned char c : exe)
        if (c < 0x20 || c == 0x7F) return {};
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Halvane\n"
           "Comment=A small analog clock that floats over the desktop\n"
           "Exec=" +
           ExecArgument(exe) +
           "\n"
           "Icon=org.halvane.Halvane\n"
           "Terminal=false\n"
           "StartupNotify=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool StartsAtLogin(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool SetStartAtLogin(const std::string& path, bool on, const std::string& exe, std::string& error) {
    if (path.empty()) {
        error = "there is no configuration folder (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    if (!on) {
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
        error = "cannot remove " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = AutostartEntry(exe);
    if (text.empty()) {
        error = "the program's path cannot be written in a desktop entry";
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    // A temporary file of our own in the same folder (O_EXCL: never one that is already there,
    // nor a link planted under that name), then renamed over the entry.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0644);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == text.size() && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : savedErrno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string ExecutablePath() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

}  // namespace hv::lnx
