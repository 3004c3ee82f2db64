// The Linux program's file places, help openers and command line, without a display: where the
// settings go and what is said when they cannot, which folder the sounds come from, the order
// and hand-over of the help openers, and the options an X user types.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_file.h"
#include "shell/linux/linux_help.h"
#include "shell/linux/linux_options.h"
#include "shell/linux/linux_places.h"
#include "halvane_version.h"

namespace hv::lnx {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder tree and takes it away when the object goes out of scope. It has
// to outlive the paths and fake programs made from it, and is passed by reference: a copy's
// destructor would delete the tree the original still uses.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        // Two random draws go into the name because create_directories does not complain about a
        // folder that exists already, so two runs picking the same name would silently share it.
        path_ = fs::temp_directory_path() / ("halvane-places-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The calls that take ec report failure there instead of throwing, since an exception
        // leaving a destructor ends the whole test program. A link to nothing, for instance, makes
        // the permissions call fail because it follows the link, and that is ignored.
        std::error_code ec;
        // Give back any write permission a test took away, so everything can go.
        for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator(); ++it)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        // The loop covers what lies below path_, not path_ itself. Deleting an entry needs write
        // permission on the folder holding it, so the root gets its bits back before remove_all.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // An empty sub is handled apart because path_ / "" would add a trailing slash to the name.
    std::string str(const std::string& sub = "") const { return sub.empty() ? path_.string() : (path_ / sub).string(); }

private:
    fs::path path_;
};

// Strips the file type from st_mode and keeps the permission, set-id and sticky bits, so the
// result compares directly with an octal such as 0700. It follows links. info starts zeroed, so a
// path that cannot be examined gives 0 and not stray values.
unsigned Mode(const fs::path& p) {
    struct stat info{};
    stat(p.c_str(), &info);
    return info.st_mode & 07777;
}

// Replaces whatever the file held. The stream is a temporary, closed at the end of the statement,
// so size and content can be checked right after. The parent folder must exist; otherwise nothing
// is made and no error is raised.
void Touch(const fs::path& p, const std::string& text = "") { std::ofstream(p, std::ios::binary) << text; }

// Permission bits do not stop a privileged user; such a run cannot test them. The settings file
// when the case made one, else the configuration folder.
bool WritableDespiteBits(const fs::path& folder) {
    const fs::path file = folder / "halvane/halvane.ini";
    // Append mode asks for write access without truncating. A plain ofstream would empty the file
    // when the user is privileged, and the test reads its old content afterwards.
    if (fs::exists(file)) return std::ofstream(file, std::ios::app).is_open();
    // Without a settings file the question is whether an entry can be created in the folder. The
    // probe is removed again so that the code under test finds the folder as the case prepared it.
    const fs::path probe = folder / ".probe";
    std::ofstream f(probe);
    const bool ok = f.is_open();
    f.close();
    std::error_code ec;
    fs::remove(probe, ec);
    return ok;
}

// --- the settings folder ---------------------------------------------------------------------

TEST(X11Places, SettingsFolderFollowsTheBaseDirectoryRules) {
    // xdg and home stand for the two environment values, with nullptr for unset. An empty want
    // means neither value gave an absolute path. Trailing slashes are dropped before the rest is
    // joined on, so "/x/cfg//" gives "/x/cfg/halvane", and "/" gives "/halvane" without a doubled
    // slash.
    const struct {
        const char* xdg;
        const char* home;
        const char* want;
    } cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/halvane"},
        {"/x/cfg//", "/home/u", "/x/cfg/halvane"},
        {"/", "/home/u", "/halvane"},
        {"relative/cfg", "/home/u", "/home/u/.config/halvane"},  // a relative value counts as unset
        {"", "/home/u", "/home/u/.config/halvane"},
        {nullptr, "/home/u/", "/home/u/.config/halvane"},
        {nullptr, "/", "/.config/halvane"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
        {"cfg", "home", ""},
    };
    // The message swaps a null pointer for "(unset)" because a null char pointer must not be
    // streamed.
    for (const auto& c : cases)
        EXPECT_EQ(SettingsFolderFor(c.xdg, c.home), c.want)
            << "XDG_CONFIG_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
}

