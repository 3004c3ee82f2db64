// Reading halvane-sim script lines into commands: words, numbers, durations, times, and the
// checks that turn a bad line into a message instead of a surprise later.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tools/sim/script.h"

namespace hv::sim {

namespace {

struct Word {
    std::string_view text;
    std::size_t end;  // offset just past the word in the line
};

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits at blanks; a '#' at the start of a word begins a comment that runs to the end. A
// double-quoted part (JSON text for `expect`) stays inside its word, blanks and '#' included.
std::vector<Word> Words(std::string_view line) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && Blank(line[i])) ++i;
        if (i >= line.size() || line[i] == '#') break;
        const std::size_t start = i;
        bool quoted = false;
        while (i < line.size() && (quoted || !Blank(line[i]))) {
            if (quoted && line[i] == '\\' && i + 1 < line.size()) ++i;
            else if (line[i] == '"') quoted = !quoted;
            ++i;
        }
        words.push_back(Word{line.substr(start, i - start), i});
    }
    return words;
}

// The rest of the line from word `from` on, without a trailing comment or blanks.
std::string Rest(std::string_view line, const std::vector<Word>& words, std::size_t from) {
    const std::size_t start = static_cast<std::size_t>(words[from].text.data() - line.data());
    const std::size_t end = words.back().end;
    return std::string(line.substr(start, end - start));
}

struct Bad {
    std::string message;
};

// The length in bytes of the UTF-8 character that starts `s`, or 0 when `s` does not start
// with a well-formed one (a stray continuation byte, an overlong, surrogate, out-of-range or
// cut sequence).
std::size_t Utf8Length(std::string_view s) {
    const auto b = static_cast<unsigned char>(s[0]);
    const std::size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    const auto b1 = static_cast<unsigned char>(s[1]);
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 > 0x8F))
        return 0;
    return n;
}

[[noreturn]] void Fail(std::string message) { throw Bad{std::move(message)}; }

void Count(const std::vector<Word>& w, std::size_t min, std::size_t max, const char* usage) {
    const std::size_t n = w.size() - 1;
    if (n < min || n > max) Fail(std::string("wrong number of arguments; usage: ") + usage);
}

long long Integer(std::string_view s, long long lo, long long hi, const char* what) {
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        Fail(std::string("bad number for ") + what + ": '" + ShowWord(s) + "'");
    if (v < lo || v > hi)
        Fail(std::string(what) + " out of range (" + std::to_string(lo) + ".." + std::to_string(hi) + "): " +
             ShowWord(s));
    return v;
}

double Decimal(std::string_view s, const char* what) {
    const std::string text(s);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    const bool plain = !text.empty() && text.find_first_not_of("+-.0123456789") == std::string::npos;
    if (!plain || end != text.c_str() + text.size() || !std::isfinite(v) || std::fabs(v) > 1e7)
        Fail(std::string("bad number for ") + what + ": '" + ShowWord(text) + "'");
    return v;
}

std::optional<MouseButton> ButtonNamed(std::string_view s) {
    if (s == "left") return MouseButton::Left;
    if (s == "right") return MouseButton::Right;
    if (s == "middle") return MouseButton::Middle;
    return std::nullopt;
}

MouseButton Button(std::string_view s) {
    if (const auto b = ButtonNamed(s)) return *b;
    Fail("bad button '" + ShowWord(s) + "' (left, right or middle)");
}

// For `move`: exactly none, or one or more of left, right and middle joined by '+'
// ("left+right"), each at most once; an empty part ("left+", "+left") is an error.
unsigned Buttons(std::string_view s) {
    if (s == "none") return 0;
    const char* kUsage = " (none, or left, right and middle joined by '+')";
    unsigned bits = 0;
    std::string_view rest = s;
    for (;;) {
        const auto plus = rest.find('+');
        const std::string_view name = rest.substr(0, plus);
        if (name.empty()) Fail("bad buttons '" + ShowWord(s) + "': a '+' without a button beside it" + kUsage);
        const auto b = ButtonNamed(name);
        if (!b) Fail("bad button '" + ShowWord(name) + "' in '" + ShowWord(s) + "'" + kUsage);
        const auto bit = static_cast<unsigned>(*b);
        if (bits & bit) Fail("bad buttons '" + ShowWord(s) + "': " + std::string(name) + " given twice" + kUsage);
        bits |= bit;
        if (plus == std::string_view::npos) return bits;
        rest.remove_prefix(plus + 1);
    }
}

