// halvane-sim scripts: one command a line, parsed into a Command and run against the real
// program on a simulated desktop. The parser is separate from the runner so a bad line is
// reported with its number before anything of it happens.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_record.h"
#include "shell/sim/sim_platform.h"

namespace hv {
class ClockApp;
}

namespace hv::sim {

enum class CommandKind : std::uint8_t {
    Dir, Screen, Scale, Nt, Time, Ticks, Start, Run, Cursor,
    Press, Release, Move, Click, Tray, Close,
    Frame, State, Log, Hands, Skip,
    Expect, ExpectPixel, ExpectFile, ExpectSound, After,
};

struct Command {
    CommandKind kind = CommandKind::State;
    int line = 0;
    std::string text;                // dir: path; frame: file; expect: key; expect-file: name; expect-sound: file
    std::string value;               // expect: the expected JSON text
    int width = 0, height = 0, dpi = 0;  // screen
    int scale = 1;                       // scale
    PointI point;                    // cursor; expect-pixel: the pixel
    std::uint8_t face = 0;           // hands: the dial, as a stored byte
    double x = 0, y = 0;             // mouse position, logical surface pixels
    std::uint64_t ms = 0;            // run, after
    CivilTime time;                  // time, hands
    std::uint32_t ticks = 0;
    MouseButton button = MouseButton::None;  // press, release, click; tray: Left or Right
    unsigned buttons = 0;            // move: the buttons held
    WindowId window = WindowId::Clock;
    bool flag = false;               // log on; skip on; nt 1; expect-file: missing; expect-sound: none
    Colour colour = 0;               // expect-pixel
    std::vector<std::uint8_t> bytes; // expect-file
    std::shared_ptr<Command> inner;  // after: the command delivered later
};

// Parses one line. Returns nullopt for a blank or comment-only line; on a bad line returns
// nullopt with `error` set (the message, without the line number).
std::optional<Command> ParseLine(std::string_view text, int line, std::string& error);

// A word as error messages show it: at most kShownWordChars characters, each control byte, DEL,
// backslash and byte that is no UTF-8 character escaped (\x00, \\), and the length when cut.
inline constexpr std::size_t kShownWordChars = 60;
std::string ShowWord(std::string_view word);
// A whole message as it is printed: every control byte, DEL and byte that is no UTF-8
// character escaped as \x00 (the words in it are already shown by ShowWord), never cut.
std::string ShowMessage(std::string_view message);

// Parsing helpers, shared with the tests.
bool ParseDuration(std::string_view token, std::uint64_t& ms);
bool ParseCivil(std::string_view date, std::string_view time, CivilTime& out);

// The usage text of halvane-sim, listing every command.
const char* ScriptUsage();

// Exit codes of a script run.
inline constexpr int kScriptOk = 0;
inline constexpr int kScriptExpectFailed = 1;
inline constexpr int kScriptError = 2;
// Stopped by SIGINT, SIGTERM or SIGHUP (128 + SIGINT, as a shell reports an interrupted program).
inline constexpr int kScriptInterrupted = 130;

// Runs scripts against a simulated desktop: `out` gets `state`, `hands` and `log` output, `err`
// the messages. A runner keeps its desktop and program instances between lines.
class ScriptRunner {
public:
    ScriptRunner(std::FILE* out, std::FILE* err);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Runs every line of `in`; returns the exit code (0, 1 on a failed expect, 2 on an error).
    int run(std::istream& in);
    // Runs one parsed command; throws nothing, returns the exit code so far (0 to go on).
    int execute(const Command& cmd);
    // A flag a signal handler sets: a run in progress stops at once and the script ends with
    // kScriptInterrupted, everything it made (its temporary folder) removed as at any end.
    void setInterrupt(const std::atomic<bool>* flag) {
        interrupt_ = flag;
        desk_.interrupt = flag;
    }

    SimDesktop& desktop() { return desk_; }
    // The instance the script talks to (the first one started and still the one running), or
    // nullptr before `start`.
    ClockApp* app();
    SimPlatform* platform();
    // The `state` object.
    Json state();

private:
    struct Instance {
        std::unique_ptr<SimPlatform> platform;
        std::unique_ptr<ClockApp> app;
    };

    void exec(const Command& cmd);
    void start();
    void deliver(const Command& cmd);  // mouse, tray and close; now or from `after`
    void expect(const Command& cmd);
    const Surface& image(WindowId w);
    Surface blankPanel_;  // what a panel never opened shows
    void needStart(const Command& cmd, const char* what);
    void warn(int line, const std::string& message);

    std::FILE* out_;
    std::FILE* err_;
    const std::atomic<bool>* interrupt_ = nullptr;
    SimDesktop desk_;
    std::vector<Instance> instances_;
    int current_ = -1;
    bool started_ = false;
};

// The JSON of `hands FACE DATE TIME`.
Json HandsJson(std::uint8_t face, const CivilTime& t);
// The JSON objects of `state`, piece by piece; the tray record is the one the platform holds.
Json SettingsJson(const SettingsRecord& r);
// The program's state; besides its fields, the circle constants and the panel's outline it
// has once started.
Json ClockStateJson(const ClockApp& app, std::span<const std::uint8_t> trayRecord);

}  // namespace hv::sim
