// The player driven as a user drives it, headless: start-up and settings,
// sizes and zoom, the menus, the transport, the seek bar, the volume pop-up,
// the dialogs, dropped files and shutdown.
#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QThread>
#include <QWheelEvent>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <cstring>
#include <fstream>
#include <utility>

#include "zebview/app/player/dialogs.h"
#include "zebview/app/player/ini_file.h"
#include "zebview/app/player/layout.h"
#include "zebview/app/player/main_window.h"
#include "zebview/app/player/panel.h"
#include "zebview/app/player/sharp_scale.h"
#include "zebview/app/player/volume_popup.h"
#include "zebview/app/player/winmain.h"
#include "zebview/app/qt/common_controls.h"
#include "zebview/app/qt/control_view.h"
#include "zebview/app/qt/dialog_host.h"
#include "zebview/app/qt/host.h"
#include "zebview/app/qt/menu.h"
#include "zebview/app/tests/app_fixture.h"
#include "zebview/engine/protocol.h"

namespace zebview::testing {
namespace {

const char* kTitle = "ZEB player for Windows";

// Every menu and every toolbar button lies whole inside the window: the
// menu bar and the toolbar wrap onto further rows when the window is narrow.
void ExpectEverythingReachable(QMainWindow* window, const std::string& what) {
  QWidget* client = window->centralWidget();
  QWidget* bar = MenuBarOf(window);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible()) << what;
  EXPECT_EQ(bar->width(), window->width()) << what;
  EXPECT_EQ(bar->height(), bar->heightForWidth(bar->width())) << what;  // no empty rows
  std::vector<QRect> menus = MenuBarItemRects(window);
  EXPECT_EQ(menus.size(), 4u) << what;
  for (const QRect& r : menus) EXPECT_TRUE(bar->rect().contains(r)) << what << " menu " << r.x() << "," << r.y();
  for (size_t i = 0; i < menus.size(); ++i)
    for (size_t j = i + 1; j < menus.size(); ++j) EXPECT_FALSE(menus[i].intersects(menus[j])) << what;
  QRect inside = client->rect();
  for (int id : {IDM_PLAY, IDM_PAUSE, IDM_STOP, IDM_REWIND, IDM_FORWARD, IDM_VOLUME}) {
    QToolButton* button = ToolbarButton(g_panel.hwndToolbar, id);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible()) << what << " button " << id;
    QRect r(button->mapTo(client, QPoint(0, 0)), button->size());
    EXPECT_TRUE(inside.contains(r)) << what << " button " << id;
    EXPECT_TRUE(WidgetOf(g_app.hwndPanel)->geometry().contains(r)) << what << " button " << id;
  }
  for (HWND h : {g_app.hwndSeek, g_app.hwndStatus})
    EXPECT_TRUE(inside.contains(WidgetOf(h)->geometry())) << what;
}

// ------------------------------------------------------------- start-up

TEST_F(AppTest, WithoutSettingsFileStartsAtX1InModeOneWithDefaults) {
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(FrameSize(), QSize(128, 106));
  EXPECT_EQ(PictureSize(), QSize(128, 106));
  EXPECT_EQ(CheckedSize(), 1);
  EXPECT_TRUE(Checked(IDM_NOTADJUST));
  EXPECT_FALSE(Checked(IDM_MSXRATIO));
  EXPECT_FALSE(Checked(IDM_WINDOWSIZE));
  for (int id : {IDM_MONO, IDM_DITHERFREE, IDM_REPEAT}) EXPECT_FALSE(Checked(id)) << id;
  EXPECT_EQ(Setting("ASPECT"), "1");  // written at once
  EXPECT_EQ(Title(), kTitle);
  EXPECT_FALSE(Enabled(IDM_CLOSE));
  for (int id : {IDM_PLAY, IDM_PAUSE, IDM_STOP, IDM_REWIND, IDM_FORWARD}) {
    EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(ButtonEnabled(id)) << id;
    EXPECT_FALSE(ButtonPressed(id)) << id;
  }
  EXPECT_TRUE(ButtonEnabled(IDM_VOLUME));
  ZEBCTRLWORK* work = Work();
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work->nVolume.load(), 256);
  EXPECT_EQ(work->nWaveBufferCount, 4);
  EXPECT_EQ(work->bMono.load(), 0);
  EXPECT_EQ(work->bFilter.load(), 0);
  EXPECT_EQ(work->nContrast.load(), 0);
  EXPECT_EQ(work->nBright.load(), 0);
  // The frame holds the control, and the picture area sits above seek bar,
  // panel and status bar.
  EXPECT_EQ(GetParent(g_app.hwndControl), g_app.hwndFrame);
  EXPECT_EQ(GetDlgCtrlID(g_app.hwndControl), 100);
  // The seek bar is one toolbar row high; the panel has as many rows as the
  // width needs.
  EXPECT_EQ(WidgetOf(g_app.hwndSeek)->height(), SendMessage(g_app.hwndPanel, ZVP_GETHEIGHT, 0xFFFF, 0));
  EXPECT_EQ(WidgetOf(g_app.hwndPanel)->height(), SendMessage(g_app.hwndPanel, ZVP_GETHEIGHT, 128, 0));
  QWidget* client = MainWidget()->centralWidget();
  EXPECT_EQ(WidgetOf(g_app.hwndStatus)->geometry().bottom(), client->height() - 1);
  int parts[4] = {};
  ASSERT_EQ(SendMessage(g_app.hwndStatus, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(parts)), 2);
  EXPECT_EQ(parts[0], 6 * 128 / 10);
  EXPECT_EQ(parts[1], 128);
}

LRESULT OtherProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(AppTest, WindowClassesThatCannotBeRegisteredEndStartUpWithOne) {
  ASSERT_NE(RegisterClass(kMainClass, OtherProc), 0);  // the name is taken
  EXPECT_EQ(Start(), 1);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"error: can not regist WINDOW CLASS"}));
  EXPECT_EQ(g_app.hwndMain, nullptr);
  UnregisterClass(kMainClass);
}

TEST_F(AppTest, SettingsAreRestoredAtStartUp) {
  WriteSettings({"ASPECT=0", "WIDTH=320", "HEIGHT=212", "VOL=100", "WAVEBUFF=9", "MONO=1",
                 "FILTER=1", "REPEAT=1", "BRIGHT=-5", "CONTRAST=7"});
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(FrameSize(), QSize(320, 212));
  EXPECT_EQ(CheckedSize(), 2);
  EXPECT_TRUE(Checked(IDM_MSXRATIO));
  for (int id : {IDM_MONO, IDM_DITHERFREE, IDM_REPEAT}) EXPECT_TRUE(Checked(id)) << id;
  ZEBCTRLWORK* work = Work();
  EXPECT_EQ(work->nVolume.load(), 100);
  EXPECT_EQ(work->nWaveBufferCount, 8);  // the control clamps it
  EXPECT_EQ(work->bMono.load(), 1);
  EXPECT_EQ(work->bFilter.load(), 1);
  EXPECT_EQ(work->nContrast.load(), 7);
  EXPECT_EQ(work->nBright.load(), -5);
}

TEST_F(AppTest, RatesOfZeroFallBackToTheDefaults) {
  WriteSettings({"RATEH=0", "RATEV=0", "ASPECT=0"});
  ASSERT_EQ(Start(), 0);
  Command(IDM_SIZE2);
  EXPECT_EQ(FrameSize(), QSize(320, 212));
  EXPECT_EQ(CheckedSize(), 2);
}

TEST_F(AppTest, MaximizedAtStartWhenSaved) {
  WriteSettings({"MAXIMIZED=1", "WIDTH=256", "HEIGHT=212"});
  ASSERT_EQ(Start(), 0);
  EXPECT_TRUE(MainWidget()->isMaximized());
  EXPECT_EQ(Setting("WIDTH"), "256");  // left as it was
}

TEST_F(AppTest, AbsurdSavedSizesGiveAWindowNoLargerThanTheScreen) {
  for (const char* size : {"WIDTH=60000", "WIDTH=-5"}) {
    WriteSettings({size, "HEIGHT=60000"});
    ASSERT_EQ(Start(), 0) << size;
    QSize screen = ScreenSize();
    EXPECT_LE(MainWidget()->width(), screen.width()) << size;
    EXPECT_LE(MainWidget()->height(), screen.height()) << size;
    EXPECT_EQ(CheckedSize(), 0);
    ShutDownZebView();
  }
}

// Tiny, huge and negative saved sizes: the window comes up wholly on the
// screen with every control visible, the picture at least half of x1.
TEST_F(AppTest, SavedSizesAreClampedToTheScreen) {
  struct Case {
    const char *width, *height;
  } cases[] = {{"WIDTH=20", "HEIGHT=5"},      {"WIDTH=60000", "HEIGHT=60000"},
               {"WIDTH=-5", "HEIGHT=60000"},  {"WIDTH=3000", "HEIGHT=-40"},
               {"WIDTH=100", "HEIGHT=2000"}};
  for (const Case& c : cases) {
    std::string what = std::string(c.width) + " " + c.height;
    WriteSettings({c.width, c.height, "ASPECT=2"});
    ASSERT_EQ(Start(), 0) << what;
    Area area = ScreenAreaOf(g_app.hwndMain);
    QRect screen(area.left, area.top, area.right - area.left, area.bottom - area.top);
    EXPECT_TRUE(screen.contains(MainWidget()->frameGeometry())) << what;
    EXPECT_GE(FrameSize().width(), 64) << what;
    EXPECT_GE(FrameSize().height(), 53) << what;
    ExpectEverythingReachable(MainWidget(), what);
    ShutDownZebView();
  }
  WriteSettings({"WIDTH=20", "HEIGHT=5", "ASPECT=2"});
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(FrameSize(), QSize(64, 53));
}

TEST_F(AppTest, CommandLineOpensTheLastNameAndPlays) {
  std::string path = MakeZeb("my movie.zeb", 20);
  ASSERT_EQ(Start({"-x", path}), 0);
  EXPECT_EQ(Title(), "my movie.zeb - " + std::string(kTitle));
  EXPECT_EQ(StatusText(1), "10.0[FPS]");
  EXPECT_EQ(SeekMax(), 20);
  EXPECT_TRUE(SeekEnabled());
  EXPECT_TRUE(Enabled(IDM_CLOSE));
  EXPECT_TRUE(Work()->bPlaying.load());
  EXPECT_TRUE(ButtonPressed(IDM_PLAY));
  EXPECT_TRUE(devices_->IsOpen());
  PlayBlocks(2);
  EXPECT_EQ(SeekPos(), 2);
  // The first picture reached the view.
  auto* view = dynamic_cast<ControlView*>(WidgetOf(g_app.hwndControl));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(WaitFor([&] { return !view->Picture().isNull(); }));
}

