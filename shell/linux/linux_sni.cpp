// The StatusNotifierItem over sd-bus. The item exports its object at once and asks the bus
// whether a watcher runs; with one it registers under a bus name of its own and asks whether a
// host shows the items (a watcher may run with no panel to show them). It follows the watcher's
// name (NameOwnerChanged) to register again with a new watcher or to stand down when the watcher
// goes, and the watcher's news of hosts coming and going. Every call is asynchronous: the
// backend's poll() loop drives the connection, so the clock never waits on the bus. A host's
// clicks are queued, not delivered from inside the bus callbacks, because the program's handlers
// may run the event loop themselves.
#include "shell/linux/linux_sni.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace hv::lnx {

namespace {

constexpr char kBusName[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";
constexpr char kWatcherMatch[] =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'";
// The watcher tells when a host (a panel that shows items) comes or goes.
constexpr char kHostMatch[] =
    "type='signal',sender='org.kde.StatusNotifierWatcher',interface='org.kde.StatusNotifierWatcher'";

constexpr char kCategory[] = "ApplicationStatus";
constexpr char kId[] = "halvane";
constexpr char kTitle[] = "Halvane";
constexpr char kStatus[] = "Active";

}  // namespace

struct StatusItem::Handlers {
    static int OnNameReply(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* item = static_cast<StatusItem*>(self);
        item->name_ = sd_bus_slot_unref(item->name_);
        const char* unique = nullptr;
        if (sd_bus_message_is_method_error(m, nullptr) && sd_bus_get_unique_name(item->bus_, &unique) >= 0 && unique)
            item->service_ = unique;
        return 0;
    }

    static int OnAskReply(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* item = static_cast<StatusItem*>(self);
        item->ask_ = sd_bus_slot_unref(item->ask_);
        int present = 0;
        if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read(m, "b", &present) < 0) present = 0;
        if (present) item->registerWithWatcher();
        else item->host_ = Host::Absent;
        return 0;
    }

    static int OnRegisterReply(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* item = static_cast<StatusItem*>(self);
        item->register_ = sd_bus_slot_unref(item->register_);
        // A watcher that refuses the item leaves the XEmbed icon in its place until another
        // watcher comes. One that takes it is asked whether anything shows it.
        if (sd_bus_message_is_method_error(m, nullptr)) item->host_ = Host::Absent;
        else item->askForHost();
        return 0;
    }

    static int OnHostReply(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* item = static_cast<StatusItem*>(self);
        item->hostQuery_ = sd_bus_slot_unref(item->hostQuery_);
        // A watcher without the property is taken at its word that the item is shown.
        int hosted = 1;
        if (!sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_enter_container(m, 'v', "b") >= 0) {
            if (sd_bus_message_read(m, "b", &hosted) < 0) hosted = 1;
        }
        item->host_ = hosted ? Host::Registered : Host::Unhosted;
        return 0;
    }

    static int OnHostChanged(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* item = static_cast<StatusItem*>(self);
        const char* member = sd_bus_message_get_member(m);
        const bool about = member && (std::strcmp(member, "StatusNotifierHostRegistered") == 0 ||
                                      std::strcmp(member, "StatusNotifierHostUnregistered") == 0);
        if (about && (item->host_ == Host::Registered || item->host_ == Host::Unhosted)) item->askForHost();
        return 0;
    }

