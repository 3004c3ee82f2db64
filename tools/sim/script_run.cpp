// Running halvane-sim commands: the program instances on the simulated desktop, mouse and tray
// delivery the way a window system would do it, output, and the checks.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/clock_app.h"
#include "base/bytes.h"
#include "settings/panel_layout.h"
#include "shell/posix/posix_settings_file.h"
#include "tools/sim/script.h"
#include "tools/png/png_write.h"

namespace hv::sim {

namespace {

// Stops the script: code 2 for a bad line, 1 for a failed check.
struct Stop {
    // Becomes the result of execute, and from there the result of run.
    int code;
    int line;
    std::string message;
};

// Both helpers leave by throwing, so code after a check that calls one may rely on the check
// having passed. The throw is caught in execute, which prints the message with its line.
[[noreturn]] void Error(int line, std::string message) { throw Stop{kScriptError, line, std::move(message)}; }
[[noreturn]] void Failed(int line, std::string message) { throw Stop{kScriptExpectFailed, line, std::move(message)}; }

// Used only in message text. The panel shares the default branch, so a new window id would also be
// called "panel" until it gets its own case.
const char* SurfaceName(WindowId w) {
    switch (w) {
        case WindowId::Clock: return "clock";
        case WindowId::Shadow: return "shadow";
        default: return "panel";
    }
}

// An empty file gets a word of its own, so that a message never ends in "got " with nothing after
// it.
std::string HexOf(const std::vector<std::uint8_t>& bytes) { return bytes.empty() ? "empty" : HexEncode(bytes); }

}  // namespace

// A script reads neither the record's lines (`log on` prints them as they come) nor the list of
// sound requests, so a run keeps neither, however long it is.
ScriptRunner::ScriptRunner(std::FILE* out, std::FILE* err) : out_(out), err_(err) {
    desk_.keepLog = false;
    desk_.soundRequests.setLimit(0);
}

ScriptRunner::~ScriptRunner() {
    // Programs before their platforms: a ClockApp holds a reference to its platform.
    for (auto& inst : instances_) inst.app.reset();
    // Each app pointer is null by now, so this destroys only the platforms, in whatever order the
    // vector takes.
    instances_.clear();
}

// current_ is an index into instances_, negative until the first start. Entries stay in the vector
// after their program ends, so the index stays good and a non-null result does not mean the
// program is still running.
ClockApp* ScriptRunner::app() { return current_ >= 0 ? instances_[static_cast<std::size_t>(current_)].app.get() : nullptr; }

// Null before the first start. For a program that has ended this still returns its platform, so a
// caller that needs a live one must also ask ended().
SimPlatform* ScriptRunner::platform() {
    return current_ >= 0 ? instances_[static_cast<std::size_t>(current_)].platform.get() : nullptr;
}

// A warning goes to the error stream and leaves the exit code alone; the script carries on with
// its next line.
void ScriptRunner::warn(int line, const std::string& message) {
    std::fprintf(err_, "halvane-sim: line %d: warning: %s\n", line, ShowMessage(message).c_str());
}

// Asks only whether a program was ever started, not whether it still runs. That lets state and the
// expect commands look at a program after it ended; deliver makes the stricter check itself.
void ScriptRunner::needStart(const Command& cmd, const char* what) {
    if (!app()) Error(cmd.line, std::string(what) + " needs a started program (start first)");
}

// Reads and runs one line at a time and stops at the first that does not return kScriptOk, so
// output from earlier lines has already been written when a later line turns out to be bad. An
// empty script returns kScriptOk.
int ScriptRunner::run(std::istream& in) {
    std::string text;
    int line = 0;
    // interrupt_ may be null, and then a run cannot be interrupted. Output is flushed before the
    // message is written, so that the two streams keep their order when they share a terminal.
    const auto interrupted = [this] {
        if (!interrupt_ || !interrupt_->load()) return false;
        std::fflush(out_);
        std::fprintf(err_, "halvane-sim: interrupted\n");
        return true;
    };
    while (std::getline(in, text)) {
        // Asked again after the read, which may have waited a long time for input: a line that
        // arrives together with the interrupt is not run.
        if (interrupted()) return kScriptInterrupted;
        // Counts each line read, with or without a command on it, so the number in a message is
        // the line's place in the script.
        ++line;
        std::string error;
        const auto cmd = ParseLine(text, line, error);
        // The error text must be tested before cmd, because an empty cmd without an error is a
        // valid line that has nothing to run.
        if (!error.empty()) {
            std::fprintf(err_, "halvane-sim: line %d: %s\n", line, ShowMessage(error).c_str());
            return kScriptError;
        }
        if (!cmd) continue;
        // An interrupt wins over the command's own code: if a check fails while the flag is set,
        // its message is already printed, but the run returns kScriptInterrupted.
        if (const int code = execute(*cmd); code != kScriptOk) return interrupted() ? kScriptInterrupted : code;
        if (interrupted()) return kScriptInterrupted;
    }
    // The loop also ends when a read fails, and an interrupt may be the cause, so it is asked
    // about first. After that, bad() tells a real read error from the normal end of the script.
    if (interrupted()) return kScriptInterrupted;
    if (in.bad()) {
        std::fprintf(err_, "halvane-sim: cannot read the script\n");
        return kScriptError;
    }
    return kScriptOk;
}

// The one place where exceptions turn into exit codes. Stop does not derive from std::exception
// and so needs its own handler; other exceptions, such as a failed allocation, count as script
// errors on the command's line. Each path flushes out_ first, so that results appear ahead of the
// message that follows them.
int ScriptRunner::execute(const Command& cmd) {
    try {
        exec(cmd);
        std::fflush(out_);
        return kScriptOk;
    } catch (const Stop& stop) {
        std::fflush(out_);
        std::fprintf(err_, "halvane-sim: line %d: %s\n", stop.line, ShowMessage(stop.message).c_str());
        return stop.code;
    } catch (const std::exception& e) {
        std::fflush(out_);
        std::fprintf(err_, "halvane-sim: line %d: %s\n", cmd.line, ShowMessage(e.what()).c_str());
        return kScriptError;
    }
}

void ScriptRunner::exec(const Command& cmd) {
    switch (cmd.kind) {
        case CommandKind::Dir:
            // started_ is set by the first start and stays set when that program ends, so a script
            // cannot change the folder between two programs either.
            if (started_) Error(cmd.line, "dir must come before start");
            desk_.setProgramDirectory(cmd.text);
            // The settings are kept there on the Linux program's rules: say at once when they
            // will not be (a folder of another user, or one others may write in).
            if (const std::string problem = posix::FolderProblem(cmd.text); !problem.empty())
                warn(cmd.line, problem + "; the settings will not be saved there");
            break;
        case CommandKind::Screen: desk_.setScreen(cmd.width, cmd.height, cmd.dpi); break;
        case CommandKind::Scale: desk_.setScale(cmd.scale); break;
        case CommandKind::Nt:
            if (started_) Error(cmd.line, "nt must come before start");
            desk_.nt = cmd.flag;
            break;
        case CommandKind::Time: desk_.setLocalTime(cmd.time); break;
        case CommandKind::Ticks: desk_.setTickCount(cmd.ticks); break;
        case CommandKind::Start: start(); break;
        case CommandKind::Run: desk_.runFor(cmd.ms); break;
        case CommandKind::Cursor:
            // Pixels count from 0, so on an 800x600 screen 799 599 is the last point accepted and
            // 800 0 stops the script.
            if (cmd.point.x >= desk_.screenWidth || cmd.point.y >= desk_.screenHeight)
                Error(cmd.line, "cursor " + std::to_string(cmd.point.x) + " " + std::to_string(cmd.point.y) + " lies off the " +
                                    std::to_string(desk_.screenWidth) + "x" + std::to_string(desk_.screenHeight) +
                                    " screen");
            desk_.cursor = cmd.point;
            break;
        case CommandKind::Press:
        case CommandKind::Release:
        case CommandKind::Move:
        case CommandKind::Click:
        case CommandKind::Tray:
        case CommandKind::Close:
            // Without this check deliver would find no program and merely warn that it has ended,
            // and the script would go on.
            needStart(cmd, "this command");
            deliver(cmd);
            break;
        case CommandKind::After: {
            needStart(cmd, "after");
            // The lambda keeps its own share of the inner command, because cmd is gone once run
            // moves to the next line, while the call may come much later. deliver looks up the
            // current program when it fires, so the event goes to whichever program is current
            // then, not the one current at scheduling.
            const std::shared_ptr<Command> inner = cmd.inner;
            desk_.schedule(cmd.ms, [this, inner] { deliver(*inner); });
            break;
        }
        case CommandKind::Frame: {
            needStart(cmd, "frame");
            std::string error;
            // The path is used as written, unlike expect-file, which looks in the program
            // directory.
            if (!WritePng(cmd.text, image(cmd.window), &error))
                Error(cmd.line, "cannot write " + ShowWord(cmd.text) + ": " + error);
            break;
        }
        case CommandKind::State: {
            needStart(cmd, "state");
            const std::string text = state().dump();
            std::fprintf(out_, "%s\n", text.c_str());
            break;
        }
        case CommandKind::Log: desk_.echo = cmd.flag ? out_ : nullptr; break;
        case CommandKind::Skip: desk_.setSkipQuiet(cmd.flag); break;
        // Needs no started program: the result depends only on the face and time given in the
        // command.
        case CommandKind::Hands: {
            const std::string text = HandsJson(cmd.face, cmd.time).dump();
            std::fprintf(out_, "%s\n", text.c_str());
            break;
        }
        case CommandKind::Expect:
        case CommandKind::ExpectPixel:
        case CommandKind::ExpectFile:
        case CommandKind::ExpectSound: expect(cmd); break;
    }
}

// Creates the platform first, since the app is built on a reference to it, and stores both before
// the program starts. Several instances can share the one desktop, but script commands go to the
// current one.
void ScriptRunner::start() {
    Instance inst;
    inst.platform = std::make_unique<SimPlatform>(desk_);
    inst.app = std::make_unique<ClockApp>(*inst.platform);
    // These pointers stay good after inst is moved into the vector and when the vector grows: the
    // moves pass on ownership, while the objects stay where they are.
    SimPlatform* pf = inst.platform.get();
    ClockApp* program = inst.app.get();
    // Has to be worked out before current_ changes, as platform() goes through it. The first start
    // finds no platform and makes index 0 current. A second start while that runs adds index 1 but
    // leaves current_ at 0. If program 0 has ended by a third start, index 2 becomes current.
    const bool firstRunning = !platform() || platform()->ended();
    instances_.push_back(std::move(inst));
    if (firstRunning) {
        // A new program: the script talks to it from now on (also after an earlier one ended).
        current_ = static_cast<int>(instances_.size()) - 1;
    }
    started_ = true;
    const bool started = program->start();
    if (!started && !pf->ended()) pf->endProgram();  // a second instance hands over and ends
    desk_.dispatchDue();
}

// Serves both direct commands and those scheduled by after. A scheduled one can fire when the
// program is already gone, so that case is a warning here and does not fail the script.
void ScriptRunner::deliver(const Command& cmd) {
    ClockApp* program = app();
    SimPlatform* pf = platform();
    if (!program || pf->ended()) {
        warn(cmd.line, "not delivered: the program has ended");
        return;
    }
    const WindowId w = cmd.window;
    // The simulator's mouse: a press captures it, moves and the release follow the capture.
    auto report = [&](SimPlatform::Mouse result, const char* what) {
        if (result == SimPlatform::Mouse::OffWindow)
            warn(cmd.line, std::string(what) + " not delivered: " + SurfaceName(w) + " (" + FormatDouble(cmd.x) + ", " +
                               FormatDouble(cmd.y) + ") is not on the visible window");
    };
    switch (cmd.kind) {
        case CommandKind::Press: report(pf->mousePress(w, cmd.button, cmd.x, cmd.y), "press"); break;
        case CommandKind::Release: report(pf->mouseRelease(w, cmd.button, cmd.x, cmd.y), "release"); break;
        case CommandKind::Move: report(pf->mouseMove(w, cmd.buttons, cmd.x, cmd.y), "move"); break;
        case CommandKind::Click: {
            // A click is two copies of the command that differ only in kind, sent back through
            // deliver. Each half so gets its own check for an ended program and its own
            // dispatchDue, and work that the press made due runs before the release.
            Command press = cmd, release = cmd;
            press.kind = CommandKind::Press;
            release.kind = CommandKind::Release;
            deliver(press);
            // A press that missed the window captured nothing, so the release is left out and the
            // script gets one warning instead of two. Button values are bits of the mouseHeld
            // mask.
            if ((pf->mouseHeld() & static_cast<unsigned>(cmd.button)) != 0) deliver(release);
            break;
        }
        case CommandKind::Tray:
            if (!pf->trayIconPresent()) {
                warn(cmd.line, "tray not delivered: there is no notification icon");
                return;
            }
            program->onTrayButton(cmd.button);
            break;
        case CommandKind::Close: program->onCloseRequest(); break;
        default: break;
    }
    desk_.dispatchDue();
}

// Prefers what the window last presented, then the program's own surface. Needs a started program,
// as neither pointer is checked here. The reference points into live objects, so use it before the
// program runs again; a later call for an unopened panel overwrites blankPanel_.
const Surface& ScriptRunner::image(WindowId w) {
    const SimWindow& win = platform()->window(w);
    if (win.presented) return win.image;
    const ClockSurfaces& surfaces = app()->surfaces();
    switch (w) {
        case WindowId::Clock: return surfaces.visibleDial;
        case WindowId::Shadow: return surfaces.shadow;
        default:
            if (surfaces.panelPicture.width() > 0) return surfaces.panelPicture;
            // Never opened: its surface as it would stand, blank in the window colour.
            blankPanel_ = Surface(kPanelPictureWidth, kPanelPictureHeight, platform()->windowColour(),
                                  platform()->windowTextColour(), true);
            // With no panel picture to take a scale from, the blank one borrows the dial's.
            blankPanel_.setScale(surfaces.visibleDial.scale());
            return blankPanel_;
    }
}

// Builds the object that state prints and expect searches, so the keys are part of the script
// language: renaming one breaks scripts that check it. Call it only after a start; an ended
// program can still be reported.
Json ScriptRunner::state() {
    ClockApp* program = app();
    SimPlatform* pf = platform();
    Json windows = Json::object();
    for (const WindowId w : {WindowId::Clock, WindowId::Shadow, WindowId::Panel}) {
        const SimWindow& s = pf->window(w);
        // Left, top, width and height are given in twips, x and y in pixels. At 15 twips per pixel
        // a window at x 100 has left 1500.
        const double tpp = desk_.twipsPerPixel();
        windows.set(WindowName(w), Json{{"exists", s.exists},
                                        {"left", s.x * tpp},
                                        {"top", s.y * tpp},
                                        {"width", s.width * tpp},
                                        {"height", s.height * tpp},
                                        {"x", s.x},
                                        {"y", s.y},
                                        {"visible", s.exists && s.visible},
                                        {"topmost", s.topmost},
                                        {"active", pf->isActive(w)},
                                        {"region", s.region.json()},
                                        {"surfaceOffset", Json{{"x", s.surfaceX}, {"y", s.surfaceY}}},
                                        {"presents", s.presents}});
    }
    Json timers = Json::object();
    for (const TimerId t : {TimerId::Tick, TimerId::Dissolve, TimerId::Music}) timers.set(TimerName(t), pf->timerEnabled(t));
    const LocalTime local = desk_.localTime();
    // Null when nothing plays; both sound fields then hold an empty Json(). Such keys stay in the
    // object, so that looking them up still succeeds.
    const SimSound* sound = desk_.playing();
    Json order = Json::array();
    // Walks the desktop's list from back to front and keeps this program's windows only, since all
    // instances share the list. Entries clock, another program's panel, shadow come out as shadow,
    // clock.
    for (auto it = desk_.zorder.rbegin(); it != desk_.zorder.rend(); ++it)
        if (it->instance == pf->instance()) order.push(WindowName(it->id));
    return Json{{"SettingsRecord", SettingsJson(program->state().settings)},
                {"ClockState", ClockStateJson(*program, pf->trayRecord())},
                {"windows", windows},
                {"zorder", order},
                {"timers", timers},
                {"time", Json{{"ms", desk_.now},
                              {"tick", desk_.tickCount()},
                              {"local", FormatLocalTime(local)},
                              {"weekday", local.weekday}}},
                {"sound", Json{{"playing", sound ? Json(sound->file) : Json()},
                               {"endsAt", sound ? Json(sound->end) : Json()}}},
                {"tray", pf->trayIconPresent()},
                {"scale", desk_.scale},
                {"help", pf->lastHelpPath().empty() ? Json() : Json(pf->lastHelpPath())},
                {"message", pf->lastMessage() ? Json(*pf->lastMessage()) : Json()},
                {"ended", pf->ended()}};
}

// A mismatch throws through Failed and a missing program through Error, so the exit code tells a
// failed check from a script that could not be checked.
void ScriptRunner::expect(const Command& cmd) {
    switch (cmd.kind) {
        case CommandKind::Expect: {
            needStart(cmd, "expect");
            // Must be a named object: actual points into it and is read until the end of the case.
            const Json all = state();
            const Json* actual = all.find(cmd.text);
            Json wanted;
            // A value that is not JSON text is a bare word: compare it as a string.
            if (!Json::parse(cmd.value, wanted)) wanted = Json(cmd.value);
            if (!actual) Failed(cmd.line, "expect " + ShowWord(cmd.text) + ": expected " + wanted.dump() + ", but there is no such key");
            if (!(*actual == wanted))
                Failed(cmd.line, "expect " + ShowWord(cmd.text) + ": expected " + wanted.dump() + ", got " + actual->dump());
            break;
        }
        case CommandKind::ExpectPixel: {
            needStart(cmd, "expect-pixel");
            const Surface& s = image(cmd.window);
            // Coordinates count from the picture's own corner, not the screen's. This test has to
            // come before at(), and a point outside counts as a failed check, not as a bad line.
            if (!s.contains(cmd.point.x, cmd.point.y))
                Failed(cmd.line, "expect-pixel: (" + std::to_string(cmd.point.x) + ", " + std::to_string(cmd.point.y) +
                                     ") lies outside the " + std::to_string(s.width()) + "x" +
                                     std::to_string(s.height()) + " picture");
            const Colour got = s.at(cmd.point.x, cmd.point.y);
            if (got != cmd.colour) {
                // The longest text is 76 characters: 32 fixed, 6 for the name, 11 for each
                // coordinate and 8 for each colour.
                char msg[160];
                std::snprintf(msg, sizeof msg, "expect-pixel %s %d %d: expected %06X, got %06X", SurfaceName(cmd.window),
                              cmd.point.x, cmd.point.y, cmd.colour, got);
                Failed(cmd.line, msg);
            }
            break;
        }
        case CommandKind::ExpectFile: {
            // Joining paths this way lets an absolute path in the command replace the program
            // directory altogether.
            const std::filesystem::path path = std::filesystem::path(desk_.programDirectory()) / cmd.text;
            std::error_code ec;
            // The overload with an error code returns false where the other would throw. A folder
            // with this name is not a regular file and so counts as missing.
            const bool exists = std::filesystem::is_regular_file(path, ec);
            if (cmd.flag) {
                if (exists) Failed(cmd.line, "expect-file " + ShowWord(cmd.text) + ": expected missing, but it exists");
                break;
            }
            if (!exists) Failed(cmd.line, "expect-file " + ShowWord(cmd.text) + ": expected " + HexOf(cmd.bytes) + ", but it is missing");
            std::ifstream in(path, std::ios::binary);
            // The whole file is read in binary mode, so line ends reach the comparison unchanged.
            const std::vector<std::uint8_t> got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (got != cmd.bytes)
                Failed(cmd.line, "expect-file " + ShowWord(cmd.text) + ": expected " + HexOf(cmd.bytes) + ", got " + HexOf(got));
            break;
        }
        case CommandKind::ExpectSound: {
            const SimSound* s = desk_.playing();
            // Silence is spelled "none" on both sides, which leaves one string comparison for all
            // cases. No started program is needed.
            const std::string got = s ? s->file : "none";
            const std::string wanted = cmd.flag ? "none" : cmd.text;
            if (got != wanted) Failed(cmd.line, "expect-sound: expected " + ShowWord(wanted) + ", got " + ShowWord(got));
            break;
        }
        default: break;
    }
}

}  // namespace hv::sim
