// The player under a real window manager: an X server (Xvfb) and openbox,
// both started here, the player shown through Qt's xcb platform. The window
// manager puts a frame with a title bar around the window some time after
// it is shown and keeps its own idea of places and states; these tests
// check what the user sees of the frame. Without Xvfb or openbox they are
// skipped with a message.
#include <QMainWindow>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include "zebview/app/qt/dialog_host.h"
#include "zebview/app/qt/host.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "zebview/app/player/app_state.h"
#include "zebview/app/player/main_window.h"
#include "zebview/app/player/window_ops.h"
#include "zebview/app/tests/app_fixture.h"

extern char** environ;

namespace zebview::testing {
namespace {

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Xvfb on a display of its choosing and openbox on it, for the whole run.
class WindowManagerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string xvfb = FindProgram("Xvfb"), openbox = FindProgram("openbox");
    if (xvfb.empty() || openbox.empty()) {
      missing_ = xvfb.empty() ? "Xvfb" : "openbox";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    // The servers run from the root folder, whatever folder the test runs in.
    char here[4096];
    if (!getcwd(here, sizeof here)) here[0] = '\0';
    if (chdir("/") != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::vector<std::string> args = {xvfb, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    xvfb_ = Spawn(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (xvfb_ <= 0 || number.empty()) {
      missing_ = "a display from Xvfb";
      return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // openbox runs its start-up command once it manages the screen; windows
    // shown before that may never get their frame reported.
    char folder[] = "/tmp/zebview-wm-XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    std::string started = folder_ + "/started";
    openbox_ = Spawn({openbox, "--startup", "touch " + started}, nullptr);
    for (int i = 0; i < 600 && openbox_ > 0 && access(started.c_str(), F_OK) != 0; ++i) usleep(50000);
    ready_ = openbox_ > 0 && access(started.c_str(), F_OK) == 0;
    if (!ready_) missing_ = "openbox running";
    if (here[0] && chdir(here) != 0) ready_ = false;
  }
  void TearDown() override {
    for (pid_t pid : {openbox_, xvfb_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (!folder_.empty()) {
      unlink((folder_ + "/started").c_str());
      rmdir(folder_.c_str());
    }
  }
  static bool Ready() { return ready_; }
  static std::string Missing() { return missing_; }

 private:
  static pid_t Spawn(std::vector<std::string> args, posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
  }
  pid_t xvfb_ = -1, openbox_ = -1;
  std::string folder_;
  static inline bool ready_ = false;
  static inline std::string missing_;
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new WindowManagerEnvironment);

class WindowManagerTest : public AppTest {
 protected:
  void SetUp() override {
    if (!WindowManagerEnvironment::Ready())
      GTEST_SKIP() << "no " << WindowManagerEnvironment::Missing()
                   << ": the tests under a window manager need Xvfb and openbox";
    AppTest::SetUp();
  }

  QMainWindow* Window() { return MainWidget(); }
  QRect Frame() { return Window()->frameGeometry(); }
  bool Framed() { return Window()->frameGeometry() != Window()->geometry(); }
  // Waits until the window manager is done with a change: the frame reads
  // the same for a few tenths of a second.
  void Settle() {
    QRect last = Frame();
    int same = 0;
    WaitFor([&] {
      QTest::qWait(50);
      same = Frame() == last ? same + 1 : 0;
      last = Frame();
      return same >= 6;
    });
  }
  QRect Available() { return Window()->screen()->availableGeometry(); }

  // Started and framed by the window manager, at x1 when `x1`.
  void StartFramed(bool x1 = true) {
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(WaitFor([&] { return Framed() && (!x1 || CheckedSize() == 1); }, std::chrono::seconds(30)))
        << "openbox put no frame around the window (" << QGuiApplication::platformName().toStdString()
        << "), or it is not x1: " << FrameSize().width() << "x" << FrameSize().height();
    ProcessEvents();
  }
  // Moves the window to (x, y) as a program may, and waits until the window
  // manager has put it there (the window inside its frame, or the frame).
  void MoveTo(int x, int y) {
    Window()->move(x, y);
    ASSERT_TRUE(WaitFor([&] {
      return Window()->geometry().topLeft() == QPoint(x, y) || Frame().topLeft() == QPoint(x, y);
    }));
    ProcessEvents();
  }
};

TEST_F(WindowManagerTest, FullScreenAndBackReturnsTheFrameWhereItWas) {
  StartFramed();
  MoveTo(300, 200);
  const QRect before = Frame();
  for (int leave : {IDM_LEAVEFULLSCREEN, IDM_FULLSCREEN}) {  // Esc; F11 or a double-click
    Command(IDM_FULLSCREEN);
    ASSERT_TRUE(WaitFor([&] { return Window()->geometry() == Window()->screen()->geometry(); }));
    Settle();
    Command(leave);
    EXPECT_TRUE(WaitFor([&] { return Frame() == before; }))
        << Frame().x() << "," << Frame().y() << " " << Frame().width() << "x" << Frame().height();
    EXPECT_TRUE(WaitFor([&] { return CheckedSize() == 1; }))
        << FrameSize().width() << "x" << FrameSize().height() << " in " << Window()->width() << "x" << Window()->height();  // x1 again
  }
}

TEST_F(WindowManagerTest, MaximisedAndBackReturnsTheFrameWhereItWas) {
  StartFramed();
  MoveTo(250, 150);
  Command(IDM_SIZE2);
  ASSERT_TRUE(WaitFor([&] { return Frame().topLeft() == QPoint(250, 150) && CheckedSize() == 2; }));
  const QRect before = Frame();
  ShowWindow(g_app.hwndMain, SW_SHOWMAXIMIZED);
  ASSERT_TRUE(WaitFor([&] { return IsZoomed(g_app.hwndMain) && Frame() != before; }));
  Settle();
  ShowWindow(g_app.hwndMain, SW_RESTORE);
  EXPECT_TRUE(WaitFor([&] { return Frame() == before; }))
      << Frame().x() << "," << Frame().y() << " " << Frame().width() << "x" << Frame().height();
  EXPECT_TRUE(WaitFor([&] { return CheckedSize() == 2; })) << CheckedSize();
}

// A zoom step chosen while maximised: the window leaves maximised at that
// size, where it was before it was maximised.
TEST_F(WindowManagerTest, SizeWhileMaximisedGoesBackToThePlaceBefore) {
  StartFramed();
  MoveTo(250, 150);
  Settle();
  const QPoint before = Frame().topLeft();
  ShowWindow(g_app.hwndMain, SW_SHOWMAXIMIZED);
  ASSERT_TRUE(WaitFor([&] { return IsZoomed(g_app.hwndMain) && Frame().topLeft() != before; }));
  Settle();
  Command(IDM_SIZE2);
  EXPECT_TRUE(WaitFor([&] { return !IsZoomed(g_app.hwndMain) && CheckedSize() == 2 && Frame().topLeft() == before; }))
      << Frame().x() << "," << Frame().y() << " " << FrameSize().width() << "x" << FrameSize().height();
  Settle();
  EXPECT_EQ(Frame().topLeft(), before);
  EXPECT_EQ(CheckedSize(), 2);
}

// The decorations a window asks the window manager for (the Motif hints,
// read with xprop): -1 when it names none (the window manager's default,
// every button), -2 without xprop.
long AskedDecorations(QWidget* window) {
  std::string xprop = FindProgram("xprop");
  if (xprop.empty() || !window) return -2;
  std::string command = xprop + " -id " + std::to_string(window->winId()) + " _MOTIF_WM_HINTS";
  std::string text;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, out)) text += buffer;
    pclose(out);
  }
  size_t at = text.find('=');
  if (at == std::string::npos) return -1;
  long flags = 0, functions = 0, decorations = 0;
  if (std::sscanf(text.c_str() + at + 1, " %li, %li, %li", &flags, &functions, &decorations) != 3) return -1;
  return (flags & 2) ? decorations : -1;
}

// The dialogs keep their size and ask for a title bar without minimise and
// maximise buttons.
TEST_F(WindowManagerTest, DialogsAskForNoMinimiseOrMaximise) {
  StartFramed();
  constexpr long kMinimise = 0x20, kMaximise = 0x40;
  auto check = [&](QWidget* dialog, const char* what) {
    ASSERT_NE(dialog, nullptr) << what;
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << what;
    long decorations = AskedDecorations(dialog);
    if (decorations == -2) return;  // no xprop
    EXPECT_GE(decorations, 0) << what;
    EXPECT_EQ(decorations & (kMinimise | kMaximise), 0) << what;
  };
  Command(IDM_ADJUST);
  check(WidgetOf(g_app.hwndAdjust), "Adjust screen");
  QTimer::singleShot(0, [&] {
    HWND box = ActiveModalDialog();
    check(WidgetOf(box), "About");
    if (box) EndDialog(box, 0);
  });
  Command(IDM_ABOUT);
}

// Each zoom step that fits the screen gives its exact size at the first
// try, also at fractional scale factors (run with QT_SCALE_FACTOR), where
// the window manager's answer in device pixels may come back a pixel short.
TEST_F(WindowManagerTest, ZoomStepsAreExactAtTheFirstTry) {
  StartFramed();
  for (int n : {2, 3, 1, 4, 2}) {
    QSize want(128 * n, 106 * n);
    if (want.width() + 40 > Available().width() || want.height() + 160 > Available().height()) continue;
    Command(IDM_SIZE1 + n - 1);
    Settle();
    EXPECT_EQ(FrameSize(), want) << "x" << n << " at " << Window()->devicePixelRatioF();
    EXPECT_EQ(PictureSize(), want) << "x" << n;
    EXPECT_EQ(CheckedSize(), n);
  }
}

// An oversized saved size: the whole frame, title bar included, on the
// screen's available area.
TEST_F(WindowManagerTest, AHugeSavedSizeOpensWithTheTitleBarOnTheScreen) {
  WriteSettings({"WIDTH=3000", "HEIGHT=3000"});
  StartFramed(false);
  EXPECT_TRUE(WaitFor([&] { return Available().contains(Frame()); }))
      << Frame().x() << "," << Frame().y() << " " << Frame().width() << "x" << Frame().height();
  EXPECT_GT(Frame().top(), Window()->geometry().top() - Window()->geometry().height());
  // Zoom steps that do not fit are clamped the same way.
  Command(IDM_SIZE4);
  Command(IDM_SIZE4);
  EXPECT_TRUE(WaitFor([&] { return Available().contains(Frame()); }));
}

}  // namespace
}  // namespace zebview::testing
