/*
 * Checks the bytes a ZebWriter builds in memory and leaves on disk. Most tests open a file in a
 * temporary folder, make a frame from a known picture and ramp of samples, and compare the result
 * with the expected layout: 13568 picture bytes followed by sound, or both woven together line by
 * line. Frames must be made before they are written, and the file must be open before either. The
 * later tests swap the lock call, open devices or use a missing folder to see how opening and
 * writing fail.
 */
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "zebconv/encode.h"
#include "zebconv/tests/test_support.h"
#include "zebconv/zeb_writer.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using zebformat::kFrameBytes;

// Values run from 1 to 251 and then start again, so a sample is never 0 and cannot be mistaken for
// padding. Index 250 gives 251, index 251 gives 1.
std::vector<uint8_t> Samples(int count) {
  std::vector<uint8_t> s(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) s[i] = static_cast<uint8_t>(1 + i % 251);
  return s;
}

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> p(128 * 106 * 3);
  // 7 is odd, so the low byte passes through all 256 values before it repeats.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7);
  return p;
}

// The steps of one writer, under their names.
class ZebWriterTest : public ::testing::Test {
 protected:
  bool OpenZebFile(const char* path, bool interleaved) { return writer_.OpenZebFile(path, interleaved); }
  void CloseZebFile() { writer_.CloseZebFile(); }
  bool MakeZebFrame(const uint8_t* picture, int w, int h, const uint8_t* sound, int count,
                    bool dither, bool mono) {
    return writer_.MakeZebFrame(picture, w, h, sound, count, dither, mono);
  }
  bool WriteZebFrame() { return writer_.WriteZebFrame(); }
  const uint8_t* ZebOutputFrame() const { return writer_.ZebOutputFrame(); }
  // gtest builds a new fixture for each test, so no open file or half-made frame carries over.
  ZebWriter writer_;
  testing::TempDir dir_;
};

TEST_F(ZebWriterTest, PlanarFrame) {
  ASSERT_TRUE(OpenZebFile(dir_.File("a.zeb").c_str(), false));
  std::vector<uint8_t> pic = Picture(), sound = Samples(1789);
  // The 0 comes last on purpose: the same writer has just held 1789 samples, and the loop below
  // finds any that were not cleared.
  for (int count : {1575, 1750, 1789, 0}) {
    ASSERT_TRUE(MakeZebFrame(pic.data(), 128, 106, sound.data(), count, false, false));
    const uint8_t* f = ZebOutputFrame();
    std::array<uint8_t, zebformat::kPictureBytes> expect{};
    // The encoder is called directly for the expected bytes, so this test judges where the writer
    // puts them, not the colours.
    EncodeYJK(expect.data(), pic.data(), 128, 106);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), f));
    EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + count, f + 13568));
    for (size_t i = 13568 + count; i < zebformat::kCountOffset; ++i) ASSERT_EQ(f[i], 0) << i;
    EXPECT_EQ(zebformat::GetSampleCount(f), count);
  }
}

TEST_F(ZebWriterTest, InterleavedFrameReadsBackAsPlanar) {
  ASSERT_TRUE(OpenZebFile(dir_.File("a.zeb").c_str(), true));
  std::vector<uint8_t> pic = Picture(), sound = Samples(1789);
  // 106 lines of 12 samples hold 1272. The counts lie below, at and above that: 1050 leaves line
  // positions empty, 1313 puts 41 samples after the lines.
  for (int count : {1050, 1272, 1312, 1313, 1431, 1789}) {
    ASSERT_TRUE(MakeZebFrame(pic.data(), 128, 106, sound.data(), count, true, false));
    const uint8_t* f = ZebOutputFrame();
    EXPECT_EQ(zebformat::GetSampleCount(f), count);
    // Each line: a sample, then 11 picture bytes, 11 times; a sample and 7.
    std::array<uint8_t, kFrameBytes> planar{};
    zebformat::InterleavedToPlanar(planar.data(), f, static_cast<unsigned>(count));
    std::array<uint8_t, zebformat::kPictureBytes> expect{};
    EncodeYJKDither(expect.data(), pic.data(), 128, 106);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), planar.begin())) << count;
    EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + count, planar.begin() + 13568)) << count;
    // Line positions past the count hold 0; so do the bytes after the rest.
    for (int i = count; i < 1272; ++i) ASSERT_EQ(planar[13568 + i], 0) << count << " " << i;
    // A line is 11 * 12 + 8 = 140 bytes, so samples 0, 1 and 11 stand at 0, 12 and 132, and sample
    // 12 opens the next line at 140.
    EXPECT_EQ(f[0], sound[0]);
    EXPECT_EQ(f[12], sound[1]);
    EXPECT_EQ(f[132], sound[11]);
    EXPECT_EQ(f[140], sound[12]);
    size_t restEnd = 14840 + (count > 1272 ? count - 1272 : 0);
    for (size_t i = restEnd; i < zebformat::kCountOffset; ++i) ASSERT_EQ(f[i], 0) << i;
  }
}

