// The settings file on Windows, read and replaced so that no interrupted save can tear it: a
// save writes a new file beside the old one (created new, written through to the disk, with the
// bytes that lay after the record in the old file), then moves it over the old one in one step.
// A halvane.ini that is a link or junction is neither followed nor replaced, and one the user
// made read-only is left as it is. The file lies beside the program, or in the user's
// %APPDATA%\Halvane when the program's folder takes no files (under Program Files).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "shell/win32/win32_platform.h"
// System headers that need <windows.h> first.
#include <shlobj.h>

namespace hv::win32 {

namespace {

constexpr char kSettingsFile[] = "halvane.ini";

// A handle closed when it goes.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
    bool close() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h == INVALID_HANDLE_VALUE || CloseHandle(h) != 0;
    }
    void reset() { close(); }

private:
    HANDLE h_;
};

enum class FileKind { Missing, Ordinary, Refused };

// What lies at `path`: nothing, an ordinary file (its attributes in `attributes`), or something
// the settings may not go through (a folder, a link or junction, what cannot be asked about).
FileKind KindOf(const std::string& path, DWORD& attributes) {
    attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? FileKind::Missing : FileKind::Refused;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return FileKind::Refused;
    return FileKind::Ordinary;
}

HANDLE OpenForReading(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Up to `limit` bytes from the handle's position.
bool ReadUpTo(HANDLE h, std::size_t limit, std::vector<std::uint8_t>& out) {
    out.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(limit - got, 65536));
        if (!ReadFile(h, out.data() + got, want, &n, nullptr)) return false;
        if (n == 0) break;
        got += n;
    }
    out.resize(got);
    return true;
}

bool WriteAll(HANDLE h, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 65536));
        if (!WriteFile(h, data, want, &n, nullptr) || n == 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

// Whether the settings can be kept in `folder` (ending in a backslash): a file can be made
// there, the settings file itself or the new one a save writes beside it. Under Program Files an
// ordinary user may not, once the program's manifest has turned the system's redirection of such
// writes off. (A settings file the user made read-only in a folder that takes files is theirs
// to keep as it is.)
bool FolderTakesSettings(const std::string& folder) {
    // A file of this process's own name, gone again when closed. (GetTempFileName cannot tell:
    // wine's reports a name even where it could make no file.)
    const std::string probe = folder + "halvane-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    Handle made(CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return static_cast<bool>(made);
}

// The user's own folder for the program's settings, %APPDATA%\\Halvane\\, made when missing;
// empty when the system has no such place.
std::string UserSettingsFolder() {
    char appData[MAX_PATH];
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData)))
        return {};
    std::string folder = appData;
    if (folder.empty()) return {};
    if (folder.back() != '\\') folder += '\\';
    folder += "Halvane";
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return {};
    return folder + '\\';
}

}  // namespace

std::string Win32Platform::settingsDirectory() {
    if (st_.settingsFolderChosen) return st_.settingsFolder;
    st_.settingsFolderChosen = true;
    // Beside the program, as always, where the user may write there.
    const std::string program = programDirectory();
    st_.settingsFolder = program;
    if (program.empty() || FolderTakesSettings(program)) return st_.settingsFolder;
    // Otherwise in the user's own folder. Settings left beside the program (by an installer,
    // or from the days the folder was writable) are where the user's start from, byte for
    // byte; once the user's own file exists it is the one read.
    const std::string mine = UserSettingsFolder();
    if (mine.empty()) return st_.settingsFolder;  // read as before; nothing can be kept
    const std::string beside = program + kSettingsFile;
    const DWORD a = GetFileAttributesA(beside.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0)
        CopyFileA(beside.c_str(), (mine + kSettingsFile).c_str(), TRUE);
    st_.settingsFolder = mine;
    return st_.settingsFolder;
}

std::string Win32Platform::settingsFilePath() {
    std::string folder = settingsDirectory();
    if (folder.empty()) return {};
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder + kSettingsFile;
}

bool Win32Platform::loadSettings(SettingsRecord& record) {
    record = SettingsRecord{};
    const std::string path = settingsFilePath();
    if (path.empty()) return false;
    DWORD attributes = 0;
    switch (KindOf(path, attributes)) {
        case FileKind::Refused: return false;
        case FileKind::Missing: {
            // Made empty, as the program always has; never over a file made meanwhile.
            Handle made(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
            return static_cast<bool>(made) || GetLastError() == ERROR_FILE_EXISTS;
        }
        case FileKind::Ordinary: break;
    }
    Handle file(OpenForReading(path));
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadUpTo(file.get(), kSettingsFileStart, bytes)) return false;
    record = ParseSettings(bytes);
    return true;
}

bool Win32Platform::saveSettings(const SettingsRecord& record) {
    const std::string path = settingsFilePath();
    if (path.empty()) return false;
    DWORD attributes = 0;
    const FileKind kind = KindOf(path, attributes);
    if (kind == FileKind::Refused || (kind == FileKind::Ordinary && (attributes & FILE_ATTRIBUTE_READONLY)))
        return false;

    Handle old(kind == FileKind::Ordinary ? OpenForReading(path) : INVALID_HANDLE_VALUE);
    if (kind == FileKind::Ordinary && (!old || GetFileType(old.get()) != FILE_TYPE_DISK)) return false;
    // The record and what the file's rules put after it, by what the old file holds now.
    std::vector<std::uint8_t> start;
    if (old && !ReadUpTo(old.get(), kSettingsFileStart, start)) return false;
    const std::vector<std::uint8_t> front = SettingsSaveHead(record, start);

    // The new file beside the old one, so the move stays on one volume.
    std::string newPath;
    HANDLE made = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && made == INVALID_HANDLE_VALUE; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".new-%lx-%lx-%x", static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned long>(GetTickCount()), attempt);
        newPath = path + suffix;
        made = CreateFileA(newPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    Handle out(made);
    if (!out) return false;
    const auto fail = [&] {
        out.close();
        DeleteFileA(newPath.c_str());
        return false;
    };

    if (!WriteAll(out.get(), front.data(), front.size())) return fail();
    // What lay after the record stays after it.
    if (old) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(front.size());
        if (!SetFilePointerEx(old.get(), at, nullptr, FILE_BEGIN)) return fail();
        std::vector<std::uint8_t> piece;
        for (;;) {
            if (!ReadUpTo(old.get(), 65536, piece)) return fail();
            if (piece.empty()) break;
            if (!WriteAll(out.get(), piece.data(), piece.size())) return fail();
        }
        old.close();
    }
    if (!FlushFileBuffers(out.get())) return fail();
    if (!out.close()) {
        DeleteFileA(newPath.c_str());
        return false;
    }
    if (!MoveFileExA(newPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(newPath.c_str());
        return false;
    }
    return true;
}

}  // namespace hv::win32