// The program itself: the file is the last argument that is not a switch
// of the whole command line, Qt's own options included ("-style b.zeb"
// gives Qt a style and names the file).
TEST_F(AppTest, TheProgramTakesTheFileFromItsOwnCopyOfTheArguments) {
  std::string a = MakeZeb("a.zeb", 200), b = MakeZeb("b.zeb", 200);
  std::vector<std::string> args = {ZEBVIEW_PROGRAM, a, "-style", b};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, ZEBVIEW_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
  // It writes the file it opened into its settings file (ours, by the
  // environment it inherited).
  bool opened = WaitFor([&] { return Setting("RECENT1").has_value(); }, std::chrono::seconds(20));
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(Setting("RECENT1"), b);
}

// Runs a copy of the program from a folder it may write, with its own
// configuration folder, until its settings file names `file`; true when it did.
bool RunCopyUntilRemembered(const std::string& program, const std::string& file,
                            const std::string& configHome, const std::string& ini) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ZEBVIEW_INI=", 12) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
      env.push_back(*e);
  env.push_back("XDG_CONFIG_HOME=" + configHome);
  std::vector<std::string> args = {program, file};
  std::vector<char*> argv, envp;
  for (std::string& arg : args) argv.push_back(arg.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  bool remembered = false;
  for (int i = 0; i < 400 && !remembered; ++i) {
    std::string recent;
    remembered = IniReadString(ini, "ZEBVIEW", "RECENT1", &recent) && recent == file;
    if (!remembered) QThread::msleep(50);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return remembered;
}

// An installed program never leaves a file in its own folder: its settings
// go to the user's configuration folder unless a settings file is already
// beside it (a portable set-up).
TEST_F(AppTest, TheProgramKeepsItsSettingsBesideItselfOnlyWhenTheyAreThere) {
  namespace fs = std::filesystem;
  std::string a = MakeZeb("a.zeb", 200), b = MakeZeb("b.zeb", 200);
  fs::create_directories(dir_.File("bin"));
  std::string program = dir_.File("bin/zebview"), beside = dir_.File("bin/ZEBVIEW.INI");
  fs::copy_file(ZEBVIEW_PROGRAM, program);
  std::string config = dir_.File("config"), inConfig = config + "/zebview/ZEBVIEW.INI";
  ASSERT_TRUE(RunCopyUntilRemembered(program, a, config, inConfig));
  EXPECT_FALSE(fs::exists(beside));

  std::ofstream(beside) << "[ZEBVIEW]\n";
  ASSERT_TRUE(RunCopyUntilRemembered(program, b, config, beside));
  std::string recent;
  EXPECT_TRUE(IniReadString(inConfig, "ZEBVIEW", "RECENT1", &recent));
  EXPECT_EQ(recent, a);  // the other file is left alone
}

#ifdef ZEBTOOL_PROGRAM
// Save picture writes the picture as drawn (filter and adjustment on), the
// same as the inspector's picture of that frame, named after the movie and
// the frame, beside the movie; the next movie's pictures go to the folder
// of the last picture saved.
TEST_F(AppTest, SavePictureWritesTheFrameAsDrawn) {
  WriteSettings({"FILTER=1", "CONTRAST=5", "BRIGHT=-3"});
  std::string path = MakeZeb("movie.zeb", 12);
  ASSERT_EQ(Start({path}), 0);
  Command(IDM_PAUSE);
  SeekBar(TB_THUMBTRACK, 7);
  Command(IDM_SAVEPICTURE);
  std::string saved = dir_.File("movie-07.png"), reference = dir_.File("reference.png");
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(Setting("PICTUREDIR"), dir_.path().string());
  std::vector<std::string> args = {ZEBTOOL_PROGRAM, "frame", path, "7", reference,
                                   "--filter", "--contrast", "5", "--bright", "-3"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, ZEBTOOL_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(status, 0);
  QImage ours(QString::fromStdString(saved)), theirs(QString::fromStdString(reference));
  ASSERT_EQ(ours.size(), QSize(128, 106));
  EXPECT_EQ(ours.convertToFormat(QImage::Format_RGB32), theirs.convertToFormat(QImage::Format_RGB32));

  std::filesystem::create_directories(dir_.File("other"));
  std::string second = dir_.File("other/second.zeb");
  std::filesystem::copy_file(path, second);
  SendMessage(g_app.hwndMain, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(second.c_str()));
  Command(IDM_PAUSE);
  Command(IDM_SAVEPICTURE);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("second-00.png")));
  EXPECT_TRUE(boxes_.empty());
}
#endif

// Each zoom step of each aspect mode that fits the screen is exact and
// checked at once, also at fractional scale factors (the build runs this
// test again with QT_SCALE_FACTOR 1.25, 1.5, 1.75 and 2).
TEST_F(AppTest, ZoomStepsAreExactAtEveryScale) {
  for (int aspect : {1, 0, 2}) {
    WriteSettings({"ASPECT=" + std::to_string(aspect)});
    ASSERT_EQ(Start(), 0);
    QRect area = MainWidget()->screen()->availableGeometry();
    int unit = aspect == 0 ? 160 : 128;
    for (int n : {2, 3, 1, 4, 2}) {
      QSize want(unit * n, 106 * n);
      if (want.width() + 40 > area.width() || want.height() + 160 > area.height()) continue;
      Command(IDM_SIZE1 + n - 1);
      EXPECT_EQ(FrameSize(), want) << "mode " << aspect << " x" << n;
      EXPECT_EQ(PictureSize(), want) << "mode " << aspect << " x" << n;
      EXPECT_EQ(CheckedSize(), n) << "mode " << aspect << " x" << n;
    }
    ShutDownZebView();
  }
}

// Sharp scaling, off without the key: in MSX ratio (160 x 106 at x1, not
// a whole multiple) the picture drawn is the computed sharp scaling, pixel
// for pixel; the choice is saved.
TEST_F(AppTest, SharpScalingDrawsTheComputedPicture) {
  WriteSettings({"ASPECT=0"});
  std::string path = MakeZeb("sharp.zeb", 5);
  ASSERT_EQ(Start({path}), 0);
  Command(IDM_PAUSE);
  Command(IDM_SIZE2);
  EXPECT_FALSE(Checked(IDM_SHARP));
  Command(IDM_SHARP);
  EXPECT_TRUE(Checked(IDM_SHARP));
  EXPECT_EQ(Setting("SHARP"), "1");
  auto* view = dynamic_cast<ControlView*>(WidgetOf(g_app.hwndControl));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->size(), QSize(320, 212));
  QImage picture = view->Picture().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(picture.isNull());
  QImage drawn = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int w = drawn.width(), h = drawn.height();
  std::vector<uint32_t> want(static_cast<size_t>(w * h));
  SharpScale(reinterpret_cast<const uint32_t*>(picture.constBits()), 128, 106, want.data(), w, h);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((drawn.pixel(x, y) & 0xffffff) != want[static_cast<size_t>(y * w + x)]) ++wrong;
  EXPECT_EQ(wrong, 0) << w << "x" << h;
  Command(IDM_SHARP);
  EXPECT_EQ(Setting("SHARP"), "0");
}

TEST_F(AppTest, TheSeekBarReachesEveryFrameOfALongFile) {
  // 70000 frames (a sparse file): more than a 16-bit range could hold.
  std::string path = MakeZeb("long.zeb", 16);
  std::filesystem::resize_file(path, 70000ull * zebformat::kFrameBytes);
  ASSERT_EQ(Start({path}), 0);
  EXPECT_EQ(SeekMax(), 70000);
  Command(IDM_PAUSE);
  SeekBar(TB_THUMBTRACK, 69990);
  EXPECT_EQ(Now(), 69990);
  EXPECT_EQ(StatusText(0), "69990/70000 Frames/Total");
}

TEST_F(AppTest, PlaysToTheEndOnTheRealSoundDevice) {
  devices_.reset();  // SDL's dummy driver from here on
  std::string path = MakeZeb("real.zeb", 4);
  ASSERT_EQ(Start({path}), 0);
  ASSERT_TRUE(Work()->bPlaying.load()) << (boxes_.empty() ? "" : boxes_[0]);
  ASSERT_TRUE(WaitFor([&] { return StatusText(0) == "4/4 Frames/Total" && !Work()->bPlaying.load(); }));
  ASSERT_TRUE(WaitFor([&] { return ButtonPressed(IDM_STOP); }));
  EXPECT_EQ(SeekPos(), 4);
  EXPECT_TRUE(boxes_.empty());
}

// ------------------------------------------------------------ sizes, zoom

TEST_F(AppTest, ZoomStepsFollowTheAspectMode) {
  ASSERT_EQ(Start(), 0);
  struct Case {
    int aspectCommand, sizeCommand;
    QSize frame;
  } cases[] = {
      {IDM_NOTADJUST, IDM_SIZE2, {256, 212}},  {IDM_NOTADJUST, IDM_SIZE3, {384, 318}},
      {IDM_MSXRATIO, IDM_SIZE2, {320, 212}},   {IDM_MSXRATIO, IDM_SIZE1, {160, 106}},
      {IDM_WINDOWSIZE, IDM_SIZE2, {256, 212}}, {IDM_NOTADJUST, IDM_SIZE1, {128, 106}},
  };
  for (const Case& c : cases) {
    Command(c.aspectCommand);
    Command(c.sizeCommand);
    EXPECT_EQ(FrameSize(), c.frame) << c.aspectCommand << " " << c.sizeCommand;
    EXPECT_EQ(CheckedSize(), c.sizeCommand - IDM_SIZE1 + 1);
    EXPECT_EQ(Setting("WIDTH"), std::to_string(PictureSize().width()));
    EXPECT_EQ(Setting("HEIGHT"), std::to_string(PictureSize().height()));
    EXPECT_EQ(Setting("MAXIMIZED"), "0");
  }
}

// Every menu and every toolbar button lies whole inside the window at every
// zoom step of every aspect mode and at narrow hand sizes: the menu bar and
// the toolbar wrap, the window grows in height only.
TEST_F(AppTest, EveryCommandIsReachableAtEverySize) {
  ASSERT_EQ(Start(), 0);  // no settings file: x1 in mode 1
  ExpectEverythingReachable(MainWidget(), "first start");
  EXPECT_EQ(FrameSize(), QSize(128, 106));
  EXPECT_EQ(MainWidget()->width(), 128);  // grown in height, not in width
  for (int mode : {IDM_NOTADJUST, IDM_MSXRATIO, IDM_WINDOWSIZE}) {
    Command(mode);
    for (int n = 1; n <= 4; ++n) {
      Command(IDM_SIZE1 + n - 1);
      int unit = mode == IDM_MSXRATIO ? 160 : 128;
      std::string what = "mode " + std::to_string(mode) + " x" + std::to_string(n);
      EXPECT_EQ(FrameSize(), QSize(unit * n, 106 * n)) << what;
      EXPECT_EQ(CheckedSize(), n) << what;
      EXPECT_EQ(MainWidget()->width(), unit * n) << what;
      ExpectEverythingReachable(MainWidget(), what);
    }
  }
  for (int width : {64, 90, 200}) {
    SendMessage(g_app.hwndMain, ZVM_SETFRAMESIZE, 0, MAKELPARAM(width, 80));
    EXPECT_EQ(FrameSize(), QSize(width, 80)) << width;
    ExpectEverythingReachable(MainWidget(), "width " + std::to_string(width));
  }
}

