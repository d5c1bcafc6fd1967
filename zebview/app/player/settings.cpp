/*
 * Reads and writes the player's settings through one shared queue of waiting changes, so a value
 * not yet in the file is still read back. CreateIniFilePath must run before the other functions,
 * as they take the path from g_app.szIniPath. An empty path means that nothing is written.
 */
#include "zebview/app/player/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "zebview/app/player/app_state.h"
#include "zebview/app/player/ini_file.h"
#include "zebview/app/player/pending_settings.h"

namespace zebview {

namespace {

// Changes waiting for the settings file's lock (the window thread's only).
PendingSettings& Pending() {
  static PendingSettings pending;
  return pending;
}

}  // namespace

int ReadSetting(const char* key, int def) {
  std::string waiting;
  // A waiting value wins over the file, and `def` plays no part then.
  if (Pending().Find(key, &waiting)) return ParseDecimal(waiting.c_str());
  return IniReadInt(g_app.szIniPath, kIniSection, key, def);
}

void WriteSetting(const char* key, int value) {
  if (g_app.szIniPath.empty()) return;
  Pending().Write(g_app.szIniPath, kIniSection, {key, std::to_string(value)});
}

bool ReadSettingText(const char* key, std::string* text) {
  std::string value;
  if (!Pending().Find(key, &value) && !IniReadString(g_app.szIniPath, kIniSection, key, &value)) return false;
  *text = value;
  return true;
}

void WriteSettingText(const char* key, const char* text) {
  if (g_app.szIniPath.empty()) return;
  Pending().Write(g_app.szIniPath, kIniSection, {key, text});
}

void WritePendingSettings() {
  if (!g_app.szIniPath.empty()) Pending().Flush(g_app.szIniPath, kIniSection, 1000);
}

void PushSettingList(const char* prefix, int count, const std::string& value,
                     std::vector<std::string>* list) {
  std::vector<std::string> written;
  if (!g_app.szIniPath.empty() &&
      Pending().Write(g_app.szIniPath, kIniSection, {prefix, value, count}, &written) == IniOutcome::kWritten) {
    *list = std::move(written);
    return;
  }
  // Without a successful write the list is edited in memory, giving the same order: with count 3,
  // pushing B onto A, B, C gives B, A, C, and pushing D then gives D, B, A. After a busy lock the
  // change also stays queued for the file.
  list->erase(std::remove(list->begin(), list->end(), value), list->end());
  list->insert(list->begin(), value);
  if (list->size() > static_cast<size_t>(count)) list->resize(static_cast<size_t>(count));
}

void RemoveSettingListEntry(const char* prefix, int count, const std::string& value,
                            std::vector<std::string>* list) {
  std::vector<std::string> written;
  // The true at the end of the change marks it as a removal.
  if (!g_app.szIniPath.empty() &&
      Pending().Write(g_app.szIniPath, kIniSection, {prefix, value, count, true}, &written) ==
          IniOutcome::kWritten) {
    *list = std::move(written);
    return;
  }
  list->erase(std::remove(list->begin(), list->end(), value), list->end());
}

}  // namespace zebview

void CreateIniFilePath() {
  using namespace zebview;
  if (const char* forced = std::getenv(kIniPathVariable); forced && *forced) {
    g_app.szIniPath = forced;
    return;
  }
  char exe[PATH_MAX] = {};
  // readlink does not terminate the text, so the string is built from the returned length; on
  // failure the path is empty and the folder becomes the current one.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string exePath = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
  size_t slash = exePath.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : exePath.substr(0, slash);
  bool exists = access((folder + "/" + kIniFileName).c_str(), F_OK) == 0;
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset. A user without a password entry leaves `home` null.
  if (!home || !*home) {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : nullptr;
  }
  g_app.szIniPath = ChooseIniPath(exePath, exists, std::getenv("XDG_CONFIG_HOME"), home);
}
