// A stand-in StatusNotifierWatcher for the X11 tests, on the session bus named by
// DBUS_SESSION_BUS_ADDRESS: it takes the watcher's name, records the items that register and
// drop off, and on command calls an item's methods and reads its properties, as a panel's
// status host would. With --refuse it answers every registration with an error; with --no-host
// it says that no host shows the items until the "host" command.
//
// It prints "ready" once it owns the name, "registered SERVICE SENDER" (or "refused SERVICE")
// and "unregistered SERVICE" as items come and go, and answers the commands read from standard input:
//   call METHOD X Y   Activate, ContextMenu or SecondaryActivate on the newest item; prints
//                     "called METHOD" or "failed METHOD ERROR"
//   props             the newest item's properties, one "prop NAME VALUE" line each, then "end"
//   menu              the newest item's menu (GetLayout of the object its Menu property names),
//                     one "item ID KEY=VALUE ..." line for each entry in order, then "end"
//   click ID          the "clicked" event on that menu entry; prints "clicked ID" or "failed click ERROR"
//   host              a host has come: IsStatusNotifierHostRegistered turns true and the
//                     StatusNotifierHostRegistered signal goes out; prints "hosted"
// It ends at the end of its input or on SIGTERM.
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One thread runs a poll loop over the session bus and standard input. Bus callbacks fill and trim
// the list of registered services, and text commands act on its newest entry through blocking
// calls. The Watcher in main is the shared state: sd-bus hands its address to the callbacks and
// the commands take it by reference. The object is put on the bus before the name is requested,
// and "ready" is printed after both. Replies are walked in signature order, so the readers pass
// one negative errno up and stop at the first failure.
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";

// Its address is the userdata of the object and of every match, so it must stay in place until
// their slots are released at the end of main.
struct Watcher {
    sd_bus* bus = nullptr;
    bool refuse = false;
    bool hosted = true;
    std::vector<std::string> items;  // services, oldest first
    // itemMatches[i] is the subscription that watches items[i]. Both vectors are pushed and erased
    // together, and each slot here is a reference this program must drop itself.
    std::vector<sd_bus_slot*> itemMatches;
};

// Flushed on each line because stdout to a pipe is block buffered, and a test waiting for an
// answer would otherwise hang.
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// NameOwnerChanged carries the name, its old owner and its new owner. A new owner means the name
// was taken or passed on, so the item stays; (":1.7", ":1.7", "") means it has gone.
int OnItemOwnerChanged(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* w = static_cast<Watcher*>(self);
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0 || (after && *after)) return 0;
    for (std::size_t i = 0; i < w->items.size(); ++i)
        if (w->items[i] == name) {
            // name points into the message, not into the vector, so it is still good for the
            // signal and the printed line after this erase.
            w->items.erase(w->items.begin() + static_cast<std::ptrdiff_t>(i));
            // Dropping the slot ends the subscription. It must happen before the erase below,
            // which loses the pointer.
            sd_bus_slot_unref(w->itemMatches[i]);
            w->itemMatches.erase(w->itemMatches.begin() + static_cast<std::ptrdiff_t>(i));
            sd_bus_emit_signal(w->bus, kWatcherPath, kWatcherName, "StatusNotifierItemUnregistered", "s", name);
            Say(std::string("unregistered ") + name);
            // One entry goes per call. A service that registered twice has two entries, each with
            // its own match.
            break;
        }
    return 0;
}

// Takes the registration, then subscribes, records, signals and prints before it replies. A
// negative return makes sd-bus answer the caller with an error instead.
int OnRegisterItem(sd_bus_message* m, void* self, sd_bus_error* error) {
    auto* w = static_cast<Watcher*>(self);
    const char* service = nullptr;
    const int r = sd_bus_message_read(m, "s", &service);
    if (r < 0) return r;
    if (w->refuse) {
        Say(std::string("refused ") + service);
        // sd_bus_error_set fills the error and returns a matching negative errno, so returning it
        // sends the refusal. Nothing has been recorded at this point.
        return sd_bus_error_set(error, "org.freedesktop.DBus.Error.AccessDenied", "refused for the test");
    }
    // An item may give its object path instead of a name; it is then known by the sender.
    const std::string sender = sd_bus_message_get_sender(m) ? sd_bus_message_get_sender(m) : "";
    // For example, "/StatusNotifierItem" sent by ":1.42" is recorded as ":1.42", while
    // "org.example.Item" is recorded as it stands.
    const std::string name = service[0] == '/' ? sender : service;
    sd_bus_slot* slot = nullptr;
    // The arg0 filter limits the signals to this one name; without it every client joining or
    // leaving the bus would call the handler.
    const std::string match = "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
                              name + "'";
    // This call waits for the bus to confirm the match, so the watch is in place before the item
    // gets its reply.
    sd_bus_add_match(w->bus, &slot, match.c_str(), OnItemOwnerChanged, w);
    w->items.push_back(name);
    w->itemMatches.push_back(slot);
    sd_bus_emit_signal(w->bus, kWatcherPath, kWatcherName, "StatusNotifierItemRegistered", "s", name.c_str());
    Say("registered " + name + " " + sender);
    return sd_bus_reply_method_return(m, "");
}