    static int OnOwnerChanged(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* item = static_cast<StatusItem*>(self);
        const char *name = nullptr, *before = nullptr, *after = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0 || !name || std::strcmp(name, kWatcherName) != 0)
            return 0;
        // A new watcher (or the same one restarted) knows nothing of the item: register with it.
        // No watcher: whatever was pending with the old one is void.
        item->ask_ = sd_bus_slot_unref(item->ask_);
        item->hostQuery_ = sd_bus_slot_unref(item->hostQuery_);
        if (after && *after) {
            item->registerWithWatcher();
        } else {
            item->register_ = sd_bus_slot_unref(item->register_);
            item->host_ = Host::Absent;
        }
        return 0;
    }

    static int Click(sd_bus_message* m, void* self, MouseButton button) {
        std::int32_t x = 0, y = 0;
        const int r = sd_bus_message_read(m, "ii", &x, &y);
        if (r < 0) return r;
        static_cast<StatusItem*>(self)->buttons_.push_back(button);
        return sd_bus_reply_method_return(m, "");
    }

    // Activate is the icon's primary (left) click, ContextMenu its right click.
    static int OnActivate(sd_bus_message* m, void* self, sd_bus_error*) { return Click(m, self, MouseButton::Left); }

    static int OnContextMenu(sd_bus_message* m, void* self, sd_bus_error*) {
        return Click(m, self, MouseButton::Right);
    }

    static int OnIgnored(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

    static int AppendPixmaps(sd_bus_message* reply, const std::vector<ArgbImage>& pixmaps) {
        int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
        for (const ArgbImage& img : pixmaps) {
            if (r < 0) return r;
            const std::vector<std::uint8_t> bytes = NetworkArgb(img);
            r = sd_bus_message_open_container(reply, 'r', "iiay");
            if (r >= 0) r = sd_bus_message_append(reply, "ii", static_cast<std::int32_t>(img.width),
                                                  static_cast<std::int32_t>(img.height));
            if (r >= 0) r = sd_bus_message_append_array(reply, 'y', bytes.data(), bytes.size());
            if (r >= 0) r = sd_bus_message_close_container(reply);
        }
        if (r >= 0) r = sd_bus_message_close_container(reply);
        return r;
    }

    static int Property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* self,
                        sd_bus_error*) {
        const auto* item = static_cast<const StatusItem*>(self);
        const std::string p = property;
        if (p == "Category") return sd_bus_message_append(reply, "s", kCategory);
        if (p == "Id") return sd_bus_message_append(reply, "s", kId);
        if (p == "Title") return sd_bus_message_append(reply, "s", kTitle);
        if (p == "Status") return sd_bus_message_append(reply, "s", kStatus);
        if (p == "WindowId") return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(0));
        if (p == "ItemIsMenu") return sd_bus_message_append(reply, "b", 0);
        if (p == "IconPixmap") return AppendPixmaps(reply, item->pixmaps_);
        if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return AppendPixmaps(reply, {});
        if (p == "ToolTip") {
            // No icon of its own: the host shows the item's icon with the tip's title.
            int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
            if (r >= 0) r = sd_bus_message_append(reply, "s", "");
            if (r >= 0) r = AppendPixmaps(reply, {});
            if (r >= 0) r = sd_bus_message_append(reply, "ss", item->tip_.c_str(), "");
            if (r >= 0) r = sd_bus_message_close_container(reply);
            return r;
        }
        // The names of icons in a theme, which the item does not use.
        return sd_bus_message_append(reply, "s", "");
    }
};