// The running window cannot be made smaller than usable: every command
// stays reachable around a picture of at least half x1, also when the user
// drags it smaller (the window's minimum size, which the window manager
// keeps).
TEST_F(AppTest, TheWindowCannotShrinkBelowUsable) {
  ASSERT_EQ(Start(), 0);
  QMainWindow* window = MainWidget();
  EXPECT_GE(window->minimumWidth(), kMinRestoreWidth);
  EXPECT_GT(window->minimumHeight(), kMinRestoreHeight);
  for (QSize asked : {QSize(1, 1), QSize(26, 76), QSize(90, 1), QSize(400, 1)}) {
    window->resize(asked);
    ProcessEvents();
    std::string what = std::to_string(asked.width()) + "x" + std::to_string(asked.height());
    EXPECT_GE(FrameSize().width(), kMinRestoreWidth) << what;
    EXPECT_GE(FrameSize().height(), kMinRestoreHeight) << what;
    ExpectEverythingReachable(window, what);
  }
  // The zoom steps are not held back by it.
  Command(IDM_SIZE1);
  EXPECT_EQ(FrameSize(), QSize(128, 106));
}

TEST_F(AppTest, HandSizesAreRecognisedOnlyWhenExact) {
  ASSERT_EQ(Start(), 0);
  SendMessage(g_app.hwndMain, ZVM_SETFRAMESIZE, 0, MAKELPARAM(256, 212));
  EXPECT_EQ(FrameSize(), QSize(256, 212));
  EXPECT_EQ(CheckedSize(), 2);
  SendMessage(g_app.hwndMain, ZVM_SETFRAMESIZE, 0, MAKELPARAM(257, 212));
  EXPECT_EQ(FrameSize(), QSize(257, 212));
  EXPECT_EQ(CheckedSize(), 0);
  EXPECT_EQ(PictureSize(), QSize(257, 212));  // 106 x 257 / 128 = 212
  SendMessage(g_app.hwndMain, ZVM_SETFRAMESIZE, 0, MAKELPARAM(300, 212));
  EXPECT_EQ(WidgetOf(g_app.hwndControl)->geometry(), QRect(22, 0, 256, 212));
  SendMessage(g_app.hwndMain, ZVM_SETFRAMESIZE, 0, MAKELPARAM(256, 300));
  EXPECT_EQ(WidgetOf(g_app.hwndControl)->geometry(), QRect(0, 44, 256, 212));
  // A real resize of the window by the user reaches the same layout. The
  // platform's answers to the sizes set above come through the event queue
  // first, and the window's frame watch (a 50 ms timer) reports the frame
  // and asks for the last size set by hand once more: either arriving after
  // the user's resize would undo it, so both are let through first.
  WaitFor([] { return false; }, std::chrono::milliseconds(300));
  QMainWindow* window = MainWidget();
  window->resize(window->width() + 128, window->height() - 300 + 212 + 106);
  // The platform hands the new geometry back through the event queue, which
  // under a loaded machine can take more than one pass.
  WaitFor([&] { return FrameSize() == QSize(384, 318); }, std::chrono::seconds(5));
  EXPECT_EQ(FrameSize(), QSize(384, 318));
  EXPECT_EQ(CheckedSize(), 3);
}

TEST_F(AppTest, SwitchingAspectKeepsOrChangesTheSizeAsTheModeNeeds) {
  ASSERT_EQ(Start(), 0);
  Command(IDM_SIZE2);
  ASSERT_EQ(FrameSize(), QSize(256, 212));
  Command(IDM_WINDOWSIZE);  // mode 2 keeps the window and fills the frame
  EXPECT_EQ(FrameSize(), QSize(256, 212));
  EXPECT_EQ(PictureSize(), QSize(256, 212));
  EXPECT_EQ(Setting("ASPECT"), "2");
  SendMessage(g_app.hwndMain, ZVM_SETFRAMESIZE, 0, MAKELPARAM(300, 212));
  EXPECT_EQ(PictureSize(), QSize(300, 212));
  Command(IDM_NOTADJUST);  // no zoom recognised: the picture is fitted again
  EXPECT_EQ(FrameSize(), QSize(300, 212));
  EXPECT_EQ(PictureSize(), QSize(256, 212));
  Command(IDM_SIZE2);
  Command(IDM_MSXRATIO);  // 1 -> 0 with x2: the mode-0 size of factor 2
  EXPECT_EQ(FrameSize(), QSize(320, 212));
  EXPECT_EQ(CheckedSize(), 2);
  EXPECT_EQ(Setting("ASPECT"), "0");
  EXPECT_TRUE(Checked(IDM_MSXRATIO));
  EXPECT_FALSE(Checked(IDM_NOTADJUST));
}

TEST_F(AppTest, MaximiseRestoreAndMinimiseWriteWhatEachShould) {
  ASSERT_EQ(Start(), 0);
  Command(IDM_SIZE2);
  ASSERT_EQ(Setting("WIDTH"), "256");
  ShowWindow(g_app.hwndMain, SW_SHOWMAXIMIZED);
  ProcessEvents();
  EXPECT_EQ(Setting("MAXIMIZED"), "1");
  EXPECT_EQ(Setting("WIDTH"), "256");
  EXPECT_EQ(Setting("HEIGHT"), "212");
  Command(IDM_SIZE3);  // a zoom restores the window first
  EXPECT_FALSE(MainWidget()->isMaximized());
  EXPECT_EQ(FrameSize(), QSize(384, 318));
  EXPECT_EQ(Setting("MAXIMIZED"), "0");
  EXPECT_EQ(Setting("WIDTH"), "384");
  std::string before = SettingsText();
  ShowWindow(g_app.hwndMain, SW_MINIMIZE);
  ProcessEvents();
  EXPECT_EQ(CheckedSize(), 0);
  EXPECT_EQ(SettingsText(), before);
  ShowWindow(g_app.hwndMain, SW_RESTORE);
  ProcessEvents();
  EXPECT_EQ(FrameSize(), QSize(384, 318));
  EXPECT_EQ(CheckedSize(), 3);
  EXPECT_EQ(Setting("MAXIMIZED"), "0");
}

// ------------------------------------------------------------------ menus

struct MenuRow {
  std::string caption;
  int id;  // 0: submenu or separator
};

std::vector<MenuRow> MenuRows(QMenu* menu) {
  std::vector<MenuRow> rows;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      rows.push_back({"-", 0});
    } else if (a->menu()) {
      rows.push_back({a->text().toStdString() + ">", 0});
      for (const MenuRow& r : MenuRows(a->menu())) rows.push_back({"  " + r.caption, r.id});
    } else {
      rows.push_back({a->text().toStdString(), 0});
    }
  }
  return rows;
}

TEST_F(AppTest, MenuTreeHasTheCaptionsInOrderAndEachItemItsCommand) {
  ASSERT_EQ(Start(), 0);
  std::vector<std::string> tops;
  std::vector<std::string> items;
  for (QAction* top : MenuBarOf(MainWidget())->actions()) {
    tops.push_back(top->text().toStdString());
    for (const MenuRow& r : MenuRows(top->menu())) items.push_back(r.caption);
  }
  EXPECT_EQ(tops, (std::vector<std::string>{"&File", "&View", "&Play", "&Help"}));
  EXPECT_EQ(items, (std::vector<std::string>{
                       "&Open...", "&Close", "-", "E&xit",                                //
                       "&Size>", "  x1", "  x2", "  x3", "  x4",                         //
                       "&Prop>", "  &Not adjust", "  &MSX ratio", "  &Window size",       //
                       "&Monochrome", "Dither-&free", "&Adjust display...",               //
                       "-", "S&harp scaling", "F&ull screen", "Save pi&cture",            //
                       "&Play", "Pa&use", "&Stop", "Re&wind", "&Forward", "-", "&Repeat",  //
                       "-", "Ne&xt frame", "Pre&vious frame", "F&irst frame",             //
                       "-", "&Mute", "V&olume up", "Volume dow&n",                        //
                       "&About"}));
  struct Item {
    int id;
    const char* caption;
  } ids[] = {{100, "&Open..."}, {101, "&Close"},      {102, "E&xit"},
             {200, "x1"},       {201, "x2"},          {202, "x3"},
             {203, "x4"},       {208, "&Not adjust"}, {207, "&MSX ratio"},
             {209, "&Window size"}, {205, "&Monochrome"}, {210, "Dither-&free"},
             {204, "&Adjust display..."}, {300, "&Play"}, {301, "Pa&use"},
             {302, "&Stop"},    {303, "Re&wind"},     {304, "&Forward"},
             {305, "&Repeat"},  {400, "&About"}};
  for (const Item& item : ids) {
    ASSERT_NE(Action(item.id), nullptr) << item.id;
    EXPECT_EQ(Action(item.id)->text().toStdString(), item.caption);
  }
  // Choosing "&MSX ratio", the second item of its submenu, is command 207.
  Action(IDM_MSXRATIO)->trigger();
  ProcessEvents();
  EXPECT_EQ(g_app.nAspect, 0);
  Action(IDM_SIZE2)->trigger();
  ProcessEvents();
  EXPECT_EQ(FrameSize(), QSize(320, 212));
  EXPECT_TRUE(Checked(IDM_SIZE2));
}

TEST_F(AppTest, TogglesFollowTheirCheckMarkAndAreSavedAndSentAtOnce) {
  ASSERT_EQ(Start(), 0);
  struct Toggle {
    int id;
    const char* key;
    std::function<int()> control;
  } toggles[] = {
      {IDM_MONO, "MONO", [&] { return Work()->bMono.load(); }},
      {IDM_DITHERFREE, "FILTER", [&] { return Work()->bFilter.load(); }},
      {IDM_REPEAT, "REPEAT", [] { return g_app.bRepeat; }},
  };
  for (const Toggle& t : toggles) {
    Action(t.id)->trigger();  // as a click in the menu
    ProcessEvents();
    EXPECT_TRUE(Checked(t.id)) << t.key;
    EXPECT_EQ(Setting(t.key), "1");
    EXPECT_EQ(t.control(), 1) << t.key;
    Command(t.id);
    EXPECT_FALSE(Checked(t.id)) << t.key;
    EXPECT_EQ(Setting(t.key), "0");
    EXPECT_EQ(t.control(), 0) << t.key;
  }
}

// ------------------------------------------------------ files and transport

