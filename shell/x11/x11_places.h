// Where the Linux program keeps its files: the settings under the user's configuration folder
// ($XDG_CONFIG_HOME/halvane, ~/.config/halvane by default), the sounds and help beside the
// program or in the installed data folder (<prefix>/share/halvane).
#pragma once

#include <string>

#include "engine/types.h"

namespace hv::x11 {

// The settings folder the environment names: $XDG_CONFIG_HOME/halvane when that is an absolute
// path, else $HOME/.config/halvane when HOME is. Empty when neither is (a relative value counts
// as unset, as the base-directory rules ask).
std::string SettingsFolderFor(const char* xdgConfigHome, const char* home);

// The settings folder chosen for this run, made ready. `folder` is empty when there is none;
// `problem` says, for the user, why the settings will not be kept (empty when they will).
struct SettingsPlace {
    std::string folder;
    std::string problem;
};
// Chooses the folder from the environment, creates it (and missing parents) with mode 0700, and
// makes sure the settings file in it can be written, creating it empty when missing. A file
// that exists but cannot be written keeps its folder: it is still read.
SettingsPlace PrepareSettingsPlace(const char* xdgConfigHome, const char* home);

// Whether the file at `path` starts with the bytes of `record` (what a successful save leaves).
bool SettingsFileHolds(const std::string& path, const SettingsRecord& record);

// The folder of the running executable, ending in '/'; empty when it cannot be read.
std::string ExecutableFolder();
// The folder to take the sounds and help from, ending in '/': the executable's own folder when
// they lie there, else the data folder installed with it (`relativeData` from the executable's
// folder) when they lie there, else the executable's folder.
std::string DataFolderFor(const std::string& exeFolder, const std::string& relativeData);
// The installed data folder of an executable in `exeFolder`, ending in '/'.
std::string InstalledDataFolder(const std::string& exeFolder, const std::string& relativeData);

}  // namespace hv::x11
