// Start at login without a display: where the autostart entry goes, how the program's path is
// written in it (quoting and escaping, as desktop entries ask), and writing and removing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/linux/linux_autostart.h"
#include "tests/support/scratch_dir.h"

namespace hv::lnx {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ExecLine(const std::string& entry) {
    const std::size_t at = entry.find("\nExec=");
    if (at == std::string::npos) return {};
    return entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
}

TEST(Autostart, TheEntryLiesInTheUsersAutostartFolder) {
    EXPECT_EQ(AutostartPathFor("/x/config", "/home/u"), "/x/config/autostart/org.halvane.Halvane.desktop");
    EXPECT_EQ(AutostartPathFor(nullptr, "/home/u"), "/home/u/.config/autostart/org.halvane.Halvane.desktop");
    EXPECT_EQ(AutostartPathFor("relative", "/home/u"), "/home/u/.config/autostart/org.halvane.Halvane.desktop");
    EXPECT_EQ(AutostartPathFor("", nullptr), "");
    EXPECT_EQ(AutostartPathFor(nullptr, "relative"), "");
}

TEST(Autostart, TheProgramsPathIsQuotedAndEscapedAsExecAsks) {
    const struct {
        const char* exe;
        const char* exec;  // the Exec value as it stands in the file
    } cases[] = {
        {"/usr/bin/halvane", "/usr/bin/halvane"},
        {"/opt/my clock/halvane", "\"/opt/my clock/halvane\""},
        {"/opt/$HOME/halvane", "\"/opt/\\\\$HOME/halvane\""},
        {"/opt/a\"b/halvane", "\"/opt/a\\\\\"b/halvane\""},
        {"/opt/back\\slash/halvane", "\"/opt/back\\\\\\\\slash/halvane\""},
        {"/opt/100%/halvane", "/opt/100%%/halvane"},
        {"/opt/caf\xc3\xa9/halvane", "/opt/caf\xc3\xa9/halvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(ExecLine(AutostartEntry(c.exe)), c.exec);
    }
    // A path that cannot stand on one line of the file, or is not absolute, gives no entry.
    EXPECT_EQ(AutostartEntry("halvane"), "");
    EXPECT_EQ(AutostartEntry(""), "");
    EXPECT_EQ(AutostartEntry("/opt/line\nbreak/halvane"), "");
}

TEST(Autostart, TurningItOnWritesAValidEntryAndOffRemovesIt) {
    test::ScratchDir scratch("halvane-autostart");
    const std::string path = AutostartPathFor(scratch.path().c_str(), nullptr);
    EXPECT_FALSE(StartsAtLogin(path));
    std::string error;
    const std::string exe = "/opt/my clock/$bin/halvane";
    ASSERT_TRUE(SetStartAtLogin(path, true, exe, error)) << error;
    EXPECT_TRUE(StartsAtLogin(path));
    EXPECT_EQ(ReadText(path), AutostartEntry(exe));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
        const std::string cmd = "desktop-file-validate '" + path + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string said;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) said += buf;
        EXPECT_EQ(pclose(p), 0) << said;
        EXPECT_EQ(said, "");
    }
    // Written again over itself, then removed; removing what is not there is no fault.
    ASSERT_TRUE(SetStartAtLogin(path, true, "/usr/bin/halvane", error)) << error;
    EXPECT_EQ(ExecLine(ReadText(path)), "/usr/bin/halvane");
    ASSERT_TRUE(SetStartAtLogin(path, false, "", error)) << error;
    EXPECT_FALSE(StartsAtLogin(path));
    EXPECT_TRUE(SetStartAtLogin(path, false, "", error)) << error;
    EXPECT_TRUE(fs::is_empty(fs::path(path).parent_path()));  // no temporary file left
    // No place at all, or a path that cannot be written in an entry: a reason, nothing written.
    EXPECT_FALSE(SetStartAtLogin("", true, "/usr/bin/halvane", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(SetStartAtLogin(path, true, "relative/halvane", error));
    EXPECT_FALSE(StartsAtLogin(path));
}

}  // namespace
}  // namespace hv::lnx