// The panel hands the toolbar each button's text: its name, and its tip
// with the keys.
TEST_F(AppTest, ToolbarButtonsShowThePanelsTexts) {
  ASSERT_EQ(Start(), 0);
  const struct {
    int id;
    const char* name;
    const char* tip;
  } texts[] = {{IDM_PLAY, "Play", "Play (Space)"},
               {IDM_PAUSE, "Pause", "Pause (Space)"},
               {IDM_STOP, "Stop", "Stop"},
               {IDM_REWIND, "Rewind", "Rewind (Left)"},
               {IDM_FORWARD, "Forward", "Forward (Right)"},
               {IDM_VOLUME, "Volume", "Volume (Up/Down, M)"}};
  for (const auto& t : texts) {
    QToolButton* button = Button(t.id);
    ASSERT_NE(button, nullptr) << t.id;
    EXPECT_EQ(button->toolTip().toStdString(), t.tip) << t.id;
    EXPECT_EQ(button->accessibleName().toStdString(), t.name) << t.id;
  }
}

TEST_F(AppTest, OpenDialogOpensTheChosenFileAndCancelChangesNothing) {
  ASSERT_EQ(Start(), 0);
  std::string path = MakeZeb("a.zeb", 5);
  openDialogAnswers_ = {""};
  Command(IDM_OPEN);
  EXPECT_EQ(Title(), kTitle);
  openDialogAnswers_ = {path};
  Command(IDM_OPEN);
  EXPECT_EQ(Title(), "a.zeb - " + std::string(kTitle));
  EXPECT_EQ(std::string(kOpenFilters), "ZEB file (*.zeb);;All files (*.*)");
}

// The real dialog: both filters, the first selected, and "All files (*.*)"
// listing names without a dot too; a chosen file opens.
TEST_F(AppTest, RealOpenDialog) {
  ASSERT_EQ(Start(), 0);
  SetOpenFileDialog(nullptr);
  MakeZeb("noext", 5);
  struct Seen {
    QStringList filters, listed;
    QString selected;
  } seen;
  // Looks for the dialog until it is up (for 5 s at most).
  int tries = 0;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
    if (!dialog) {
      if (++tries > 250) poll.stop();
      return;
    }
    poll.stop();
    seen.filters = dialog->nameFilters();
    seen.selected = dialog->selectedNameFilter();
    dialog->setDirectory(QString::fromStdString(dir_.path().string()));
    dialog->selectNameFilter(seen.filters.value(1));
    emit dialog->filterSelected(seen.filters.value(1));
    QTimer::singleShot(50, dialog, [&seen, dialog] {
      if (auto* model = dialog->findChild<QFileSystemModel*>()) seen.listed = model->nameFilters();
      // Typed as a user types it.
      if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
        name->setText("noext");
        QTest::keyClick(name, Qt::Key_Return);
      }
      if (dialog->isVisible()) dialog->reject();
    });
  });
  poll.start();
  Command(IDM_OPEN);
  EXPECT_EQ(seen.filters, (QStringList{"ZEB file (*.zeb)", "All files (*.*)"}));
  EXPECT_EQ(seen.selected, "ZEB file (*.zeb)");
  EXPECT_EQ(seen.listed, QStringList{"*"});
  EXPECT_EQ(Title(), "noext - " + std::string(kTitle));
}

TEST_F(AppTest, CloseReturnsToTheStateWithoutFile) {
  std::string path = MakeZeb("a.zeb", 5);
  ASSERT_EQ(Start({path}), 0);
  PlayBlocks(1);
  Command(IDM_CLOSE);
  EXPECT_EQ(Title(), kTitle);
  EXPECT_EQ(StatusText(0), "");
  EXPECT_EQ(StatusText(1), "");
  EXPECT_FALSE(Enabled(IDM_CLOSE));
  EXPECT_FALSE(SeekEnabled());
  EXPECT_EQ(SeekMax(), 0);
  EXPECT_FALSE(Work()->bPlaying.load());
  EXPECT_FALSE(Work()->hFile.IsOpen());
  for (int id : {IDM_PLAY, IDM_PAUSE, IDM_STOP, IDM_REWIND, IDM_FORWARD}) {
    EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(ButtonPressed(id)) << id;
  }
  auto* view = dynamic_cast<ControlView*>(WidgetOf(g_app.hwndControl));
  view->repaint();
  EXPECT_TRUE(view->Picture().isNull());  // black again
}

// The picture area as the window shows it: every pixel of the frame black?
bool PictureAreaIsBlack(QMainWindow* window) {
  QWidget* frame = WidgetOf(g_app.hwndFrame);
  QImage shot = window->grab().toImage();
  QRect area(frame->mapTo(window, QPoint(0, 0)), frame->size());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((shot.pixel(x, y) & 0xffffff) != 0) return false;
  return true;
}

// After a file with no whole frame, a close or a playback error the picture
// area shows black, never the last picture of the movie before.
TEST_F(AppTest, NoStalePictureWithoutAFrameToShow) {
  auto OpenInControl = [](const std::string& path) {
    SendMessage(g_app.hwndControl, ZEB_STOP, 0, 0);
    SendMessage(g_app.hwndControl, ZEB_OPEN, 0, reinterpret_cast<LPARAM>(path.c_str()));
  };
  std::string movie = MakeZeb("movie.zeb", 12, 6);
  std::string empty = dir_.File("empty.zeb"), partial = dir_.File("partial.zeb");
  std::ofstream(empty, std::ios::binary).close();
  std::ofstream(partial, std::ios::binary) << std::string(15359, 'x');
  struct Case {
    const char* what;
    std::function<void()> leave;
  } cases[] = {
      // The main window refuses such files before it closes the movie; the
      // control, asked directly, opens them and shows nothing.
      {"empty file", [&] { OpenInControl(empty); }},
      {"15359 bytes", [&] { OpenInControl(partial); }},
      {"close", [&] { Command(IDM_CLOSE); }},
      {"error", [&] {
         devices_->Finish(1);  // the third block reads the bad frame 6
         ASSERT_TRUE(WaitFor([&] { return StatusText(0) == "Error"; }));
       }},
  };
  ASSERT_EQ(Start(), 0);
  for (const Case& c : cases) {
    SendMessage(g_app.hwndMain, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(movie.c_str()));
    PlayBlocks(2);
    ASSERT_FALSE(PictureAreaIsBlack(MainWidget())) << c.what;  // the movie shows
    c.leave();
    ProcessEvents();
    EXPECT_TRUE(PictureAreaIsBlack(MainWidget())) << c.what;
  }
}

// A file that cannot be played is named in the message, and the movie that
// plays goes on: missing, a folder, too short, another kind of file, and
// each of them dropped on the window.
TEST_F(AppTest, AFileThatCannotBePlayedKeepsTheMovieThatPlays) {
  std::string path = MakeZeb("good.zeb", 20);
  std::string text = dir_.File("notes.txt"), shortFile = dir_.File("short.zeb");
  std::ofstream(text) << std::string(2 * 15360, '\x7f');
  std::ofstream(shortFile) << std::string(15359, '\0');
  std::filesystem::create_directories(dir_.File("folder.zeb"));
  ASSERT_EQ(Start({path}), 0);
  PlayBlocks(2);
  for (const std::string& wrong :
       {dir_.File("missing.zeb"), dir_.File("folder.zeb"), shortFile, text}) {
    for (bool drop : {false, true}) {
      boxes_.clear();
      if (drop) {
        SendMessage(g_app.hwndMain, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({wrong})), 0);
      } else {
        SendMessage(g_app.hwndMain, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(wrong.c_str()));
      }
      ProcessEvents();
      EXPECT_EQ(boxes_, (std::vector<std::string>{"ZEB CONTROL: Cannot open file\n" + wrong})) << wrong;
      EXPECT_EQ(Title(), "good.zeb - " + std::string(kTitle)) << wrong;
      EXPECT_TRUE(Enabled(IDM_CLOSE)) << wrong;
      EXPECT_TRUE(Work()->bPlaying) << wrong;
    }
  }
  PlayBlocks(1);  // still playing, from where it was
  EXPECT_EQ(Now(), 3);
}

// A file cut short while it plays: the seek bar's range follows the new
// length, so its thumb shows the end and a click lands in the movie left.
TEST_F(AppTest, TheSeekBarFollowsAFileThatShrinksWhilePlaying) {
  std::string path = MakeZeb("shrinks.zeb", 40);
  ASSERT_EQ(Start({path}), 0);
  ASSERT_EQ(SeekMax(), 40);
  std::filesystem::resize_file(path, 6 * 15360);
  for (int i = 0; i < 8 && StatusText(0) != "6/6 Frames/Total"; ++i) {
    std::string before = StatusText(0);
    ASSERT_EQ(devices_->Finish(1), 1u);
    ASSERT_TRUE(WaitFor([&] { return StatusText(0) != before; }));
  }
  ASSERT_EQ(StatusText(0), "6/6 Frames/Total");
  EXPECT_EQ(SeekMax(), 6);
  EXPECT_EQ(SeekPos(), 6);
  SeekBar(TB_THUMBPOSITION, 3);
  ProcessEvents();
  EXPECT_EQ(Now(), 3);
}

TEST_F(AppTest, DroppedFilesOpenOnlyTheFirst) {
  ASSERT_EQ(Start(), 0);
  std::string a = MakeZeb("first.zeb", 5), b = MakeZeb("second.zeb", 5), c = MakeZeb("third.zeb", 5);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b)),
                QUrl::fromLocalFile(QString::fromStdString(c))});
  // As a drag from a file manager arrives: enter, then drop.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(MainWidget(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(MainWidget(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The drop is answered first; the file opens afterwards, as a posted
  // message would open it (a message box must not hold up the drop).
  EXPECT_EQ(Title(), kTitle);
  ProcessEvents();
  EXPECT_EQ(Title(), "first.zeb - " + std::string(kTitle));
  EXPECT_EQ(devices_->Opens(), 1);
}

