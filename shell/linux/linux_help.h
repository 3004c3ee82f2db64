// Opening the help page on a Linux desktop: the openers a Debian desktop may have, tried in
// turn (xdg-open, gio open, sensible-browser, x-www-browser, www-browser), each started without
// a shell with the page as one argument. The next is tried when one is missing or ends with a
// failure; when none is left the user is told on standard error.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hv::lnx {

// One way to open a page: the program (looked up in PATH) and the arguments before the page.
struct Opener {
    std::vector<std::string> command;
    bool needsTerminal = false;  // a text-mode browser: only when the clock was started from one
};

// The openers of a Debian desktop, in the order they are tried.
std::vector<Opener> DesktopOpeners();

class HelpOpener {
public:
    using Report = std::function<void(const std::string&)>;
    // An opener still running after `graceMs` is taken to have opened the page (a browser
    // started by sensible-browser runs until it is closed).
    explicit HelpOpener(std::vector<Opener> openers = DesktopOpeners(), Report report = {},
                        std::int64_t graceMs = 5000);
    HelpOpener(const HelpOpener&) = delete;
    HelpOpener& operator=(const HelpOpener&) = delete;

    // Starts opening `page` (a path or URL that does not start with '-'). A request still being
    // watched is given up for the new one. False when no opener could even start (none is
    // installed, or none may run here): the failure is reported then, and nothing is watched.
    bool open(const std::string& page, std::int64_t nowMs);
    // Reaps the openers that ended; after a failure starts the next, and reports when none is
    // left. The event loop calls it on every turn.
    void poll(std::int64_t nowMs);
    // Whether an opener is being watched: the loop then wakes up now and then to poll.
    bool watching() const { return current_.has_value(); }

private:
    struct Attempt {
        pid_t pid = -1;
        std::string name;
        std::int64_t started = 0;
    };
    // Starts openers from next_ on until one starts; reports when none does.
    void startNext(std::int64_t nowMs);
    void giveUp();

    std::vector<Opener> openers_;
    Report report_;
    std::int64_t graceMs_;
    std::string page_;
    std::size_t next_ = 0;
    std::optional<Attempt> current_;
    std::vector<std::string> failures_;  // what each opener tried for this page came to
    std::vector<pid_t> unwatched_;       // openers no longer watched, reaped when they end
};

// The platform's openDocument: false (and a message on standard error) when the page is not a
// file or no opener starts; else true, and the openers are tried in turn from the event loop.
bool OpenHelpPage(HelpOpener& help, const std::string& path);

}  // namespace hv::lnx
