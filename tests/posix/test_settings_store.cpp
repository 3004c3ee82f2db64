// The settings file on disk, on the POSIX rules the simulator and the Linux programs share: the
// record read from and saved at the file's start with the bytes after it kept, places that
// cannot hold it, folders and links of other users, links to nothing, a full disk, and a save
// killed at every one of its steps. Cases that rely on permission bits run when the tests run
// as an unprivileged user (the test command runs them so when it runs as root); cases that
// need files of another owner run as root, or against the system's own folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "shell/posix/posix_settings_file.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/settings_records.h"

// Records below name only the fields that matter to a case; the rest keep their zero defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace hv {

void PrintTo(const SettingsRecord& r, std::ostream* os) {
    *os << "{init " << r.initialised << ", text (" << r.reservedText.size() << "), left " << r.left << ", top "
        << r.top << ", face " << int(r.face) << ", chime " << int(r.chime) << "}";
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using posix::LoadSettings;
using posix::SaveSettings;

const SettingsRecord& kFull = test::kFullRecord;
const Bytes& kFullBytes = test::kFullRecordBytes;

SettingsRecord WideRecord() {
    SettingsRecord r = kFull;
    SetSettingsPlace(r, 3574 * 15, 20 * 15);
    return r;
}

// ---- The file ------------------------------------------------------------------------------

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = scratch_.file("halvane.ini");
    }
    void TearDown() override {
        std::error_code ec;
        // Undo any read-only state a test left so the folder can go.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    }

    static void Write(const std::string& p, const Bytes& b) {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    static Bytes Read(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
    // Permission bits do not stop a privileged user; such a run cannot test them.
    static bool CanStillWrite(const std::string& p) {
        std::ofstream f(p, std::ios::binary | std::ios::app);
        return f.is_open();
    }

    test::ScratchDir scratch_{"halvane-settings"};  // removed with the fixture, after TearDown
    const fs::path dir_ = scratch_.path();
    std::string path_;
};

TEST_F(SettingsFileTest, MissingFileIsCreatedEmptyAndReadsAsZero) {
    SettingsRecord r = kFull;
    ASSERT_TRUE(LoadSettings(path_, r));
    EXPECT_EQ(r, SettingsRecord{});
    ASSERT_TRUE(fs::is_regular_file(path_));
    EXPECT_EQ(fs::file_size(path_), 0u);
}

TEST_F(SettingsFileTest, ShortFileOnDiskReadsAsZeroForTheMissingFields) {
    Write(path_, Bytes(kFullBytes.begin(), kFullBytes.begin() + 13));
    SettingsRecord r;
    ASSERT_TRUE(LoadSettings(path_, r));
    EXPECT_EQ(r.music, 1);
    EXPECT_EQ(r.effects, 0);
    EXPECT_EQ(r.animation, 0);
    EXPECT_EQ(r.autoHide, 0);
}

TEST_F(SettingsFileTest, FirstRunWritesTheDefaultsBack) {
    SettingsRecord r;
    ASSERT_TRUE(LoadSettings(path_, r));
    ApplyStartupSettings(r, 1024 * 15, 768 * 15, 15, 15);
    ASSERT_TRUE(SaveSettings(path_, r));
    const Bytes expected{0x01, 0x00, 0x00, 0x00, 0x70, 0x35, 0x00, 0x00,  // left 13680
                         0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00};
    EXPECT_EQ(Read(path_), expected);
}

TEST_F(SettingsFileTest, FiveByteTextIsSavedBackAsTwentyOneBytes) {
    Bytes file{0x01, 0x00, 0x05, 0x00, 'n', 'o', 't', 'e', '!'};
    file.resize(21, 0x01);
    Write(path_, file);
    SettingsRecord r;
    ASSERT_TRUE(LoadSettings(path_, r));
    EXPECT_EQ(r.reservedText, "note!");
    ASSERT_TRUE(SaveSettings(path_, r));
    EXPECT_EQ(Read(path_), file);
}

TEST_F(SettingsFileTest, SaveKeepsTheTailOfALongerFile) {
    Bytes file = kFullBytes;
    const Bytes tail{'t', 'a', 'i', 'l', 0x00, 0xFF};
    file.insert(file.end(), tail.begin(), tail.end());
    Write(path_, file);

    SettingsRecord r;
    ASSERT_TRUE(LoadSettings(path_, r));
    EXPECT_EQ(r, kFull);
    r.face = Hours24;
    r.left = 100;
    ASSERT_TRUE(SaveSettings(path_, r));

    Bytes expected = SerializeSettings(r);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Read(path_), expected);
}

TEST_F(SettingsFileTest, ALengthPastTheEndIsKeptAndTheWholeRecordSaved) {
    Write(path_, Bytes{0x01, 0x00, 0x00, 0x10, 'a', 'b', 'c', 'd'});  // L = 4096, 4 bytes there
    SettingsRecord r;
    ASSERT_TRUE(LoadSettings(path_, r));
    EXPECT_EQ(r.reservedText, std::string("abcd") + std::string(4092, '\0'));
    ApplyStartupSettings(r, 15360, 11520, 15, 15);
    ASSERT_TRUE(SaveSettings(path_, r));
    const Bytes saved = Read(path_);
    ASSERT_EQ(saved.size(), 16u + 4096u);
    SettingsRecord again;
    ASSERT_TRUE(LoadSettings(path_, again));
    EXPECT_EQ(again, r);
}

TEST_F(SettingsFileTest, AWidePlaceComesBackAndAnOlderProgramsSaveWins) {
    SettingsRecord r = WideRecord();
    ASSERT_TRUE(SaveSettings(path_, r));
    EXPECT_EQ(Read(path_), SettingsFileHead(r, {}));
    SettingsRecord loaded;
    ASSERT_TRUE(LoadSettings(path_, loaded));
    EXPECT_EQ(loaded, r);

    // An older program writes its 16 bytes from offset 0 and leaves the rest.
    Bytes file = Read(path_);
    SettingsRecord old = kFull;
    old.left = 1200;
    const Bytes oldRecord = SerializeSettings(old);
    std::copy(oldRecord.begin(), oldRecord.end(), file.begin());
    Write(path_, file);
    ASSERT_TRUE(LoadSettings(path_, loaded));
    EXPECT_EQ(SettingsPlace(loaded), (PointI{1200, -200}));
    EXPECT_FALSE(loaded.widePlace);

    // Saved again by this program, the extension is rewritten to agree.
    SetSettingsPlace(loaded, 1215, -200);
    ASSERT_TRUE(SaveSettings(path_, loaded));
    SettingsRecord again;
    ASSERT_TRUE(LoadSettings(path_, again));
    EXPECT_EQ(SettingsPlace(again), (PointI{1215, -200}));
    EXPECT_EQ(Read(path_).size(), 16u + 22u);
}

TEST_F(SettingsFileTest, AWidePlaceNeverOverwritesAnotherTail) {
    Bytes file = kFullBytes;
    const Bytes tail{'t', 'a', 'i', 'l', 0x00, 0xFF};
    file.insert(file.end(), tail.begin(), tail.end());
    Write(path_, file);
    SettingsRecord r;
    ASSERT_TRUE(LoadSettings(path_, r));
    SetSettingsPlace(r, 53610, 0);
    ASSERT_TRUE(SaveSettings(path_, r));
    Bytes expected = SerializeSettings(r);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Read(path_), expected);
}

