// What the simulator keeps of a run: records hold only their latest entries (numbered over the
// whole run, an entry let go is an error to read), halvane-sim keeps neither lines nor sound
// requests however long it runs, and a present's record line carries the frame's fingerprint.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sim/script.h"

namespace hv::sim {
namespace {

// Entries are numbered from 0 by push, and the limit decides only what can still be read. Five
// pushes into a limit of 3 leave entries 2 to 4 (20, 30, 40), so first() is 5 - 3 = 2.
TEST(SimRecords, KeepTheLatestEntriesNumberedOverTheWholeRun) {
    RecentRecords<int> r(3);
    EXPECT_TRUE(r.empty());
    EXPECT_THROW(r.back(), std::out_of_range);
    for (int i = 0; i < 5; ++i) r.push_back(10 * i);
    EXPECT_EQ(r.size(), 5u);
    EXPECT_EQ(r.kept(), 3u);
    EXPECT_EQ(r.first(), 2u);
    EXPECT_EQ(r[2], 20);
    EXPECT_EQ(r[4], 40);
    EXPECT_EQ(r.back(), 40);
    EXPECT_THROW(r[1], std::out_of_range) << "let go";
    EXPECT_THROW(r[5], std::out_of_range) << "not yet recorded";
    EXPECT_EQ(std::vector<int>(r.begin(), r.end()), (std::vector<int>{20, 30, 40}));

    // Lowering the limit drops old entries at once, without waiting for the next push; only entry
    // 4, the 40, stays.
    r.setLimit(1);
    EXPECT_EQ(std::vector<int>(r.begin(), r.end()), std::vector<int>{40});
    // With a limit of 0 a push still raises size() from 5 to 6, but nothing can be read back, so
    // back() throws as it does on a new record.
    r.setLimit(0);
    r.push_back(50);
    EXPECT_EQ(r.size(), 6u) << "still counted";
    EXPECT_EQ(r.kept(), 0u);
    EXPECT_THROW(r.back(), std::out_of_range);
}

TEST(SimRecords, ADesktopKeepsABoundedLogAndSoundList) {
    SimDesktop desk;
    SimPlatform pf(desk);
    pf.createWindows();
    // Going 500 past the limit forces the log to let lines go, so kept() must equal the limit
    // exactly.
    const std::size_t lines = kKeptLogLines + 500;
    for (std::size_t i = 0; i < lines; ++i) pf.moveWindow(WindowId::Clock, 15.0 * static_cast<double>(i % 50), 0);
    EXPECT_GE(desk.log.size(), lines);
    EXPECT_EQ(desk.log.kept(), kKeptLogLines);
    EXPECT_NE(desk.log.back().find("\"op\":\"moveWindow\""), std::string::npos);

    // A stop with nothing playing still counts as a request, which fills the list without starting
    // a sound.
    for (std::size_t i = 0; i < kKeptSoundRequests + 10; ++i) pf.stopSound();
    EXPECT_EQ(desk.soundRequests.size(), kKeptSoundRequests + 10);
    EXPECT_EQ(desk.soundRequests.kept(), kKeptSoundRequests);
    EXPECT_EQ(desk.soundRequests.back().outcome, "stopped");
}

// Runs a script on `runner`; returns its exit code.
int RunLines(ScriptRunner& runner, const std::string& script) {
    std::istringstream in(script);
    return runner.run(in);
}

TEST(SimRecords, HalvaneSimKeepsNeitherLinesNorSoundRequests) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    {
        // The runner holds both streams, so this scope ends its life before they are closed.
        ScriptRunner runner(out, err);
        // The first run plays the music: one request a second.
        ASSERT_EQ(RunLines(runner, "time 2026-03-05 10:00:30\nstart\nlog on\nrun 20s\nlog off\nrun 10m\n"), kScriptOk);
        const SimDesktop& desk = runner.desktop();
        // The script runs 20 s + 10 min = 620 s at one request a second, so 600 leaves some slack.
        // size() counts them even though kept() stays 0.
        EXPECT_GE(desk.soundRequests.size(), 600u);
        EXPECT_EQ(desk.soundRequests.kept(), 0u);
        EXPECT_EQ(desk.log.kept(), 0u);
        EXPECT_GT(std::ftell(out), 0) << "log on printed the lines as they came";
    }
    std::fclose(out);
    std::fclose(err);
}

TEST(SimRecords, APresentLineCarriesTheFramesFingerprint) {
    SimDesktop desk;
    SimPlatform pf(desk);
    pf.createWindows();
    Surface a(112, 112, 0x336699), b = a;
    // Only the last pixel differs, and only by 1 in its blue byte (0x99 to 0x98), so a fingerprint
    // that skipped the end of the frame or the low bits would fail.
    b.set(111, 111, 0x336698);
    std::vector<std::string> hashes;
    for (const Surface* s : {&a, &a, &b}) {
        pf.present(WindowId::Clock, *s);
        Json line;
        ASSERT_TRUE(Json::parse(desk.log.back(), line)) << desk.log.back();
        std::vector<std::string> keys;
        for (const auto& m : line.asObject()) keys.push_back(m.first);
        // Comparing vectors fixes the order of the keys as well as their names.
        EXPECT_EQ(keys, (std::vector<std::string>{"t", "op", "w", "width", "height", "hash"}));
        const std::string hash = line.find("hash")->asString();
        // Sixteen lowercase hex digits, so leading zeros must be kept.
        EXPECT_EQ(hash.size(), 16u) << hash;
        EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
        hashes.push_back(hash);
    }
    EXPECT_EQ(hashes[0], hashes[1]) << "the same picture";
    EXPECT_NE(hashes[1], hashes[2]) << "one pixel changed";
}

}  // namespace
}  // namespace hv::sim
