// The settings file ("halvane.ini") on a POSIX system, read and replaced so that no other user
// can steer where it goes and no interrupted save can tear it:
// - its folder is used only when it is the user's own and no one else may write in it;
// - a halvane.ini that is a symbolic link is followed only when the link is the user's own and
//   its target lies in a folder of the user's own (as dotfile managers set them up), and
//   nothing is ever created through a link that points nowhere;
// - a save writes a new file beside the one it replaces (created exclusively, never through a
//   link), with the bytes that lay after the record in the old one, flushes it to the disk and
//   renames it over the old one: the file is at every moment either the old one or the new one.
// Shared by the Linux programs and the simulator.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "settings/settings_record.h"

namespace hv::posix {

// The system calls a save makes that can fail half-way or be interrupted, so that a test can
// fail any of them (a full disk) or stop the process before any of them (a kill).
struct SaveCalls {
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
};
// The real ones.
const SaveCalls& SystemSaveCalls();

// Why `folder` may not hold the user's settings (another user owns it, or others may write in
// it, or it is no folder), or empty when it may. A folder reached through a link counts as
// the folder it reaches, and the link must be the user's own.
std::string FolderProblem(const std::string& folder);

// Reads at most `limit` bytes from the start of the settings file at `path`. A missing file
// reads as empty and is created empty when `create` is true and the folder is fit for it (false
// when that fails).
// False, with `problem` saying why, when there is no file that may be read: no folder, a link
// of another user or into another user's folder, a link to nowhere, a folder or device of that
// name. A file in a folder unfit for saving is still read (nothing will be written there), and
// `problem` then says why it will not be saved. Never blocks.
bool ReadSettingsFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit, bool create,
                      std::string& problem);

// Replaces the settings file at `path` with `front` followed by whatever bytes the old file held
// beyond front.size(). A file the user has made read-only is left alone. False, with `problem`
// saying why, when it could not be saved; the old file is then whole and unchanged.
bool ReplaceSettingsFile(const std::string& path, std::span<const std::uint8_t> front, std::string& problem,
                         const SaveCalls& calls = SystemSaveCalls());
// The same with the front made from the old file's first kSettingsFileStart bytes (none when
// there is no file yet), read from the very file that is then replaced.
using FrontFor = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> start)>;
bool ReplaceSettingsFile(const std::string& path, const FrontFor& front, std::string& problem,
                         const SaveCalls& calls = SystemSaveCalls());

// The record from the file at `path` (all zero when nothing could be read), and the record
// saved into it with what follows it (SettingsSaveHead): the program's load and save on these
// rules.
bool LoadSettings(const std::string& path, SettingsRecord& record, std::string* problem = nullptr);
bool SaveSettings(const std::string& path, const SettingsRecord& record, std::string* problem = nullptr);

}  // namespace hv::posix
