// The simulated machine and an instance's life on it: construction, the program's folder, the
// system facts, pictures, help and messages, the tray icon, ending, and the operation record.
#include "shell/sim/sim_platform.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "base/bytes.h"
#include "platform/win32_args.h"
#include "resources/embedded.h"
#include "shell/posix/posix_settings_file.h"
#include "halvane_version.h"

#ifndef HALVANE_RESOURCE_DIR
#define HALVANE_RESOURCE_DIR ""
#endif

namespace fs = std::filesystem;

namespace hv::sim {

// ---- the machine -----------------------------------------------------------------------------

SimDesktop::SimDesktop() : localAtZero(CivilToMs(kDefaultLocalTime)) {}

SimDesktop::~SimDesktop() {
    if (ownsProgramDir_) {
        std::error_code ec;
        fs::remove_all(programDir_, ec);
    }
}

void SimDesktop::setProgramDirectory(std::string path) {
    // A temporary folder made before (something asked for the folder first) goes now.
    if (ownsProgramDir_) {
        std::error_code ec;
        fs::remove_all(programDir_, ec);
    }
    programDir_ = std::move(path);
    ownsProgramDir_ = false;
}

std::string SimDesktop::programDirectory() {
    if (!programDir_.empty()) return programDir_;
    // A fresh folder, furnished like an installed program (sounds and help, no settings), so a
    // run without `dir` sounds right and never sees another run's settings.
    std::string pattern = (fs::temp_directory_path() / "halvane-sim-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary program folder");
    programDir_ = pattern;
    ownsProgramDir_ = true;
    std::error_code ec;
    const fs::path resources(HALVANE_RESOURCE_DIR);
    if (!resources.empty() && fs::is_directory(resources, ec)) {
        for (const auto& entry : fs::directory_iterator(resources, ec)) {
            const auto name = entry.path().filename().string();
            const bool wanted = entry.path().extension() == ".wav" || name == "halvane.html" || name == "halvane.hlp";
            if (wanted && entry.is_regular_file(ec)) fs::copy_file(entry.path(), fs::path(programDir_) / name, ec);
        }
    }
    return programDir_;
}

void SimDesktop::record(int instance, const char* op, Json fields) {
    if (!recording()) return;
    Json line{{"t", now}, {"op", op}};
    if (instance != 0) line.set("app", instance);
    if (fields.isObject())
        for (const auto& m : fields.asObject()) line.set(m.first, m.second);
    std::string text = line.dump();
    if (echo) {
        std::fputs(text.c_str(), echo);
        std::fputc('\n', echo);
    }
    if (keepLog) log.push_back(std::move(text));
}

// ---- an instance -----------------------------------------------------------------------------

SimPlatform::SimPlatform(SimDesktop& desktop) : desk_(desktop), instance_(static_cast<int>(desktop.instances.size())) {
    desk_.instances.push_back(this);
    st_.trayRecord = win32args::EmptyTrayRecord();
}

SimPlatform::~SimPlatform() {
    for (const WindowId w : {WindowId::Clock, WindowId::Shadow, WindowId::Panel}) desk_.dropFromZorder(key(w));
    if (desk_.active && desk_.active->instance == instance_) desk_.active.reset();
    desk_.cancelScheduled(instance_);
    desk_.instances[static_cast<std::size_t>(instance_)] = nullptr;
}

void SimPlatform::record(const char* op, Json fields) { desk_.record(instance_, op, std::move(fields)); }

std::string SimPlatform::programDirectory() { return desk_.programDirectory(); }

// The settings file in the program folder, on the same rules as the Linux program's.
bool SimPlatform::loadSettings(SettingsRecord& record) {
    return posix::LoadSettings(programDirectory() + "/halvane.ini", record);
}

bool SimPlatform::saveSettings(const SettingsRecord& record) {
    return posix::SaveSettings(programDirectory() + "/halvane.ini", record);
}

ProgramVersion SimPlatform::version() { return {HALVANE_VERSION_MAJOR, HALVANE_VERSION_MINOR}; }
double SimPlatform::screenWidthTwips() { return desk_.screenWidth * desk_.twipsPerPixel(); }
double SimPlatform::screenHeightTwips() { return desk_.screenHeight * desk_.twipsPerPixel(); }
// The simulated machine has one monitor.
TwipsRect SimPlatform::workArea(WindowId) { return {0, 0, screenWidthTwips(), screenHeightTwips()}; }
// Per logical pixel: a place in twips is the same spot of the logical screen at either scale.
double SimPlatform::twipsPerPixelX() { return desk_.twipsPerPixel() * desk_.scale; }
double SimPlatform::twipsPerPixelY() { return desk_.twipsPerPixel() * desk_.scale; }
PointI SimPlatform::cursorPos() { return {desk_.cursor.x / desk_.scale, desk_.cursor.y / desk_.scale}; }

std::span<const std::uint8_t> SimPlatform::pictureResource(int id) { return EmbeddedPicture(id); }

bool SimPlatform::openHelp(WindowId owner, const std::string& path) {
    // The simulated system has the help viewer; it opens a file that is there.
    std::error_code ec;
    const bool found = fs::is_regular_file(path, ec);
    st_.helpPath = path;
    record("openHelp", {{"owner", WindowName(owner)}, {"path", path}, {"command", "contents"}, {"result", found}});
    return found;
}

bool SimPlatform::openDocument(WindowId owner, const std::string& path) {
    std::error_code ec;
    const bool found = fs::is_regular_file(path, ec);
    st_.helpPath = path;
    record("openDocument", {{"owner", WindowName(owner)}, {"path", path}, {"result", found}});
    return found;
}

void SimPlatform::showMessage(WindowId owner, const std::string& text) {
    // The simulated user reads the message and dismisses it at once.
    st_.message = text;
    record("showMessage", {{"owner", WindowName(owner)}, {"text", text}});
}

std::uint32_t SimPlatform::windowHandle(WindowId w) const {
    return 0x00010010u + static_cast<std::uint32_t>(instance_) * 0x1000u + static_cast<std::uint32_t>(w) * 0x10u;
}

std::uint32_t SimPlatform::iconHandle() const { return 0x00020001u + static_cast<std::uint32_t>(instance_) * 0x1000u; }

void SimPlatform::addTrayIcon(const std::string& tip) {
    st_.trayIcon = true;
    st_.trayRecord = win32args::TrayRecord(windowHandle(WindowId::Clock), iconHandle(), tip);
    record("addTrayIcon", {{"record", HexEncode(st_.trayRecord)}});
}

void SimPlatform::removeTrayIcon() {
    st_.trayIcon = false;
    record("removeTrayIcon", {{"record", HexEncode(st_.trayRecord)}});
}

void SimPlatform::endProgram() {
    if (st_.ended) return;
    st_.ended = true;
    for (auto& due : st_.timerDue) due.reset();
    for (const WindowId w : {WindowId::Clock, WindowId::Shadow, WindowId::Panel}) {
        desk_.dropFromZorder(key(w));
        // The last picture stays readable for `frame`; the window itself is gone.
        win(w).exists = false;
        win(w).visible = false;
    }
    if (desk_.active && desk_.active->instance == instance_) desk_.active.reset();
    desk_.cancelScheduled(instance_);
    Json fields = Json::object();
    // A sound the process started stops with it.
    if (const SimSound* s = desk_.playing(); s && s->owner == instance_) {
        fields.set("cut", s->file);
        desk_.sound.reset();
    }
    record("endProgram", std::move(fields));
}

}  // namespace hv::sim
