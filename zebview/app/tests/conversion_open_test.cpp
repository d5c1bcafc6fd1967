// The player with the conversion window installed: a movie opened from the
// command line, File > Open or dropped opens a conversion window and the
// ZEB file playing goes on; ZEB files and other files open as before; a
// conversion made whole opens in the player.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <fstream>

#include "zebconv/tests/test_support.h"
#include "zebview/app/player/app_state.h"
#include "zebview/app/player/main_window.h"
#include "zebview/app/qt/conversion_window.h"
#include "zebview/app/qt/host.h"
#include "zebview/app/tests/app_fixture.h"

namespace zebview::testing {
namespace {

const std::string kTitle = "ZEB player for Windows";

class ConversionOpenTest : public AppTest {
 protected:
  void TearDown() override {
    for (ConversionWindow* w : Windows()) delete w;
    SetMovieOpener(nullptr);
    AppTest::TearDown();
  }
  static std::vector<ConversionWindow*> Windows() {
    std::vector<ConversionWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* c = qobject_cast<ConversionWindow*>(w)) found.push_back(c);
    }
    return found;
  }
};

TEST_F(ConversionOpenTest, MoviesOpenTheConversionWindowZebFilesPlay) {
  const std::string movie = dir_.File("phone.mp4");
  ASSERT_TRUE(zebconv::testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1",
                                           "-c:v", "mpeg4", movie}));
  const std::string zeb = MakeZeb("good.zeb", 20);
  InstallConversionWindow();
  // From the command line: the window, and the player stays empty.
  ASSERT_EQ(Start({movie}), 0);
  ProcessEvents();
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_TRUE(Windows()[0]->Opened());
  EXPECT_FALSE(Enabled(IDM_CLOSE));
  EXPECT_TRUE(boxes_.empty());

  // A ZEB file plays as before; a movie dropped on the player then opens a
  // second window and the ZEB file goes on.
  SendMessage(g_app.hwndMain, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(zeb.c_str()));
  PlayBlocks(2);
  SendMessage(g_app.hwndMain, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({movie})), 0);
  ProcessEvents();
  EXPECT_EQ(Windows().size(), 2u);
  EXPECT_EQ(Title(), "good.zeb - " + kTitle);
  EXPECT_TRUE(Work()->bPlaying);

  // A ZEB file under another name plays as before, though FFmpeg would
  // read a .bin file as binary text art.
  const std::string bin = dir_.File("good.bin");
  std::filesystem::copy_file(zeb, bin);
  SendMessage(g_app.hwndMain, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(bin.c_str()));
  PlayBlocks(1);
  EXPECT_EQ(Title(), "good.bin - " + kTitle);
  EXPECT_EQ(Windows().size(), 2u);

  // A file the converter does not read is refused as before.
  const std::string text = dir_.File("notes.txt");
  std::ofstream(text) << std::string(2 * 15360, '\x7f');
  SendMessage(g_app.hwndMain, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(text.c_str()));
  ProcessEvents();
  EXPECT_EQ(boxes_, (std::vector<std::string>{"ZEB CONTROL: Cannot open file\n" + text}));
  EXPECT_EQ(Windows().size(), 2u);

  // A whole conversion opens in the player and plays.
  ConversionWindow* window = Windows()[0];
  window->SetQuietErrors(true);
  window->ConvertTo(dir_.File("phone.zeb"));
  ASSERT_TRUE(WaitFor([&] { return !window->Converting(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(window->LastRunOk()) << window->LastRunMessage();
  ASSERT_TRUE(WaitFor([&] { return Title() == "phone.zeb - " + kTitle; }));
  EXPECT_TRUE(Enabled(IDM_CLOSE));

  // Closing the windows (as the player does when it quits) in the middle of
  // a run leaves no file.
  window->StopAfterFrames(0);
  window->ConvertTo(dir_.File("again.zeb"));
  ASSERT_TRUE(window->Converting());
  CloseConversionWindows();
  EXPECT_TRUE(Windows().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("again.zeb")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File(".again.zeb.partial")));
}

}  // namespace
}  // namespace zebview::testing