TEST(X11Places, MissingFoldersAreMadeForTheUserAloneAndTheFileCreatedEmpty) {
    TempDir t;
    // The mode is set outright to 0755, since the one the folder was created with depends on the
    // umask of whoever runs the test, and the check below wants an exact value.
    fs::permissions(t.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // mkdir clears the umask's bits from the mode it is asked for. Under a umask of 077 a request
    // for 0777 would also come out as 0700 and the check would pass wrongly; with 0 the requested
    // mode shows as it is.
    const mode_t old = umask(0);  // the folders are 0700 whatever the umask would give
    const SettingsPlace place = PrepareSettingsPlace(nullptr, t.str("home").c_str());
    // The umask belongs to the whole process, so it is put back before any check can leave the
    // test.
    umask(old);
    EXPECT_EQ(place.problem, "");
    EXPECT_EQ(place.folder, t.str("home/.config/halvane"));
    for (const char* made : {"home", "home/.config", "home/.config/halvane"})
        EXPECT_EQ(Mode(t.path() / made), 0700u) << made;
    EXPECT_EQ(Mode(t.path()), 0755u) << "a folder that was there keeps its mode";
    // An assertion that stops the test, because file_size throws when the file is missing.
    ASSERT_TRUE(fs::is_regular_file(t.path() / "home/.config/halvane/halvane.ini"));
    EXPECT_EQ(fs::file_size(t.path() / "home/.config/halvane/halvane.ini"), 0u);

    // A second start finds everything in place and leaves the file's bytes alone.
    Touch(t.path() / "home/.config/halvane/halvane.ini", "sixteen bytes...");
    // The same folder is now reached through the first argument, while the second names a place
    // that is not used: a valid XDG_CONFIG_HOME wins over HOME.
    const SettingsPlace again = PrepareSettingsPlace(t.str("home/.config").c_str(), "/nowhere");
    EXPECT_EQ(again.problem, "");
    EXPECT_EQ(again.folder, place.folder);
    EXPECT_EQ(fs::file_size(t.path() / "home/.config/halvane/halvane.ini"), 16u);
}

TEST(X11Places, PlacesThatCannotKeepTheSettingsAreNamed) {
    TempDir t;
    // Each case prepares the tree under a fresh folder and says where it points the program.
    const struct {
        const char* name;
        // A plain function pointer, to which lambdas without captures convert. A case therefore
        // knows its tree through base alone and cannot depend on the test's other variables.
        void (*prepare)(const fs::path& base);
        bool needsBits;          // relies on permission bits (skipped for a user they do not stop)
        bool keepsFolder;        // the folder is still used (a file there is still read)
        const char* inProblem;   // part of the message
    } cases[] = {
        {"no HOME", [](const fs::path&) {}, false, false, "neither XDG_CONFIG_HOME nor HOME"},
        {"a file where the folder goes", [](const fs::path& b) { Touch(b / "cfg"); }, false, false, "is not a folder"},
        {"a folder named like the file", [](const fs::path& b) { fs::create_directories(b / "cfg/halvane/halvane.ini"); },
         false, true, "is not an ordinary file"},
        {"a FIFO named like the file",
         [](const fs::path& b) {
             // Opening a FIFO that has nobody at the other end can block for good, so code that
             // simply opened the file would hang here and not come back with a message.
             fs::create_directories(b / "cfg/halvane");
             mkfifo((b / "cfg/halvane/halvane.ini").c_str(), 0600);
         },
         false, true, "halvane.ini"},
        {"a settings folder others may write in",
         [](const fs::path& b) {
             fs::create_directories(b / "cfg/halvane");
             // Set in a second step because create_directories is subject to the umask, which
             // usually takes away the write bits for others that this case needs.
             fs::permissions(b / "cfg/halvane", fs::perms::all);
         },
         false, true, "others may write in"},
        {"a settings file that links to nothing",
         [](const fs::path& b) {
             fs::create_directories(b / "cfg/halvane");
             // The folder "gone" is never made, so the link dangles. A check that follows links
             // sees no file here, although the name is taken.
             fs::create_symlink(b / "gone/halvane.ini", b / "cfg/halvane/halvane.ini");
         },
         false, true, "a link to nothing"},
        {"a read-only configuration folder",
         [](const fs::path& b) {
             fs::create_directories(b / "cfg");
             // Mode 0500: the folder can be listed and entered, but "halvane" cannot be created
             // inside it.
             fs::permissions(b / "cfg", fs::perms::owner_read | fs::perms::owner_exec);
         },
         true, false, "Permission denied"},
        {"a read-only settings file",
         [](const fs::path& b) {
             fs::create_directories(b / "cfg/halvane");
             Touch(b / "cfg/halvane/halvane.ini", "old");
             fs::permissions(b / "cfg/halvane/halvane.ini", fs::perms::owner_read);
         },
         true, true, "cannot write the settings file"},
    };
    // Numbers the cases' folders from "0". The check after the loop opens folder "7", the
    // read-only settings file, so adding or moving a case before that one means changing the
    // number there as well.
    int n = 0;
    for (const auto& c : cases) {
        const fs::path base = t.path() / std::to_string(n++);
        fs::create_directories(base);
        c.prepare(base);
        // Asked after prepare, as it tries the very file or folder whose bits were just changed. A
        // skipped case has already used up its number, so the later ones keep theirs.
        if (c.needsBits && WritableDespiteBits(base / "cfg")) {
            std::cout << "skipped for this user: " << c.name << "\n";
            continue;
        }
        const std::string xdg = (base / "cfg").string();
        // The case is recognised by its name, so the two strings must stay the same. HOME is null
        // in all the cases, which leaves nothing to fall back on when XDG_CONFIG_HOME is unusable.
        const bool noHome = std::string(c.name) == "no HOME";
        const SettingsPlace place = PrepareSettingsPlace(noHome ? nullptr : xdg.c_str(), nullptr);
        // A piece of the message is looked for, not the whole, since the messages may contain
        // paths that differ on each run.
        EXPECT_NE(place.problem.find(c.inProblem), std::string::npos) << c.name << ": " << place.problem;
        EXPECT_EQ(place.folder, c.keepsFolder ? xdg + "/halvane" : "") << c.name;
    }
    // The read-only file is still read, and was not touched.
    std::ifstream old(t.path() / "7/cfg/halvane/halvane.ini");
    std::string text;
    // Holds for a privileged user too: the case was prepared before it was skipped, and the write
    // probe leaves the content alone.
    old >> text;
    EXPECT_EQ(text, "old");
}

// --- the data folder ------------------------------------------------------------------------

TEST(X11Places, SoundsComeFromBesideTheProgramOrTheInstalledDataFolder) {
    TempDir t;
    // Lays out an installed tree, with the program's folder and the shared data folder side by
    // side under one prefix. Both start empty.
    fs::create_directories(t.path() / "prefix/bin");
    fs::create_directories(t.path() / "prefix/share/halvane");
    const std::string bin = t.str("prefix/bin") + "/";
    const std::string share = t.str("prefix/share/halvane") + "/";
    const std::string rel = "../share/halvane";

    // The checks build on one another, so their order matters. An existing but empty share folder
    // does not count; the sound file added next makes it the choice, and the help page put beside
    // the program later takes the choice back to bin.
    EXPECT_EQ(DataFolderFor(bin, rel), bin) << "nowhere: beside the program, as before";
    // The ".." is folded away and a slash added: "prefix/bin/" with "../share/halvane" becomes
    // "prefix/share/halvane/".
    EXPECT_EQ(InstalledDataFolder(bin, rel), share);
    Touch(t.path() / "prefix/share/halvane/chime01.wav");
    EXPECT_EQ(DataFolderFor(bin, rel), share) << "installed";
    EXPECT_EQ(DataFolderFor(t.str("prefix/bin"), rel), share) << "without the trailing slash";
    Touch(t.path() / "prefix/bin/halvane.html");
    EXPECT_EQ(DataFolderFor(bin, rel), bin) << "a build or an unpacked folder: beside it";
    EXPECT_EQ(DataFolderFor("", rel), "");
    // This looks at the running test program itself, so just the form can be checked: not empty,
    // and ending in the slash that bin has above.
    EXPECT_FALSE(ExecutableFolder().empty());
    EXPECT_EQ(ExecutableFolder().back(), '/');
}

// --- the help openers -------------------------------------------------------------------------

// A stand-in opener: writes its argument count and arguments, one a line, to `log`, then exits
// with `status` (or sleeps first).
std::string FakeOpener(const TempDir& t, const std::string& name, int status, const char* sleep = nullptr) {
    const std::string path = t.str(name);
    std::ofstream f(path);
    // The braces send all the output through one redirection, which starts the log afresh on each
    // run. Called with "open" and a page, the script writes three lines: 2, open, and the page.
    // The log is complete before any sleep, so it can be read while the opener still runs. The
    // path stands in single quotes and so must not contain one.
    f << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" << path << ".log'\n";
    if (sleep) f << "sleep " << sleep << "\n";
    f << "exit " << status << "\n";
    // Closed before anyone runs it: the text has to reach the file, and Linux refuses to execute a
    // file that is still open for writing.
    f.close();
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Without a log the result is empty, which is how the tests tell that an opener did not run. One
// that ran leaves at least its argument count, even if that is 0.
std::vector<std::string> LogOf(const std::string& opener) {
    std::ifstream f(opener + ".log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
}

// A steady clock, so that a change of the system time cannot shorten or stretch a wait. open and
// poll are handed their time by the caller, and both must get it from this one clock.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Stands in for the program's event loop: the opener moves on to the next command when polled. The
// ten-second limit keeps a stuck opener from hanging the run. A failed ASSERT leaves this helper
// but not the test that called it, so the caller's checks still run.
void PollUntilDone(HelpOpener& h) {
    const std::int64_t end = NowMs() + 10000;
    while (h.watching() && NowMs() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        h.poll(NowMs());
    }
    ASSERT_FALSE(h.watching()) << "an opener did not end";
}

TEST(X11Help, OpenersAreTriedInTurnUntilOneWorksWithThePageAsOneArgument) {
    TempDir t;
    const std::string failing = FakeOpener(t, "failing", 3);
    const std::string working = FakeOpener(t, "working", 0);
    const std::string never = FakeOpener(t, "never", 0);
    std::vector<std::string> reports;
    // The four entries cover the ways a turn can go: a program that is not there, one that starts
    // but fails with status 3, one that works, and one that must not be reached.
    HelpOpener h({{{t.str("not-installed")}}, {{failing, "open"}}, {{working}}, {{never}}},
                 [&](const std::string& m) { reports.push_back(m); });
    // Spaces, a semicolon, a dollar sign and backquotes would be split or expanded by a shell. The
    // logs must show the name unchanged as a single argument.
    const std::string page = t.str("my help; rm -rf $HOME `x`.html");
    // True means that something started, not that the page was shown: the opener started here is
    // the one that will exit with 3. The outcome comes from polling.
    EXPECT_TRUE(h.open(page, NowMs())) << "an opener started";
    PollUntilDone(h);
    EXPECT_EQ(LogOf(failing), (std::vector<std::string>{"2", "open", page}));
    EXPECT_EQ(LogOf(working), (std::vector<std::string>{"1", page}));
    EXPECT_TRUE(LogOf(never).empty()) << "an opener after the one that worked ran";
    // front() would be invalid on an empty vector, but gtest evaluates the streamed message just
    // when the check fails, and then there is a report.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST(X11Help, WhenNoOpenerWorksTheUserIsToldWhatEachCameTo) {
    TempDir t;
    const std::string a = FakeOpener(t, "a", 4);
    const std::string b = FakeOpener(t, "b", 1);
    std::vector<std::string> reports;
    HelpOpener h({{{t.str("missing")}}, {{a}}, {{b}}}, [&](const std::string& m) { reports.push_back(m); });
    h.open("/usr/share/halvane/halvane.html", NowMs());
    PollUntilDone(h);
    // One message must cover all three attempts, not one for each. The test stops here otherwise,
    // as the next line needs the element.
    ASSERT_EQ(reports.size(), 1u);
    // A reference into reports, so it must not be used once the loop further down clears the
    // vector.
    const std::string& m = reports[0];
    EXPECT_NE(m.find("could not open the help page /usr/share/halvane/halvane.html"), std::string::npos) << m;
    EXPECT_NE(m.find(t.str("missing") + ": not installed"), std::string::npos) << m;
    EXPECT_NE(m.find(a + ": exit status 4"), std::string::npos) << m;
    EXPECT_NE(m.find(b + ": exit status 1"), std::string::npos) << m;

    // With no openers at all, or none installed, the report comes at once and the caller is
    // told that nothing started (the program then shows its own message).
    for (const std::vector<Opener>& openers : {std::vector<Opener>{}, std::vector<Opener>{{{t.str("gone")}}, {{t.str("also-gone")}}}}) {
        reports.clear();
        HelpOpener none(openers, [&](const std::string& msg) { reports.push_back(msg); });
        // No polling is needed in this case: the result is false, nothing is being watched, and
        // the report has been made by the time open returns.
        EXPECT_FALSE(none.open("/x.html", NowMs()));
        EXPECT_FALSE(none.watching());
        EXPECT_EQ(reports.size(), 1u);
    }
    // The platform's call says the same for a page that is there.
    const std::string page = t.str("page.html");
    std::ofstream(page) << "<p>help</p>";
    HelpOpener gone({{{t.str("gone")}}}, [&](const std::string& msg) { reports.push_back(msg); });
    EXPECT_FALSE(OpenHelpPage(gone, page));
}

TEST(X11Help, AnOpenerStillRunningAfterItsGraceTimeHasOpenedThePage) {
    TempDir t;
    const std::string browser = FakeOpener(t, "browser", 1, "1");  // fails, but only when closed
    const std::string next = FakeOpener(t, "next", 0);
    std::vector<std::string> reports;
    // The last argument is the grace time in milliseconds. The browser script sleeps for one
    // second, so at 150 ms it is still running and counts as having worked. Its exit status of 1,
    // which comes later, must neither start the next opener nor cause a report.
    HelpOpener h({{{browser}}, {{next}}}, [&](const std::string& m) { reports.push_back(m); }, 150);
    h.open("/x.html", NowMs());
    PollUntilDone(h);
    // Longer than the script's one-second sleep, so the browser should have ended by the time of
    // the last poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    h.poll(NowMs());  // reaps the browser once it ends
    EXPECT_TRUE(LogOf(next).empty()) << "the next opener ran although the first showed the page";
    EXPECT_TRUE(reports.empty());
}

TEST(X11Help, TheDesktopOpenersComeInDebiansOrderAndATextBrowserOnlyOnATerminal) {
    const std::vector<Opener> o = DesktopOpeners();
    std::vector<std::string> names;
    for (const Opener& x : o) names.push_back(x.command.front());
    EXPECT_EQ(names, (std::vector<std::string>{"xdg-open", "gio", "sensible-browser", "x-www-browser", "www-browser"}));
    EXPECT_EQ(o[1].command, (std::vector<std::string>{"gio", "open"}));
    // Comparing the two truth values checks both directions: www-browser needs a terminal, and
    // none of the others may claim to.
    for (const Opener& x : o) EXPECT_EQ(x.needsTerminal, x.command.front() == "www-browser");
}

// --- the command line -----------------------------------------------------------------------

TEST(X11Options, TheOptionsOfAnXProgram) {
    using A = Options::Action;
    // error is a part of the expected message, and an empty one means no error. display is
    // compared in failing cases as well, where it must have stayed empty.
    const struct {
        std::vector<const char*> args;
        A action;
        const char* display;
        const char* error;
    } cases[] = {
        {{}, A::Run, "", ""},
        {{"--help"}, A::Help, "", ""},
        {{"-help"}, A::Help, "", ""},
        {{"-h"}, A::Help, "", ""},
        {{"--version"}, A::Version, "", ""},
        {{"-version"}, A::Version, "", ""},
        {{"--display", ":3"}, A::Run, ":3", ""},
        {{"-display", "host:0.1"}, A::Run, "host:0.1", ""},
        {{"--display=:7"}, A::Run, ":7", ""},
        {{"-display", ":1", "--help"}, A::Help, ":1", ""},
        {{"--help", "--bogus"}, A::Help, "", ""},  // the first decides
        {{"--bogus", "--help"}, A::Fail, "", "unknown option '--bogus'"},
        {{"-x"}, A::Fail, "", "unknown option '-x'"},
        {{"--display"}, A::Fail, "", "option '--display' needs a display name"},
        {{"-display", ""}, A::Fail, "", "option '-display' needs a display name"},
        {{"--display="}, A::Fail, "", "needs a display name"},
        {{"clock.ini"}, A::Fail, "", "unexpected argument 'clock.ini'"},
        {{"-"}, A::Fail, "", "unexpected argument '-'"},
        {{"--", "--help"}, A::Fail, "", "unexpected argument '--help'"},
        {{"--scale", "2"}, A::Run, "", ""},
        {{"-scale", "1"}, A::Run, "", ""},
        {{"--scale=2"}, A::Run, "", ""},
        {{"--scale"}, A::Fail, "", "option '--scale' takes 1 or 2"},
        {{"--scale", "3"}, A::Fail, "", "takes 1 or 2, not '3'"},
        {{"--scale=1.5"}, A::Fail, "", "not '1.5'"},
        {{"-scale", ""}, A::Fail, "", "takes 1 or 2"},
    };
    for (const auto& c : cases) {
        // The program name takes the first place, as in main. Unlike main's array this one has no
        // null pointer at the end, so the parser must go by the count.
        std::vector<const char*> argv{"halvane"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        // The brackets make an empty argument visible in a failure message: "-display" followed by
        // "" shows as [-display] [].
        for (const char* a : c.args) shown += std::string(" [") + a + "]";
        const Options o = ParseOptions(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(o.action, c.action) << shown;
        EXPECT_EQ(o.display, c.display) << shown;
        EXPECT_NE(o.error.find(c.error), std::string::npos) << shown << ": " << o.error;
        // Searching for an empty string succeeds in any text, so the check above proves nothing
        // for the cases without an error. This one makes sure there is no message.
        if (c.action != A::Fail) {
            EXPECT_EQ(o.error, "") << shown;
        }
    }
}

TEST(X11Options, TheSessionAskedFor) {
    using S = Options::Session;
    using A = Options::Action;
    // In the rows that fail, session is not compared, so the values there are no promise about
    // what the parser leaves behind. The last row shows that "-wayland" with one dash is refused,
    // although "-display" and "-scale" are accepted that way.
    const struct {
        std::vector<const char*> args;
        A action;
        S session;
        const char* error;
    } cases[] = {
        {{}, A::Run, S::Any, ""},
        {{"--x11"}, A::Run, S::X11, ""},
        {{"--wayland"}, A::Run, S::Wayland, ""},
        {{"--x11", "--x11"}, A::Run, S::X11, ""},
        {{"--x11", "--display", ":2"}, A::Run, S::X11, ""},
        {{"--x11", "--wayland"}, A::Fail, S::X11, "exclude each other"},
        {{"--wayland", "--x11"}, A::Fail, S::Wayland, "exclude each other"},
        {{"--wayland", "--display", ":2"}, A::Fail, S::Wayland, "names an X display"},
        {{"--display=:2", "--wayland"}, A::Fail, S::Wayland, "names an X display"},
        {{"-wayland"}, A::Fail, S::Any, "unknown option '-wayland'"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"halvane"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const char* a : c.args) shown += std::string(" [") + a + "]";
        const Options o = ParseOptions(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(o.action, c.action) << shown;
        if (c.action != A::Fail) {
            EXPECT_EQ(o.session, c.session) << shown;
        }
        EXPECT_NE(o.error.find(c.error), std::string::npos) << shown << ": " << o.error;
    }
}

TEST(X11Options, ScaleOptionIsKept) {
    const char* two[] = {"halvane", "--scale", "2"};
    EXPECT_EQ(ParseOptions(3, two).scale, 2);
    const char* one[] = {"halvane", "--scale=1", "--display", ":4"};
    EXPECT_EQ(ParseOptions(4, one).scale, 1);
    // 0 stands for "not asked for", the same value the option column has in the device scale table
    // below when the environment and the dpi decide.
    const char* none[] = {"halvane"};
    EXPECT_EQ(ParseOptions(1, none).scale, 0);
}

// Which scale the clock is drawn at: the option, then HALVANE_SCALE, then GDK_SCALE, then the
// desktop's Xft.dpi (2 from 144 on).
TEST(X11Options, DeviceScaleFromTheOptionTheEnvironmentAndTheDpi) {
    // The result is 1 or 2. A GDK_SCALE of "3" gives 2, and one of "1" does not hold the scale
    // down: with 192 dpi the result is still 2. HALVANE_SCALE "1" does hold it down, even against
    // GDK_SCALE "2" and 192 dpi. Unusable values such as "7", "2x" or "x" are passed over, which
    // leaves 96 dpi to give 1.
    const struct {
        int option;
        const char* halvane;
        const char* gdk;
        double dpi;
        int scale;
    } cases[] = {
        {0, nullptr, nullptr, 96, 1},   {0, nullptr, nullptr, 143.9, 1}, {0, nullptr, nullptr, 144, 2},
        {0, nullptr, nullptr, 192, 2},  {0, nullptr, nullptr, 288, 2},   {0, nullptr, "2", 96, 2},
        {0, nullptr, "3", 96, 2},       {0, nullptr, "1", 192, 2},       {0, nullptr, "x", 96, 1},
        {0, nullptr, "", 96, 1},        {0, "1", "2", 192, 1},           {0, "2", nullptr, 96, 2},
        {0, "7", nullptr, 96, 1},       {0, "2x", nullptr, 96, 1},       {1, "2", "2", 192, 1},
        {2, "1", nullptr, 96, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceScaleFor(c.option, c.halvane, c.gdk, c.dpi), c.scale)
            << c.option << " " << (c.halvane ? c.halvane : "-") << " " << (c.gdk ? c.gdk : "-") << " " << c.dpi;
}

TEST(X11Options, Geometry) {
    // x and y are distances without a sign, and right and bottom say which edge they are measured
    // from: "-10+20" is 10 from the right and 20 from the top. ok tells whether the text is
    // accepted, place whether it gives a position.
    struct Case {
        const char* text;
        bool ok, place;
        int x, y;
        bool right, bottom;
    };
    const Case cases[] = {
        {"+100+50", true, true, 100, 50, false, false},
        {"-0-0", true, true, 0, 0, true, true},
        {"-10+20", true, true, 10, 20, true, false},
        {"+5-7", true, true, 5, 7, false, true},
        {"=112x112+3+4", true, true, 3, 4, false, false},
        {"200X100-1+1", true, true, 1, 1, true, false},
        {"120x120", true, false, 0, 0, false, false},  // a size alone places nothing
        // Refused: nothing placed.
        {"", false, false, 0, 0, false, false},
        {"=", false, false, 0, 0, false, false},
        {"+10", false, false, 0, 0, false, false},
        {"10+10", false, false, 0, 0, false, false},
        {"+10+", false, false, 0, 0, false, false},
        {"+a+b", false, false, 0, 0, false, false},
        {"+10+10x", false, false, 0, 0, false, false},
        {"x+1+1", false, false, 0, 0, false, false},
        {"100x+1+1", false, false, 0, 0, false, false},
        {"+1234567+0", false, false, 0, 0, false, false},
        {"++1+1", false, false, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        Geometry g;
        // A value that no row expects, so a refused text that had been partly stored would show.
        // "+10+10x", for example, goes wrong just after both numbers have been read.
        g.x = -99;
        EXPECT_EQ(ParseGeometry(c.text, g), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(g.x, -99) << c.text << ": changed on failure";
            continue;
        }
        EXPECT_EQ(g.place, c.place) << c.text;
        EXPECT_EQ(g.x, c.x) << c.text;
        EXPECT_EQ(g.y, c.y) << c.text;
        EXPECT_EQ(g.fromRight, c.right) << c.text;
        EXPECT_EQ(g.fromBottom, c.bottom) << c.text;
    }
    // Negative offsets run from the right and bottom edges to the window's.
    Geometry g;
    ASSERT_TRUE(ParseGeometry("-10-20", g));
    int x = 0, y = 0;
    GeometryPlace(g, 1024, 768, 112, 112, x, y);
    // That is 902, and 636 for y below: screen size less window size less offset, so that the
    // window's far edge lies 10 and 20 short of the screen's.
    EXPECT_EQ(x, 1024 - 112 - 10);
    EXPECT_EQ(y, 768 - 112 - 20);
    // g still holds the result of "-10-20". Parsing must reset both edge flags, or the 7 would be
    // taken from the right and x would come out as 905.
    ASSERT_TRUE(ParseGeometry("+7+9", g));
    GeometryPlace(g, 1024, 768, 112, 112, x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);

    // On the command line, in the three spellings; a bad one is a usage error.
    for (std::vector<const char*> args : {std::vector<const char*>{"halvane", "-geometry", "-0+5"},
                                          {"halvane", "--geometry", "-0+5"}, {"halvane", "--geometry=-0+5"}}) {
        const Options o = ParseOptions(static_cast<int>(args.size()), args.data());
        EXPECT_EQ(o.action, Options::Action::Run) << args[1];
        // "-0" has the value 0, just like "+0", so the edge must be taken from the sign and not
        // from the number.
        EXPECT_TRUE(o.geometry.place && o.geometry.fromRight && !o.geometry.fromBottom && o.geometry.y == 5) << args[1];
    }
    // The three ways to get it wrong: no value at all, a value that is not a geometry, and an
    // empty value after the equals sign.
    for (std::vector<const char*> args : {std::vector<const char*>{"halvane", "-geometry"},
                                          {"halvane", "-geometry", "left"}, {"halvane", "--geometry="}}) {
        const Options o = ParseOptions(static_cast<int>(args.size()), args.data());
        EXPECT_EQ(o.action, Options::Action::Fail) << args.back();
        EXPECT_FALSE(o.error.empty());
    }
}

TEST(X11Options, HelpAndVersionText) {
    const std::string usage = UsageText("halvane");
    // rfind with position 0 can match at the very start and nowhere else, so this tests how the
    // text begins.
    EXPECT_EQ(usage.rfind("Usage: halvane [OPTION]...\n", 0), 0u) << usage;
    for (const char* mention : {"--display NAME", "--geometry +X+Y", "--wayland", "--x11", "--help", "--version",
                                "$XDG_CONFIG_HOME/halvane/halvane.ini",
                                "share/halvane"})
        EXPECT_NE(usage.find(mention), std::string::npos) << mention;
    // Built from the version macros, so a new version number needs no change here. The newline is
    // part of the expected text.
    EXPECT_EQ(VersionLine(), "halvane " + std::to_string(HALVANE_VERSION_MAJOR) + "." +
                                 std::to_string(HALVANE_VERSION_MINOR) + "\n");
}

}  // namespace
}  // namespace hv::lnx
