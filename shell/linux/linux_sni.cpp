// The StatusNotifierItem over sd-bus. The item exports its object at once and asks the bus
// whether a watcher runs; with one it registers under a bus name of its own and asks whether a
// host shows the items (a watcher may run with no panel to show them). It follows the watcher's
// name (NameOwnerChanged) to register again with a new watcher or to stand down when the watcher
// goes, and the watcher's news of hosts coming and going. Every call is asynchronous: the
// backend's poll() loop drives the connection, so the clock never waits on the bus. A host's
// clicks are queued, not delivered from inside the bus callbacks, because the program's handlers
// may run the event loop themselves. The menu (com.canonical.dbusmenu, at /MenuBar) is what a
// host shows on its own right click; its choices are queued in the same way, except Start at
// login, which the item writes or removes itself.
#include "shell/linux/linux_sni.h"

#include <errno.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "shell/linux/linux_autostart.h"

namespace hv::lnx {

namespace {

// The bus's well-known name doubles as its interface name, so askForWatcher passes this constant
// both as the destination and as the interface of NameHasOwner.
constexpr char kBusName[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";
// The arg0 clause has the bus send ownership changes of the watcher's name alone, not of every
// client that comes or goes. The name is spelled out here and must stay equal to kWatcherName,
// because OnOwnerChanged drops a signal about another name.
constexpr char kWatcherMatch[] =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'";
// The watcher tells when a host (a panel that shows items) comes or goes.
constexpr char kHostMatch[] =
    "type='signal',sender='org.kde.StatusNotifierWatcher',interface='org.kde.StatusNotifierWatcher'";

// These four answer the properties of the same names. The item's vtable marks those properties
// constant, which lets a host keep the first answer, so making one change at run time would also
// take a different flag and a change signal.
constexpr char kCategory[] = "ApplicationStatus";
constexpr char kId[] = "halvane";
constexpr char kTitle[] = "Halvane";
constexpr char kStatus[] = "Active";

// The menu's items in the order shown, after the menu itself.
constexpr std::int32_t kMenuItems[] = {kMenuSettings, kMenuShowClock, kMenuStartAtLogin, kMenuSeparator, kMenuExit};
// Stands in for an empty id list in GetGroupProperties. It must hold the root and then the same
// entries as kMenuItems: an item added there alone would appear in the layout but be left out of
// that answer.
constexpr std::int32_t kAllMenuIds[] = {kMenuRoot,         kMenuSettings,  kMenuShowClock,
                                        kMenuStartAtLogin, kMenuSeparator, kMenuExit};

// Guards the ids that hosts send. The root is tested apart because kMenuItems holds only its
// children. GetLayout, GetProperty and Event turn an unknown id into an error, while the group
// calls skip it or hand it back and serve the rest.
bool KnownMenuId(std::int32_t id) {
    if (id == kMenuRoot) return true;
    for (const std::int32_t i : kMenuItems)
        if (i == id) return true;
    return false;
}

// Wanted: an empty list of names asks for every property.
bool Wanted(const std::vector<std::string>& names, const char* name) {
    if (names.empty()) return true;
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

// An item's text properties (nullptr for one it does not have).
const char* MenuText(std::int32_t id, const std::string& name) {
    // The root answers one property and nothing else. "submenu" tells a host that the node has
    // children to fetch.
    if (id == kMenuRoot) return name == "children-display" ? "submenu" : nullptr;
    if (id == kMenuSeparator) return name == "type" ? "separator" : nullptr;
    // This test comes before the label check so that Start at login has two text properties:
    // "toggle-type" is answered here, and "label" falls through to the switch below.
    if (id == kMenuStartAtLogin && name == "toggle-type") return "checkmark";
    if (name != "label") return nullptr;
    switch (id) {
        case kMenuSettings: return "Settings\u2026";
        case kMenuShowClock: return "Show clock";
        case kMenuStartAtLogin: return "Start at login";
        case kMenuExit: return "Exit";
        default: return nullptr;
    }
}

// One item's properties, as the a{sv} of the menu protocol.
int AppendMenuProperties(sd_bus_message* m, std::int32_t id, const std::vector<std::string>& names) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    // The text properties share one path because they are all of type "s". MenuText gives nullptr
    // for those the item lacks, and these are left out instead of being sent empty. A new text
    // property needs its key in this list as well as in MenuText.
    for (const char* key : {"children-display", "type", "label", "toggle-type"}) {
        const char* value = MenuText(id, key);
        if (r >= 0 && value && Wanted(names, key)) r = sd_bus_message_append(m, "{sv}", key, "s", value);
    }
    // The check mark is an integer in the protocol, so it cannot go through MenuText. It is worked
    // out again on each call, which is why a layout fetched after a toggle shows the new state
    // without a cached copy to keep in step.
    if (r >= 0 && id == kMenuStartAtLogin && Wanted(names, "toggle-state"))
        r = sd_bus_message_append(m, "{sv}", "toggle-state", "i",
                                  static_cast<std::int32_t>(StartsAtLogin(AutostartPath()) ? 1 : 0));
    if (r < 0) return r;
    return sd_bus_message_close_container(m);
}

// An item as (ia{sv}av): its properties, then its children down to `depth` levels (-1: all).
int AppendMenuItem(sd_bus_message* m, std::int32_t id, int depth, const std::vector<std::string>& names) {
    // The containers nest strictly: struct, id, property array, child array. Each step runs only
    // while r is not negative, so the first failure passes through to the return value and nothing
    // more is appended to the half-built message.
    int r = sd_bus_message_open_container(m, 'r', "ia{sv}av");
    if (r >= 0) r = sd_bus_message_append(m, "i", id);
    if (r >= 0) r = AppendMenuProperties(m, id, names);
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "v");
    // Only the root has children. Other items, and the root at depth 0, still get their child
    // array, left empty, because the signature (ia{sv}av) demands one.
    if (r >= 0 && id == kMenuRoot && depth != 0) {
        for (const std::int32_t child : kMenuItems) {
            if (r >= 0) r = sd_bus_message_open_container(m, 'v', "(ia{sv}av)");
            // A depth of -1 is passed on unchanged and so never runs out. A request for the root
            // with depth 1 writes the five items with depth 0 each, and one with depth 0 writes
            // the root alone.
            if (r >= 0) r = AppendMenuItem(m, child, depth < 0 ? -1 : depth - 1, names);
            if (r >= 0) r = sd_bus_message_close_container(m);
        }
    }
    // Closes the child array first and the item's struct second, the reverse of the order in which
    // they were opened.
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// Copies a string array out of the message. sd-bus hands over both the list and its strings to the
// caller, so each string is freed once copied and the list itself last. The loop also accepts a
// null list, which leaves `out` as it was.
int ReadStrings(sd_bus_message* m, std::vector<std::string>& out) {
    char** list = nullptr;
    const int r = sd_bus_message_read_strv(m, &list);
    if (r < 0) return r;
    for (char** p = list; p && *p; ++p) {
        out.emplace_back(*p);
        std::free(*p);
    }
    std::free(list);
    return 0;
}

}  // namespace

// The callbacks given to sd-bus, nested in StatusItem so that they may touch its private members.
// `self` is the item pointer registered in Connect. In the method handlers a negative return makes
// sd-bus answer the caller with an error. sd_bus_slot_unref returns null, so assigning its result
// both drops a pending call and marks it as gone.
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
        // sd-bus writes a boolean "b" through a pointer to int, so this must not be a bool: four
        // bytes would be written over one.
        int present = 0;
        if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read(m, "b", &present) < 0) present = 0;
        // Moves the state on from Asking: to Registering when the watcher's name has an owner, to
        // Absent when it has none. An error reply or an unreadable one counts as no owner.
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

