// Starting the clock when the user logs in: the desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, ~/.config/autostart by default) that session managers run.
#pragma once

#include <string>

namespace hv::lnx {

// The autostart entry's name, the program's desktop name.
inline constexpr char kAutostartName[] = "org.halvane.Halvane.desktop";

// The entry's path for this environment (the same rules as the settings folder: a relative
// XDG_CONFIG_HOME counts as unset); empty when neither names a place.
std::string AutostartPathFor(const char* xdgConfigHome, const char* home);
std::string AutostartPath();

// The entry's text for the program at the absolute path `exe`, quoted and escaped as desktop
// entries ask; empty when the path cannot stand in one (not absolute, or a control character).
std::string AutostartEntry(const std::string& exe);

// Whether the entry is there.
bool StartsAtLogin(const std::string& path);
// Writes the entry (through a temporary file and a rename, so a session never reads half of
// one) or removes it. False, with the reason for the user in `error`, when that fails.
bool SetStartAtLogin(const std::string& path, bool on, const std::string& exe, std::string& error);

// The running program's absolute path; empty when it cannot be read.
std::string ExecutablePath();

}  // namespace hv::lnx