WindowId Surface2(std::string_view s) {
    if (s == "clock") return WindowId::Clock;
    if (s == "panel") return WindowId::Panel;
    Fail("bad surface '" + ShowWord(s) + "' (clock or panel)");
}

WindowId Surface3(std::string_view s) {
    if (s == "shadow") return WindowId::Shadow;
    if (s == "clock") return WindowId::Clock;
    if (s == "panel") return WindowId::Panel;
    Fail("bad window '" + ShowWord(s) + "' (clock, panel or shadow)");
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::uint8_t Face(std::string_view s) {
    for (std::size_t i = 0; i < kDialKindCount; ++i)
        if (s == kDialKindNames[i]) return static_cast<std::uint8_t>(i);
    if (!s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos)
        return static_cast<std::uint8_t>(Integer(s, 0, 255, "face"));
    Fail("bad face '" + ShowWord(s) + "' (0..3, FlybackA, FlybackB, Hours12 or Hours24)");
}

void Mouse(const std::vector<Word>& w, Command& c, std::size_t at) {
    c.x = Decimal(w[at + 1].text, "x");
    c.y = Decimal(w[at + 2].text, "y");
    c.window = Surface2(w[at + 3].text);
    if (c.kind == CommandKind::Move) c.buttons = Buttons(w[at].text);
    else c.button = Button(w[at].text);
}

Command Parse(std::string_view line, const std::vector<Word>& w, std::size_t first, int lineNo) {
    Command c;
    c.line = lineNo;
    const std::string_view name = w[first].text;
    const std::vector<Word> args(w.begin() + static_cast<std::ptrdiff_t>(first), w.end());

    if (name == "dir") {
        c.kind = CommandKind::Dir;
        if (args.size() < 2) Fail("wrong number of arguments; usage: dir PATH");
        c.text = Rest(line, w, first + 1);
    } else if (name == "screen") {
        c.kind = CommandKind::Screen;
        Count(args, 2, 3, "screen W H [DPI]");
        c.width = static_cast<int>(Integer(args[1].text, 1, 30000, "width"));
        c.height = static_cast<int>(Integer(args[2].text, 1, 30000, "height"));
        c.dpi = args.size() > 3 ? static_cast<int>(Integer(args[3].text, 24, 1440, "dpi")) : 96;
    } else if (name == "scale") {
        c.kind = CommandKind::Scale;
        Count(args, 1, 1, "scale 1|2");
        c.scale = static_cast<int>(Integer(args[1].text, 1, 2, "scale"));
    } else if (name == "nt") {
        c.kind = CommandKind::Nt;
        Count(args, 1, 1, "nt 0|1");
        c.flag = Integer(args[1].text, 0, 1, "nt") == 1;
    } else if (name == "time") {
        c.kind = CommandKind::Time;
        Count(args, 2, 2, "time YYYY-MM-DD HH:MM:SS[.mmm]");
        if (!ParseCivil(args[1].text, args[2].text, c.time))
            Fail("bad time '" + ShowWord(args[1].text) + " " + ShowWord(args[2].text) + "'");
    } else if (name == "ticks") {
        c.kind = CommandKind::Ticks;
        Count(args, 1, 1, "ticks N");
        c.ticks = static_cast<std::uint32_t>(Integer(args[1].text, 0, 4294967295LL, "ticks"));
    } else if (name == "start") {
        c.kind = CommandKind::Start;
        Count(args, 0, 0, "start");
    } else if (name == "run") {
        c.kind = CommandKind::Run;
        Count(args, 1, 1, "run DURATION");
        if (!ParseDuration(args[1].text, c.ms)) Fail("bad duration '" + ShowWord(args[1].text) + "'");
    } else if (name == "cursor") {
        c.kind = CommandKind::Cursor;
        Count(args, 2, 2, "cursor X Y");
        c.point.x = static_cast<int>(Integer(args[1].text, 0, 29999, "x"));
        c.point.y = static_cast<int>(Integer(args[2].text, 0, 29999, "y"));
    } else if (name == "press" || name == "release" || name == "move" || name == "click") {
        c.kind = name == "press" ? CommandKind::Press
                 : name == "release" ? CommandKind::Release
                 : name == "move" ? CommandKind::Move
                                  : CommandKind::Click;
        Count(args, 4, 4, "press|release|move|click BUTTON X Y clock|panel");
        Mouse(args, c, 1);
    } else if (name == "tray") {
        c.kind = CommandKind::Tray;
        Count(args, 1, 1, "tray left|right");
        c.button = Button(args[1].text);
        if (c.button == MouseButton::Middle) Fail("bad button 'middle' for tray (left or right)");
    } else if (name == "close") {
        c.kind = CommandKind::Close;
        Count(args, 0, 0, "close");
    } else if (name == "frame") {
        c.kind = CommandKind::Frame;
        if (args.size() < 3) Fail("wrong number of arguments; usage: frame clock|panel|shadow FILE.png");
        c.window = Surface3(args[1].text);
        c.text = Rest(line, w, first + 2);
    } else if (name == "state") {
        c.kind = CommandKind::State;
        Count(args, 0, 0, "state");
    } else if (name == "log") {
        c.kind = CommandKind::Log;
        Count(args, 1, 1, "log on|off");
        if (args[1].text != "on" && args[1].text != "off") Fail("bad log switch '" + ShowWord(args[1].text) + "' (on or off)");
        c.flag = args[1].text == "on";
    } else if (name == "skip") {
        c.kind = CommandKind::Skip;
        Count(args, 1, 1, "skip on|off");
        if (args[1].text != "on" && args[1].text != "off") Fail("bad skip switch '" + ShowWord(args[1].text) + "' (on or off)");
        c.flag = args[1].text == "on";
    } else if (name == "hands") {
        c.kind = CommandKind::Hands;
        Count(args, 3, 3, "hands FACE YYYY-MM-DD HH:MM:SS");
        c.face = Face(args[1].text);
        if (!ParseCivil(args[2].text, args[3].text, c.time))
            Fail("bad time '" + ShowWord(args[2].text) + " " + ShowWord(args[3].text) + "'");
    } else if (name == "expect") {
        c.kind = CommandKind::Expect;
        if (args.size() < 3) Fail("wrong number of arguments; usage: expect KEY VALUE");
        c.text = std::string(args[1].text);
        c.value = Rest(line, w, first + 2);
    } else if (name == "expect-pixel") {
        c.kind = CommandKind::ExpectPixel;
        Count(args, 4, 4, "expect-pixel clock|panel|shadow X Y RRGGBB");
        c.window = Surface3(args[1].text);
        c.point.x = static_cast<int>(Integer(args[2].text, 0, 100000, "x"));
        c.point.y = static_cast<int>(Integer(args[3].text, 0, 100000, "y"));
        std::string_view hex = args[4].text;
        if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
        if (hex.size() != 6) Fail("bad colour '" + ShowWord(args[4].text) + "' (RRGGBB)");
        for (const char ch : hex) {
            const int d = HexDigit(ch);
            if (d < 0) Fail("bad colour '" + ShowWord(args[4].text) + "' (RRGGBB)");
            c.colour = c.colour << 4 | static_cast<Colour>(d);
        }
    } else if (name == "expect-file") {
        c.kind = CommandKind::ExpectFile;
        Count(args, 2, 2, "expect-file NAME HEX|empty|missing");
        c.text = std::string(args[1].text);
        const std::string_view hex = args[2].text;
        if (hex == "missing") {
            c.flag = true;
        } else if (hex != "empty") {
            if (hex.size() % 2) Fail("bad bytes '" + ShowWord(hex) + "' (an even number of hex digits)");
            for (std::size_t i = 0; i < hex.size(); i += 2) {
                const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
                if (hi < 0 || lo < 0) Fail("bad bytes '" + ShowWord(hex) + "' (hex digits)");
                c.bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
            }
        }
    } else if (name == "expect-sound") {
        c.kind = CommandKind::ExpectSound;
        Count(args, 1, 1, "expect-sound FILE|none");
        c.flag = args[1].text == "none";
        c.text = std::string(args[1].text);
    } else if (name == "after") {
        c.kind = CommandKind::After;
        if (args.size() < 3) Fail("wrong number of arguments; usage: after DURATION COMMAND...");
        if (!ParseDuration(args[1].text, c.ms)) Fail("bad duration '" + ShowWord(args[1].text) + "'");
        const std::string_view innerName = args[2].text;
        if (innerName != "press" && innerName != "release" && innerName != "move" && innerName != "click" &&
            innerName != "tray" && innerName != "close")
            Fail("after takes press, release, move, click, tray or close, not '" + ShowWord(innerName) + "'");
        c.inner = std::make_shared<Command>(Parse(line, w, first + 2, lineNo));
    } else {
        Fail("unknown command '" + ShowWord(name) + "' (halvane-sim --help lists them)");
    }
    return c;
}

}  // namespace

