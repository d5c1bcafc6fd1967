/*
 * Brings the player up, runs it and takes it down again. Start-up fills the shared g_app from the
 * settings, creates the main window and then replays the saved state into it as messages, with the
 * file to open as the last one. The loop runs only when start-up returned 0, and pending settings
 * are written once it has ended. Shutdown undoes windows, classes and state, so that a second
 * start-up begins from default values.
 */
#include "zebview/app/player/winmain.h"

#include <algorithm>
#include <climits>

#include "zebview/app/player/app_state.h"
#include "zebview/app/player/command_line.h"
#include "zebview/app/player/common_controls.h"
#include "zebview/app/player/layout.h"
#include "zebview/app/player/main_window.h"
#include "zebview/app/player/panel.h"
#include "zebview/app/player/settings.h"
#include "zebview/app/player/volume_popup.h"
#include "zebview/app/player/widgets.h"
#include "zebview/app/player/window_ops.h"
#include "zebview/engine/control.h"

using namespace zebview;

AppState g_app;

int StartZebView(const std::vector<std::string>& args, int showCommand) {
  InitResources();
  CreateIniFilePath();
  InitCommonControls();
  RegisterZebControlClass();
  if (!RegisterWindowClass()) {
    zeb::MessageBox(nullptr, "can not regist WINDOW CLASS", "error");
    return 1;
  }
  char file[PATH_MAX];
  GetZebFile(args, file, sizeof file);

  g_app.nRateH = ReadSetting("RATEH", 10);
  g_app.nRateV = ReadSetting("RATEV", 8);
  g_app.nContrast = ReadSetting("CONTRAST", 0);
  g_app.nBright = ReadSetting("BRIGHT", 0);
  g_app.bRepeat = ReadSetting("REPEAT", 0);
  g_app.bMono = ReadSetting("MONO", 0);
  g_app.bFilter = ReadSetting("FILTER", 0);
  g_app.bSharp = ReadSetting("SHARP", 0) != 0;
  // Kept in a local: it is applied only after the normal frame size has been sent.
  int maximized = ReadSetting("MAXIMIZED", 0);
  g_app.nVolume = ReadSetting("VOL", 256);
  ReadSettingText("LASTDIR", &g_app.szLastDir);
  ReadSettingText("PICTUREDIR", &g_app.szPictureDir);
  for (int i = 1; i <= kRecentCount; ++i) {
    std::string path;
    if (ReadSettingText(("RECENT" + std::to_string(i)).c_str(), &path) && !path.empty())
      g_app.recent.push_back(path);
  }

  // Default place and size; the saved picture size follows at once.
  HWND hwnd = CreateHostedWindow(kMainClass, nullptr, 0, 64, 64, 480, 400, 0, false);
  if (!hwnd) return 1;
  ShowWindow(hwnd, showCommand);

  SendMessage(hwnd, ZVM_SETASPECT, 0, ReadSetting("ASPECT", 1));
  // A hand-edited or odd saved size comes back usable: not below half of
  // x1, and (by the main window) not beyond the screen.
  int width = std::clamp(ReadSetting("WIDTH", 128), kMinRestoreWidth, 0xffff);
  int height = std::clamp(ReadSetting("HEIGHT", 106), kMinRestoreHeight, 0xffff);
  // Both sides share one LPARAM with 16 bits each, hence the upper clamp: a saved 70000 becomes
  // 65535, where masking alone would leave 4464.
  SendMessage(hwnd, ZVM_SETFRAMESIZE, 0,
              MAKELPARAM(static_cast<unsigned>(width) & 0xffff, static_cast<unsigned>(height) & 0xffff));
  if (maximized) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  SendMessage(g_app.hwndControl, ZEB_SETVOL, static_cast<WPARAM>(g_app.nVolume), 0);
  SendMessage(g_app.hwndControl, ZEB_SETWAVEBUFFERCOUNT,
              static_cast<WPARAM>(ReadSetting("WAVEBUFF", 4)), 0);
  // Set only now, so the resizing done by the restore above still sees it false.
  g_app.bSaveSize = true;
  // The message is handled before SendMessage returns, so the local buffer outlives its use here.
  if (file[0]) SendMessage(hwnd, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(file));
  return 0;
}

int MessageLoop() { return RunEventLoop(); }

int WinMain(const std::vector<std::string>& args, int showCommand) {
  int code = StartZebView(args, showCommand);
  if (code != 0) return code;
  code = MessageLoop();
  zebview::WritePendingSettings();
  return code;
}

namespace zebview {

void ShutDownZebView() {
  if (g_app.hwndMain && IsWindow(g_app.hwndMain)) DestroyWindow(g_app.hwndMain);
  FlushPendingEvents();
  // Anything still queued belongs to windows that are gone.
  MSG msg;
  while (PeekMessage(&msg)) {
  }
  UnregisterHostedClasses();
  UninitCommonControls();
  // The state is reset after the windows are destroyed and the queue is drained, since handlers
  // that run until then may still read it.
  g_app = AppState{};
  g_panel = PanelState{};
  g_volume = VolumeState{};
  ResetQuit();
}

}  // namespace zebview
