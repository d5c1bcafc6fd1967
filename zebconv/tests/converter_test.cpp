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

#include "zebconv/tests/test_support.h"

namespace zebconv {
namespace {

using testing::AviPicture;
using testing::AviRecipe;
using testing::BuildAvi;
using testing::TempDir;

uint32_t Stripes(int x, int) { return x % 2 == 0 ? 0x203040u : 0xE0D0C0u; }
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
    recipe.soundChunks.assign(10, std::vector<uint8_t>(800, static_cast<uint8_t>(100 + 50 * i)));
    const std::string movie = dir.File(movies[i].first);
    testing::WriteFile(movie, BuildAvi(recipe));
    OneRun run;
    run.movie = movie;
    run.fps = i == 0 ? 10 : 12;
    run.quality = i == 1;
    run.zeb = dir.File("alone" + std::to_string(i) + ".zeb");
    alone.push_back(run);
    run.zeb = dir.File("together" + std::to_string(i) + ".zeb");
    together.push_back(run);
  }
  for (OneRun& run : alone) Convert(run);
  {
    std::vector<std::thread> threads;
    for (OneRun& run : together) threads.emplace_back(Convert, std::ref(run));
    for (std::thread& t : threads) t.join();
  }
  for (size_t i = 0; i < movies.size(); ++i) {
    ASSERT_TRUE(alone[i].ok) << alone[i].out;
    EXPECT_TRUE(together[i].ok) << together[i].out;
    const std::vector<uint8_t> expected = testing::ReadFile(alone[i].zeb);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(testing::ReadFile(together[i].zeb), expected) << movies[i].first;
    // Each console has its own run's lines, and only those.
    EXPECT_NE(together[i].out.find(alone[i].movie + " : 16x12"), std::string::npos)
        << together[i].out;
    EXPECT_EQ(together[i].out.find(alone[1 - i].movie), std::string::npos) << together[i].out;
  }
}

}  // namespace
}  // namespace zebconv