// Accepts any host without recording it; the hosted flag follows only the command line and the
// "host" command.
int OnRegisterHost(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

// One getter serves all three properties and tells them apart by name. What it appends must have
// exactly the type the vtable declares.
int WatcherProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* self,
                    sd_bus_error*) {
    auto* w = static_cast<Watcher*>(self);
    if (std::strcmp(property, "RegisteredStatusNotifierItems") == 0) {
        // After a failed append the rest are skipped and r keeps the error. With no items the
        // array is still opened and closed, which gives a valid empty list.
        int r = sd_bus_message_open_container(reply, 'a', "s");
        for (const std::string& s : w->items)
            if (r >= 0) r = sd_bus_message_append(reply, "s", s.c_str());
        return r < 0 ? r : sd_bus_message_close_container(reply);
    }
    if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0)
        return sd_bus_message_append(reply, "b", w->hosted ? 1 : 0);
    return sd_bus_message_append(reply, "i", 0);  // ProtocolVersion
}

// sd-bus keeps using this table while the object exists, hence static storage. The offsets of 0 in
// the property rows mean the getter receives the Watcher pointer unchanged.
const sd_bus_vtable kWatcherVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", OnRegisterItem, 0),
    SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", OnRegisterHost, 0),
    SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", WatcherProperty, 0, 0),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", WatcherProperty, 0, 0),
    SD_BUS_PROPERTY("ProtocolVersion", "i", WatcherProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierItemUnregistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierHostRegistered", "", 0),
    SD_BUS_SIGNAL("StatusNotifierHostUnregistered", "", 0),
    SD_BUS_VTABLE_END,
};

