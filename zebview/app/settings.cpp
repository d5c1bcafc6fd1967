/*
 * Finds the settings file and reads and writes its values, all in one section. CreateIniFilePath
 * stores the path in g_app.szIniPath, which the read and write functions use, so it has to run
 * before them. It gathers the facts from the system and leaves the choice to ChooseIniPath, which
 * touches neither disk nor environment itself.
 */
#include "zebview/app/settings.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "zebview/app/app_state.h"
#include "zebview/app/ini_file.h"

namespace zebview {

std::string ChooseIniPath(const std::string& exePath, bool folderWritable, bool fileExists,
                          const char* xdgConfigHome, const char* home) {
  size_t slash = exePath.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : exePath.substr(0, slash);
  std::string beside = folder + "/" + kIniFileName;
  // A file already beside the program wins even in a folder that cannot be written.
  if (folderWritable || fileExists) return beside;
  // An empty variable counts as unset, here and for HOME.
  if (xdgConfigHome && *xdgConfigHome)
    return std::string(xdgConfigHome) + "/zebview/" + kIniFileName;
  if (home && *home) return std::string(home) + "/.config/zebview/" + kIniFileName;
  return beside;
}

int ReadSetting(const char* key, int def) {
  return IniReadInt(g_app.szIniPath, kIniSection, key, def);
}

void WriteSetting(const char* key, int value) {
  IniWriteString(g_app.szIniPath, kIniSection, key, std::to_string(value));
}

bool ReadSettingText(const char* key, std::string* text) {
  std::string value;
  // On failure *text keeps what the caller put there, such as a default.
  if (!IniReadString(g_app.szIniPath, kIniSection, key, &value)) return false;
  *text = value;
  return true;
}

void WriteSettingText(const char* key, const char* text) {
  IniWriteString(g_app.szIniPath, kIniSection, key, text);
}

}  // namespace zebview

void CreateIniFilePath() {
  using namespace zebview;
  if (const char* forced = std::getenv(kIniPathVariable); forced && *forced) {
    g_app.szIniPath = forced;
    return;
  }
  char exe[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // readlink adds no terminating zero, so the length comes from n.
  std::string exePath = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
  size_t slash = exePath.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : exePath.substr(0, slash);
  // For a program directly under the root, such as /zebview, the cut leaves an empty name, which
  // access would reject.
  if (folder.empty()) folder = "/";
  std::string beside = folder + "/" + kIniFileName;
  bool writable = access(folder.c_str(), W_OK) == 0;
  bool exists = access(beside.c_str(), F_OK) == 0;
  g_app.szIniPath = ChooseIniPath(exePath, writable, exists, std::getenv("XDG_CONFIG_HOME"),
                                  std::getenv("HOME"));
}
