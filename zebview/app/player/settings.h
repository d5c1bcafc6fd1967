// Where the player keeps its settings file, and its section and keys.
#pragma once

#include <string>
#include <vector>

#include "zebview/app/player/settings_path.h"

namespace zebview {

inline constexpr const char* kIniSection = "ZEBVIEW";
// Names the settings file to use instead of the usual places (tests, or
// people who keep several configurations).
inline constexpr const char* kIniPathVariable = "ZEBVIEW_INI";

// Reads and writes one key of the player's section in the settings file.
int ReadSetting(const char* key, int def);
// Failures are ignored: a setting that cannot be written stays as it was.
void WriteSetting(const char* key, int value);
void WriteSettingText(const char* key, const char* text);
// The text of a key; false (and `text` untouched) when it is missing.
bool ReadSettingText(const char* key, std::string* text);
// Puts `value` first in the list kept under PREFIX1..PREFIX<count>, read
// again from the file and written back under one lock, so players adding
// at once keep each other's entries; *list receives the list. When the
// file cannot be written, *list alone is updated.
void PushSettingList(const char* prefix, int count, const std::string& value,
                     std::vector<std::string>* list);

// Takes `value` out of that list, the same way; *list receives the list.
void RemoveSettingListEntry(const char* prefix, int count, const std::string& value,
                            std::vector<std::string>* list);

}  // namespace zebview

namespace zebview {

// At the end: the changes still waiting for the settings file's lock are
// written if it can be had within a second.
void WritePendingSettings();

}  // namespace zebview

// Fills szIniPath: the override variable when set, else ChooseIniPath for
// the running executable (the home folder from the password database when
// HOME is unset).
void CreateIniFilePath();