// A list of pictures as "WxH:LENGTH:OPAQUE:CLEAR:STRAY" items: the byte count, how many pixels
// have alpha 255 and 0, and how many clear pixels carry colour (there should be none).
int DescribePixmaps(sd_bus_message* m, std::string& out) {
    // On success the read position ends just past the array. On an error containers may still be
    // open, so the caller must stop reading the message.
    int r = sd_bus_message_enter_container(m, 'a', "(iiay)");
    if (r < 0) return r;
    // Entering returns 1 for a picture, 0 at the end of the array and a negative errno on failure,
    // so the loop stops for both and the check after it tells them apart.
    while ((r = sd_bus_message_enter_container(m, 'r', "iiay")) > 0) {
        std::int32_t w = 0, h = 0;
        const void* data = nullptr;
        std::size_t size = 0;
        if ((r = sd_bus_message_read(m, "ii", &w, &h)) < 0) return r;
        if ((r = sd_bus_message_read_array(m, 'y', &data, &size)) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        const auto* p = static_cast<const unsigned char*>(data);
        long opaque = 0, clear = 0, stray = 0;
        // Pixels are four bytes with alpha first. The bound leaves out a cut-off last pixel: with
        // 6 bytes only the pixel at 0 is counted, since 4 + 3 is not below 6.
        for (std::size_t i = 0; i + 3 < size; i += 4) {
            if (p[i] == 255) ++opaque;
            if (p[i] == 0) {
                ++clear;
                if (p[i + 1] || p[i + 2] || p[i + 3]) ++stray;
            }
        }
        // A 22x22 picture with 300 opaque and 184 clear pixels, none stray, gives
        // "22x22:1936:300:184:0". Partly transparent pixels are in neither count, so the two need
        // not add up to the whole.
        std::ostringstream s;
        s << (out.empty() ? "" : " ") << w << "x" << h << ":" << size << ":" << opaque << ":" << clear << ":" << stray;
        out += s.str();
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

// Every path prints "end" last, even with no item or after a failure, so a reader can collect
// lines until it sees that word.
void PrintProperties(Watcher& w) {
    if (w.items.empty()) {
        Say("end");
        return;
    }
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, whose compound literal is C only
    sd_bus_message* reply = nullptr;
    // The call blocks until the item answers or it times out. Other messages arriving meanwhile
    // are queued for the main loop, so the item list cannot change under it.
    int r = sd_bus_call_method(w.bus, w.items.back().c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                               "GetAll", &error, &reply, "s", kItemInterface);
    if (r < 0) {
        // error.name is set when an error reply came back; a local failure may leave just the
        // errno in r.
        Say(std::string("failed GetAll ") + (error.name ? error.name : std::strerror(-r)));
        sd_bus_error_free(&error);
        Say("end");
        return;
    }
    r = sd_bus_message_enter_container(reply, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(reply, 'e', "sv")) > 0) {
        const char* name = nullptr;
        if ((r = sd_bus_message_read(reply, "s", &name)) < 0) break;
        char type = 0;
        const char* contents = nullptr;
        // The variant's signature has to be known before it can be entered, and it also picks the
        // branch below.
        if ((r = sd_bus_message_peek_type(reply, &type, &contents)) < 0) break;
        std::string value;
        if ((r = sd_bus_message_enter_container(reply, 'v', contents)) < 0) break;
        const std::string sig = contents;
        if (sig == "s") {
            const char* s = nullptr;
            r = sd_bus_message_read(reply, "s", &s);
            value = s ? s : "";
        } else if (sig == "b") {
            // sd-bus stores a boolean through an int pointer, so a C++ bool here would be too
            // small.
            int b = 0;
            r = sd_bus_message_read(reply, "b", &b);
            value = b ? "true" : "false";
        } else if (sig == "o") {
            const char* o = nullptr;
            r = sd_bus_message_read(reply, "o", &o);
            value = o ? o : "";
        } else if (sig == "i") {
            std::int32_t i = 0;
            r = sd_bus_message_read(reply, "i", &i);
            value = std::to_string(i);
        } else if (sig == "a(iiay)") {
            r = DescribePixmaps(reply, value);
        } else if (sig == "(sa(iiay)ss)") {
            // The tip: its icon name, pictures, title and text.
            const char *icon = nullptr, *title = nullptr, *text = nullptr;
            std::string pictures;
            // Each step runs only if the one before succeeded. The fields can only be read in
            // order, so the icon name and pictures are read to reach the title and text, which
            // alone are printed.
            if ((r = sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss")) >= 0 &&
                (r = sd_bus_message_read(reply, "s", &icon)) >= 0 && (r = DescribePixmaps(reply, pictures)) >= 0 &&
                (r = sd_bus_message_read(reply, "ss", &title, &text)) >= 0)
                r = sd_bus_message_exit_container(reply);
            value = std::string("title=") + (title ? title : "") + " text=" + (text ? text : "");
        } else {
            // Skipping moves past the unknown value so that later properties can still be read; a
            // value of type "u" prints as "(u)".
            r = sd_bus_message_skip(reply, contents);
            value = "(" + sig + ")";
        }
        // The first exit leaves the variant, the second the dictionary entry. Both must succeed
        // before the next entry can be entered.
        if (r < 0 || (r = sd_bus_message_exit_container(reply)) < 0 || (r = sd_bus_message_exit_container(reply)) < 0)
            break;
        Say(std::string("prop ") + name + " " + value);
    }
    if (r < 0) Say(std::string("failed properties ") + std::strerror(-r));
    // Strings read from the reply live inside it, so it is released only after the last line that
    // uses them.
    sd_bus_message_unref(reply);
    Say("end");
}

// The method name goes to the item as typed, so an unknown one comes back as the item's error. The
// null reply argument drops the answer's contents.
void CallItem(Watcher& w, const std::string& method, int x, int y) {
    if (w.items.empty()) {
        Say("failed " + method + " no item");
        return;
    }
    sd_bus_error error{};
    const int r = sd_bus_call_method(w.bus, w.items.back().c_str(), "/StatusNotifierItem", kItemInterface,
                                     method.c_str(), &error, nullptr, "ii", x, y);
    if (r < 0) Say("failed " + method + " " + (error.name ? error.name : std::strerror(-r)));
    else Say("called " + method);
    sd_bus_error_free(&error);
}

// The object path of the newest item's menu, empty when it names none.
std::string MenuPath(Watcher& w) {
    // The caller must have checked that there is an item, since back() on an empty vector is
    // undefined. The property is read anew each time, so a changed menu path is followed.
    sd_bus_error error{};
    sd_bus_message* reply = nullptr;
    const char* path = nullptr;
    int r = sd_bus_get_property(w.bus, w.items.back().c_str(), "/StatusNotifierItem", kItemInterface, "Menu", &error,
                                &reply, "o");
    if (r >= 0) r = sd_bus_message_read(reply, "o", &path);
    // Copied because path points into the reply, which is released below.
    std::string out = r >= 0 && path ? path : "";
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return out;
}

// One entry of a layout, (ia{sv}av), and its children after it.
int PrintMenuItem(sd_bus_message* m) {
    // Calls itself for each child and prints a parent before its children: entry 0 holding 1 and
    // 2, with 3 under 2, comes out as 0, 1, 2, 3. On success the position is just past this entry,
    // where the caller can leave the variant around it.
    int r = sd_bus_message_enter_container(m, 'r', "ia{sv}av");
    if (r <= 0) return r;
    std::int32_t id = 0;
    if ((r = sd_bus_message_read(m, "i", &id)) < 0) return r;
    std::string line = "item " + std::to_string(id);
    if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        char type = 0;
        const char* contents = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
        if ((r = sd_bus_message_peek_type(m, &type, &contents)) < 0) return r;
        std::string value;
        if (contents && std::strcmp(contents, "s") == 0) {
            const char* v = nullptr;
            // Reading "v" with "s" opens the variant, takes the string and closes it in one step,
            // so only the dictionary entry is left to exit.
            if ((r = sd_bus_message_read(m, "v", "s", &v)) < 0) return r;
            value = v ? v : "";
        } else if (contents && std::strcmp(contents, "i") == 0) {
            std::int32_t v = 0;
            if ((r = sd_bus_message_read(m, "v", "i", &v)) < 0) return r;
            value = std::to_string(v);
        } else if (contents && std::strcmp(contents, "b") == 0) {
            int v = 0;
            if ((r = sd_bus_message_read(m, "v", "b", &v)) < 0) return r;
            value = v ? "true" : "false";
        } else {
            if ((r = sd_bus_message_skip(m, "v")) < 0) return r;
            value = std::string("(") + (contents ? contents : "") + ")";
        }
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        // Labels keep their spaces: a space in a value is written as '_'.
        for (char& c : value)
            if (c == ' ') c = '_';
        line += std::string(" ") + key + "=" + value;
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
    // The properties come before the children in the message, so the line is complete here and
    // goes out before the recursion.
    Say(line);
    if ((r = sd_bus_message_enter_container(m, 'a', "v")) < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'v', "(ia{sv}av)")) > 0) {
        if ((r = PrintMenuItem(m)) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
    return sd_bus_message_exit_container(m);
}

void PrintMenu(Watcher& w) {
    // The empty test comes first because MenuPath needs an item.
    const std::string path = w.items.empty() ? "" : MenuPath(w);
    if (path.empty()) {
        Say("failed menu no menu");
        Say("end");
        return;
    }
    sd_bus_error error{};
    sd_bus_message* reply = nullptr;
    // The arguments ask for the root entry 0, all levels below it (-1) and, with an array of 0
    // names, all properties.
    int r = sd_bus_call_method(w.bus, w.items.back().c_str(), path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                               &error, &reply, "iias", 0, -1, 0);
    if (r < 0) {
        Say(std::string("failed menu ") + (error.name ? error.name : std::strerror(-r)));
    } else {
        // The revision stands before the layout in the reply and must be read to get to it.
        std::uint32_t revision = 0;
        r = sd_bus_message_read(reply, "u", &revision);
        if (r >= 0) r = PrintMenuItem(reply);
        // Entries read before the fault are already printed, so this line can follow some "item"
        // lines.
        if (r < 0) Say(std::string("failed menu ") + std::strerror(-r));
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    Say("end");
}

void ClickMenu(Watcher& w, int id) {
    const std::string path = w.items.empty() ? "" : MenuPath(w);
    if (path.empty()) {
        Say("failed click no menu");
        return;
    }
    sd_bus_error error{};
    // The "v" takes two arguments, the signature "i" and the value 0; the final 0u is the
    // timestamp.
    const int r = sd_bus_call_method(w.bus, w.items.back().c_str(), path.c_str(), "com.canonical.dbusmenu", "Event",
                                     &error, nullptr, "isvu", id, "clicked", "i", 0, 0u);
    if (r < 0) Say(std::string("failed click ") + (error.name ? error.name : std::strerror(-r)));
    else Say("clicked " + std::to_string(id));
    sd_bus_error_free(&error);
}

// A signal handler may portably write only a flag of this kind; the main loop tests it on each
// round.
volatile std::sig_atomic_t gStop = 0;

void OnStop(int) { gStop = 1; }

}  // namespace

int main(int argc, char** argv) {
    Watcher w;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--refuse") == 0) {
            w.refuse = true;
        } else if (std::strcmp(argv[i], "--no-host") == 0) {
            w.hosted = false;
        } else {
            std::fprintf(stderr, "usage: %s [--refuse] [--no-host]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGTERM, OnStop);
    // With SIGPIPE ignored, writing to a reader that has gone fails with an error instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    int r = sd_bus_open_user(&w.bus);
    if (r < 0) {
        std::fprintf(stderr, "x11_test_watcher: no session bus: %s\n", std::strerror(-r));
        return 1;
    }
    sd_bus_slot* object = nullptr;
    // The object comes before the name, so a client that sees the name appear already finds the
    // object there.
    r = sd_bus_add_object_vtable(w.bus, &object, kWatcherPath, kWatcherName, kWatcherVtable, &w);
    // With flags 0 the request neither queues nor replaces: if another process owns the name it
    // fails and the program exits with 1.
    if (r >= 0) r = sd_bus_request_name(w.bus, kWatcherName, 0);
    if (r < 0) {
        std::fprintf(stderr, "x11_test_watcher: cannot be the watcher: %s\n", std::strerror(-r));
        return 1;
    }
    Say("ready");

    std::string input;
    while (!gStop) {
        // Drained until nothing is left, because messages sd-bus has already read no longer make
        // its descriptor readable, and poll would sleep on them.
        while ((r = sd_bus_process(w.bus, nullptr)) > 0) {
        }
        if (r < 0) {
            std::fprintf(stderr, "x11_test_watcher: lost the bus: %s\n", std::strerror(-r));
            return 1;
        }
        pollfd fds[2] = {{sd_bus_get_fd(w.bus), static_cast<short>(sd_bus_get_events(w.bus)), 0}, {0, POLLIN, 0}};
        std::uint64_t due = UINT64_MAX;
        int timeout = -1;
        // sd-bus gives its deadline as an absolute CLOCK_MONOTONIC time in microseconds, with
        // UINT64_MAX for none, while poll wants milliseconds from now.
        if (sd_bus_get_timeout(w.bus, &due) > 0 && due != UINT64_MAX) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const std::uint64_t now =
                static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
            // Rounded up so poll does not wake early and spin: 1500 microseconds left give 2 ms. A
            // past deadline gives 0, which also avoids unsigned wrap-around, and the cap of 60'000
            // keeps the value within int.
            timeout = due <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((due - now + 999) / 1000, 60'000));
        }
        // SIGTERM interrupts poll with EINTR. The revents are then still 0, so the next line goes
        // back to the gStop test.
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) return 1;
        // Without input, read would block and leave the bus unserved. POLLHUP is let through so
        // that read can report the end of input.
        if (!(fds[1].revents & (POLLIN | POLLHUP))) continue;
        char buf[256];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) break;  // the test is done with it
        input.append(buf, static_cast<std::size_t>(n));
        // A read may end in mid-line, so only whole lines are taken: "props\ncal" runs "props" and
        // keeps "cal" for the next read.
        for (std::size_t nl; (nl = input.find('\n')) != std::string::npos;) {
            std::istringstream line(input.substr(0, nl));
            input.erase(0, nl + 1);
            std::string command;
            line >> command;
            if (command == "call") {
                std::string method;
                int x = 0, y = 0;
                // Missing numbers stay 0, so "call Activate" activates at 0, 0.
                line >> method >> x >> y;
                CallItem(w, method, x, y);
            } else if (command == "props") {
                PrintProperties(w);
            } else if (command == "menu") {
                PrintMenu(w);
            } else if (command == "click") {
                // The -1 is kept when nothing follows the word; text that is not a number sets id
                // to 0.
                int id = -1;
                line >> id;
                ClickMenu(w, id);
            } else if (command == "host") {
                w.hosted = true;
                sd_bus_emit_signal(w.bus, kWatcherPath, kWatcherName, "StatusNotifierHostRegistered", "");
                Say("hosted");
            } else if (!command.empty()) {
                // Blank lines are ignored, but any other unknown word gets an answer, so the
                // sender is not left waiting.
                Say("unknown " + command);
            }
        }
    }
    // Slots are released before the connection they belong to; the last call then sends what is
    // still queued and closes it.
    sd_bus_slot_unref(object);
    for (sd_bus_slot* s : w.itemMatches) sd_bus_slot_unref(s);
    sd_bus_flush_close_unref(w.bus);
    return 0;
}
