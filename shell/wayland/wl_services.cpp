// The platform calls the Wayland program answers with the shared Linux services alone: time,
// the program's version, its files, sound, help, the pictures built into it and messages for
// the user; and the platform object's own life.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "resources/embedded.h"
#include "shell/linux/linux_sound.h"
#include "shell/wayland/wl_platform.h"
#include "halvane_version.h"

namespace hv::wl {

WaylandPlatform::WaylandPlatform() {
    if (pipe2(st_.signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) st_.signalPipe[0] = st_.signalPipe[1] = -1;
    st_.windows[static_cast<std::size_t>(WindowId::Clock)].role = Role::Clock;
    st_.windows[static_cast<std::size_t>(WindowId::Shadow)].role = Role::Shadow;
    st_.windows[static_cast<std::size_t>(WindowId::Panel)].role = Role::Panel;
}

WaylandPlatform::~WaylandPlatform() {
    close();
    closeInstance();
    CloseZoneWatch(st_.zone);
    for (int& fd : st_.signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

bool WaylandPlatform::setTestClock(const std::string& text, std::string& error) {
    TestClock clock;
    if (!ParseTestClock(text, clock, error)) return false;
    clock.since = MonotonicMs();
    st_.testClock = clock;
    return true;
}

LocalTime WaylandPlatform::localTime() { return ReadLocalTime(st_.testClock, st_.zone); }

std::uint32_t WaylandPlatform::tickCount() { return static_cast<std::uint32_t>(MonotonicMs()); }

ProgramVersion WaylandPlatform::version() { return {HALVANE_VERSION_MAJOR, HALVANE_VERSION_MINOR}; }

std::string WaylandPlatform::programDirectory() { return ProgramDataFolder(st_.dataFolder); }

std::string WaylandPlatform::settingsDirectory() { return SettingsFolder(st_.settingsPlace); }

bool WaylandPlatform::loadSettings(SettingsRecord& record) { return LoadSettingsFrom(st_.settingsPlace, record); }
bool WaylandPlatform::saveSettings(const SettingsRecord& record) { return SaveSettingsTo(st_.settingsPlace, record); }

std::span<const std::uint8_t> WaylandPlatform::pictureResource(int id) { return EmbeddedPicture(id); }

void WaylandPlatform::stopSound() {
    if (st_.sound) st_.sound->stop();
}

bool WaylandPlatform::playSound(const std::string& path, SoundMode mode) {
    return st_.sound && PlaySound(*st_.sound, path, mode);
}

bool WaylandPlatform::openHelp(WindowId, const std::string&) {
    return false;  // the desktop has no viewer for the Windows help format
}

bool WaylandPlatform::openDocument(WindowId, const std::string& path) { return OpenHelpPage(st_.help, path); }

void WaylandPlatform::showMessage(WindowId, const std::string& text) {
    // The program has no dialog of its own; the terminal or session log that started it shows it.
    std::fprintf(stderr, "halvane: %s\n", text.c_str());
}

}  // namespace hv::wl
