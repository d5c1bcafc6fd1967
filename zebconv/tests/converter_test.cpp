// The run as an object: two converters in one process share nothing, so
// runs side by side give what each gives alone, and each speaks through
// its own console.
#include "zebconv/converter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zebconv/clip_times.h"
#include "zebconv/tests/test_support.h"

namespace zebconv {
namespace {

using testing::AviPicture;
using testing::AviRecipe;
using testing::BuildAvi;
using testing::TempDir;

// Columns alternate between two colours, so the picture differs from Ramp's in nearly every pixel
// and frames of one run turning up in the other would show.
uint32_t Stripes(int x, int) { return x % 2 == 0 ? 0x203040u : 0xE0D0C0u; }
// The low byte stays below 256 (y = 11 gives 220), while x * 20 passes 255 from x = 13 on: 260
// leaves 4 in the second byte and carries 1 into the third.
uint32_t Ramp(int x, int y) {
  return static_cast<uint32_t>(x * 20) << 8 | static_cast<uint32_t>(y * 20);
}

struct OneRun {
  std::string movie, zeb;
  int fps = 10;
  bool quality = false;
  std::string out;  // the lines its console was given
  bool ok = false;
};

void Convert(OneRun& run) {
  Converter converter;
  converter.console().SetSink([&run](bool, const char* text) { run.out += text; });
  ConvertOptions options;
  options.aviPath = run.movie;
  options.zebPath = run.zeb;
  options.fps = run.fps;
  options.quality = run.quality;
  run.ok = converter.ConvertFile(options);
}

TEST(ConverterTest, RunsSideBySideGiveWhatEachGivesAlone) {
  TempDir dir;
  const std::vector<std::pair<const char*, uint32_t (*)(int, int)>> movies = {{"a.avi", Stripes},
                                                                              {"b.avi", Ramp}};
  std::vector<OneRun> alone, together;
  for (size_t i = 0; i < movies.size(); ++i) {
    AviRecipe recipe;
    recipe.width = 16;
    recipe.height = 12;
    recipe.frames.assign(20, AviPicture(16, 12, movies[i].second));
    recipe.soundChannels = 1;
    recipe.soundRate = 8000;
    // The sound differs too: bytes of 100 for the first movie, 150 for the second.
    recipe.soundChunks.assign(10, std::vector<uint8_t>(800, static_cast<uint8_t>(100 + 50 * i)));
    const std::string movie = dir.File(movies[i].first);
    testing::WriteFile(movie, BuildAvi(recipe));
    OneRun run;
    run.movie = movie;
    run.fps = i == 0 ? 10 : 12;
    run.quality = i == 1;
    run.zeb = dir.File("alone" + std::to_string(i) + ".zeb");
    alone.push_back(run);
    // Only the output name changes, so the two files of one movie can be compared byte for byte.
    run.zeb = dir.File("together" + std::to_string(i) + ".zeb");
    together.push_back(run);
  }
  for (OneRun& run : alone) Convert(run);
  {
    std::vector<std::thread> threads;
    // std::thread copies its arguments, so std::ref is needed to get the results back into
    // `together`, which must not grow while the threads run.
    for (OneRun& run : together) threads.emplace_back(Convert, std::ref(run));
    for (std::thread& t : threads) t.join();
  }
  for (size_t i = 0; i < movies.size(); ++i) {
    ASSERT_TRUE(alone[i].ok) << alone[i].out;
    EXPECT_TRUE(together[i].ok) << together[i].out;
    const std::vector<uint8_t> expected = testing::ReadFile(alone[i].zeb);
    // Two empty outputs would otherwise pass as equal.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(testing::ReadFile(together[i].zeb), expected) << movies[i].first;
    // Each console has its own run's lines, and only those.
    EXPECT_NE(together[i].out.find(alone[i].movie + " : 16x12"), std::string::npos)
        << together[i].out;
    EXPECT_EQ(together[i].out.find(alone[1 - i].movie), std::string::npos) << together[i].out;
  }
}

// -LOUD holds the sound its measuring pass read, up to a limit, for the
// run; beyond it the run decodes the sound again. Either way (or giving up
// part of the way) the file is the same.
TEST(ConverterTest, LoudSoundIsTheSameHeldOrDecodedAgain) {
  TempDir dir;
  const std::string movie = dir.File("tone.mkv");
  ASSERT_TRUE(testing::RunFfmpeg(
      {"-f", "lavfi", "-i", "color=c=gray:s=32x24:r=10:d=4", "-f", "lavfi", "-i",
       "aevalsrc=(0.02+0.1*floor(t))*sin(2*PI*500*t):s=44100:d=4", "-c:v", "mpeg4", "-c:a",
       "flac", "-shortest", movie}));
  for (const char* from : {"", "1.5"}) {
    std::vector<std::vector<uint8_t>> files;
    for (size_t held : {kHeldSoundBytes, size_t{0}, size_t{40000}}) {
      Converter converter;
      converter.console().SetSink([](bool, const char*) {});
      converter.source().sound().SetHeldSoundBytes(held);
      ConvertOptions options;
      options.aviPath = movie;
      options.zebPath = dir.File("out" + std::to_string(held) + ".zeb");
      options.loud = true;
      if (*from != '\0') {
        ASSERT_TRUE(ReadClipTime(from, &options.fromMs));
      }
      ASSERT_TRUE(converter.ConvertFile(options)) << held;
      files.push_back(testing::ReadFile(options.zebPath));
    }
    EXPECT_FALSE(files[0].empty());
    EXPECT_EQ(files[1], files[0]) << from;
    EXPECT_EQ(files[2], files[0]) << from;
  }
}

}  // namespace
}  // namespace zebconv
