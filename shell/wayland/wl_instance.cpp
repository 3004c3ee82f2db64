// One clock per Wayland session: the running clock holds a lock on a file in $XDG_RUNTIME_DIR
// named after the compositor's socket, so of two starts at the same moment exactly one becomes
// the clock; it listens on a socket beside it. A later start knocks there, and the running
// clock brings its panel forward when it is open, and ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "shell/wayland/wl_platform.h"

namespace hv::wl {

namespace {

// The place for this session's lock and socket, without extension; empty when there is none.
std::string InstanceBase() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return {};
    std::string display = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "wayland-0";
    if (const auto slash = display.rfind('/'); slash != std::string::npos) display.erase(0, slash + 1);
    std::string name = "halvane-";
    for (const char c : display) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
    return std::string(runtime) + "/" + name;
}

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool Knock(const std::string& path) {
    sockaddr_un addr{};
    if (!SocketAddress(path, addr)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool done = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        static const char kRaise[] = "raise\n";
        done = ::write(fd, kRaise, sizeof kRaise - 1) == static_cast<ssize_t>(sizeof kRaise - 1);
    }
    ::close(fd);
    return done;
}

}  // namespace

bool WaylandPlatform::activateRunningInstance() {
    if (st_.lockFd >= 0) return false;
    const std::string base = InstanceBase();
    if (base.empty()) return false;  // no session folder: nothing to share a lock in
    const std::string lockPath = base + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        st_.lockFd = fd;
        st_.instancePath = base + ".socket";
        sockaddr_un addr{};
        if (!SocketAddress(st_.instancePath, addr)) return false;
        ::unlink(st_.instancePath.c_str());  // left by a clock that did not end cleanly
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(s, 4) == 0) {
            st_.instanceFd = s;
        } else if (s >= 0) {
            ::close(s);
        }
        return false;
    }
    ::close(fd);
    // Another clock holds the lock; it may still be making its socket.
    for (int attempt = 0; attempt < 20 && !Knock(base + ".socket"); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
}

void WaylandPlatform::answerInstances() {
    if (st_.instanceFd < 0) return;
    for (;;) {
        const int c = accept4(st_.instanceFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        // Only a knock of this user's own: the socket's folder is theirs alone.
        ucred cred{};
        socklen_t len = sizeof cred;
        const bool same = getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
        char buf[16] = {};
        timeval tv{0, 200'000};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        const ssize_t n = ::read(c, buf, sizeof buf - 1);
        ::close(c);
        if (same && n >= 5 && std::strncmp(buf, "raise", 5) == 0) raiseForSecondStart();
    }
}

void WaylandPlatform::raiseForSecondStart() {
    if (st_.ended) return;
    WindowSlot& panel = slot(WindowId::Panel);
    if (panel.visible) {
        // Made again, the panel lies on top of the overlay layer and takes the keyboard.
        destroySurface(panel);
        mapSlot(panel);
        if (!st_.panelActive) {
            st_.panelActive = true;
            st_.posted.push_back(Posted::PanelActivated);
        }
        flush();
    }
}

void WaylandPlatform::closeInstance() {
    if (st_.instanceFd >= 0) {
        ::close(st_.instanceFd);
        ::unlink(st_.instancePath.c_str());
    }
    st_.instanceFd = -1;
    if (st_.lockFd >= 0) ::close(st_.lockFd);  // lets the next clock start
    st_.lockFd = -1;
}

}  // namespace hv::wl
