// zebview: plays ZEB video files.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zebview/app/player/app_state.h"
#include "zebview/app/player/winmain.h"
#include "zebview/app/qt/conversion_window.h"
#include "zebview/app/qt/host.h"
#include "zebview/sdl/wave_device_sdl.h"
#include "zeb_version.h"

int main(int argc, char** argv) {
  // The program's own copy of its command line: the file is the last
  // argument that is not a switch, also among the options Qt takes for
  // itself (QApplication removes those from argv).
  std::vector<std::string> args(argv + 1, argv + argc);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: zebview [FILE.zeb]\n"
          "       zebview --help | --version\n"
          "Plays a ZEB video file; without a file, opens the player empty.\n"
          "A movie (a file not named *.zeb that zebconv reads) opens the conversion window.\n"
          "Settings: ZEBVIEW.INI beside the program when it is already there,\n"
          "else $XDG_CONFIG_HOME/zebview/ZEBVIEW.INI (or the file named by $ZEBVIEW_INI).\n");
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("zebview %s\n", ZEB_VERSION);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("zebview"));
  QApplication::setApplicationVersion(QStringLiteral(ZEB_VERSION));
  // The desktop entry the window belongs to (its icon in task bars).
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.zebtools.zebview"));
  zebview::InstallMessagePump();
  zebview::InstallMessageBoxes();
  // A movie opened (not a ZEB file) opens the conversion window.
  zebview::InstallConversionWindow();
  zeb::UseSdlWaveDevice();
  return WinMain(args, zebview::SW_SHOWNORMAL);
}
