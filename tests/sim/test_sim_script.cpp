// halvane-sim's script language: line parsing and its error messages, durations and times,
// line numbers in the runner's reports, the JSON it prints and the `expect` comparisons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tools/sim/script.h"

namespace hv::sim {
namespace {

// One refused script line and the text its message must contain; a fragment is enough, so the rest
// of a message can change without touching the table.
struct BadLine {
    const char* text;
    const char* error;  // a part of the message
};

TEST(SimScriptParse, BadLinesSayWhatIsWrong) {
    // Several cases sit just past a limit: 4294967296 is one more than 32 bits hold, 2026-02-29 is
    // missing because 2026 is no leap year, and a fourth digit after the seconds is refused where
    // three are accepted. "left+left" is an error too, not a harmless repeat.
    const BadLine cases[] = {
        {"jump 3s", "unknown command 'jump'"},
        {"run", "usage: run DURATION"},
        {"run 3", "bad duration '3'"},
        {"run 3sec", "bad duration '3sec'"},
        {"run -3s", "bad duration '-3s'"},
        {"run 1.2.3s", "bad duration"},
        {"run 0.4ms", "bad duration"},
        {"time 2026-13-01 00:00:00", "bad time"},
        {"time 2026-02-29 00:00:00", "bad time"},
        {"time 2026-01-01 24:00:00", "bad time"},
        {"time 2026-01-01 10:00:00.1234", "bad time"},
        {"time 2026-1-1 10:00:00", "bad time"},
        {"time 2026-01-01", "usage: time"},
        {"screen 1024", "usage: screen W H [DPI]"},
        {"screen 1024 768 0", "dpi out of range"},
        {"screen 1024x 768", "bad number for width: '1024x'"},
        {"nt 2", "nt out of range"},
        {"ticks 4294967296", "ticks out of range"},
        {"ticks -1", "ticks out of range"},
        {"cursor 10", "usage: cursor X Y"},
        {"press left 10 clock", "usage: press|release|move|click"},
        {"press up 10 10 clock", "bad button 'up'"},
        {"press left 10 10 desk", "bad surface 'desk'"},
        {"press left 1e3 10 clock", "bad number for x: '1e3'"},
        {"press left nan 10 clock", "bad number for x"},
        {"move left+up 10 10 clock", "bad button 'up' in 'left+up'"},
        {"move left+ 1 2 clock", "bad buttons 'left+': a '+' without a button"},
        {"move +left 1 2 clock", "bad buttons '+left'"},
        {"move left++right 1 2 clock", "bad buttons 'left++right'"},
        {"move + 1 2 clock", "bad buttons '+'"},
        {"move none+left 1 2 clock", "bad button 'none' in 'none+left'"},
        {"move left+left 1 2 clock", "bad buttons 'left+left': left given twice"},
        {"move Left 1 2 clock", "bad button 'Left'"},
        {"press none 1 2 clock", "bad button 'none' (left, right or middle)"},
        {"press left+right 1 2 clock", "bad button 'left+right' (left, right or middle)"},
        {"click left+ 1 2 clock", "bad button 'left+'"},
        {"tray middle", "bad button 'middle' for tray"},
        {"frame dial out.png", "bad window 'dial'"},
        {"frame clock", "usage: frame"},
        {"log maybe", "bad log switch 'maybe'"},
        {"hands 0 2026-03-05", "usage: hands"},
        {"hands Hours13 2026-03-05 10:00:00", "bad face 'Hours13'"},
        {"hands 256 2026-03-05 10:00:00", "face out of range"},
        {"expect timers.tim01", "usage: expect KEY VALUE"},
        {"expect-pixel clock 1 1 12345", "bad colour '12345'"},
        {"expect-pixel clock 1 1 12345G", "bad colour"},
        {"expect-file halvane.ini 0", "an even number of hex digits"},
        {"expect-file halvane.ini zz", "hex digits"},
        {"after 1s state", "after takes press, release, move, click, tray or close, not 'state'"},
        {"after 1s press left 1 1", "usage: press|release|move|click"},
        {"after soon close", "bad duration 'soon'"},
        {"start now", "usage: start"},
    };
    for (const auto& c : cases) {
        std::string error;
        // A refused line gives no command and fills error; both are checked, since an empty result
        // alone can also mean a blank line.
        const auto cmd = ParseLine(c.text, 7, error);
        EXPECT_FALSE(cmd.has_value()) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

// The buttons of a list are joined with OR, so their order does not matter: "right+left+middle"
// gives the same bits as left, right and middle in turn. "none" stands alone and gives 0.
TEST(SimScriptParse, ButtonListsJoinDistinctButtons) {
    const struct {
        const char* word;
        unsigned bits;
    } cases[] = {
        {"none", 0},
        {"left", static_cast<unsigned>(MouseButton::Left)},
        {"middle+right", static_cast<unsigned>(MouseButton::Middle) | static_cast<unsigned>(MouseButton::Right)},
        {"right+left+middle", static_cast<unsigned>(MouseButton::Left) | static_cast<unsigned>(MouseButton::Right) |
                                  static_cast<unsigned>(MouseButton::Middle)},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto cmd = ParseLine(std::string("move ") + c.word + " 1 2 clock", 1, error);
        ASSERT_TRUE(cmd) << c.word << ": " << error;
        EXPECT_EQ(cmd->buttons, c.bits) << c.word;
    }
}

// ShowWord makes a word from the script fit for a one-line message. The limit counts characters of
// the word, not of the output: an escaped byte counts as one, so 100 bytes of 0x01 show sixty
// escapes, 240 characters long, before the "... (100 bytes)" that gives the word's full size.
// Doubling a real backslash keeps the text "\x00" distinct from an escaped NUL byte.
TEST(SimScriptParse, MessagesShowAtMostSixtyCharactersOfAWordWithControlBytesEscaped) {
    const struct {
        std::string word;
        std::string shown;
    } cases[] = {
        {"plain", "plain"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1b[31mred\x7f\t", "\\x1b[31mred\\x7f\\x09"},
        {"C:\\x00", "C:\\\\x00"},                  // a backslash in the word is shown doubled
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // UTF-8 characters stay as they are
        {"\xFF\xC3(\x80", "\\xff\\xc3(\\x80"},     // bytes that are no character do not
        {"\xF8\x80\x80", "\\xf8\\x80\\x80"},       // no such lead byte
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},       // a surrogate
        {"\xE0\x80\xAF", "\\xe0\\x80\\xaf"},       // an overlong '/'
        {"\xF0\x9F\x95\x90", "\xF0\x9F\x95\x90"},  // a clock face, four bytes
        {"\xE2\x8C", "\\xe2\\x8c"},               // cut short
        {std::string(60, 'w'), std::string(60, 'w')},
        {std::string(61, 'w'), std::string(60, 'w') + "... (61 bytes)"},
        {std::string(1 << 20, 'w'), std::string(60, 'w') + "... (1048576 bytes)"},
        {std::string(100, '\x01'), [] {
             std::string s;
             for (int i = 0; i < 60; ++i) s += "\\x01";
             return s + "... (100 bytes)";
         }()},
        // Sixty characters, not bytes: a cut never splits a character.
        {[] {
             std::string s;
             // Each of these characters takes two bytes, so the word is 70 * 2 = 140 bytes and the
             // shown part 120. A cut at sixty bytes would show only thirty of them.
             for (int i = 0; i < 70; ++i) s += "\xC3\xA9";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 60; ++i) s += "\xC3\xA9";
             return s + "... (140 bytes)";
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(ShowWord(c.word), c.shown) << c.shown;

    // In a message: a 1 MB word with a NUL byte gives a short message that shows the NUL.
    std::string word(1 << 20, 'x');
    // The NUL is set after construction so that it lies inside the std::string's length; code that
    // treated the word as a C string would stop after "xxx".
    word[3] = '\0';
    std::string error;
    EXPECT_FALSE(ParseLine("run " + word, 1, error));
    // Three x, the NUL and 56 more x make the sixty characters shown; the size is still that of
    // the whole word, 2^20 = 1048576 bytes.
    EXPECT_EQ(error, "bad duration 'xxx\\x00" + std::string(56, 'x') + "... (1048576 bytes)'");
    // These lines put the huge word in different argument places, as each command builds its own
    // message. Some messages can quote more than one word or add a usage text, so the bound is 400
    // characters rather than one shortened word's length.
    for (const std::string& line : {"jump" + word, "press " + word + " 1 1 clock", "move left+" + word + " 1 1 clock",
                                   "screen " + word + " 10", "expect-file a " + word + "0", "frame " + word + " x.png",
                                   "hands " + word + " 2026-01-01 00:00:00", "time " + word + " " + word}) {
        EXPECT_FALSE(ParseLine(line, 1, error));
        EXPECT_LT(error.size(), 400u) << error.substr(0, 100);
        EXPECT_EQ(error.find('\0'), std::string::npos) << error.substr(0, 100);
    }
}

TEST(SimScriptParse, GoodLinesAndComments) {
    std::string error;
    // No command together with an empty error means there is nothing to run. A caller must look at
    // error to tell this from a refused line.
    EXPECT_FALSE(ParseLine("   # only a comment", 1, error).has_value());
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(ParseLine("", 1, error).has_value());
    EXPECT_TRUE(error.empty());

    // The coordinates may be fractions and may be negative: -2 is accepted here.
    auto press = ParseLine("press left 30.5 -2 panel  # on the panel", 4, error);
    ASSERT_TRUE(press) << error;
    EXPECT_EQ(press->kind, CommandKind::Press);
    EXPECT_EQ(press->line, 4);
    EXPECT_EQ(press->x, 30.5);
    EXPECT_EQ(press->y, -2);
    EXPECT_EQ(press->window, WindowId::Panel);
    EXPECT_EQ(press->button, MouseButton::Left);

    auto move = ParseLine("move left+right 1 2 clock", 1, error);
    ASSERT_TRUE(move) << error;
    EXPECT_EQ(move->buttons, static_cast<unsigned>(MouseButton::Left) | static_cast<unsigned>(MouseButton::Right));
    EXPECT_EQ(ParseLine("move none 1 2 clock", 1, error)->buttons, 0u);

    // The value keeps its quotes and the blank between them, so a quoted string is one word and
    // can still be told from a bare one.
    auto expect = ParseLine("expect SettingsRecord.reservedText \"a #b\"", 1, error);
    ASSERT_TRUE(expect) << error;
    EXPECT_EQ(expect->text, "SettingsRecord.reservedText");
    EXPECT_EQ(expect->value, "\"a #b\"");  // '#' inside a word is no comment

    // The delayed command is parsed at once into inner, and it carries the line number of the
    // "after" line, 9, so it can be traced back to the script.
    auto later = ParseLine("after 1.5s click right 56 56 clock", 9, error);
    ASSERT_TRUE(later) << error;
    EXPECT_EQ(later->ms, 1500u);
    ASSERT_TRUE(later->inner);
    EXPECT_EQ(later->inner->kind, CommandKind::Click);
    EXPECT_EQ(later->inner->line, 9);

    // A directory takes the rest of the line, not one word: blanks within the path stay, while
    // those before the comment are cut off.
    auto dir = ParseLine("dir /tmp/a folder/with blanks   # and a comment", 1, error);
    ASSERT_TRUE(dir) << error;
    EXPECT_EQ(dir->text, "/tmp/a folder/with blanks");

    // Two hex digits make one byte and both cases are accepted, so 0100FFaa gives 01 00 FF AA. The
    // zero byte must not end the list.
    auto file = ParseLine("expect-file halvane.ini 0100FFaa", 1, error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->bytes, (std::vector<std::uint8_t>{0x01, 0x00, 0xFF, 0xAA}));
}

TEST(SimScriptParse, DurationsAndTimes) {
    const std::pair<const char*, std::uint64_t> durations[] = {
        {"0ms", 0}, {"250ms", 250}, {"3s", 3000}, {"1.5s", 1500}, {"2m", 120'000}, {"1h", 3'600'000}, {"0.25s", 250},
    };
    for (const auto& [text, ms] : durations) {
        // Starting from 99 shows that "0ms" really writes its 0 and does not just leave the
        // variable alone.
        std::uint64_t got = 99;
        EXPECT_TRUE(ParseDuration(text, got)) << text;
        EXPECT_EQ(got, ms) << text;
    }
    CivilTime t;
    // The digits after the point are a decimal fraction of a second, not a count of milliseconds:
    // .5 gives 500 and .007 gives 7. 2024 is a leap year, so February 29 is accepted.
    ASSERT_TRUE(ParseCivil("2024-02-29", "23:59:59.5", t));
    EXPECT_EQ(t.millisecond, 500);
    ASSERT_TRUE(ParseCivil("2026-03-05", "10:09:30.007", t));
    EXPECT_EQ(t.millisecond, 7);
    EXPECT_EQ(t.second, 30);
}

// Runs a script and keeps what it printed.
struct ScriptOutput {
    int code = -1;
    std::string out, err;
};

// Runs the script in a new ScriptRunner, so no state passes from one call to the next, and catches
// both streams in memory.
ScriptOutput RunScript(const std::string& script) {
    ScriptOutput r;
    char* outBuf = nullptr;
    char* errBuf = nullptr;
    std::size_t outLen = 0, errLen = 0;
    // open_memstream is POSIX; it allocates the buffer itself and sets the pointer and length only
    // on a flush or close.
    std::FILE* out = open_memstream(&outBuf, &outLen);
    std::FILE* err = open_memstream(&errBuf, &errLen);
    {
        ScriptRunner runner(out, err);
        std::istringstream in(script);
        r.code = runner.run(in);
    }
    // The order matters: the runner is gone before its streams close, closing makes the buffers
    // and lengths final, and only then can they be copied. The buffers outlive the streams and
    // must be freed here.
    std::fclose(out);
    std::fclose(err);
    // Copying by length keeps any NUL byte the script printed.
    r.out.assign(outBuf, outLen);
    r.err.assign(errBuf, errLen);
    std::free(outBuf);
    std::free(errBuf);
    return r;
}

TEST(SimScriptRun, ErrorsNameTheirLineAndStopTheScript) {
    const ScriptOutput r = RunScript("# a story\n\nhands 0 2026-03-05 10:00:00\nrun 2 seconds\nhands 1 2026-03-05 10:00:00\n");
    EXPECT_EQ(r.code, kScriptError);
    EXPECT_EQ(r.err, "halvane-sim: line 4: wrong number of arguments; usage: run DURATION\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);  // line 5 never ran
}

TEST(SimScriptRun, CommandsThatNeedTheProgramSaySo) {
    // "after 1s close" belongs here because it is refused on its own line, not when the second has
    // passed.
    for (const char* line : {"state", "click left 56 56 clock", "tray left", "close", "frame clock x.png",
                             "expect ended false", "expect-pixel clock 1 1 000000", "after 1s close"}) {
        const ScriptOutput r = RunScript(std::string("time 2026-03-05 10:00:00\n") + line + "\n");
        EXPECT_EQ(r.code, kScriptError) << line;
        EXPECT_NE(r.err.find("line 2: "), std::string::npos) << line << ": " << r.err;
        EXPECT_NE(r.err.find("start first"), std::string::npos) << line << ": " << r.err;
    }
}

TEST(SimScriptRun, MachineSettingsComeBeforeStart) {
    const ScriptOutput r = RunScript("start\nnt 0\n");
    EXPECT_EQ(r.code, kScriptError);
    EXPECT_NE(r.err.find("line 2: nt must come before start"), std::string::npos) << r.err;
    // Without a "screen" command the screen is 1024x768, so x runs from 0 to 1023 and 1024 is the
    // first column outside it.
    const ScriptOutput off = RunScript("cursor 1024 10\n");
    EXPECT_EQ(off.code, kScriptError);
    EXPECT_NE(off.err.find("lies off the 1024x768 screen"), std::string::npos) << off.err;
}

TEST(SimScriptRun, HandsPrintOneObjectPerLine) {
    const ScriptOutput r = RunScript("hands FlybackA 2026-03-05 10:30:00\n");
    ASSERT_EQ(r.code, kScriptOk) << r.err;
    Json j;
    // The parser refuses text after the first value, so parsing the whole output also proves that
    // just one object was printed.
    ASSERT_TRUE(Json::parse(r.out, j)) << r.out;
    // dump() shows the quotes, which proves the angle is the string "sweep" here and not a number.
    EXPECT_EQ(j.find("MinuteAngle")->dump(), "\"sweep\"");
    EXPECT_EQ(j.find("FaceKind")->asString(), "FlybackA");
    // A sweeping hand ends at the sweep's end angle: 8 o'clock, down and to the left.
    EXPECT_LT(j.find("HandSet.minuteTip.x")->asNumber(), 0);
    EXPECT_GT(j.find("HandSet.minuteTip.y")->asNumber(), 0);
}

TEST(SimJson, PrintsRoundTrippableNumbersAndEscapesBytes) {
    Json j{{"n", 15}, {"d", 0.1}, {"neg", -0.5}, {"big", 4294967295u}, {"s", std::string("a\"b\x01\xE9")},
           {"list", Json(Json::Array{true, nullptr, "x"})}};
    EXPECT_EQ(j.dump(), R"({"n":15,"d":0.10000000000000001,"neg":-0.5,"big":4294967295,"s":"a\"b\u0001\u00e9","list":[true,null,"x"]})");
    Json back;
    ASSERT_TRUE(Json::parse(j.dump(), back));
    EXPECT_EQ(back, j);
    EXPECT_EQ(back.find("s")->asString(), std::string("a\"b\x01\xE9"));
    // find() takes a dotted path in which a number is an index into a list, counted from 0. An
    // index past the end, or a step into something that is not a container, gives a null pointer
    // rather than an error.
    EXPECT_EQ(back.find("list.2")->asString(), "x");
    EXPECT_EQ(back.find("list.3"), nullptr);
    EXPECT_EQ(back.find("n.x"), nullptr);
}

TEST(SimJson, ComparesNumbersByValueAndRefusesBrokenText) {
    Json a, b;
    // Equality ignores the order of the keys and how a number was written: 2.0 equals 2, also
    // inside the list.
    ASSERT_TRUE(Json::parse("{\"x\": 2.0, \"y\": [1, 2]}", a));
    ASSERT_TRUE(Json::parse("{\"y\":[1,2.0],\"x\":2}", b));
    EXPECT_EQ(a, b);
    // Besides text cut short, these cover a comma with no value after it, a missing colon, a point
    // with no digit after it, a second value after the first, and an escape JSON does not have.
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "tru", "\"open", "1.", "01x", "[1] 2", "\"\\x\""}) {
        Json j;
        EXPECT_FALSE(Json::parse(bad, j)) << bad;
    }
    std::string deep(1000, '[');
    Json j;
    EXPECT_FALSE(Json::parse(deep, j));  // nesting is bounded, not a stack overflow
}

}  // namespace
}  // namespace hv::sim
