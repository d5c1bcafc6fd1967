/*
 * Carries out frame stepping, mute and picture saving by sending ZEB_ messages to the player
 * control and reading the transport state in g_panel. ShownFrame gives stepping and saving the
 * same idea of the current frame.
 */
#include "zebview/app/player/viewer_commands.h"

#include <algorithm>
#include <filesystem>

#include "zebview/app/player/app_state.h"
#include "zebview/app/player/menu.h"
#include "zebview/app/player/panel.h"
#include "zebview/app/player/settings.h"
#include "zebview/app/player/widgets.h"
#include "zebview/app/player/window_ops.h"
#include "zebview/engine/protocol.h"

namespace zebview {
namespace {

LRESULT Control(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessage(g_app.hwndControl, msg, wParam, lParam);
}

// The frame the control shows: at the end of the movie, its last one.
int ShownFrame() {
  int now = static_cast<int>(Control(ZEB_GETNOWFRAME));
  int length = static_cast<int>(Control(ZEB_GETLENGTH));
  // With 50 frames the position may be 50, but the frame shown is 49; an empty movie gives 0.
  return std::max(std::min(now, length - 1), 0);
}

}  // namespace

void StepFrame(int direction) {
  if (!g_panel.bFileOpen) return;
  // Pausing goes through the panel so that its flags and buttons follow.
  if (g_panel.bActive && !g_panel.bPaused) SendMessage(g_app.hwndPanel, WM_COMMAND, IDM_PAUSE, 0);
  int length = static_cast<int>(Control(ZEB_GETLENGTH));
  if (length <= 0) return;
  int target = std::clamp(ShownFrame() + direction, 0, length - 1);
  Control(ZEB_SEEK, 0, target);
}

void ToggleMute(HWND main) {
  g_app.bMuted = !g_app.bMuted;
  CheckMenuItem(main, IDM_MUTE, g_app.bMuted);
  // nVolume is left alone, so unmuting can send it again.
  Control(ZEB_SETVOL, static_cast<WPARAM>(g_app.bMuted ? 0 : g_app.nVolume));
  // The blocks queued already carry the old volume: muting while playing
  // starts the sound again where it is, silent at once. (Unmuting lets
  // them run out: starting again would repeat the sound now playing.)
  if (g_app.bMuted && g_panel.bActive && !g_panel.bPaused)
    Control(ZEB_SEEK, 0, Control(ZEB_GETNOWFRAME));
  // A volume of 256 is 100%, so 128 shows as 50%; fractions are cut off.
  ShowNote(g_app.hwndFrame,
           g_app.bMuted ? std::string("Mute") : "Volume " + std::to_string(g_app.nVolume * 100 / 256) + "%");
}

// Only the flag and the menu check change here; the caller has to send the new volume to the
// control.
void EndMute(HWND main) {
  if (!g_app.bMuted) return;
  g_app.bMuted = false;
  CheckMenuItem(main, IDM_MUTE, false);
}

std::string PictureFileName(const std::string& moviePath, int frame, int length) {
  std::string stem = std::filesystem::path(moviePath).stem().string();
  if (stem.empty()) stem = "picture";
  std::string number = std::to_string(std::max(frame, 0));
  // The width comes from the last frame's number, so names sort in frame order: frame 7 of 1200
  // gives 0007, while 100 frames need two digits, for 99.
  size_t digits = std::to_string(std::max(length - 1, 0)).size();
  if (number.size() < digits) number.insert(0, digits - number.size(), '0');
  return stem + "-" + number + ".png";
}

void SavePicture(HWND main) {
  if (!g_panel.bFileOpen || g_app.szMoviePath.empty()) return;
  namespace fs = std::filesystem;
  std::error_code error;
  std::string folder = g_app.szPictureDir;
  // The remembered folder may be gone by now; the movie's own folder then takes its place. Passing
  // `error` keeps these file system calls from throwing on such failures.
  if (folder.empty() || !fs::is_directory(folder, error))
    folder = fs::absolute(g_app.szMoviePath, error).parent_path().string();
  int length = static_cast<int>(Control(ZEB_GETLENGTH));
  std::string name = PictureFileName(g_app.szMoviePath, ShownFrame(), length);
  std::string path = (fs::path(folder) / name).string();
  if (!SavePicturePng(g_app.hwndControl, path)) {
    zeb::MessageBox(main, "Cannot save the picture\n" + path, szAppTitle);
    return;
  }
  // The folder is remembered only after a successful save. One with a line break in its name is
  // used but not stored, since it would break the settings file's lines.
  if (folder != g_app.szPictureDir && folder.find_first_of("\r\n") == std::string::npos) {
    g_app.szPictureDir = folder;
    WriteSettingText("PICTUREDIR", folder.c_str());
  }
  ShowNote(g_app.hwndFrame, "Saved " + name);
}

}  // namespace zebview