TEST_F(ZebWriterTest, TooManySamplesFail) {
  ASSERT_TRUE(OpenZebFile(dir_.File("a.zeb").c_str(), false));
  std::vector<uint8_t> pic = Picture(), sound = Samples(2000);
  // One more than the 1789 that fit. The buffer holds 2000, so only the count can be the reason to
  // refuse.
  EXPECT_FALSE(MakeZebFrame(pic.data(), 128, 106, sound.data(), 1790, false, false));
  EXPECT_FALSE(MakeZebFrame(pic.data(), 128, 106, sound.data(), 1968, false, true));
}

TEST_F(ZebWriterTest, WritesWholeFramesAndReplacesTheFile) {
  std::string path = dir_.File("a.zeb");
  // The old file is longer than three frames, so a missing truncation would show in the size
  // checked below.
  testing::WriteFile(path, std::vector<uint8_t>(100000, 9));
  ASSERT_TRUE(OpenZebFile(path.c_str(), false));
  std::vector<uint8_t> pic = Picture(), sound = Samples(1575);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(MakeZebFrame(pic.data(), 128, 106, sound.data(), 1575, false, true));
    ASSERT_TRUE(WriteZebFrame());
  }
  CloseZebFile();
  std::vector<uint8_t> bytes = testing::ReadFile(path);
  ASSERT_EQ(bytes.size(), 3 * kFrameBytes);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(testing::FrameCount(bytes, i), 1575);
  // Closing twice is harmless; writing without a file fails.
  CloseZebFile();
  EXPECT_FALSE(WriteZebFrame());
}

TEST_F(ZebWriterTest, CannotCreateInAMissingFolder) {
  EXPECT_FALSE(OpenZebFile(dir_.File("missing/a.zeb").c_str(), false));
  EXPECT_FALSE(WriteZebFrame());
}

// Where the file system has no locks, a lock file beside the output keeps a
// second writer out: it is refused and never touches the first one's frames;
// the lock file goes with the close (or a signal's cut), and the next run
// gets in.
int NoLockService(int, int) {
  // The return value says only that the call failed; the reason travels in errno.
  errno = ENOLCK;
  return -1;
}
int LocksNotSupported(int, int) {
  errno = EOPNOTSUPP;
  return -1;
}

TEST_F(ZebWriterTest, WithoutFileLocksALockFileKeepsOthersOut) {
  const std::string path = dir_.File("a.zeb");
  const std::string lock = path + ".lock";
  std::vector<uint8_t> pic = Picture(), sound = Samples(1575);
  for (ZebWriter::LockCall call : {NoLockService, LocksNotSupported}) {
    ZebWriter first, second;
    // Set before opening, because the lock is taken there.
    first.SetLockCall(call);
    second.SetLockCall(call);
    ASSERT_TRUE(first.OpenZebFile(path.c_str(), false));
    EXPECT_TRUE(std::filesystem::exists(lock));
    ASSERT_TRUE(first.MakeZebFrame(pic.data(), 128, 106, sound.data(), 1575, false, true));
    ASSERT_TRUE(first.WriteZebFrame());
    EXPECT_FALSE(second.OpenZebFile(path.c_str(), false));
    EXPECT_TRUE(second.LockFileInTheWay());
    // Writes the same made frame again. The two frames found on disk show that the refused open
    // did not truncate the file.
    ASSERT_TRUE(first.WriteZebFrame());
    EXPECT_EQ(testing::ReadFile(path).size(), 2 * kFrameBytes);
    first.CloseZebFile();
    EXPECT_FALSE(std::filesystem::exists(lock));

    ASSERT_TRUE(second.OpenZebFile(path.c_str(), false));
    EXPECT_FALSE(second.LockFileInTheWay());
    EXPECT_EQ(testing::ReadFile(path).size(), 0u);
    // Must remove the lock file without a close; otherwise the second round of the loop, on the
    // same path, could not open.
    second.CutToWholeFrames();  // what a second stop signal does
    EXPECT_FALSE(std::filesystem::exists(lock));
  }
  // A device is written as it is, with no lock file.
  ZebWriter device;
  device.SetLockCall(NoLockService);
  ASSERT_TRUE(device.OpenZebFile("/dev/null", false));
  EXPECT_FALSE(std::filesystem::exists("/dev/null.lock"));
}

TEST_F(ZebWriterTest, FailedWriteIsReported) {
  // /dev/full takes nothing.
  ASSERT_TRUE(OpenZebFile("/dev/full", false));
  std::vector<uint8_t> pic = Picture(), sound = Samples(10);
  ASSERT_TRUE(MakeZebFrame(pic.data(), 128, 106, sound.data(), 10, false, false));
  // The failure has to show in this call, not first at the close.
  EXPECT_FALSE(WriteZebFrame());
}

}  // namespace
}  // namespace zebconv