TEST_F(AppTest, TransportCommandsSetTheStateButtonsAndMenu) {
  std::string path = MakeZeb("t.zeb", 30);
  ASSERT_EQ(Start({path}), 0);
  struct Shown {
    bool playPressed, pausePressed, stopPressed, pauseEnabled;
  };
  auto shown = [&] {
    return Shown{ButtonPressed(IDM_PLAY), ButtonPressed(IDM_PAUSE), ButtonPressed(IDM_STOP),
                 ButtonEnabled(IDM_PAUSE)};
  };
  auto expectShown = [&](Shown want, const char* what) {
    Shown s = shown();
    EXPECT_EQ(s.playPressed, want.playPressed) << what;
    EXPECT_EQ(s.pausePressed, want.pausePressed) << what;
    EXPECT_EQ(s.stopPressed, want.stopPressed) << what;
    EXPECT_EQ(s.pauseEnabled, want.pauseEnabled) << what;
    EXPECT_EQ(Enabled(IDM_PAUSE), want.pauseEnabled) << what;
    for (int id : {IDM_PLAY, IDM_STOP, IDM_REWIND, IDM_FORWARD}) {
      EXPECT_TRUE(Enabled(id)) << what;
      EXPECT_TRUE(ButtonEnabled(id)) << what;
    }
    EXPECT_FALSE(ButtonPressed(IDM_REWIND));
    EXPECT_FALSE(ButtonPressed(IDM_FORWARD));
  };
  expectShown({true, false, false, true}, "playing");
  PlayBlocks(3);
  Command(IDM_PAUSE);
  expectShown({false, true, false, true}, "paused");
  EXPECT_FALSE(Work()->bPlaying.load());
  EXPECT_EQ(Now(), 3);
  EXPECT_EQ(g_panel.bPlayWanted, 0);
  Command(IDM_PLAY);
  expectShown({true, false, false, true}, "playing again");
  EXPECT_EQ(Now(), 3);
  Command(IDM_STOP);
  expectShown({false, false, true, false}, "stopped");
  EXPECT_EQ(Now(), 0);
  EXPECT_EQ(StatusText(0), "0/30 Frames/Total");

  // Rewind and Forward: 10 frames, not past either end.
  struct Step {
    int from, command, to;
  } steps[] = {{7, IDM_REWIND, 0}, {15, IDM_REWIND, 5}, {25, IDM_FORWARD, 30}, {12, IDM_FORWARD, 22}};
  for (const Step& s : steps) {
    SendMessage(g_app.hwndControl, ZEB_SEEK, 0, s.from);
    Command(s.command);
    EXPECT_EQ(Now(), s.to) << s.from;
    EXPECT_EQ(SeekPos(), s.to);
  }
}

TEST_F(AppTest, TheEndWithoutRepeatStopsAndPlayThenStartsFromZero) {
  std::string path = MakeZeb("short.zeb", 3);
  ASSERT_EQ(Start({path}), 0);
  PlayBlocks(3);
  ASSERT_TRUE(WaitFor([&] { return !Work()->bPlaying.load() && g_panel.bActive == 0; }));
  EXPECT_TRUE(ButtonPressed(IDM_STOP));
  EXPECT_EQ(g_panel.bPlayWanted, 0);
  EXPECT_EQ(SeekPos(), 3);
  EXPECT_EQ(StatusText(0), "3/3 Frames/Total");
  Command(IDM_PLAY);
  EXPECT_TRUE(Work()->bPlaying.load());
  EXPECT_EQ(Now(), 0);
  EXPECT_EQ(StatusText(0), "0/3 Frames/Total");
  EXPECT_TRUE(ButtonPressed(IDM_PLAY));
}

TEST_F(AppTest, TheEndWithRepeatPlaysAgainFromZero) {
  WriteSettings({"REPEAT=1"});
  std::string path = MakeZeb("short.zeb", 3);
  ASSERT_EQ(Start({path}), 0);
  PlayBlocks(2);
  devices_->Finish(1);  // the last block: the end, and at once the start again
  ASSERT_TRUE(WaitFor([&] { return devices_->Opens() == 2 && Work()->bPlaying.load(); }));
  ASSERT_TRUE(WaitFor([&] { return StatusText(0) == "0/3 Frames/Total"; }));
  EXPECT_TRUE(ButtonPressed(IDM_PLAY));
  EXPECT_EQ(g_panel.bPlayWanted, 1);
  PlayBlocks(1);
}

TEST_F(AppTest, ABadFrameShowsErrorAndPlayThenDoesNothing) {
  std::string path = MakeZeb("bad.zeb", 12, 6);
  ASSERT_EQ(Start({path}), 0);
  // Frames 0..3 are queued at start; each finished block reads one more,
  // and the third reads the bad frame 6.
  PlayBlocks(2);
  devices_->Finish(1);
  ASSERT_TRUE(WaitFor([&] { return StatusText(0) == "Error"; }));
  EXPECT_TRUE(ButtonPressed(IDM_PAUSE));
  EXPECT_EQ(boxes_, (std::vector<std::string>{"ZEB CONTROL: Cannot play this data"}));
  int opens = devices_->Opens();
  Command(IDM_PLAY);
  EXPECT_FALSE(Work()->bPlaying.load());
  EXPECT_EQ(devices_->Opens(), opens);
  EXPECT_TRUE(ButtonPressed(IDM_PAUSE));
}

std::string ShownStatus(int part) {
  std::string text;
  SendMessage(g_app.hwndStatus, SB_GETSHOWNTEXT, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(&text));
  return text;
}

// At x1 the short rate text shows with positions of up to four digits too;
// the position gives up its total first where both do not fit.
TEST_F(AppTest, AtX1TheShortRateShowsWithFourDigitPositions) {
  for (int length : {999, 9999}) {
    std::string path = MakeZeb("long" + std::to_string(length) + ".zeb", 16);
    std::filesystem::resize_file(path, static_cast<uintmax_t>(length) * zebformat::kFrameBytes);
    ASSERT_EQ(Start({path}), 0);
    Command(IDM_PAUSE);
    Command(IDM_SIZE1);
    SeekBar(TB_THUMBTRACK, length - 1);
    ProcessEvents();
    ASSERT_EQ(CheckedSize(), 1);
    std::string now = std::to_string(length - 1);
    EXPECT_THAT(ShownStatus(0), ::testing::AnyOf(now + "/" + std::to_string(length), now)) << length;
    EXPECT_EQ(ShownStatus(1), "10.0 fps") << length;
    ShutDownZebView();
  }
}

// At x1 (the first start) the status shows short forms that fit, with the
// whole texts as tool tips; wherever the whole texts fit they are shown.
TEST_F(AppTest, TheStatusIsReadableAtEverySize) {
  std::string path = MakeZeb("s.zeb", 80);
  ASSERT_EQ(Start({path}), 0);
  Command(IDM_PAUSE);
  SeekBar(TB_THUMBTRACK, 25);
  ASSERT_EQ(CheckedSize(), 1);
  EXPECT_EQ(StatusText(0), "25/80 Frames/Total");
  EXPECT_EQ(StatusText(1), "10.0[FPS]");
  EXPECT_EQ(ShownStatus(0), "25/80");
  EXPECT_EQ(ShownStatus(1), "10.0 fps");
  QWidget* bar = WidgetOf(g_app.hwndStatus);
  QHelpEvent help(QEvent::ToolTip, QPoint(8, bar->height() / 2), bar->mapToGlobal(QPoint(8, bar->height() / 2)));
  QApplication::sendEvent(bar, &help);
  EXPECT_EQ(QToolTip::text().toStdString(), "25/80 Frames/Total");
  QToolTip::hideText();
  for (int id : {IDM_SIZE2, IDM_SIZE3, IDM_SIZE4}) {
    Command(id);
    EXPECT_EQ(ShownStatus(0), "25/80 Frames/Total") << id;
    EXPECT_EQ(ShownStatus(1), "10.0[FPS]") << id;
  }
  // "Error" has no short form.
  SendMessage(g_app.hwndStatus, SB_SETTEXT, 0, reinterpret_cast<LPARAM>("Error"));
  EXPECT_EQ(ShownStatus(0), "Error");
}

// End on the seek bar while playing: the control reports only the end, and
// the status shows where the seek bar is.
TEST_F(AppTest, TheStatusFollowsTheSeekBarToTheEnd) {
  std::string path = MakeZeb("s.zeb", 40);
  ASSERT_EQ(Start({path}), 0);
  SeekBar(TB_PAGEDOWN, 10);
  ASSERT_EQ(StatusText(0), "10/40 Frames/Total");
  SeekBar(TB_BOTTOM, 40);
  ProcessEvents();
  EXPECT_EQ(Now(), 40);
  EXPECT_EQ(SeekPos(), 40);
  EXPECT_EQ(StatusText(0), "40/40 Frames/Total");
  EXPECT_TRUE(ButtonPressed(IDM_STOP));
}

TEST_F(AppTest, SeekBarWhileStoppedPlayingAndDragged) {
  std::string path = MakeZeb("s.zeb", 40);
  ASSERT_EQ(Start({path}), 0);
  // Playing: a line or page step seeks the running playback.
  SeekBar(TB_PAGEDOWN, 10);
  EXPECT_EQ(Now(), 10);
  EXPECT_TRUE(Work()->bPlaying.load());
  // Dragging stops the control and shows the frame under the thumb.
  SeekBar(TB_THUMBTRACK, 20);
  EXPECT_FALSE(Work()->bPlaying.load());
  EXPECT_EQ(Now(), 20);
  EXPECT_EQ(StatusText(0), "20/40 Frames/Total");
  EXPECT_TRUE(ButtonPressed(IDM_PAUSE));
  EXPECT_EQ(g_panel.bPlayWanted, 1);
  SeekBar(TB_THUMBTRACK, 25);
  EXPECT_EQ(Now(), 25);
  // Releasing plays on from there.
  SeekBar(TB_THUMBPOSITION, 26);
  EXPECT_TRUE(Work()->bPlaying.load());
  EXPECT_EQ(Now(), 26);
  EXPECT_TRUE(ButtonPressed(IDM_PLAY));
  // Stopped: steps and the thumb only seek.
  Command(IDM_STOP);
  SeekBar(TB_THUMBTRACK, 30);
  SeekBar(TB_THUMBPOSITION, 31);
  EXPECT_FALSE(Work()->bPlaying.load());
  EXPECT_EQ(Now(), 31);
  SeekBar(TB_TOP, 0);
  EXPECT_EQ(Now(), 0);
  SeekBar(TB_ENDTRACK, 9);  // only ends a drag
  EXPECT_EQ(Now(), 0);
  // A real drag of the slider with the mouse.
  auto* slider = qobject_cast<QSlider*>(WidgetOf(g_app.hwndSeek));
  ASSERT_NE(slider, nullptr);
  slider->setSliderDown(true);
  slider->setSliderPosition(12);
  slider->setSliderDown(false);
  ProcessEvents();
  EXPECT_EQ(Now(), 12);
}

// A click on the seek bar jumps to the clicked place; playback goes on from
// there, started once: the target's sound goes to the device once (each
// start plays the first blocks queued), for a click and for a drag.
TEST_F(AppTest, AClickOnTheSeekBarJumpsThere) {
  std::string path = MakeZeb("c.zeb", 100);
  ASSERT_EQ(Start({path}), 0);
  Command(IDM_SIZE4);  // a wide bar, so that a pixel is less than a frame
  auto* slider = qobject_cast<QSlider*>(WidgetOf(g_app.hwndSeek));
  ASSERT_NE(slider, nullptr);
  for (int quarter : {3, 1}) {
    int opens = devices_->Opens();
    QPoint at(slider->width() * quarter / 4, slider->height() / 2);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, at);
    ProcessEvents();
    EXPECT_NEAR(Now(), 25 * quarter, 3) << quarter;
    EXPECT_TRUE(Work()->bPlaying.load()) << quarter;
    EXPECT_TRUE(ButtonPressed(IDM_PLAY)) << quarter;
    EXPECT_EQ(devices_->Opens(), opens + 1) << quarter;
  }
  int opens = devices_->Opens();
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 2, slider->height() / 2));
  for (int x : {slider->width() * 6 / 10, slider->width() * 7 / 10}) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, slider->height() / 2), slider->mapToGlobal(QPointF(x, slider->height() / 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    EXPECT_FALSE(Work()->bPlaying.load());  // the frame under the thumb, silent
  }
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() * 7 / 10, slider->height() / 2));
  ProcessEvents();
  EXPECT_NEAR(Now(), 70, 3);
  EXPECT_TRUE(Work()->bPlaying.load());
  EXPECT_EQ(devices_->Opens(), opens + 1);
}

