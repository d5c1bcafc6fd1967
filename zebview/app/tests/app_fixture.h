// Runs the whole player headless for a test: a QApplication (offscreen), a
// settings file of its own in a temporary folder, recorded message boxes,
// a replaceable open dialog, the engine's deterministic wave device (blocks
// finish when the test says), ZEB files made on the spot, and helpers that
// read what the user would see.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QSize>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zebview/app/player/app_state.h"
#include "zebview/engine/control_work.h"
#include "zebview/engine/tests/zeb_fixture.h"
#include "zebview/engine/wave_device_test.h"

class QAction;
class QMainWindow;
class QToolButton;

namespace zebview::testing {

class AppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Writes settings before start-up ("KEY=value" lines of the section).
  void WriteSettings(const std::vector<std::string>& lines);
  // Starts the player with these arguments; returns StartZebView's result.
  int Start(const std::vector<std::string>& args = {});
  // A planar ZEB file of `frames` frames (1575 samples each: 10 fps); the
  // frame numbered `badFrame` gets a sample count no frame may have.
  std::string MakeZeb(const std::string& name, int frames, int badFrame = -1);

  // The value of a key in the settings file, if there is one.
  std::optional<std::string> Setting(const char* key) const;
  std::string SettingsText() const;

  // Processes Qt events (and so the posted messages) until `done` holds.
  bool WaitFor(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void ProcessEvents();

  // What the user sees.
  std::string Title() const;
  std::string StatusText(int part) const;
  QSize FrameSize() const;    // the picture area
  QSize PictureSize() const;  // the control inside it
  int CheckedSize() const;    // 1..4, 0 when no size item is checked, -1 for several
  bool Checked(int id) const;
  bool Enabled(int id) const;
  bool ButtonEnabled(int id) const;
  bool ButtonPressed(int id) const;
  int SeekPos() const;
  int SeekMax() const;
  bool SeekEnabled() const;
  QMainWindow* MainWidget() const;
  QAction* Action(int id) const;
  QToolButton* Button(int id) const;

  // The control's work record and the commands the user gives.
  ZEBCTRLWORK* Work() const;
  int Now() const;
  void Command(int id);       // to the main window, as the menu sends it
  void PanelCommand(int id);  // to the panel, as the toolbar sends it
  void SeekBar(unsigned code, int position);
  // Finishes `count` sound blocks of the playing control, one at a time,
  // waiting after each until the position it reports is on the screen.
  void PlayBlocks(int count);

  zeb::testing::TempDir dir_;
  std::string iniPath_;
  std::unique_ptr<zeb::TestWaveDevices> devices_;
  std::vector<std::string> boxes_;  // "caption: text"
  std::vector<std::string> openDialogAnswers_;  // empty string: cancel
  std::vector<std::string> openDialogFolders_;  // where each dialog started
};

}  // namespace zebview::testing
