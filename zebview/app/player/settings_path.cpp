/*
 * Picks the settings path purely from its arguments, without touching disk or environment; the
 * first candidate that applies wins.
 */
#include "zebview/app/player/settings_path.h"

namespace zebview {

std::string ChooseIniPath(const std::string& exePath, bool fileExistsBeside,
                          const char* xdgConfigHome, const char* home) {
  if (fileExistsBeside) {
    size_t slash = exePath.rfind('/');
    // "/opt/zeb/player" gives "/opt/zeb"; a bare name gives ".".
    std::string folder = slash == std::string::npos ? std::string(".") : exePath.substr(0, slash);
    return folder + "/" + kIniFileName;
  }
  if (xdgConfigHome && *xdgConfigHome)
    return std::string(xdgConfigHome) + "/zebview/" + kIniFileName;
  if (home && *home) return std::string(home) + "/.config/zebview/" + kIniFileName;
  return {};
}

}  // namespace zebview