std::string ShowWord(std::string_view word) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    std::size_t at = 0;
    for (std::size_t shown = 0; at < word.size() && shown < kShownWordChars; ++shown) {
        const auto b = static_cast<unsigned char>(word[at]);
        if (b >= 0x20 && b < 0x7F) {
            if (b == '\\') out += '\\';  // so that a shown \x00 is always an escape
            out += static_cast<char>(b);
            ++at;
        } else if (const std::size_t n = b >= 0x80 ? Utf8Length(word.substr(at)) : 0; n > 0) {
            out.append(word.substr(at, n));
            at += n;
        } else {
            // Control bytes, DEL and bytes that are no character: visible, and never sent raw
            // to a terminal.
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
            ++at;
        }
    }
    if (at < word.size()) out += "... (" + std::to_string(word.size()) + " bytes)";
    return out;
}

std::string ShowMessage(std::string_view message) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t at = 0; at < message.size();) {
        const auto b = static_cast<unsigned char>(message[at]);
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
            ++at;
        } else if (const std::size_t n = b >= 0x80 ? Utf8Length(message.substr(at)) : 0; n > 0) {
            out.append(message.substr(at, n));
            at += n;
        } else {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
            ++at;
        }
    }
    return out;
}

bool ParseDuration(std::string_view s, std::uint64_t& ms) {
    // A decimal number and one unit: 250ms, 3s, 1.5s, 2m, 1h. The result must be whole
    // milliseconds and at most about 115 days.
    std::size_t i = 0;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) ++i;
    const std::string_view number = s.substr(0, i), unit = s.substr(i);
    if (number.empty() || number.front() == '.' || number.back() == '.' ||
        number.find('.') != number.rfind('.'))
        return false;
    double scale = 0;
    if (unit == "ms") scale = 1;
    else if (unit == "s") scale = 1000;
    else if (unit == "m") scale = 60'000;
    else if (unit == "h") scale = 3'600'000;
    else return false;
    if (number.size() > 12) return false;
    const double value = std::strtod(std::string(number).c_str(), nullptr) * scale;
    const double whole = std::nearbyint(value);
    if (std::fabs(value - whole) > 1e-6 || whole > 1e10) return false;
    ms = static_cast<std::uint64_t>(whole);
    return true;
}