TEST_F(SettingsFileTest, DirectoryOfThatNameGivesDefaultsAndIsLeftAlone) {
    fs::create_directory(path_);
    SettingsRecord r = kFull;
    EXPECT_FALSE(LoadSettings(path_, r));
    EXPECT_EQ(r, SettingsRecord{});
    ApplyStartupSettings(r, 15360, 11520, 15, 15);
    EXPECT_EQ(r.initialised, 1);
    EXPECT_FALSE(SaveSettings(path_, r));
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_TRUE(fs::is_empty(path_));
}

TEST_F(SettingsFileTest, MissingFolderGivesDefaultsAndCreatesNothing) {
    const std::string inMissing = (dir_ / "gone" / "halvane.ini").string();
    SettingsRecord r = kFull;
    EXPECT_FALSE(LoadSettings(inMissing, r));
    EXPECT_EQ(r, SettingsRecord{});
    EXPECT_FALSE(SaveSettings(inMissing, kFull));
    EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

TEST_F(SettingsFileTest, EmptyPathNamesNoFileAndCreatesNothingInTheWorkingFolder) {
    // A desktop without a place for the settings hands over no path; the working folder (or
    // the root, were a separator put in front) must not receive a stray halvane.ini.
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    SettingsRecord r = kFull;
    EXPECT_FALSE(LoadSettings("", r));
    EXPECT_EQ(r, SettingsRecord{});
    EXPECT_FALSE(SaveSettings("", kFull));
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(SettingsFileTest, ReadOnlyFolderGivesDefaultsAndCreatesNothing) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    if (CanStillWrite(path_)) {
        fs::remove(path_);
        GTEST_SKIP() << "permission bits do not stop this user";
    }
    SettingsRecord r = kFull;
    EXPECT_FALSE(LoadSettings(path_, r));
    EXPECT_EQ(r, SettingsRecord{});
    EXPECT_FALSE(SaveSettings(path_, kFull));
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(SettingsFileTest, ReadOnlyFileIsReadButNeverWritten) {
    Bytes file = kFullBytes;
    file.push_back(0xAB);
    Write(path_, file);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (CanStillWrite(path_)) GTEST_SKIP() << "permission bits do not stop this user";

    SettingsRecord r;
    EXPECT_TRUE(LoadSettings(path_, r));
    EXPECT_EQ(r, kFull);
    r.face = FlybackB;
    EXPECT_FALSE(SaveSettings(path_, r));
    EXPECT_EQ(Read(path_), file);
}

// ---- Places that belong to someone else -----------------------------------------------------

constexpr uid_t kNobody = 65534;

bool IsRoot() { return geteuid() == 0; }

// A folder under `base` owned by another user when the test runs as root; else a folder of the
// system's own (the root folder), which a user's clock must never write in either.
fs::path ForeignFolder(const fs::path& base, const std::string& name) {
    if (!IsRoot()) return "/";
    const fs::path folder = base / name;
    fs::create_directories(folder);
    EXPECT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
    return folder;
}

// A file in a foreign folder that a settings link may point at: it must keep its bytes.
fs::path ForeignFile(const fs::path& base) {
    if (!IsRoot()) return "/etc/passwd";
    const fs::path folder = ForeignFolder(base, "other-user");
    const fs::path file = folder / "victim";
    std::ofstream(file, std::ios::binary) << "the other user's own file\n";
    EXPECT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    return file;
}

Bytes ReadBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsPlaces, PlacesOfOthersAreNeverWrittenAndLinksToNothingNeverCreated) {
    const struct Case {
        const char* name;
        bool rootOnly;  // makes something of another owner that only root can make
        // Prepares the case under `base`; returns the settings file's path.
        std::function<fs::path(const fs::path& base, fs::path& watched)> prepare;
        bool reads;           // what the file holds is still read
        const char* because;  // part of the reason given
    } cases[] = {
        {"a folder of another user", false,
         [](const fs::path& b, fs::path& watched) {
             const fs::path folder = ForeignFolder(b, "theirs");
             watched = folder;
             return folder / "halvane.ini";
         },
         true, "belongs to another user"},
        {"a settings folder that links to a folder of another user", false,
         [](const fs::path& b, fs::path& watched) {
             const fs::path folder = ForeignFolder(b, "theirs");
             watched = folder;
             fs::create_directory_symlink(folder, b / "cfg");
             return b / "cfg" / "halvane.ini";
         },
         true, "belongs to another user"},
        {"a settings folder that is another user's link", true,
         [](const fs::path& b, fs::path& watched) {
             fs::create_directories(b / "mine");
             watched = b / "mine";
             fs::create_directory_symlink(b / "mine", b / "cfg");
             EXPECT_EQ(lchown((b / "cfg").c_str(), kNobody, kNobody), 0);
             return b / "cfg" / "halvane.ini";
         },
         false, "a link of another user"},
        {"a settings file that links into another user's folder", false,
         [](const fs::path& b, fs::path& watched) {
             watched = ForeignFile(b);
             fs::create_symlink(watched, b / "halvane.ini");
             return b / "halvane.ini";
         },
         false, "links into a folder not fit for it"},
        {"a settings file that is another user's link", true,
         [](const fs::path& b, fs::path& watched) {
             fs::create_directories(b / "dotfiles");
             watched = b / "dotfiles" / "halvane.ini";
             WriteBytes(watched, kFullBytes);
             fs::create_symlink(watched, b / "halvane.ini");
             EXPECT_EQ(lchown((b / "halvane.ini").c_str(), kNobody, kNobody), 0);
             return b / "halvane.ini";
         },
         false, "a link of another user"},
        {"a link to nothing", false,
         [](const fs::path& b, fs::path& watched) {
             fs::create_directories(b / "dotfiles");
             watched = b / "dotfiles";
             fs::create_symlink(b / "dotfiles" / "halvane.ini", b / "halvane.ini");
             return b / "halvane.ini";
         },
         false, "a link to nothing"},
        {"a folder others may write in", false,
         [](const fs::path& b, fs::path& watched) {
             fs::create_directories(b / "shared");
             WriteBytes(b / "shared" / "halvane.ini", kFullBytes);
             fs::permissions(b / "shared", fs::perms::all);
             watched = b / "shared";
             return b / "shared" / "halvane.ini";
         },
         true, "others may write in"},
        {"a folder others may write in, with a planted link", false,
         [](const fs::path& b, fs::path& watched) {
             fs::create_directories(b / "shared");
             fs::permissions(b / "shared", fs::perms::all | fs::perms::sticky_bit);
             watched = ForeignFile(b);
             fs::create_symlink(watched, b / "shared" / "halvane.ini");
             return b / "shared" / "halvane.ini";
         },
         false, "others may write in"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && !IsRoot()) {
            std::cout << "runs as root only: " << c.name << "\n";
            continue;
        }
        test::ScratchDir scratch("halvane-places");
        const fs::path base = scratch.path() / std::to_string(n++);
        fs::create_directories(base);
        fs::path watched;
        const fs::path path = c.prepare(base, watched);
        // What the watched place holds before, byte for byte and name for name.
        const bool watchedFolder = fs::is_directory(watched);
        const auto before = watchedFolder ? Bytes{} : ReadBytes(watched);
        const auto namesBefore = watchedFolder ? Names(watched) : std::vector<std::string>{};
        const auto linkBefore = fs::is_symlink(path) ? fs::read_symlink(path) : fs::path();

        SettingsRecord read = kFull;
        std::string problem;
        const bool ok = LoadSettings(path.string(), read, &problem);
        EXPECT_EQ(ok, c.reads);
        EXPECT_NE(problem.find(c.because), std::string::npos) << problem;
        if (!c.reads) {
            EXPECT_EQ(read, SettingsRecord{});
        }

        SettingsRecord changed = kFull;
        changed.left = 1234;
        EXPECT_FALSE(SaveSettings(path.string(), changed, &problem));
        EXPECT_NE(problem.find(c.because), std::string::npos) << problem;

        if (watchedFolder) {
            EXPECT_EQ(Names(watched), namesBefore) << "nothing is made in " << watched;
        } else {
            EXPECT_EQ(ReadBytes(watched), before) << watched << " keeps its bytes";
        }
        if (!linkBefore.empty()) {
            EXPECT_TRUE(fs::is_symlink(path));
            EXPECT_EQ(fs::read_symlink(path), linkBefore);
        }
        std::error_code ec;
        if (watchedFolder) fs::permissions(watched, fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

TEST(SettingsPlaces, ADotfileLinkOfTheUsersOwnIsFollowedAndStaysALink) {
    test::ScratchDir scratch("halvane-places");
    const fs::path dotfiles = scratch.path() / "dotfiles";
    const fs::path config = scratch.path() / "config";
    fs::create_directories(dotfiles);
    fs::create_directories(config);
    Bytes file = kFullBytes;
    for (const char c : std::string("after the record")) file.push_back(static_cast<std::uint8_t>(c));
    WriteBytes(dotfiles / "halvane.ini", file);
    fs::create_symlink("../dotfiles/halvane.ini", config / "halvane.ini");

    SettingsRecord r;
    ASSERT_TRUE(LoadSettings((config / "halvane.ini").string(), r));
    EXPECT_EQ(r, kFull);
    r.left = 4321;
    std::string problem;
    ASSERT_TRUE(SaveSettings((config / "halvane.ini").string(), r, &problem)) << problem;
    EXPECT_TRUE(fs::is_symlink(config / "halvane.ini"));
    EXPECT_EQ(fs::read_symlink(config / "halvane.ini"), "../dotfiles/halvane.ini");
    Bytes want = SerializeSettings(r);
    want.insert(want.end(), file.begin() + 16, file.end());
    EXPECT_EQ(ReadBytes(dotfiles / "halvane.ini"), want);
    EXPECT_EQ(Names(dotfiles), std::vector<std::string>{"halvane.ini"}) << "no new file left beside it";
}

TEST(SettingsPlaces, AFifoOfThatNameIsRefusedWithoutWaiting) {
    test::ScratchDir scratch("halvane-places");
    const std::string path = scratch.file("halvane.ini");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    SettingsRecord r = kFull;
    std::string problem;
    EXPECT_FALSE(LoadSettings(path, r, &problem));
    EXPECT_NE(problem.find("not an ordinary file"), std::string::npos) << problem;
    EXPECT_FALSE(SaveSettings(path, kFull, &problem));
    struct stat info{};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// ---- Saves that fail or are cut short --------------------------------------------------------

// The longest record there is (a 65535-byte text), with bytes after it that a save keeps.
struct LongFile {
    SettingsRecord before, after;
    Bytes oldBytes, newBytes;
    LongFile() {
        before = kFull;
        before.reservedText = std::string(65535, 'a');
        after = before;
        after.reservedText = std::string(65535, 'b');
        after.left = 777;
        const Bytes tail(1000, 0x7E);
        oldBytes = SerializeSettings(before);
        oldBytes.insert(oldBytes.end(), tail.begin(), tail.end());
        newBytes = SerializeSettings(after);
        newBytes.insert(newBytes.end(), tail.begin(), tail.end());
    }
};

// The calls a save makes, with the first `failAt`-th one failing with `error` (0: none fails).
int gCall = 0, gFailAt = 0, gError = 0;
bool Failing() { return ++gCall == gFailAt; }
ssize_t FailingWrite(int fd, const void* d, std::size_t n) {
    if (Failing()) {
        // A full disk takes part of a piece before it refuses the rest.
        if (gError == ENOSPC && n > 1 && ::write(fd, d, n / 2) < 0) return -1;
        errno = gError;
        return -1;
    }
    return ::write(fd, d, n);
}
int FailingFsync(int fd) {
    if (Failing()) return errno = gError, -1;
    return ::fsync(fd);
}
int FailingRenameat(int a, const char* f, int b, const char* t) {
    if (Failing()) return errno = gError, -1;
    return ::renameat(a, f, b, t);
}
constexpr posix::SaveCalls kFailingCalls{FailingWrite, FailingFsync, FailingRenameat};

TEST(SettingsSave, AFullDiskOrAFailingFlushOrRenameLeavesTheOldFileWholeAndSaysSo) {
    const LongFile f;
    // The calls of a whole save, counted once.
    test::ScratchDir scratch("halvane-save");
    const std::string path = scratch.file("halvane.ini");
    WriteBytes(path, f.oldBytes);
    gCall = 0, gFailAt = 0;
    std::string problem;
    ASSERT_TRUE(posix::ReplaceSettingsFile(path, SerializeSettings(f.after), problem, kFailingCalls)) << problem;
    ASSERT_EQ(ReadBytes(path), f.newBytes);
    const int calls = gCall;
    ASSERT_GE(calls, 6) << "several pieces, the flush, the rename and the folder's flush";

    // Each of them failing in turn, but the last (the folder's flush after the rename, when the
    // new file is already in place).
    for (int failAt = 1; failAt < calls; ++failAt) {
        for (const int error : {ENOSPC, EIO}) {
            SCOPED_TRACE("call " + std::to_string(failAt) + " fails with " + std::strerror(error));
            WriteBytes(path, f.oldBytes);
            gCall = 0, gFailAt = failAt, gError = error;
            EXPECT_FALSE(posix::ReplaceSettingsFile(path, SerializeSettings(f.after), problem, kFailingCalls));
            EXPECT_NE(problem.find(std::strerror(error)), std::string::npos) << problem;
            EXPECT_EQ(ReadBytes(path), f.oldBytes) << "the old file is whole";
            EXPECT_EQ(Names(scratch.path()), std::vector<std::string>{"halvane.ini"}) << "nothing left beside it";
        }
    }
}

// A save killed before any of its calls, or in the middle of a write: the child process dies
// by SIGKILL at call `killAt` (half of that piece written when it is a write).
int gKillAt = 0;
void KillHere() {
    if (++gCall == gKillAt) raise(SIGKILL);
}
ssize_t KilledWrite(int fd, const void* d, std::size_t n) {
    if (gCall + 1 == gKillAt && n > 1 && ::write(fd, d, n / 2) < 0) return -1;
    KillHere();
    return ::write(fd, d, n);
}
int KilledFsync(int fd) { return KillHere(), ::fsync(fd); }
int KilledRenameat(int a, const char* f, int b, const char* t) { return KillHere(), ::renameat(a, f, b, t); }
constexpr posix::SaveCalls kKilledCalls{KilledWrite, KilledFsync, KilledRenameat};

TEST(SettingsSave, AKillAtEveryStepLeavesEitherTheOldFileOrTheNewOneNeverAMix) {
    const LongFile f;
    test::ScratchDir scratch("halvane-save");
    const std::string path = scratch.file("halvane.ini");
    int sawOld = 0, sawNew = 0;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed at call " + std::to_string(killAt));
        WriteBytes(path, f.oldBytes);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            gCall = 0, gKillAt = killAt;
            std::string problem;
            const bool ok = posix::ReplaceSettingsFile(path, SerializeSettings(f.after), problem, kKilledCalls);
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const Bytes now = ReadBytes(path);
        const bool isOld = now == f.oldBytes, isNew = now == f.newBytes;
        EXPECT_TRUE(isOld || isNew) << "a file of " << now.size() << " bytes, neither the old nor the new";
        sawOld += isOld, sawNew += isNew;
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_TRUE(isNew) << "a save that ran to its end";
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_LT(killAt, 100) << "the save never ends";
    }
    EXPECT_GE(sawOld, 5) << "killed before the rename";
    EXPECT_GE(sawNew, 2) << "killed after the rename";
    // What the killed saves left beside the file goes with the next save.
    std::string problem;
    ASSERT_TRUE(posix::ReplaceSettingsFile(path, SerializeSettings(f.before), problem)) << problem;
    EXPECT_EQ(Names(scratch.path()), std::vector<std::string>{"halvane.ini"});
}

TEST(SettingsSave, ASaveKeepsTheFilesPermissionsAndTheBytesAfterTheRecord) {
    test::ScratchDir scratch("halvane-save");
    const std::string path = scratch.file("halvane.ini");
    Bytes file = kFullBytes;
    for (int i = 0; i < 300; ++i) file.push_back(static_cast<std::uint8_t>(i));
    WriteBytes(path, file);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SettingsRecord r = kFull;
    r.top = 99;
    std::string problem;
    ASSERT_TRUE(SaveSettings(path, r, &problem)) << problem;
    Bytes want = SerializeSettings(r);
    want.insert(want.end(), file.begin() + 16, file.end());
    EXPECT_EQ(ReadBytes(path), want);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace hv
