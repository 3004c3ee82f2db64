// Opening the help page: the desktop's openers tried in turn, each a program of its own started
// with posix_spawnp and an argument array (no shell), reaped by the event loop. An opener that
// is missing, or ends with a non-zero status before its grace time, hands over to the next.
#include "shell/linux/linux_help.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/linux/linux_loop.h"

extern char** environ;

namespace hv::lnx {

namespace {

void ReportOnStderr(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
}

std::string StatusText(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("ended by signal ") + std::to_string(WTERMSIG(status));
    return "ended";
}

bool OnTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

}  // namespace

std::vector<Opener> DesktopOpeners() {
    return {
        {{"xdg-open"}, false},          // the desktop's own choice (xdg-utils)
        {{"gio", "open"}, false},       // GLib's, present on most desktops without xdg-utils
        {{"sensible-browser"}, false},  // $BROWSER, then Debian's browser alternatives
        {{"x-www-browser"}, false},
        {{"www-browser"}, true},        // a text browser, on the terminal the clock runs from
    };
}

HelpOpener::HelpOpener(std::vector<Opener> openers, Report report, std::int64_t graceMs)
    : openers_(std::move(openers)), report_(report ? std::move(report) : Report(ReportOnStderr)), graceMs_(graceMs) {}

bool HelpOpener::open(const std::string& page, std::int64_t nowMs) {
    if (current_) unwatched_.push_back(current_->pid);
    current_.reset();
    page_ = page;
    next_ = 0;
    failures_.clear();
    startNext(nowMs);
    return current_.has_value();
}

void HelpOpener::startNext(std::int64_t nowMs) {
    while (next_ < openers_.size()) {
        const Opener& o = openers_[next_++];
        const std::string& name = o.command.front();
        if (o.needsTerminal && !OnTerminal()) {
            failures_.push_back(name + ": no terminal");
            continue;
        }
        std::vector<std::string> args = o.command;
        args.push_back(page_);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // A graphical viewer is a program of its own, in a session of its own; a text browser
        // stays on the terminal it has to draw on.
        if (!o.needsTerminal) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        pid_t child = -1;
        const int err = posix_spawnp(&child, name.c_str(), nullptr, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        if (err == 0) {
            current_ = Attempt{child, name, nowMs};
            return;
        }
        failures_.push_back(name + (err == ENOENT ? std::string(": not installed") : ": " + std::string(std::strerror(err))));
    }
    giveUp();
}

void HelpOpener::giveUp() {
    std::string message = "could not open the help page " + page_;
    const char* sep = " (";
    for (const std::string& f : failures_) {
        message += sep + f;
        sep = "; ";
    }
    if (!failures_.empty()) message += ")";
    report_(message);
    failures_.clear();
}

void HelpOpener::poll(std::int64_t nowMs) {
    std::erase_if(unwatched_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
    if (!current_) return;
    int status = 0;
    const pid_t r = waitpid(current_->pid, &status, WNOHANG);
    if (r == 0) {
        // Still running past its grace time: it is showing the page (a browser in the
        // foreground), so no other opener is tried; it is reaped whenever it ends.
        if (nowMs - current_->started >= graceMs_) {
            unwatched_.push_back(current_->pid);
            current_.reset();
        }
        return;
    }
    const Attempt done = *current_;
    current_.reset();
    if (r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return;  // opened
    failures_.push_back(done.name + ": " + (r < 0 ? std::string("lost") : StatusText(status)));
    startNext(nowMs);
}

// --- the platform's call ---------------------------------------------------------------------

bool OpenHelpPage(HelpOpener& help, const std::string& path) {
    std::string page = path;
    struct stat info{};
    if (page.empty() || stat(page.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "%s: the help page %s is missing\n", program_invocation_short_name, page.c_str());
        return false;
    }
    // A relative name cannot pass for an option.
    if (page.front() != '/') page = "./" + page;
    // The openers are tried in turn from the event loop; if none works, standard error says so.
    // When not one of them starts the caller learns it now, and tells the user its own way.
    return help.open(page, MonotonicMs());
}

}  // namespace hv::lnx