TEST_F(AppTest, HoldingRewindStepsEveryTickAndPausesMeanwhile) {
  std::string path = MakeZeb("h.zeb", 60);
  ASSERT_EQ(Start({path}), 0);
  SeekBar(TB_PAGEDOWN, 50);
  ASSERT_TRUE(Work()->bPlaying.load());
  QToolButton* rewind = Button(IDM_REWIND);
  ASSERT_NE(rewind, nullptr);
  QTest::mousePress(rewind, Qt::LeftButton);
  EXPECT_FALSE(Work()->bPlaying.load());
  EXPECT_TRUE(HasTimer(g_app.hwndPanel, IDM_REWIND));
  SendMessage(g_app.hwndPanel, WM_TIMER, IDM_REWIND, 0);
  SendMessage(g_app.hwndPanel, WM_TIMER, IDM_REWIND, 0);
  EXPECT_EQ(Now(), 30);
  QTest::mouseRelease(rewind, Qt::LeftButton);  // the click steps once more
  EXPECT_FALSE(HasTimer(g_app.hwndPanel, IDM_REWIND));
  EXPECT_TRUE(Work()->bPlaying.load());
  EXPECT_EQ(Now(), 20);
  // Held for real: the timer keeps stepping.
  Command(IDM_PAUSE);
  SendMessage(g_app.hwndControl, ZEB_SEEK, 0, 0);
  QToolButton* forward = Button(IDM_FORWARD);
  QTest::mousePress(forward, Qt::LeftButton);
  WaitFor([&] { return Now() >= 20; }, std::chrono::seconds(3));
  QTest::mouseRelease(forward, Qt::LeftButton);
  EXPECT_GE(Now(), 30);
  EXPECT_FALSE(Work()->bPlaying.load());  // paused before: still paused
}

// A held button keeps stepping wherever the pointer goes, until released.
TEST_F(AppTest, HeldForwardKeepsSteppingWithThePointerMovedOff) {
  std::string path = MakeZeb("h.zeb", 200);
  ASSERT_EQ(Start({path}), 0);
  ASSERT_TRUE(Work()->bPlaying.load());
  QToolButton* forward = Button(IDM_FORWARD);
  QTest::mousePress(forward, Qt::LeftButton);
  EXPECT_FALSE(Work()->bPlaying.load());
  // The pointer leaves the button, far off, and comes back, still held.
  for (QPoint at : {QPoint(-50, -50), QPoint(forward->width() + 300, 5), QPoint(3, 3),
                    QPoint(-10, 200)}) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), forward->mapToGlobal(QPointF(at)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(forward, &move);
    EXPECT_TRUE(HasTimer(g_app.hwndPanel, IDM_FORWARD)) << at.x();
    EXPECT_FALSE(Work()->bPlaying.load()) << at.x();
  }
  SendMessage(g_app.hwndPanel, WM_TIMER, IDM_FORWARD, 0);
  SendMessage(g_app.hwndPanel, WM_TIMER, IDM_FORWARD, 0);
  EXPECT_EQ(Now(), 20);
  // Released off the button: the hold ends, no click step, playback resumes.
  QTest::mouseRelease(forward, Qt::LeftButton, Qt::NoModifier, QPoint(-10, 200));
  EXPECT_FALSE(HasTimer(g_app.hwndPanel, IDM_FORWARD));
  EXPECT_TRUE(Work()->bPlaying.load());
  EXPECT_EQ(Now(), 20);
  // A button disabled while held (the file closed) ends its hold too.
  QTest::mousePress(forward, Qt::LeftButton);
  EXPECT_TRUE(HasTimer(g_app.hwndPanel, IDM_FORWARD));
  Command(IDM_CLOSE);
  EXPECT_FALSE(HasTimer(g_app.hwndPanel, IDM_FORWARD));
}

// ------------------------------------------------------------ keyboard

class KeyboardTest : public AppTest {
 protected:
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* window = MainWidget();
    if (!window->isActiveWindow()) {
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    QTest::keyClick(window, static_cast<Qt::Key>(key), modifiers);
    ProcessEvents();
  }
};

TEST_F(KeyboardTest, KeysDriveThePlayer) {
  std::string path = MakeZeb("k.zeb", 100);
  ASSERT_EQ(Start({path}), 0);
  ASSERT_TRUE(Work()->bPlaying.load());
  Key(Qt::Key_Space);
  EXPECT_FALSE(Work()->bPlaying.load());
  EXPECT_TRUE(ButtonPressed(IDM_PAUSE));
  Key(Qt::Key_Space);
  EXPECT_TRUE(Work()->bPlaying.load());
  EXPECT_TRUE(ButtonPressed(IDM_PLAY));
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  EXPECT_EQ(Now(), 20);
  EXPECT_TRUE(Work()->bPlaying.load());  // seeking the running playback
  Key(Qt::Key_Left);
  EXPECT_EQ(Now(), 10);
  Key(Qt::Key_Home);
  EXPECT_EQ(Now(), 0);
  EXPECT_TRUE(Work()->bPlaying.load());
  // Volume in steps of 16, kept within 0..256 and saved.
  struct Step {
    int key, volume;
  } steps[] = {{Qt::Key_Down, 240}, {Qt::Key_Down, 224}, {Qt::Key_Up, 240}, {Qt::Key_Up, 256}, {Qt::Key_Up, 256}};
  for (const Step& st : steps) {
    Key(st.key);
    EXPECT_EQ(g_app.nVolume, st.volume);
    EXPECT_EQ(Work()->nVolume.load(), st.volume);
    EXPECT_EQ(Setting("VOL"), std::to_string(st.volume));
  }
  // Ctrl+O opens the dialog, Ctrl+W closes the file.
  openDialogAnswers_ = {""};
  Key(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(openDialogFolders_.size(), 1u);
  Key(Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(Title(), kTitle);
  // Without a file the transport keys do nothing.
  for (int key : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home}) {
    Key(key);
    EXPECT_EQ(StatusText(0), "") << key;
    EXPECT_FALSE(Work()->bPlaying.load()) << key;
  }
  // The menus name the keys beside the items, whose texts stay as they are.
  struct Shown {
    int id;
    const char* keys;
  } shown[] = {{IDM_OPEN, "Ctrl+O"},     {IDM_CLOSE, "Ctrl+W"},      {IDM_EXIT, "Ctrl+Q"},
               {IDM_PLAY, "Space"},      {IDM_PAUSE, "Space"},       {IDM_REWIND, "Left"},
               {IDM_FORWARD, "Right"},   {IDM_NEXTFRAME, "."},       {IDM_PREVFRAME, ","},
               {IDM_FIRSTFRAME, "Home"}, {IDM_MUTE, "M"},            {IDM_VOLUMEUP, "Up"},
               {IDM_VOLUMEDOWN, "Down"}, {IDM_FULLSCREEN, "F11"},    {IDM_SAVEPICTURE, "S"}};
  for (const Shown& sh : shown) {
    EXPECT_EQ(MenuItemKeys(g_app.hwndMain, sh.id), sh.keys) << sh.id;
    EXPECT_FALSE(Action(sh.id)->text().contains('\t')) << sh.id;
    EXPECT_TRUE(Action(sh.id)->shortcut().isEmpty()) << sh.id;  // the window's keys, not the item's
  }
  Key(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(QuitReceived());
}

// Frame steps while paused, mute and a held Left/Right, by key.
TEST_F(KeyboardTest, FrameStepMuteAndHeldSteps) {
  std::string path = MakeZeb("s.zeb", 30);
  ASSERT_EQ(Start({path}), 0);
  ASSERT_TRUE(Work()->bPlaying.load());
  SeekBar(TB_PAGEDOWN, 5);
  // A step pauses playback first, then moves one frame as a seek does.
  Key(Qt::Key_Period);
  EXPECT_FALSE(Work()->bPlaying.load());
  EXPECT_TRUE(ButtonPressed(IDM_PAUSE));
  EXPECT_EQ(Now(), 6);
  EXPECT_EQ(StatusText(0), "6/30 Frames/Total");
  EXPECT_EQ(SeekPos(), 6);
  Key(Qt::Key_Comma);
  Key(Qt::Key_Comma);
  EXPECT_EQ(Now(), 4);
  EXPECT_EQ(StatusText(0), "4/30 Frames/Total");
  // Within the movie: not before the first frame, not past the last.
  SeekBar(TB_TOP, 0);
  Key(Qt::Key_Comma);
  EXPECT_EQ(Now(), 0);
  SeekBar(TB_BOTTOM, 30);
  Key(Qt::Key_Period);
  EXPECT_EQ(Now(), 29);
  Key(Qt::Key_Comma);
  EXPECT_EQ(Now(), 28);
  // Mute: the control plays silence, the volume setting stays; again, or a
  // volume step, brings the volume back.
  Key(Qt::Key_M);
  EXPECT_TRUE(Checked(IDM_MUTE));
  EXPECT_EQ(Work()->nVolume.load(), 0);
  EXPECT_EQ(g_app.nVolume, 256);
  EXPECT_EQ(Setting("VOL"), std::nullopt);
  Key(Qt::Key_M);
  EXPECT_FALSE(Checked(IDM_MUTE));
  EXPECT_EQ(Work()->nVolume.load(), 256);
  Key(Qt::Key_M);
  Key(Qt::Key_Down);
  EXPECT_FALSE(Checked(IDM_MUTE));
  EXPECT_EQ(Work()->nVolume.load(), 240);
  // Muted while playing, the next block heard is silent already.
  Command(IDM_PLAY);
  ASSERT_TRUE(Work()->bPlaying.load());
  Key(Qt::Key_M);
  size_t before = devices_->Played().size();
  PlayBlocks(1);
  std::vector<uint8_t> played = devices_->Played();
  ASSERT_GT(played.size(), before);
  EXPECT_TRUE(std::all_of(played.begin() + static_cast<std::ptrdiff_t>(before), played.end(),
                          [](uint8_t b) { return b == 128; }));
  Key(Qt::Key_M);
  Command(IDM_PAUSE);
  // A held Right steps now and then every tick of the main window's 100 ms
  // timer (not at the keyboard's repeat rate), until it is released.
  SeekBar(TB_TOP, 0);
  QWidget* window = MainWidget();
  QTest::keyPress(window, Qt::Key_Right);
  EXPECT_EQ(Now(), 10);
  EXPECT_TRUE(HasTimer(g_app.hwndMain, IDM_FORWARD));
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(window, &repeat);
  EXPECT_EQ(Now(), 10);  // the keyboard's repeat is not a step
  SendMessage(g_app.hwndMain, WM_TIMER, IDM_FORWARD, 0);
  EXPECT_EQ(Now(), 20);
  QTest::keyRelease(window, Qt::Key_Right);
  EXPECT_FALSE(HasTimer(g_app.hwndMain, IDM_FORWARD));
  // Without a file the steps do nothing.
  Command(IDM_CLOSE);
  EXPECT_FALSE(Enabled(IDM_NEXTFRAME));
  Key(Qt::Key_Period);
  EXPECT_EQ(StatusText(0), "");
}

TEST_F(KeyboardTest, WheelOverThePictureChangesTheVolume) {
  ASSERT_EQ(Start(), 0);
  // A wheel turned over the picture reaches the frame (the picture leaves
  // it to its parent; Qt hands only real wheel events on, so the test gives
  // it to the frame itself).
  QWidget* frame = WidgetOf(g_app.hwndFrame);
  auto wheel = [&](int delta) {
    QPointF at(10, 10);
    QWheelEvent event(at, frame->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(frame, &event);
  };
  wheel(-120);
  EXPECT_EQ(g_app.nVolume, 240);
  wheel(-60);  // half a notch: nothing yet
  EXPECT_EQ(g_app.nVolume, 240);
  wheel(-60);
  EXPECT_EQ(g_app.nVolume, 224);
  wheel(240);
  EXPECT_EQ(g_app.nVolume, 256);
  EXPECT_EQ(Setting("VOL"), "256");
}

TEST_F(KeyboardTest, FullScreenShowsThePictureAloneAndEscLeavesIt) {
  std::string path = MakeZeb("f.zeb", 50);
  WriteSettings({"ASPECT=0"});
  ASSERT_EQ(Start({path}), 0);
  Command(IDM_SIZE2);
  std::string before = SettingsText();
  QSize window = MainWidget()->size();
  for (int way = 0; way < 2; ++way) {
    if (way == 0)
      Key(Qt::Key_F11);
    else
      QTest::mouseDClick(WidgetOf(g_app.hwndControl), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return MainWidget()->isFullScreen(); })) << way;
    ProcessEvents();
    // The whole screen, also where no window manager does it (an X server
    // alone: run with QT_QPA_PLATFORM=xcb).
    EXPECT_TRUE(WaitFor([&] { return MainWidget()->geometry() == MainWidget()->screen()->geometry(); }))
        << way << ": " << MainWidget()->width() << "x" << MainWidget()->height();
    EXPECT_EQ(FrameSize(), MainWidget()->size()) << way;
    EXPECT_FALSE(MenuBarOf(MainWidget())->isVisible());
    for (HWND bar : {g_app.hwndSeek, g_app.hwndPanel, g_app.hwndStatus}) EXPECT_FALSE(WidgetOf(bar)->isVisible());
    // The picture keeps the MSX proportion, centred, black around it.
    PicRect fit = FitPicture(0, FrameSize().width(), FrameSize().height(), 10, 8);
    EXPECT_EQ(WidgetOf(g_app.hwndControl)->geometry(), QRect(fit.x, fit.y, fit.w, fit.h));
    EXPECT_TRUE(Work()->bPlaying.load());
    if (way == 0)
      Key(Qt::Key_Escape);
    else
      QTest::mouseDClick(WidgetOf(g_app.hwndControl), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !MainWidget()->isFullScreen(); })) << way;
    ProcessEvents();
    EXPECT_EQ(FrameSize(), QSize(320, 212)) << way;
    EXPECT_EQ(MainWidget()->size(), window) << way;
    EXPECT_EQ(CheckedSize(), 2);
    EXPECT_TRUE(MenuBarOf(MainWidget())->isVisible());
    EXPECT_EQ(SettingsText(), before) << way;  // full screen is not a size to keep
  }
  Key(Qt::Key_Escape);  // not full screen: nothing
  EXPECT_FALSE(MainWidget()->isFullScreen());
}

