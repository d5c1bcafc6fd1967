/*
 * Drives the whole player from a test and reads back what it shows. SetUpTestSuite makes the one
 * QApplication the process shares; SetUp then gives the test its own settings path, wave devices,
 * message box recorder and open dialog before Start runs the player, and TearDown undoes this. The
 * helpers mostly go through window messages to the handles in g_app and g_panel, so they are of
 * use after Start. Commands are sent directly, and ProcessEvents or WaitFor then lets the posted
 * work happen.
 */
#include "zebview/app/tests/app_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QThread>
#include <QToolButton>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "zebview/app/player/ini_file.h"
#include "zebview/app/player/main_window.h"
#include "zebview/app/player/panel.h"
#include "zebview/app/player/settings.h"
#include "zebview/app/player/winmain.h"
#include "zebview/app/qt/common_controls.h"
#include "zebview/app/qt/host.h"
#include "zebview/app/qt/menu.h"
#include "zebview/engine/protocol.h"
#include "zebview/sdl/wave_device_sdl.h"

// Fontconfig, and the D-Bus connection Qt opens on a real X server, keep a
// few allocations until exit on purpose; the leak checker of sanitizer
// builds should not count them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace zebview::testing {

namespace {
// QApplication keeps references to argc and argv, so these must live as long as it does.
int g_argc = 1;
char g_arg0[] = "zebview_app_test";
char* g_argv[] = {g_arg0, nullptr};
// The running test. The hooks capture nothing and reach its lists through this pointer; it is null
// between tests.
AppTest* g_current = nullptr;
}  // namespace

void AppTest::SetUpTestSuite() {
  if (!qApp) {
    // Headless, with SDL's silent driver, unless the caller chose otherwise.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Never deleted: later suites find it through qApp and skip this block.
    new QApplication(g_argc, g_argv);
    // Otherwise a test that closes its last window would ask the shared application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallMessagePump();
  }
  // The sound device zebview itself chooses.
  zeb::UseSdlWaveDevice();
}

void AppTest::SetUp() {
  g_current = this;
  iniPath_ = dir_.File("settings/ZEBVIEW.INI");
  // Overrides the search in CreateIniFilePath, so the user's own settings stay untouched.
  setenv(kIniPathVariable, iniPath_.c_str(), 1);
  devices_ = std::make_unique<zeb::TestWaveDevices>();
  zeb::SetMessageBoxHook([](HWND, const std::string& text, const std::string& caption) {
    if (g_current) g_current->boxes_.push_back(caption + ": " + text);
  });
  SetOpenFileDialog([](HWND, const std::string& folder, std::string* path) {
    if (!g_current) return false;
    g_current->openDialogFolders_.push_back(folder);
    // With no answer queued, the dialog counts as cancelled.
    if (g_current->openDialogAnswers_.empty()) return false;
    *path = g_current->openDialogAnswers_.front();
    g_current->openDialogAnswers_.erase(g_current->openDialogAnswers_.begin());
    // An empty answer is taken off the queue as well: with "" and "a.zeb" queued, the first dialog
    // is cancelled and the second returns a.zeb.
    return !path->empty();
  });
}

// The player shuts down first, while the wave devices and hooks are still in place, so a message
// box shown on the way out is still recorded. The open dialog hook stays installed, but answers
// false once g_current is null.
void AppTest::TearDown() {
  ShutDownZebView();
  devices_.reset();
  zeb::SetMessageBoxHook(nullptr);
  unsetenv(kIniPathVariable);
  g_current = nullptr;
}

void AppTest::WriteSettings(const std::vector<std::string>& lines) {
  std::filesystem::create_directories(std::filesystem::path(iniPath_).parent_path());
  // Opening truncates the file, so a second call replaces the earlier settings.
  std::ofstream out(iniPath_);
  out << "[ZEBVIEW]\n";
  for (const std::string& line : lines) out << line << "\n";
}

int AppTest::Start(const std::vector<std::string>& args) {
  int code = StartZebView(args, SW_SHOW);
  ProcessEvents();
  return code;
}

std::string AppTest::MakeZeb(const std::string& name, int frames, int badFrame) {
  std::string path = dir_.File(name);
  std::ofstream out(path, std::ios::binary);
  for (int k = 0; k < frames; ++k) {
    // Frames count from 0: badFrame 2 spoils the third one, and the default -1 matches none.
    auto frame = zeb::testing::MakePlanarFrame(k == badFrame ? 1791 : 1575, static_cast<unsigned>(k));
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
  }
  return path;
}

std::optional<std::string> AppTest::Setting(const char* key) const {
  std::string value;
  if (!IniReadString(iniPath_, kIniSection, key, &value)) return std::nullopt;
  return value;
}

std::string AppTest::SettingsText() const {
  std::ifstream in(iniPath_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The condition is checked before the deadline, so it gets at least one try after a round of
// events, even with a timeout of zero. The short sleep keeps the wait from taking a whole
// processor.
bool AppTest::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    QThread::usleep(300);
  }
}

