// The tray icon as a StatusNotifierItem on the D-Bus session bus (through sd-bus), for the
// desktops whose panels host those instead of embedding windows: the item's object and
// properties, its menu (com.canonical.dbusmenu: Settings..., Show clock, Start at login, Exit),
// its registration with the StatusNotifierWatcher, and following the watcher as it comes and
// goes. It knows nothing of X; the tray code decides between it and the XEmbed icon.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/events.h"
#include "shell/linux/linux_tray_image.h"

struct sd_bus;
struct sd_bus_slot;

namespace hv::lnx {

inline constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
inline constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
inline constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
inline constexpr char kItemPath[] = "/StatusNotifierItem";
inline constexpr char kMenuInterface[] = "com.canonical.dbusmenu";
inline constexpr char kMenuPath[] = "/MenuBar";

// What the item's menu asks of the program. Start at login is the item's own business.
enum class TrayCommand : std::uint8_t {
    OpenPanel,  // Settings...: as the icon's right button
    ShowClock,  // as the icon's left button: a hidden clock comes back
    Exit,       // the clock closes as at a close request, its settings saved
};

// The menu's items by their ids on the bus (0 is the menu itself).
enum TrayMenuId : std::int32_t {
    kMenuRoot = 0,
    kMenuSettings = 1,
    kMenuShowClock = 2,
    kMenuStartAtLogin = 3,
    kMenuSeparator = 4,
    kMenuExit = 5,
};

class StatusItem {
public:
    // Where the item stands with a watcher.
    enum class Host : std::uint8_t {
        Asking,       // not yet known whether a watcher runs
        Absent,       // no watcher, or it refused the item: the XEmbed icon stands in
        Registering,  // a watcher runs and has been asked to take the item
        Registered,   // a watcher holds the item and a host shows it
        Unhosted,     // a watcher holds the item but no host shows it: the XEmbed icon stands in
    };

    // Connects to the session bus and offers the item with these pictures and tip; nullptr
    // (with the reason in `error`) when there is no session bus.
    static std::unique_ptr<StatusItem> Connect(std::vector<ArgbImage> pixmaps, std::string tip, std::string& error);
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    Host host() const { return host_; }
    // The bus name the item was registered under.
    const std::string& service() const { return service_; }
    void setTip(const std::string& tip);
    // The tip's second line (the weekday and date).
    void setTipText(const std::string& text);

    // What to wait for in poll(): the connection's descriptor (-1 when there is none), the
    // poll events it needs, and how many milliseconds until the bus has work of its own (-1
    // for none, 0 when messages are already waiting).
    int pollFd(short& events, std::int64_t& timeoutMs) const;
    // Runs whatever the bus has sent; false once the connection is lost.
    bool process();
    // The tray buttons asked for by the host since the last call, oldest first.
    std::deque<MouseButton> takeButtons();
    // The menu's choices since the last call, oldest first.
    std::deque<TrayCommand> takeCommands();

private:
    StatusItem() = default;

    void askForWatcher();
    void registerWithWatcher();
    void askForHost();
    // The bus callbacks (linux_sni.cpp), which reach into the item.
    struct Handlers;

    sd_bus* bus_ = nullptr;
    sd_bus_slot* object_ = nullptr;
    sd_bus_slot* menu_ = nullptr;
    sd_bus_slot* match_ = nullptr;
    sd_bus_slot* name_ = nullptr;
    sd_bus_slot* ask_ = nullptr;
    sd_bus_slot* register_ = nullptr;
    sd_bus_slot* hostMatch_ = nullptr;
    sd_bus_slot* hostQuery_ = nullptr;
    std::string service_;
    std::string tip_;
    std::string tipText_;
    std::uint32_t menuRevision_ = 1;
    std::deque<TrayCommand> commands_;
    std::vector<ArgbImage> pixmaps_;
    Host host_ = Host::Asking;
    std::deque<MouseButton> buttons_;
};

}  // namespace hv::lnx