    // Last step of the chain that asks for the watcher, registers and then asks for a host. It
    // settles host_ as Registered when a host shows the items, or as Unhosted when the watcher
    // took the item but has nothing to show it.
    static int OnHostReply(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* item = static_cast<StatusItem*>(self);
        item->hostQuery_ = sd_bus_slot_unref(item->hostQuery_);
        // A watcher without the property is taken at its word that the item is shown.
        int hosted = 1;
        // The Get call of the Properties interface wraps its result in a variant, which must be
        // entered before the boolean inside can be read. If that fails, `hosted` keeps its default
        // of 1.
        if (!sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_enter_container(m, 'v', "b") >= 0) {
            if (sd_bus_message_read(m, "b", &hosted) < 0) hosted = 1;
        }
        item->host_ = hosted ? Host::Registered : Host::Unhosted;
        return 0;
    }

    static int OnHostChanged(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* item = static_cast<StatusItem*>(self);
        const char* member = sd_bus_message_get_member(m);
        // The match lets through all signals of the watcher's interface, among them those about
        // other programs' items, so the member name picks out the two that concern hosts.
        const bool about = member && (std::strcmp(member, "StatusNotifierHostRegistered") == 0 ||
                                      std::strcmp(member, "StatusNotifierHostUnregistered") == 0);
        // The signal is not taken as the answer, since one host leaving may leave another behind:
        // the property is read again. In the other states there is nothing to refresh. Without a
        // watcher the question has no one to go to, and while registering, OnRegisterReply asks it
        // anyway.
        if (about && (item->host_ == Host::Registered || item->host_ == Host::Unhosted)) item->askForHost();
        return 0;
    }

