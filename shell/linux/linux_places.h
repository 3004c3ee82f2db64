// Where the Linux program keeps its files: the settings under the user's configuration folder
// ($XDG_CONFIG_HOME/halvane, ~/.config/halvane by default), the sounds and help beside the
// program or in the installed data folder (<prefix>/share/halvane).
#pragma once

#include <optional>
#include <string>

#include "settings/settings_record.h"

namespace hv::lnx {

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
// makes sure the settings file in it can be kept: the folder is the user's own and no one else
// may write in it, the file (created empty when missing, never through a link) can be written.
// A folder or file that fails keeps its folder with the problem said: what it holds is still
// read, and nothing is written there.
SettingsPlace PrepareSettingsPlace(const char* xdgConfigHome, const char* home);

// The folder of the running executable, ending in '/'; empty when it cannot be read.
std::string ExecutableFolder();
// The folder to take the sounds and help from, ending in '/': the executable's own folder when
// they lie there, else the data folder installed with it (`relativeData` from the executable's
// folder) when they lie there, else the executable's folder.
std::string DataFolderFor(const std::string& exeFolder, const std::string& relativeData);
// The installed data folder of an executable in `exeFolder`, ending in '/'.
std::string InstalledDataFolder(const std::string& exeFolder, const std::string& relativeData);

// The platform's calls, each choosing its place on first use into `chosen` and telling the
// user on standard error when it falls short.
// programDirectory: the sounds and help's folder, ending in '/'.
std::string ProgramDataFolder(std::optional<std::string>& chosen);
// settingsDirectory: the settings folder made ready (empty when there is none).
std::string SettingsFolder(std::optional<SettingsPlace>& chosen);
// loadSettings and saveSettings: the record read from and saved into the settings file in the
// chosen place, on the POSIX rules (shell/posix); a save that fails is said on standard error.
bool LoadSettingsFrom(std::optional<SettingsPlace>& chosen, SettingsRecord& record);
bool SaveSettingsTo(std::optional<SettingsPlace>& chosen, const SettingsRecord& record);

}  // namespace hv::lnx
