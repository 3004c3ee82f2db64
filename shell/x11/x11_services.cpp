// The platform calls the X11 program answers with the shared Linux services alone: time, the
// program's version, its files, sound, help, the pictures built into it and messages for the
// user.
#include <cstdio>

#include "resources/embedded.h"
#include "shell/linux/linux_sound.h"
#include "shell/x11/x11_platform.h"
#include "halvane_version.h"

namespace hv::x11 {

bool X11Platform::setTestClock(const std::string& text, std::string& error) {
    TestClock clock;
    if (!ParseTestClock(text, clock, error)) return false;
    clock.since = MonotonicMs();
    st_.testClock = clock;
    return true;
}

LocalTime X11Platform::localTime() { return ReadLocalTime(st_.testClock, st_.zone); }

std::uint32_t X11Platform::tickCount() { return static_cast<std::uint32_t>(MonotonicMs()); }

ProgramVersion X11Platform::version() { return {HALVANE_VERSION_MAJOR, HALVANE_VERSION_MINOR}; }

std::string X11Platform::programDirectory() { return ProgramDataFolder(st_.dataFolder); }

std::string X11Platform::settingsDirectory() { return SettingsFolder(st_.settingsPlace); }

bool X11Platform::loadSettings(SettingsRecord& record) { return LoadSettingsFrom(st_.settingsPlace, record); }
bool X11Platform::saveSettings(const SettingsRecord& record) { return SaveSettingsTo(st_.settingsPlace, record); }

std::span<const std::uint8_t> X11Platform::pictureResource(int id) { return EmbeddedPicture(id); }

void X11Platform::stopSound() { st_.sound->stop(); }

bool X11Platform::playSound(const std::string& path, SoundMode mode) { return PlaySound(*st_.sound, path, mode); }

bool X11Platform::openHelp(WindowId, const std::string&) {
    return false;  // the desktop has no viewer for the Windows help format
}

bool X11Platform::openDocument(WindowId, const std::string& path) { return OpenHelpPage(st_.help, path); }

void X11Platform::showMessage(WindowId, const std::string& text) {
    // The program has no dialog of its own; the terminal or session log that started it shows it.
    std::fprintf(stderr, "halvane: %s\n", text.c_str());
}

}  // namespace hv::x11