    // NameOwnerChanged carries the name, its old owner and its new owner, with an empty string for
    // none. A restarted watcher may therefore show up as a loss followed by a gain, taking host_
    // to Absent and then to Registering.
    static int OnOwnerChanged(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* item = static_cast<StatusItem*>(self);
        const char *name = nullptr, *before = nullptr, *after = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0 || !name || std::strcmp(name, kWatcherName) != 0)
            return 0;
        // A new watcher (or the same one restarted) knows nothing of the item: register with it.
        // No watcher: whatever was pending with the old one is void.
        item->ask_ = sd_bus_slot_unref(item->ask_);
        // Dropping the slot cancels the callback. A late answer from the old watcher could
        // otherwise overwrite the state that belongs to the new one, and a late answer to
        // NameHasOwner could register the item a second time.
        item->hostQuery_ = sd_bus_slot_unref(item->hostQuery_);
        if (after && *after) {
            item->registerWithWatcher();
        } else {
            // Needed in this branch alone, because registerWithWatcher drops the earlier
            // registration call itself.
            item->register_ = sd_bus_slot_unref(item->register_);
            item->host_ = Host::Absent;
        }
        return 0;
    }

    // The coordinates are read to check the arguments and then discarded; the queue carries just
    // the button. The click waits in buttons_ until takeButtons collects it, so the host gets its
    // reply before the program acts on it.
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

    // Shared by methods with different arguments (SecondaryActivate takes "ii", Scroll takes
    // "is"), so it leaves the message unread. The empty reply keeps the host from waiting for an
    // answer or seeing an error.
    static int OnIgnored(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

    // ---- the menu ----

    static int OnGetLayout(sd_bus_message* m, void* self, sd_bus_error* error) {
        auto* item = static_cast<StatusItem*>(self);
        std::int32_t parent = 0, depth = 0;
        std::vector<std::string> names;
        int r = sd_bus_message_read(m, "ii", &parent, &depth);
        if (r >= 0) r = ReadStrings(m, names);
        if (r < 0) return r;
        // Checked before the reply is created, so this early return has no message to release.
        if (!KnownMenuId(parent)) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such menu item");
        sd_bus_message* reply = nullptr;
        r = sd_bus_message_new_method_return(m, &reply);
        // The revision goes ahead of the layout, as the signature u(ia{sv}av) requires. It is the
        // number last sent with LayoutUpdated, which lets a host tell whether the layout it holds
        // is still current.
        if (r >= 0) r = sd_bus_message_append(reply, "u", item->menuRevision_);
        if (r >= 0) r = AppendMenuItem(reply, parent, depth, names);
        if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
        // Reached on success and failure alike. Unref accepts null, which covers the case where
        // the reply could not be created.
        sd_bus_message_unref(reply);
        return r;
    }

    static int OnGetGroupProperties(sd_bus_message* m, void*, sd_bus_error*) {
        const void* data = nullptr;
        std::size_t size = 0;
        std::vector<std::string> names;
        int r = sd_bus_message_read_array(m, 'i', &data, &size);
        if (r >= 0) r = ReadStrings(m, names);
        if (r < 0) return r;
        // `size` counts bytes, not elements: 12 bytes make three ids. The array belongs to the
        // message, so the ids are copied out, and the copy can then be replaced by the full list
        // when it is empty.
        std::vector<std::int32_t> ids(size / sizeof(std::int32_t));
        if (!ids.empty()) std::memcpy(ids.data(), data, ids.size() * sizeof(std::int32_t));
        // No ids asks for every item.
        if (ids.empty()) ids.assign(std::begin(kAllMenuIds), std::end(kAllMenuIds));
        sd_bus_message* reply = nullptr;
        r = sd_bus_message_new_method_return(m, &reply);
        if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
        for (const std::int32_t id : ids) {
            // An unknown id is passed over and the others are still answered. After a failure the
            // loop runs on without appending, and r keeps the error for the return.
            if (r < 0 || !KnownMenuId(id)) continue;
            r = sd_bus_message_open_container(reply, 'r', "ia{sv}");
            if (r >= 0) r = sd_bus_message_append(reply, "i", id);
            if (r >= 0) r = AppendMenuProperties(reply, id, names);
            if (r >= 0) r = sd_bus_message_close_container(reply);
        }
        if (r >= 0) r = sd_bus_message_close_container(reply);
        if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return r;
    }

    static int OnGetProperty(sd_bus_message* m, void*, sd_bus_error* error) {
        std::int32_t id = 0;
        const char* name = nullptr;
        const int r = sd_bus_message_read(m, "is", &id, &name);
        if (r < 0) return r;
        if (!KnownMenuId(id) || !name) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such menu item");
        const std::string p = name;
        // Handled before MenuText because its value is an integer, while the properties below are
        // strings. The item answers "toggle-state" here in the same way as AppendMenuProperties
        // does for a layout.
        if (id == kMenuStartAtLogin && p == "toggle-state")
            return sd_bus_reply_method_return(m, "v", "i", static_cast<std::int32_t>(StartsAtLogin(AutostartPath())));
        const char* value = MenuText(id, p);
        if (!value) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such property");
        return sd_bus_reply_method_return(m, "v", "s", value);
    }

    // A host's news of an item: "clicked" chooses it; "opened", "closed" and "hovered" need nothing.
    static void MenuEvent(StatusItem* item, std::int32_t id, const char* event) {
        // The comparison also filters out a null event. The choices below are queued in commands_
        // for takeCommands, so the program's own code does not run inside the bus callback.
        if (!event || std::strcmp(event, "clicked") != 0) return;
        switch (id) {
            case kMenuSettings: item->commands_.push_back(TrayCommand::OpenPanel); break;
            case kMenuShowClock: item->commands_.push_back(TrayCommand::ShowClock); break;
            case kMenuExit: item->commands_.push_back(TrayCommand::Exit); break;
            case kMenuStartAtLogin: {
                const std::string path = AutostartPath();
                std::string why;
                // The new state is the opposite of the one read at this moment, not of a
                // remembered one, so a change made outside the program is taken into account. A
                // failure is reported on stderr and the menu goes on working.
                if (!SetStartAtLogin(path, !StartsAtLogin(path), ExecutablePath(), why))
                    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
                // Hosts read the check mark again.
                ++item->menuRevision_;
                // Sent whether or not the setting could be changed, so a host that ticked the box
                // on its own reads the real state back. The revision is raised first: if it was 4,
                // the signal says 5 and the GetLayout that follows says 5 too.
                sd_bus_emit_signal(item->bus_, kMenuPath, kMenuInterface, "LayoutUpdated", "ui", item->menuRevision_,
                                   static_cast<std::int32_t>(kMenuRoot));
                break;
            }
            default: break;
        }
    }

    static int OnEvent(sd_bus_message* m, void* self, sd_bus_error* error) {
        std::int32_t id = 0;
        const char* event = nullptr;
        // Reads the id and the event's name and leaves the variant and the timestamp that follow
        // unread, since nothing here depends on them.
        const int r = sd_bus_message_read(m, "is", &id, &event);
        if (r < 0) return r;
        if (!KnownMenuId(id)) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such menu item");
        MenuEvent(static_cast<StatusItem*>(self), id, event);
        return sd_bus_reply_method_return(m, "");
    }

    static int OnEventGroup(sd_bus_message* m, void* self, sd_bus_error*) {
        std::vector<std::int32_t> unknown;
        int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
        // Entering a struct gives a positive number while entries remain and 0 at the end of the
        // array. The loop then ends with r at 0, which the check below tells apart from a
        // malformed message.
        while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "isvu")) > 0) {
            std::int32_t id = 0;
            const char* event = nullptr;
            if ((r = sd_bus_message_read(m, "is", &id, &event)) < 0) break;
            const std::string what = event ? event : "";
            // The unused variant and timestamp must be stepped over and the struct left before the
            // next entry can be entered. The event is acted on only after that, so a malformed
            // entry has no effect itself, though those before it have already been carried out.
            if ((r = sd_bus_message_skip(m, "vu")) < 0 || (r = sd_bus_message_exit_container(m)) < 0) break;
            if (KnownMenuId(id)) MenuEvent(static_cast<StatusItem*>(self), id, what.c_str());
            else unknown.push_back(id);
        }
        if (r < 0) return r;
        sd_bus_message* reply = nullptr;
        r = sd_bus_message_new_method_return(m, &reply);
        // The reply lists the ids that no item has. One bad id therefore does not fail the whole
        // group, unlike in the single Event call.
        if (r >= 0) r = sd_bus_message_append_array(reply, 'i', unknown.data(), unknown.size() * sizeof(std::int32_t));
        if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return r;
    }

    // The menu is the same every time, its check mark read afresh with every layout.
    static int OnAboutToShow(sd_bus_message* m, void*, sd_bus_error*) {
        std::int32_t id = 0;
        const int r = sd_bus_message_read(m, "i", &id);
        if (r < 0) return r;
        // False tells the host that it need not fetch the layout again before showing the menu.
        return sd_bus_reply_method_return(m, "b", 0);
    }

    static int OnAboutToShowGroup(sd_bus_message* m, void*, sd_bus_error*) {
        const void* data = nullptr;
        std::size_t size = 0;
        const int r = sd_bus_message_read_array(m, 'i', &data, &size);
        if (r < 0) return r;
        sd_bus_message* reply = nullptr;
        int w = sd_bus_message_new_method_return(m, &reply);
        // The two arrays are the ids whose menus need an update and the ids that were not found.
        // Both are sent empty, and both must be present to match the declared signature "aiai".
        if (w >= 0) w = sd_bus_message_append_array(reply, 'i', nullptr, 0);
        if (w >= 0) w = sd_bus_message_append_array(reply, 'i', nullptr, 0);
        if (w >= 0) w = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return w;
    }

    // Serves the menu's four read-only properties. The last return is reached for IconThemePath
    // alone, because sd-bus calls this just for the names in menuVtable. A property added there
    // needs its own branch, or it would be answered with an empty string array.
    static int MenuProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                            sd_bus_error*) {
        const std::string p = property;
        if (p == "Version") return sd_bus_message_append(reply, "u", static_cast<std::uint32_t>(3));
        if (p == "TextDirection") return sd_bus_message_append(reply, "s", "ltr");
        if (p == "Status") return sd_bus_message_append(reply, "s", "normal");
        return sd_bus_message_append_strv(reply, nullptr);  // IconThemePath: none
    }

    // Writes the images as (width, height, bytes) in the order they are held. An empty list still
    // opens and closes the array, which is how the overlay, attention and tooltip pictures are
    // given as none.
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

    // One getter for the whole item. The type appended in each branch must agree with the
    // signature declared in Connect's vtable. Names without a branch of their own get an empty
    // string, so a new property of another type needs a branch here.
    static int Property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* self,
                        sd_bus_error*) {
        const auto* item = static_cast<const StatusItem*>(self);
        const std::string p = property;
        if (p == "Category") return sd_bus_message_append(reply, "s", kCategory);
        if (p == "Id") return sd_bus_message_append(reply, "s", kId);
        if (p == "Title") return sd_bus_message_append(reply, "s", kTitle);
        if (p == "Status") return sd_bus_message_append(reply, "s", kStatus);
        if (p == "WindowId") return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(0));
        // False tells hosts that the item does more than open a menu, so a left click should
        // arrive as Activate instead of opening the menu.
        if (p == "ItemIsMenu") return sd_bus_message_append(reply, "b", 0);
        if (p == "Menu") return sd_bus_message_append(reply, "o", kMenuPath);
        if (p == "IconPixmap") return AppendPixmaps(reply, item->pixmaps_);
        if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return AppendPixmaps(reply, {});
        if (p == "ToolTip") {
            // No icon of its own: the host shows the item's icon with the tip's title.
            int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
            if (r >= 0) r = sd_bus_message_append(reply, "s", "");
            if (r >= 0) r = AppendPixmaps(reply, {});
            if (r >= 0) r = sd_bus_message_append(reply, "ss", item->tip_.c_str(), item->tipText_.c_str());
            if (r >= 0) r = sd_bus_message_close_container(reply);
            return r;
        }
        // The names of icons in a theme, which the item does not use.
        return sd_bus_message_append(reply, "s", "");
    }
};