bool ParseCivil(std::string_view date, std::string_view time, CivilTime& out) {
    auto digits = [](std::string_view s, std::size_t at, std::size_t n, int& v) {
        if (at + n > s.size()) return false;
        v = 0;
        for (std::size_t k = at; k < at + n; ++k) {
            if (s[k] < '0' || s[k] > '9') return false;
            v = v * 10 + (s[k] - '0');
        }
        return true;
    };
    CivilTime t;
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
    if (!digits(date, 0, 4, t.year) || !digits(date, 5, 2, t.month) || !digits(date, 8, 2, t.day)) return false;
    if (time.size() < 8 || time[2] != ':' || time[5] != ':') return false;
    if (!digits(time, 0, 2, t.hour) || !digits(time, 3, 2, t.minute) || !digits(time, 6, 2, t.second)) return false;
    t.millisecond = 0;
    if (time.size() > 8) {
        // .m, .mm or .mmm: a decimal fraction of the second.
        const std::size_t n = time.size() - 9;
        if (time[8] != '.' || n < 1 || n > 3 || !digits(time, 9, n, t.millisecond)) return false;
        for (std::size_t k = n; k < 3; ++k) t.millisecond *= 10;
    }
    if (!ValidCivil(t)) return false;
    out = t;
    return true;
}