void AppTest::ProcessEvents() {
  // Several passes, so that events raised by one pass can be handled in the next.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::string AppTest::Title() const { return GetWindowText(g_app.hwndMain); }

std::string AppTest::StatusText(int part) const {
  std::string text;
  // The status bar takes a std::string pointer in lParam here, not a character buffer.
  SendMessage(g_app.hwndStatus, SB_GETTEXT, static_cast<WPARAM>(part),
              reinterpret_cast<LPARAM>(&text));
  return text;
}

QSize AppTest::FrameSize() const {
  QWidget* frame = WidgetOf(g_app.hwndFrame);
  return frame ? frame->size() : QSize();
}

QSize AppTest::PictureSize() const {
  QWidget* view = WidgetOf(g_app.hwndControl);
  return view ? view->size() : QSize();
}

int AppTest::CheckedSize() const {
  int found = 0;
  for (int n = 1; n <= 4; ++n)
    if (Checked(IDM_SIZE1 + n - 1)) found = found ? -1 : n;
  return found;
}

bool AppTest::Checked(int id) const {
  QAction* action = Action(id);
  bool shown = action && action->isChecked();
  // Compares the Qt action with the menu's own answer; a mismatch fails the test but lets it run
  // on. A missing action counts as unchecked.
  EXPECT_EQ(shown, IsMenuItemChecked(g_app.hwndMain, id)) << "menu item " << id;
  return shown;
}

bool AppTest::Enabled(int id) const { return IsMenuItemEnabled(g_app.hwndMain, id); }

bool AppTest::ButtonEnabled(int id) const {
  // An id without a button gives 0, so it reads as disabled.
  return SendMessage(g_panel.hwndToolbar, TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0;
}

bool AppTest::ButtonPressed(int id) const {
  return SendMessage(g_panel.hwndToolbar, TB_ISBUTTONCHECKED, static_cast<WPARAM>(id), 0) != 0;
}

int AppTest::SeekPos() const { return static_cast<int>(SendMessage(g_app.hwndSeek, TBM_GETPOS, 0, 0)); }
int AppTest::SeekMax() const {
  return static_cast<int>(SendMessage(g_app.hwndSeek, TBM_GETRANGEMAX, 0, 0));
}
bool AppTest::SeekEnabled() const { return IsWindowEnabled(g_app.hwndSeek); }

QMainWindow* AppTest::MainWidget() const {
  return qobject_cast<QMainWindow*>(WidgetOf(g_app.hwndMain));
}

QAction* AppTest::Action(int id) const { return MenuItemAction(g_app.hwndMain, id); }

QToolButton* AppTest::Button(int id) const { return ToolbarButton(g_panel.hwndToolbar, id); }

ZEBCTRLWORK* AppTest::Work() const {
  return reinterpret_cast<ZEBCTRLWORK*>(GetWindowUserData(g_app.hwndControl));
}

int AppTest::Now() const {
  return static_cast<int>(SendMessage(g_app.hwndControl, ZEB_GETNOWFRAME, 0, 0));
}

void AppTest::Command(int id) {
  SendMessage(g_app.hwndMain, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), 0), 0);
  ProcessEvents();
}

void AppTest::PanelCommand(int id) {
  // The same wParam and lParam a click on the toolbar button sends.
  SendMessage(g_app.hwndPanel, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED),
              reinterpret_cast<LPARAM>(g_panel.hwndToolbar));
  ProcessEvents();
}

void AppTest::SeekBar(unsigned code, int position) {
  // The position goes to the slider first, because the scroll message carries 0 in its place and a
  // receiver has to ask the slider. TBM_SETPOS alone does not notify the parent, hence the message
  // sent by hand. Events are not processed here; the caller does that.
  SendMessage(g_app.hwndSeek, TBM_SETPOS, 1, position);
  SendMessage(g_app.hwndMain, WM_HSCROLL, MAKEWPARAM(code, 0),
              reinterpret_cast<LPARAM>(g_app.hwndSeek));
}

// Expects a block to advance the position by one frame. A failed ASSERT ends this function but not
// the calling test.
void AppTest::PlayBlocks(int count) {
  for (int i = 0; i < count; ++i) {
    // Read before the block finishes, since the expected text builds on it: at frame 4 of 10, the
    // status must become "5/10 Frames/Total".
    int before = Now();
    ASSERT_EQ(devices_->Finish(1), 1u) << "block " << i;
    int length = static_cast<int>(SendMessage(g_app.hwndControl, ZEB_GETLENGTH, 0, 0));
    std::string expected = std::to_string(before + 1) + "/" + std::to_string(length) + " Frames/Total";
    ASSERT_TRUE(WaitFor([&] { return StatusText(0) == expected; })) << expected << " vs " << StatusText(0);
  }
}

}  // namespace zebview::testing