// Builds the item in stages, and an early return lets the unique_ptr destroy it, which releases
// whatever slots and connection exist by then. sd-bus keeps the raw item pointer as callback data.
// That stays valid when the unique_ptr is moved, since the object itself does not move.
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
        SD_BUS_PROPERTY("Menu", "o", Handlers::Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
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
    // Static because sd-bus keeps a pointer to the table instead of copying it, so the table must
    // live at least as long as the slot made from it.
    static const sd_bus_vtable menuVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", Handlers::OnGetLayout, 0),
        SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", Handlers::OnGetGroupProperties, 0),
        SD_BUS_METHOD("GetProperty", "is", "v", Handlers::OnGetProperty, 0),
        SD_BUS_METHOD("Event", "isvu", "", Handlers::OnEvent, 0),
        SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", Handlers::OnEventGroup, 0),
        SD_BUS_METHOD("AboutToShow", "i", "b", Handlers::OnAboutToShow, 0),
        SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", Handlers::OnAboutToShowGroup, 0),
        SD_BUS_PROPERTY("Version", "u", Handlers::MenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("TextDirection", "s", Handlers::MenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Status", "s", Handlers::MenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconThemePath", "as", Handlers::MenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
        SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
        SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
        SD_BUS_VTABLE_END,
    };
    // Both objects are exported before anything is asked of the bus, so a watcher or host that
    // learns of the item can read its properties and menu straight away.
    r = sd_bus_add_object_vtable(item->bus_, &item->object_, kItemPath, kItemInterface, vtable, item.get());
    if (r >= 0)
        r = sd_bus_add_object_vtable(item->bus_, &item->menu_, kMenuPath, kMenuInterface, menuVtable, item.get());
    if (r < 0) {
        error = std::string("cannot export the status item: ") + std::strerror(-r);
        return nullptr;
    }
    // The name watchers expect of an item; should it be taken (a process of the same number in
    // another namespace on this bus), the unique name serves, which watchers accept as well.
    item->service_ = std::string(kItemInterface) + "-" + std::to_string(getpid()) + "-1";
    // The name is requested before the watcher is asked about. The bus handles one connection's
    // messages in order, so this request has been dealt with by the time the item registers under
    // service_.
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
    // Comes after the match requests on purpose. A watcher that starts after the bus has answered
    // this question is then reported by NameOwnerChanged; asking first would leave a gap in which
    // its start went unnoticed.
    item->askForWatcher();
    return item;
}

// The slots go before the connection: they hold references to it, and dropping them makes sure no
// callback runs with a pointer to the dying item. Null slots are accepted, so a half-built item
// can be destroyed too. A new slot member must be added to this list.
StatusItem::~StatusItem() {
    for (sd_bus_slot* s : {hostQuery_, hostMatch_, register_, ask_, name_, match_, menu_, object_})
        sd_bus_slot_unref(s);
    // Closing gives up the item's name: the watcher sees it go and drops the item.
    if (bus_) sd_bus_flush_close_unref(bus_);
}

// Drops an unanswered question before asking anew, so at most one reply can arrive. If the call
// cannot even be sent no reply will come, so the state goes to Absent at once instead of staying
// at Asking.
void StatusItem::askForWatcher() {
    ask_ = sd_bus_slot_unref(ask_);
    host_ = Host::Asking;
    if (sd_bus_call_method_async(bus_, &ask_, kBusName, kBusPath, kBusName, "NameHasOwner", Handlers::OnAskReply,
                                 this, "s", kWatcherName) < 0)
        host_ = Host::Absent;
}

// Reached from OnAskReply and from OnOwnerChanged. Releasing register_ first keeps an old
// watcher's reply from being taken for the new one's. host_ stays at Registering until OnHostReply
// settles it, or until a failure makes it Absent.
void StatusItem::registerWithWatcher() {
    register_ = sd_bus_slot_unref(register_);
    host_ = Host::Registering;
    if (sd_bus_call_method_async(bus_, &register_, kWatcherName, kWatcherPath, kWatcherName,
                                 "RegisterStatusNotifierItem", Handlers::OnRegisterReply, this, "s",
                                 service_.c_str()) < 0)
        host_ = Host::Absent;
}

// Leaves host_ alone while the question is open, so asking again after a host signal keeps the
// last known answer until the new one arrives. If the call cannot be sent the item counts as
// shown, the same default as in OnHostReply.
void StatusItem::askForHost() {
    hostQuery_ = sd_bus_slot_unref(hostQuery_);
    if (sd_bus_call_method_async(bus_, &hostQuery_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties",
                                 "Get", Handlers::OnHostReply, this, "ss", kWatcherName,
                                 "IsStatusNotifierHostRegistered") < 0)
        host_ = Host::Registered;
}

// The new tip is stored before the signal goes out, because NewToolTip carries no text and a host
// reads the ToolTip property in response. An unchanged tip sends nothing, so this may be called
// often without waking the hosts.
void StatusItem::setTip(const std::string& tip) {
    if (tip == tip_) return;
    tip_ = tip;
    if (bus_) sd_bus_emit_signal(bus_, kItemPath, kItemInterface, "NewToolTip", "");
}

void StatusItem::setTipText(const std::string& text) {
    if (text == tipText_) return;
    tipText_ = text;
    if (bus_) sd_bus_emit_signal(bus_, kItemPath, kItemInterface, "NewToolTip", "");
}

// Gives the backend what it needs for its next poll(): the descriptor, the events to wait for and
// the longest wait, with -1 meaning no limit. The answers change as messages are queued and calls
// time out, so they must be fetched again before each poll().
int StatusItem::pollFd(short& events, std::int64_t& timeoutMs) const {
    events = 0;
    timeoutMs = -1;
    if (!bus_) return -1;
    const int fd = sd_bus_get_fd(bus_);
    const int want = sd_bus_get_events(bus_);
    if (fd < 0 || want < 0) return -1;
    events = static_cast<short>(want);
    std::uint64_t due = 0;
    // sd-bus gives an absolute time in microseconds on the monotonic clock, not a duration.
    // UINT64_MAX means no deadline, and 0 means that work is already waiting.
    if (sd_bus_get_timeout(bus_, &due) > 0 && due != UINT64_MAX) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const std::uint64_t now =
            static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
        // Rounds up to whole milliseconds: 1500 microseconds left give (1500 + 999) / 1000 = 2.
        // Rounding down would wake the loop before the deadline and make it spin with waits of 0.
        // The comparison comes first because the unsigned difference would wrap for a deadline
        // already past.
        timeoutMs = due <= now ? 0 : static_cast<std::int64_t>((due - now + 999) / 1000);
    }
    return fd;
}

// The bus callbacks run inside this call, so the queues should be taken after it returns. False
// means that there is no connection or that it failed; a failure also sets host_ to Absent.
bool StatusItem::process() {
    if (!bus_) return false;
    for (;;) {
        // One call handles at most one message, so it is repeated until it reports nothing left.
        // Messages that sd-bus has already read from the socket do not make the descriptor
        // readable again.
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) {
            host_ = Host::Absent;
            return false;
        }
        if (r == 0) return true;
    }
}

// Hands over the clicks in order of arrival and leaves an empty queue behind. A handler that runs
// the event loop again therefore cannot be given the same click twice.
std::deque<MouseButton> StatusItem::takeButtons() { return std::exchange(buttons_, {}); }

// Works like takeButtons for the choices MenuEvent queued. The two queues are separate, so the
// order between a click and a menu choice is not kept.
std::deque<TrayCommand> StatusItem::takeCommands() { return std::exchange(commands_, {}); }

}  // namespace hv::lnx
