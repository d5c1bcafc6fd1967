// Where the player's settings file lives.
#pragma once

#include <string>

namespace zebview {

inline constexpr const char* kIniFileName = "ZEBVIEW.INI";

// The settings file for an executable at `exePath`. A ZEBVIEW.INI already
// beside the executable is used (a portable set-up); no file is ever created
// there, as an installed program's folder belongs to the package manager.
// Otherwise $XDG_CONFIG_HOME/zebview/ZEBVIEW.INI, or
// ~/.config/zebview/ZEBVIEW.INI when XDG_CONFIG_HOME is unset or empty, with
// `home` the user's home folder. Empty when neither is known: the settings
// are then read as defaults and not kept.
std::string ChooseIniPath(const std::string& exePath, bool fileExistsBeside,
                          const char* xdgConfigHome, const char* home);

}  // namespace zebview