// ------------------------------------------------------- recent files

std::vector<std::string> FileMenu(QMainWindow* window) {
  std::vector<std::string> rows;
  QMenu* file = MenuBarOf(window)->actions().value(0)->menu();
  for (QAction* a : file->actions()) rows.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return rows;
}

TEST_F(AppTest, RecentFilesAndTheLastFolderAreKept) {
  // An old settings file: its lines stay as they are.
  std::vector<std::string> old = {"; my settings", "VOL=128", "MONO=1", "RATEH=10"};
  WriteSettings(old);
  std::string a = MakeZeb("a.zeb", 3), b = MakeZeb("b & c.zeb", 3);
  std::filesystem::create_directories(dir_.path() / "sub");
  std::string d = MakeZeb("sub/d.zeb", 3);
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(FileMenu(MainWidget()), (std::vector<std::string>{"&Open...", "&Close", "-", "E&xit"}));
  openDialogAnswers_ = {""};
  Command(IDM_OPEN);
  ASSERT_EQ(openDialogFolders_.size(), 1u);
  EXPECT_EQ(openDialogFolders_[0], "");  // nothing opened yet: the dialog's own choice
  for (const std::string& path : {a, b, d, a}) SendMessage(g_app.hwndMain, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(path.c_str()));
  ProcessEvents();
  EXPECT_EQ(Setting("RECENT1"), a);
  EXPECT_EQ(Setting("RECENT2"), d);
  EXPECT_EQ(Setting("RECENT3"), b);
  EXPECT_EQ(Setting("RECENT4"), std::nullopt);
  EXPECT_EQ(Setting("LASTDIR"), dir_.path().string());
  EXPECT_EQ(FileMenu(MainWidget()),
            (std::vector<std::string>{"&Open...", "&Close", "-", "&1 " + a, "&2 " + d,
                                      "&3 " + dir_.File("b && c.zeb"), "-", "E&xit"}));
  // Every old line is still there, in its order.
  std::string text = SettingsText();
  size_t at = 0;
  for (const std::string& line : old) {
    size_t found = text.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found + line.size();
  }
  // Choosing an item opens it; the dialog starts in the last file's folder.
  Action(IDM_RECENT1 + 1)->trigger();
  ProcessEvents();
  EXPECT_EQ(Title(), "d.zeb - " + std::string(kTitle));
  openDialogAnswers_ = {""};
  Command(IDM_OPEN);
  EXPECT_EQ(openDialogFolders_.back(), (dir_.path() / "sub").string());
  // At most four, the newest first; kept for the next start.
  std::string e = MakeZeb("e.zeb", 3), f = MakeZeb("f.zeb", 3);
  for (const std::string& path : {e, f}) SendMessage(g_app.hwndMain, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(path.c_str()));
  ShutDownZebView();
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(FileMenu(MainWidget()),
            (std::vector<std::string>{"&Open...", "&Close", "-", "&1 " + f, "&2 " + e, "&3 " + d,
                                      "&4 " + a, "-", "E&xit"}));
  openDialogAnswers_ = {""};
  Command(IDM_OPEN);
  EXPECT_EQ(openDialogFolders_.back(), dir_.path().string());
  // A recent file that has gone away: named in the message and taken off
  // the list, in the file too.
  std::filesystem::remove(f);
  Action(IDM_RECENT1)->trigger();
  ProcessEvents();
  EXPECT_EQ(boxes_, (std::vector<std::string>{"ZEB CONTROL: Cannot open file\n" + f}));
  EXPECT_EQ(Title(), kTitle);
  EXPECT_EQ(FileMenu(MainWidget()),
            (std::vector<std::string>{"&Open...", "&Close", "-", "&1 " + e, "&2 " + d, "&3 " + a,
                                      "-", "E&xit"}));
  EXPECT_EQ(Setting("RECENT1"), e);
  EXPECT_EQ(Setting("RECENT3"), a);
  EXPECT_EQ(Setting("RECENT4"), "");
}

// A file that opens but cannot play (another kind of file) and a file that
// cannot be opened leave the recent files as they were.
TEST_F(AppTest, FilesThatFailToOpenOrToPlayAreNotRemembered) {
  std::string good = MakeZeb("good.zeb", 3), bad = MakeZeb("bad.zeb", 3, 0);
  std::string avi = dir_.File("movie.avi");
  std::ofstream(avi) << std::string(3 * 15360, '\x7f');
  ASSERT_EQ(Start({good}), 0);
  for (const std::string& path : {bad, avi, dir_.File("missing.zeb")}) {
    SendMessage(g_app.hwndMain, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(path.c_str()));
    ProcessEvents();
  }
  EXPECT_EQ(boxes_, (std::vector<std::string>{"ZEB CONTROL: Cannot open file\n" + bad,
                                              "ZEB CONTROL: Cannot open file\n" + avi,
                                              "ZEB CONTROL: Cannot open file\n" + dir_.File("missing.zeb")}));
  EXPECT_EQ(Setting("RECENT1"), good);
  EXPECT_EQ(Setting("RECENT2"), std::nullopt);
  EXPECT_EQ(FileMenu(MainWidget()),
            (std::vector<std::string>{"&Open...", "&Close", "-", "&1 " + good, "-", "E&xit"}));
}

// ------------------------------------------------------------ volume

TEST_F(AppTest, VolumePopUpSitsAtTheButtonAndSetsTheVolume) {
  WriteSettings({"VOL=200"});
  ASSERT_EQ(Start(), 0);
  QTest::mouseClick(Button(IDM_VOLUME), Qt::LeftButton);
  HWND popup = g_panel.hwndVolume;
  ASSERT_NE(popup, nullptr);
  QWidget* widget = WidgetOf(popup);
  RECT T = GetWindowRect(g_panel.hwndToolbar);
  QRect B = Button(IDM_VOLUME)->geometry();
  Point p = VolumePopupPosition(T.left, T.top, B.right() + 1, B.bottom() + 1, ScreenAreaOf(g_app.hwndMain));
  EXPECT_EQ(widget->geometry(), QRect(p.x, p.y, 32, 96));
  auto* slider = qobject_cast<QSlider*>(WidgetOf(g_volume.hwndVolumeBar));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->orientation(), Qt::Vertical);
  EXPECT_EQ(slider->value(), 56);
  EXPECT_TRUE(widget->rect().contains(slider->geometry()));
  // One at a time; the main window has no such command.
  Command(IDM_VOLUME);
  PanelCommand(IDM_VOLUME);
  EXPECT_EQ(g_panel.hwndVolume, popup);
  // Top: full volume; bottom: silence.
  struct Case {
    int action, volume;
  } cases[] = {{QAbstractSlider::SliderToMinimum, 256}, {QAbstractSlider::SliderToMaximum, 0},
               {QAbstractSlider::SliderSingleStepSub, 1}};
  for (const Case& c : cases) {
    slider->triggerAction(static_cast<QAbstractSlider::SliderAction>(c.action));
    EXPECT_EQ(g_app.nVolume, c.volume);
    EXPECT_EQ(Work()->nVolume.load(), c.volume);
    EXPECT_EQ(Setting("VOL"), std::to_string(c.volume));
  }
}

