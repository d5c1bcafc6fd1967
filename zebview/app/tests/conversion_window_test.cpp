// The conversion window, headless: a movie made with the ffmpeg tool opened,
// options set through the window, its command line and figures, its preview
// against zebconv's frame, a conversion cancelled halfway (no file; an old
// one stays as it was) and one to the end (byte for byte zebconv's output
// for the command line the window shows).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"
#include "zebview/app/conversion/conversion_model.h"
#include "zebview/app/qt/conversion_window.h"
#include "zebview/engine/draw.h"

namespace zebview {
namespace {

using zebconv::testing::TempDir;

class ConversionWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (qApp == nullptr) {
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
      static int argc = 1;
      static char name[] = "conversion_window_test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
  }

  void SetUp() override {
    movie_ = dir_.File("clip.avi");
    ASSERT_TRUE(zebconv::testing::RunFfmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=6", "-f", "lavfi", "-i",
         "sine=frequency=300:duration=6", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-shortest",
         movie_}));
  }

  // Waits for the window's run to end, the event loop running (the window
  // learns of the end on its timer).
  static void WaitForRun(ConversionWindow& window) {
    for (int i = 0; i < 60000 && window.Converting(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
    ASSERT_FALSE(window.Converting());
  }

  // The choices the tests set: a part, a rate, an encoder and adjustments.
  static ConversionChoices Chosen() {
    ConversionChoices c;
    c.fromMs = 500;
    c.toMs = 3500;
    c.fps = 12;
    c.encoder = EncoderChoice::kQuality;
    c.bright = 10;
    c.adjust = true;
    return c;
  }

  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  TempDir dir_;
  std::string movie_;
};

TEST_F(ConversionWindowTest, ShowsTheCommandLineFiguresAndTheFrameItMakes) {
  ConversionWindow window(movie_, nullptr);
  ASSERT_TRUE(window.Opened()) << window.OpenError();
  ConversionChoices c = Chosen();
  window.SetChoices(c);
  c.movie = movie_;
  c.output = dir_.File("clip.zeb");
  EXPECT_EQ(window.CommandLineText().toStdString(),
            "zebconv " + movie_ + " " + c.output +
                " -FPS12 -ADJUST -FROM0.5 -TO3.5 -QUALITY -BRIGHT10");
  window.SetPreviewTime(2000);
  window.RefreshPreview();
  // 3 s at 12 frames a second; 2 s is 1.5 s into the part: frame 18.
  EXPECT_EQ(window.FiguresText().toStdString(), FiguresText(FiguresOf(36, 12)));
  EXPECT_NE(window.FiguresText().indexOf("552 960 bytes"), -1) << window.FiguresText().toStdString();
  EXPECT_EQ(window.PreviewFrame(), 18);
  EXPECT_NE(window.ScoreText().indexOf("PSNR"), -1);

  // The frame shown is zebconv's frame 18 of that command line, as drawn.
  std::vector<std::string> args = {ZEBCONV_TEST_PROGRAM};
  for (const std::string& a : CommandArguments(c)) args.push_back(a);
  ASSERT_EQ(zebconv::testing::RunProgram(args).code, 0);
  const std::vector<uint8_t> file = zebconv::testing::ReadFile(c.output);
  ASSERT_EQ(file.size(), 36u * zebformat::kFrameBytes);
  std::vector<uint8_t> frame(zebformat::kFrameBytes);
  zebformat::InterleavedToPlanar(frame.data(), file.data() + 18 * zebformat::kFrameBytes,
                                 zebformat::GetSampleCount(file.data() + 18 * zebformat::kFrameBytes));
  std::vector<uint32_t> drawn(zebformat::kPixelCount);
  ComposePicture(drawn.data(), frame.data(), PictureLook{});
  EXPECT_EQ(window.PreviewPixels(), drawn);

  // The slider moved, the event loop running: the preview thread's frame
  // follows (2.5 s into the part: frame 30).
  window.SetPreviewTime(3000);
  for (int i = 0; i < 60000 && window.PreviewFrame() != 30; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  EXPECT_EQ(window.PreviewFrame(), 30);
}

TEST_F(ConversionWindowTest, ConvertsAsItsCommandLineAndCancelsWithoutAFile) {
  std::string opened;
  ConversionWindow window(movie_, [&opened](const std::string& output) { opened = output; });
  ASSERT_TRUE(window.Opened()) << window.OpenError();
  window.SetQuietErrors(true);
  window.SetChoices(Chosen());

  // Cancelled halfway: an old file of that name stays as it was, no other.
  const std::string out = dir_.File("out.zeb");
  zebconv::testing::WriteFile(out, {'o', 'l', 'd'});
  window.StopAfterFrames(10);
  window.ConvertTo(out);
  EXPECT_TRUE(window.Converting());
  WaitForRun(window);
  EXPECT_FALSE(window.LastRunOk());
  EXPECT_EQ(window.LastRunMessage(), "conversion interrupted");
  EXPECT_EQ(zebconv::testing::ReadFile(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Leftovers(), (std::vector<std::string>{"clip.avi", "out.zeb"}));
  EXPECT_TRUE(opened.empty());

  // To the end: zebconv's bytes for the line shown, and the file is opened.
  window.StopAfterFrames(0);
  window.ConvertTo(out);
  WaitForRun(window);
  ASSERT_TRUE(window.LastRunOk()) << window.LastRunMessage();
  EXPECT_EQ(opened, out);
  const std::string line = window.CommandLineText().toStdString();
  ConversionChoices c = Chosen();
  c.movie = movie_;
  c.output = dir_.File("by_zebconv.zeb");
  std::string expectedLine = CommandLine(c);
  expectedLine.replace(expectedLine.find(c.output), c.output.size(), out);
  EXPECT_EQ(line, expectedLine);
  std::vector<std::string> args = {ZEBCONV_TEST_PROGRAM};
  for (const std::string& a : CommandArguments(c)) args.push_back(a);
  ASSERT_EQ(zebconv::testing::RunProgram(args).code, 0);
  EXPECT_EQ(zebconv::testing::ReadFile(out), zebconv::testing::ReadFile(c.output));
  EXPECT_EQ(Leftovers().size(), 3u);
}

TEST_F(ConversionWindowTest, FailuresAreTheConvertersMessages) {
  // Not a movie: the window says why and converts nothing.
  const std::string text = dir_.File("notes.txt");
  zebconv::testing::WriteFile(text, {'h', 'i', '\n'});
  ConversionWindow bad(text, nullptr);
  EXPECT_FALSE(bad.Opened());
  EXPECT_EQ(bad.OpenError(), "can not open " + text);

  ConversionWindow window(movie_, nullptr);
  ASSERT_TRUE(window.Opened());
  window.SetQuietErrors(true);
  // A folder that is not there: the converter's own line, no file.
  const std::string nowhere = dir_.File("none/out.zeb");
  window.ConvertTo(nowhere);
  WaitForRun(window);
  EXPECT_FALSE(window.LastRunOk());
  EXPECT_EQ(window.LastRunMessage(), "can not open '" + nowhere + "'");
  // The movie itself is never the output.
  window.ConvertTo(movie_);
  EXPECT_FALSE(window.Converting());
  EXPECT_EQ(window.LastRunMessage(), "can not open '" + movie_ + "'");
  EXPECT_EQ(Leftovers().size(), 2u);
}

}  // namespace
}  // namespace zebview
