// The tray icon on Wayland: the StatusNotifierItem on the session bus (shell/linux), which the
// panels of wlroots desktops (waybar, sfwbar) and KDE's Plasma show. There is no XEmbed tray
// to fall back on: without a session bus or a host the clock has no tray icon, and its panel
// stays a right click away.
#include <cstdio>

#include "resources/embedded.h"
#include "shell/linux/linux_icon.h"
#include "shell/linux/linux_tray_image.h"
#include "shell/wayland/wl_platform.h"

namespace hv::wl {

namespace {

// The sizes the item offers; a host scales the nearest.
constexpr int kPixmapSides[] = {16, 22, 24, 32, 48, 64};

}  // namespace

void WaylandPlatform::addTrayIcon(const std::string& tip) {
    st_.trayWanted = true;
    st_.trayTip = tip;
    if (st_.tray) {
        st_.tray->setTip(tip);
        return;
    }
    const std::vector<IconImage> images = DecodeIco(EmbeddedFile("halvane.ico"));
    std::vector<ArgbImage> pixmaps;
    for (const int side : kPixmapSides) {
        ArgbImage img = ScaledIcon(images, side);
        if (img.width > 0) pixmaps.push_back(std::move(img));
    }
    std::string why;
    st_.tray = StatusItem::Connect(std::move(pixmaps), tip, why);
    st_.trayDate.clear();
    st_.trayDateCheckedAt = -1;
    refreshTrayDate();
}

void WaylandPlatform::removeTrayIcon() {
    st_.trayWanted = false;
    st_.tray.reset();
}

void WaylandPlatform::handleTray() {
    if (!st_.tray) return;
    const bool alive = st_.tray->process();
    std::deque<MouseButton> buttons = st_.tray->takeButtons();
    std::deque<TrayCommand> commands = st_.tray->takeCommands();
    if (!alive) st_.tray.reset();  // the session bus went away
    for (const MouseButton b : buttons)
        if (PlatformEvents* events = liveEvents()) events->onTrayButton(b);
    // The menu's choices do what the icon's buttons and a close request do.
    for (const TrayCommand c : commands) {
        PlatformEvents* events = liveEvents();
        if (!events) break;
        switch (c) {
            case TrayCommand::OpenPanel: events->onTrayButton(MouseButton::Right); break;
            case TrayCommand::ShowClock: events->onTrayButton(MouseButton::Left); break;
            case TrayCommand::Exit: events->onCloseRequest(); break;
        }
    }
    refreshTrayDate();
}

void WaylandPlatform::refreshTrayDate() {
    // The tip carries the weekday and date, looked at once a second.
    if (!st_.trayWanted || !st_.tray) return;
    const std::int64_t now = MonotonicMs();
    if (st_.trayDateCheckedAt >= 0 && now - st_.trayDateCheckedAt < 1000) return;
    st_.trayDateCheckedAt = now;
    std::string date = DateText(localTime());
    if (date == st_.trayDate) return;
    st_.trayDate = std::move(date);
    st_.tray->setTipText(st_.trayDate);
}

int WaylandPlatform::trayPollFd(short& events, std::int64_t& timeoutMs) const {
    events = 0;
    timeoutMs = -1;
    return st_.tray ? st_.tray->pollFd(events, timeoutMs) : -1;
}

}  // namespace hv::wl