// With the window at a corner of the screen, the pop-up and the adjustment
// dialog still stand wholly on the screen.
TEST_F(AppTest, PopUpAndDialogStayInsideTheScreen) {
  ASSERT_EQ(Start(), 0);
  Area area = ScreenAreaOf(g_app.hwndMain);
  QRect screen(area.left, area.top, area.right - area.left, area.bottom - area.top);
  QMainWindow* window = MainWidget();
  for (QPoint corner : {QPoint(screen.right() - window->frameGeometry().width() + 1,
                               screen.bottom() - window->frameGeometry().height() + 1),
                        QPoint(screen.right() - 40, screen.top())}) {
    window->move(corner);
    ProcessEvents();
    PanelCommand(IDM_VOLUME);
    ASSERT_NE(g_panel.hwndVolume, nullptr);
    EXPECT_TRUE(screen.contains(WidgetOf(g_panel.hwndVolume)->geometry()))
        << corner.x() << "," << corner.y();
    SendMessage(g_app.hwndPanel, ZVP_CLOSEVOLUME, 0, 0);
    Command(IDM_ADJUST);
    ASSERT_NE(g_app.hwndAdjust, nullptr);
    EXPECT_TRUE(screen.contains(WidgetOf(g_app.hwndAdjust)->frameGeometry()))
        << corner.x() << "," << corner.y();
    DestroyWindow(g_app.hwndAdjust);
  }
}

TEST_F(AppTest, VolumePopUpClosesWhenIdleOrDeactivated) {
  ASSERT_EQ(Start(), 0);
  PanelCommand(IDM_VOLUME);
  HWND popup = g_panel.hwndVolume;
  ASSERT_TRUE(IsWindow(popup));
  for (int i = 0; i < 39; ++i) SendMessage(popup, WM_TIMER, 1, 0);
  ASSERT_TRUE(IsWindow(popup));
  auto* slider = qobject_cast<QSlider*>(WidgetOf(g_volume.hwndVolumeBar));
  slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // movement starts the count again
  for (int i = 0; i < 39; ++i) SendMessage(popup, WM_TIMER, 1, 0);
  EXPECT_TRUE(IsWindow(popup));
  SendMessage(popup, WM_TIMER, 1, 0);
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(g_panel.hwndVolume, nullptr);

  PanelCommand(IDM_VOLUME);
  popup = g_panel.hwndVolume;
  SendMessage(popup, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(g_panel.hwndVolume, nullptr);

  // Qt closes a pop-up on Esc or a click elsewhere: the same.
  PanelCommand(IDM_VOLUME);
  popup = g_panel.hwndVolume;
  WidgetOf(popup)->close();
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(g_panel.hwndVolume, nullptr);
  ProcessEvents();
  // The idle count runs on a real 100 ms timer.
  PanelCommand(IDM_VOLUME);
  popup = g_panel.hwndVolume;
  EXPECT_TRUE(HasTimer(popup, 1));
  EXPECT_TRUE(WaitFor([&] { return g_volume.nIdleTicks >= 2; }, std::chrono::seconds(3)));
}

// ------------------------------------------------------------ dialogs

QLineEdit* Edit(HWND dialog, int id) { return qobject_cast<QLineEdit*>(WidgetOf(GetDlgItem(dialog, id))); }

TEST_F(AppTest, AdjustDialogAppliesAndSavesEachEditAtOnce) {
  WriteSettings({"BRIGHT=3", "CONTRAST=-4"});
  ASSERT_EQ(Start(), 0);
  Command(IDM_ADJUST);
  HWND dialog = g_app.hwndAdjust;
  ASSERT_NE(dialog, nullptr);
  QWidget* widget = WidgetOf(dialog);
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(widget->windowTitle().toStdString(), "Adjust screen");
  // Opening writes both values.
  EXPECT_EQ(Setting("BRIGHT"), "3");
  EXPECT_EQ(Setting("CONTRAST"), "-4");
  QLineEdit* bright = Edit(dialog, IDC_BRIGHT);
  QLineEdit* contrast = Edit(dialog, IDC_CONTRAST);
  ASSERT_TRUE(bright && contrast);
  EXPECT_EQ(bright->text().toStdString(), "3");
  EXPECT_EQ(contrast->text().toStdString(), "-4");

  struct Typed {
    QLineEdit* edit;
    const char* text;
    const char* key;
    int value;
  } typed[] = {{bright, "40", "BRIGHT", 31},  {bright, "-", "BRIGHT", 0},
               {bright, "", "BRIGHT", 0},     {contrast, "-99", "CONTRAST", -31},
               {contrast, "12abc", "CONTRAST", 12}, {bright, "40", "BRIGHT", 31}};
  for (const Typed& t : typed) {
    t.edit->clear();
    QTest::keyClicks(t.edit, t.text);
    EXPECT_EQ(t.edit->text().toStdString(), t.text);  // kept as typed
    EXPECT_EQ(Setting(t.key), std::to_string(t.value)) << t.text;
    EXPECT_EQ(t.key == std::string("BRIGHT") ? Work()->nBright.load() : Work()->nContrast.load(), t.value);
  }
  // The arrows step from the clamped value.
  auto arrows = WidgetOf(GetDlgItem(dialog, IDC_CONTRAST_UPDOWN))->findChildren<QToolButton*>();
  ASSERT_EQ(arrows.size(), 2);
  QToolButton* up = arrows[0]->arrowType() == Qt::UpArrow ? arrows[0] : arrows[1];
  up->click();
  EXPECT_EQ(contrast->text().toStdString(), "13");
  EXPECT_EQ(Setting("CONTRAST"), "13");
  QTest::keyClick(contrast, Qt::Key_Down);
  EXPECT_EQ(contrast->text().toStdString(), "12");

  // Chosen again while it exists: shown again, nothing re-read.
  Command(IDM_ADJUST);
  EXPECT_EQ(g_app.hwndAdjust, dialog);
  EXPECT_EQ(bright->text().toStdString(), "40");

  // Esc destroys it; the next one reads the current values.
  QTest::keyClick(widget, Qt::Key_Escape);
  ProcessEvents();
  EXPECT_EQ(g_app.hwndAdjust, nullptr);
  EXPECT_FALSE(IsWindow(dialog));
  Command(IDM_ADJUST);
  ASSERT_NE(g_app.hwndAdjust, nullptr);
  EXPECT_EQ(Edit(g_app.hwndAdjust, IDC_BRIGHT)->text().toStdString(), "31");
  // Its Close button destroys it too.
  qobject_cast<QAbstractButton*>(WidgetOf(GetDlgItem(g_app.hwndAdjust, IDCANCEL)))->click();
  EXPECT_EQ(g_app.hwndAdjust, nullptr);
}

TEST_F(AppTest, AdjustDialogKeyboard) {
  ASSERT_EQ(Start(), 0);
  Command(IDM_ADJUST);
  HWND dialog = g_app.hwndAdjust;
  QWidget* widget = WidgetOf(dialog);
  widget->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
  QLineEdit* bright = Edit(dialog, IDC_BRIGHT);
  QLineEdit* contrast = Edit(dialog, IDC_CONTRAST);
  bright->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), contrast);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), WidgetOf(GetDlgItem(dialog, IDCANCEL)));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::AltModifier);  // "&Bright"
  EXPECT_EQ(QApplication::focusWidget(), bright);
  // Enter in an edit does not close it; Esc does.
  QTest::keyClick(bright, Qt::Key_Return);
  EXPECT_EQ(g_app.hwndAdjust, dialog);
  QTest::keyClick(bright, Qt::Key_Escape);
  EXPECT_EQ(g_app.hwndAdjust, nullptr);
}

// Runs `check` on the about box once it is up, then presses `key` in it.
void WithAboutBox(std::function<void(HWND)> check, Qt::Key key, bool* closed) {
  QTimer::singleShot(0, [check, key, closed] {
    HWND box = ActiveModalDialog();
    if (!box) return;
    check(box);
    QWidget* widget = WidgetOf(box);
    if (key == Qt::Key_unknown) {
      qobject_cast<QAbstractButton*>(WidgetOf(GetDlgItem(box, IDC_ABOUT_CLOSE)))->click();
    } else {
      QTest::keyClick(widget, key);
    }
    *closed = !widget->isVisible();
  });
}

TEST_F(AppTest, AboutBoxShowsTheVersionAndClosesOnCloseEnterAndEsc) {
  ASSERT_EQ(Start(), 0);
  for (Qt::Key key : {Qt::Key_unknown, Qt::Key_Return, Qt::Key_Escape}) {
    bool closed = false;
    std::string version, caption, line;
    bool mainDisabled = false;
    WithAboutBox(
        [&](HWND box) {
          version = GetDlgItemText(box, IDC_VERSION, 64);
          caption = WidgetOf(box)->windowTitle().toStdString();
          mainDisabled = !MainWidget()->isEnabled() || QApplication::activeModalWidget() == WidgetOf(box);
          for (QLabel* label : WidgetOf(box)->findChildren<QLabel*>())
            if (label->text().startsWith("ZEBView")) line = label->text().toStdString();
        },
        key, &closed);
    Command(IDM_ABOUT);  // returns when the box has ended
    EXPECT_TRUE(closed) << key;
    EXPECT_EQ(version, "0.4");
    EXPECT_EQ(caption, "About ZEBView");
    EXPECT_EQ(line, "ZEBView -  ZEB player for Windows");
    EXPECT_TRUE(mainDisabled);
    EXPECT_EQ(ActiveModalDialog(), nullptr);
  }
}

// ------------------------------------------------------------ shutdown

TEST_F(AppTest, ExitDestroysEverythingAndEndsTheLoopWithZero) {
  std::string path = MakeZeb("x.zeb", 20);
  ASSERT_EQ(Start({path}), 0);
  Command(IDM_ADJUST);
  PanelCommand(IDM_VOLUME);
  HWND control = g_app.hwndControl, volume = g_panel.hwndVolume, adjust = g_app.hwndAdjust;
  std::string before = SettingsText();
  Command(IDM_EXIT);
  ProcessEvents();
  EXPECT_FALSE(IsWindow(g_app.hwndMain));
  for (HWND h : {control, volume, adjust}) EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(devices_->IsOpen());  // playback stopped with the control
  int code = -1;
  EXPECT_TRUE(QuitReceived(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(SettingsText(), before);  // nothing written at exit
}

TEST_F(AppTest, ClosingTheWindowIsExit) {
  ASSERT_EQ(Start(), 0);
  MainWidget()->close();
  ProcessEvents();
  EXPECT_FALSE(IsWindow(g_app.hwndMain));
  EXPECT_TRUE(QuitReceived());
}

}  // namespace
}  // namespace zebview::testing