std::optional<Command> ParseLine(std::string_view text, int line, std::string& error) {
    error.clear();
    const auto words = Words(text);
    if (words.empty()) return std::nullopt;
    try {
        return Parse(text, words, 0, line);
    } catch (const Bad& bad) {
        error = bad.message;
        return std::nullopt;
    }
}

const char* ScriptUsage() {
    return R"(usage: halvane-sim [SCRIPT]
Runs the Halvane clock on a simulated desktop with a virtual clock, from SCRIPT or standard
input. One command a line; '#' at the start of a word (outside double quotes) begins a
comment.

Machine (before start unless noted):
  dir PATH                  program folder (settings file, sounds, help); default: a new
                            temporary folder with copies of the shipped sounds and help file,
                            removed at the end
  screen W H [DPI]          screen size in pixels and dpi (default 1024 768 96); any time
  scale 1|2                 device pixels to the program's logical pixel (default 1): at 2
                            everything is drawn at twice the pixels (use with a 192-dpi
                            screen); the screen, the cursor and frames are device pixels, mouse
                            positions on a surface logical ones; any time
  nt 0|1                    platform family: 1 NT (default), 0 the other one
  time YYYY-MM-DD HH:MM:SS[.mmm]
                            set the local clock (default 2026-01-01 00:00:00); later, a jump
                            (the tick count and the timers do not jump)
  ticks N                   the tick count is N now (0..4294967295; default 1000000 at start
                            of the run); it wraps at 2^32
  cursor X Y                pointer position on the screen, pixels (default the centre)

Program:
  start                     start the program; a second start while it runs starts a second
                            instance, which hands over to the first and ends
  run DURATION              let time pass (250ms, 3s, 1.5s, 2m, 1h), firing timers and
                            scheduled events in time order
  press|release|click BUTTON X Y clock|panel
  move BUTTONS X Y clock|panel
                            mouse on the dial or panel surface, in its logical pixels (decimal
                            allowed; the same at either scale);
                            BUTTON left, right or middle; BUTTONS none, or buttons joined by
                            '+', each once (left, left+right);
                            a press must land on the visible window inside its shape; a release
                            after a left press on the same surface also clicks
  tray left|right           a button-down on the notification icon
  close                     a close request to the clock window
  after DURATION COMMAND... deliver a press/release/move/click/tray/close at now + DURATION,
                            also inside the program's own waits (a close during a sweep)

Output:
  frame clock|panel|shadow FILE.png
                            write the window's last presented picture (or its surface)
  state                     print one JSON object: SettingsRecord, ClockState, windows, timers,
                            time, sound, ended
  log on|off                print every platform operation as a JSON line with its virtual time
  skip on|off               on: the program sleeps between changes as on Linux (firings that
                            change nothing are left out of the record and replayed; the player
                            tells when a sound ends); off (the default): every timer fires
  hands FACE YYYY-MM-DD HH:MM:SS
                            print the hand angles ("sweep" at a fly-back moment) and vectors;
                            FACE 0..3 or FlybackA, FlybackB, Hours12, Hours24; needs no start

Checks (a failed check prints the line and exits 1):
  expect KEY VALUE          KEY a dotted path into the state JSON (SettingsRecord.face,
                            windows.Clock.visible, ClockState.hands.hourTip.x); VALUE JSON text
                            (numbers compare by value; a bare word compares as a string)
  expect-pixel clock|panel|shadow X Y RRGGBB
                            a pixel of the window's last presented picture
  expect-file NAME HEX|empty|missing
                            the bytes of a file in the program folder
  expect-sound FILE|none    the sound playing now

Exit status: 0 all went well, 1 a check failed, 2 a bad script line, a missing script file or
an unwritable picture (the message names the line).
)";
}

}  // namespace hv::sim
