// pinswap: opens its window, or runs the command line when asked for it.
#include <QApplication>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "pinswap/cli.h"
#include "pinswap/form/form.h"
#include "pinswap/form/qt_texts.h"
#include "safewrite/signal_cleanup.h"

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) makes a write fail with EFBIG, so that the
  // image is abandoned with its message, instead of killing the program
  // with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  // SIGINT, SIGTERM and SIGHUP while a file is written leave no temporary
  // file behind (the old file stays as it was).
  safewrite::RemoveTempFilesOnSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (pinswap::WantsCommandLine(args)) return pinswap::RunCommandLine(args, std::cout, std::cerr);

  QApplication app(argc, argv);
  pinswap::InstallQtPortuguese(app);
  // The desktop entry the window belongs to (its icon in task bars).
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.zebtools.pinswap"));
  pinswap::Form1 form;
  form.show();
  return app.exec();
}
