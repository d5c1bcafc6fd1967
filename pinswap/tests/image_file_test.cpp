/*
 * Checks reading and writing of image files on real entries in a temporary folder: plain and
 * sparse files, links, pipes and the folder itself. ExamineFile yields a length and
 * ImageLengthMessage judges it; ReadImageFile applies the limits again, because a file can change
 * between the two steps. WriteFileReplacing is judged by the contents and by what else it leaves
 * in the folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "pinswap/core/image_file.h"
#include "pinswap/core/messages.h"
#include "test_util.h"

namespace pinswap {
namespace {

using test::MakeSparseFile;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(ImageFile, ExamineAndRead) {
  TempDir dir;
  WriteBytes(dir.File("2k.rom"), std::string(2048, 'x'));
  WriteBytes(dir.File("odd.rom"), std::string(1000, 'x'));
  WriteBytes(dir.File("empty.rom"), std::string());

  uint64_t length = 0;
  EXPECT_TRUE(ExamineFile(dir.File("2k.rom"), length));
  EXPECT_EQ(length, 2048u);
  EXPECT_TRUE(ExamineFile(dir.File("empty.rom"), length));
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(ExamineFile(dir.File("missing.rom"), length));
  EXPECT_FALSE(ExamineFile(dir.path(), length)) << "a folder is no image";
  EXPECT_FALSE(ExamineFile("", length));

  // An empty path is refused by ExamineFile but reads as an empty image, while a missing file
  // fails in both.
  struct Case {
    std::string path;
    ImageReadResult expected;
    size_t size;
    const char* message;
  } cases[] = {
      {dir.File("2k.rom"), ImageReadResult::Ok, 2048, ""},
      {dir.File("empty.rom"), ImageReadResult::Ok, 0, ""},
      {"", ImageReadResult::Ok, 0, ""},
      {dir.File("odd.rom"), ImageReadResult::NotWholeKb, 0, kMsgReadError},
      {dir.File("missing.rom"), ImageReadResult::ReadError, 0, kMsgReadError},
      {dir.path(), ImageReadResult::ReadError, 0, kMsgReadError},
  };
  for (const Case& c : cases) {
    // The old contents show that a read replaces the vector and that a failed one empties it.
    std::vector<uint8_t> image = {1, 2, 3};
    const ImageReadResult r = ReadImageFile(c.path, image);
    EXPECT_EQ(r, c.expected) << c.path;
    EXPECT_EQ(image.size(), c.size) << c.path;
    EXPECT_STREQ(ImageReadMessage(r), c.message);
  }
}

// What 24 address lines reach is the largest image; a larger file is refused
// by its length, before anything is read (sparse files: no room, no time).
TEST(ImageFile, ImagesLargerThan24AddressLinesReachAreRefused) {
  TempDir dir;
  struct Case {
    uint64_t size;
    std::string message;
    ImageReadResult read;
  } cases[] = {
      {kMaxImageBytes, "", ImageReadResult::Ok},
      {kMaxImageBytes + 1024,
       "A imagem tem 16385 kB, mas as 24 vias de endereço alcançam no máximo 16384 kB.",
       ImageReadResult::TooLarge},
      {uint64_t{2} << 30,
       "A imagem tem 2097152 kB, mas as 24 vias de endereço alcançam no máximo 16384 kB.",
       ImageReadResult::TooLarge},
      {(uint64_t{2} << 30) + 1, kMsgSizeNotKb, ImageReadResult::NotWholeKb},
  };
  // The last size is both too large and one byte over a whole kB; the kB check wins, so it gives
  // NotWholeKb. The size before it is 2^31 bytes, and divided by 1024 that is the 2097152 kB of
  // the message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string path = dir.File("big.rom");
    // GTEST_SKIP returns from the whole test, so later sizes and the checks after the loop are
    // left out too.
    if (!MakeSparseFile(path, c.size)) GTEST_SKIP() << "the file system holds no sparse file of " << c.size;
    uint64_t length = 0;
    ASSERT_TRUE(ExamineFile(path, length));
    EXPECT_EQ(length, c.size);
    EXPECT_EQ(ImageLengthMessage(length), c.message);
    std::vector<uint8_t> image = {1};
    EXPECT_EQ(ReadImageFile(path, image), c.read);
    EXPECT_EQ(image.size(), c.read == ImageReadResult::Ok ? c.size : 0u);
    // Grown past the limit after being accepted: a read error, as for a
    // file that stopped being whole kB.
    if (c.read == ImageReadResult::TooLarge) {
      EXPECT_STREQ(ImageReadMessage(c.read), kMsgReadError);
    }
  }
  EXPECT_EQ(ImageLengthMessage(0), "");
  EXPECT_EQ(ImageLengthMessage(1000), kMsgSizeNotKb);
}

TEST(ImageFile, WriteCreatesAndReplaces) {
  TempDir dir;
  const std::string path = dir.File("out.rom");
  EXPECT_TRUE(WriteFileReplacing(path, std::string_view("first")));
  EXPECT_EQ(ReadBytes(path), "first");
  // A mode set by hand shows whether the next write carries it over; a new file put in its place
  // would otherwise keep the mode it was created with.
  chmod(path.c_str(), 0640);
  EXPECT_TRUE(WriteFileReplacing(path, std::string_view("second, longer")));
  EXPECT_EQ(ReadBytes(path), "second, longer");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
  EXPECT_TRUE(WriteFileReplacing(path, std::string_view("")));
  EXPECT_EQ(ReadBytes(path), "");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.rom"}) << "no temporary file left";
}

TEST(ImageFile, WriteThroughASymbolicLink) {
  TempDir dir;
  WriteBytes(dir.File("real.rom"), std::string("old"));
  // The target is relative to the link's own folder, so it must not be resolved against the
  // working directory.
  ASSERT_EQ(symlink("real.rom", dir.File("link.rom").c_str()), 0);
  EXPECT_TRUE(WriteFileReplacing(dir.File("link.rom"), std::string_view("new")));
  EXPECT_EQ(ReadBytes(dir.File("real.rom")), "new");
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report a regular file.
  ASSERT_EQ(lstat(dir.File("link.rom").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
}

TEST(ImageFile, WriteFailures) {
  TempDir dir;
  EXPECT_FALSE(WriteFileReplacing(dir.File("no/such/folder.rom"), std::string_view("x")));
  EXPECT_FALSE(WriteFileReplacing(dir.path(), std::string_view("x"))) << "a folder is not replaced";
  EXPECT_FALSE(WriteFileReplacing("", std::string_view("x")));
  // A failed write leaves neither a temporary file nor newly made parent folders.
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(ImageFile, NamedPipesAreRefusedWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.rom");
  // Opening a pipe for reading normally blocks until a writer opens it. None does here, so a plain
  // blocking open in one of the calls below would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  uint64_t length = 0;
  EXPECT_FALSE(ExamineFile(fifo, length));
  std::vector<uint8_t> image;
  EXPECT_EQ(ReadImageFile(fifo, image), ImageReadResult::ReadError);
  std::string text;
  EXPECT_FALSE(ReadWholeFile(fifo, text, 1024));
}

}  // namespace
}  // namespace pinswap