std::unique_ptr<StatusItem> StatusItem::Connect(std::vector<ArgbImage> pixmaps, std::string tip, std::string& error) {
    std::unique_ptr<StatusItem> item(new StatusItem());
    item->pixmaps_ = std::move(pixmaps);
    item->tip_ = std::move(tip);
    int r = sd_bus_open_user(&item->bus_);
    if (r < 0) {
        item->bus_ = nullptr;
        error = std::string("no session bus: ") + std::strerror(-r);
        return nullptr;
    }
    // Clicks go through the queue; the other methods a host may call answer and do nothing (the
    // program has no use for a middle click or the wheel on its icon). The tip is announced by
    // NewToolTip, the item protocol's own signal, rather than PropertiesChanged.
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Category", "s", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Id", "s", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Title", "s", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Status", "s", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("WindowId", "i", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconName", "s", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconPixmap", "a(iiay)", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("OverlayIconName", "s", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("AttentionIconName", "s", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("AttentionMovieName", "s", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", Handlers::Property, 0, 0),
        SD_BUS_PROPERTY("ItemIsMenu", "b", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_METHOD("Activate", "ii", "", Handlers::OnActivate, 0),
        SD_BUS_METHOD("ContextMenu", "ii", "", Handlers::OnContextMenu, 0),
        SD_BUS_METHOD("SecondaryActivate", "ii", "", Handlers::OnIgnored, 0),
        SD_BUS_METHOD("Scroll", "is", "", Handlers::OnIgnored, 0),
        SD_BUS_SIGNAL("NewTitle", "", 0),
        SD_BUS_SIGNAL("NewIcon", "", 0),
        SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
        SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
        SD_BUS_SIGNAL("NewToolTip", "", 0),
        SD_BUS_SIGNAL("NewStatus", "s", 0),
        SD_BUS_VTABLE_END,
    };
    r = sd_bus_add_object_vtable(item->bus_, &item->object_, kItemPath, kItemInterface, vtable, item.get());
    if (r < 0) {
        error = std::string("cannot export the status item: ") + std::strerror(-r);
        return nullptr;
    }
    // The name watchers expect of an item; should it be taken (a process of the same number in
    // another namespace on this bus), the unique name serves, which watchers accept as well.
    item->service_ = std::string(kItemInterface) + "-" + std::to_string(getpid()) + "-1";
    r = sd_bus_request_name_async(item->bus_, &item->name_, item->service_.c_str(), 0, Handlers::OnNameReply,
                                  item.get());
    if (r >= 0)
        r = sd_bus_add_match_async(item->bus_, &item->match_, kWatcherMatch, Handlers::OnOwnerChanged, nullptr,
                                   item.get());
    if (r >= 0)
        r = sd_bus_add_match_async(item->bus_, &item->hostMatch_, kHostMatch, Handlers::OnHostChanged, nullptr,
                                   item.get());
    if (r < 0) {
        error = std::string("cannot talk on the session bus: ") + std::strerror(-r);
        return nullptr;
    }
    item->askForWatcher();
    return item;
}

StatusItem::~StatusItem() {
    for (sd_bus_slot* s : {hostQuery_, hostMatch_, register_, ask_, name_, match_, object_}) sd_bus_slot_unref(s);
    // Closing gives up the item's name: the watcher sees it go and drops the item.
    if (bus_) sd_bus_flush_close_unref(bus_);
}

void StatusItem::askForWatcher() {
    ask_ = sd_bus_slot_unref(ask_);
    host_ = Host::Asking;
    if (sd_bus_call_method_async(bus_, &ask_, kBusName, kBusPath, kBusName, "NameHasOwner", Handlers::OnAskReply,
                                 this, "s", kWatcherName) < 0)
        host_ = Host::Absent;
}

void StatusItem::registerWithWatcher() {
    register_ = sd_bus_slot_unref(register_);
    host_ = Host::Registering;
    if (sd_bus_call_method_async(bus_, &register_, kWatcherName, kWatcherPath, kWatcherName,
                                 "RegisterStatusNotifierItem", Handlers::OnRegisterReply, this, "s",
                                 service_.c_str()) < 0)
        host_ = Host::Absent;
}

void StatusItem::askForHost() {
    hostQuery_ = sd_bus_slot_unref(hostQuery_);
    if (sd_bus_call_method_async(bus_, &hostQuery_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties",
                                 "Get", Handlers::OnHostReply, this, "ss", kWatcherName,
                                 "IsStatusNotifierHostRegistered") < 0)
        host_ = Host::Registered;
}

void StatusItem::setTip(const std::string& tip) {
    if (tip == tip_) return;
    tip_ = tip;
    if (bus_) sd_bus_emit_signal(bus_, kItemPath, kItemInterface, "NewToolTip", "");
}

int StatusItem::pollFd(short& events, std::int64_t& timeoutMs) const {
    events = 0;
    timeoutMs = -1;
    if (!bus_) return -1;
    const int fd = sd_bus_get_fd(bus_);
    const int want = sd_bus_get_events(bus_);
    if (fd < 0 || want < 0) return -1;
    events = static_cast<short>(want);
    std::uint64_t due = 0;
    if (sd_bus_get_timeout(bus_, &due) > 0 && due != UINT64_MAX) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const std::uint64_t now =
            static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
        timeoutMs = due <= now ? 0 : static_cast<std::int64_t>((due - now + 999) / 1000);
    }
    return fd;
}

bool StatusItem::process() {
    if (!bus_) return false;
    for (;;) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) {
            host_ = Host::Absent;
            return false;
        }
        if (r == 0) return true;
    }
}

std::deque<MouseButton> StatusItem::takeButtons() { return std::exchange(buttons_, {}); }

}  // namespace hv::lnx
