// The player's toolkit-free parts: command line, settings file, size
// arithmetic and texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "safewrite/tests/fault_support.h"
#include "zebview/app/player/command_line.h"
#include "zebview/app/player/ini_file.h"
#include "zebview/app/player/layout.h"
#include "zebview/app/player/pending_settings.h"
#include "zebview/app/player/settings_path.h"
#include "zebview/app/player/sharp_scale.h"

using namespace zebview;
namespace fs = std::filesystem;

namespace {

// Filling the buffer with 'x' means an empty result proves that GetZebFile wrote a terminating
// zero itself; a zeroed buffer would hide a missing one. The size must be at least 1, because the
// return reads the buffer as a C string.
std::string FileOf(const std::vector<std::string>& args, size_t size = 260) {
  std::vector<char> buffer(size, 'x');
  EXPECT_EQ(GetZebFile(args, buffer.data(), size), 1);
  return buffer.data();
}

// A later candidate replaces an earlier one, so "first.zeb second.zeb" gives the second. Switches
// and empty arguments are passed over wherever they stand, which is why {"", "x.zeb", ""} still
// gives "x.zeb". With no candidate the result is an empty string, and the call still returns 1.
TEST(GetZebFile, TakesTheLastArgumentThatIsNotASwitch) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{}, ""},
      {{"movie.zeb"}, "movie.zeb"},
      {{"/home/a b/movie one.zeb"}, "/home/a b/movie one.zeb"},  // "/" starts a path
      {{"-x", "movie.zeb"}, "movie.zeb"},
      {{"movie.zeb", "-x"}, "movie.zeb"},
      {{"first.zeb", "second.zeb"}, "second.zeb"},
      {{"say\"hi\".zeb"}, "say\"hi\".zeb"},
      {{"-a", "-b"}, ""},
      {{"", "x.zeb", ""}, "x.zeb"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileOf(c.args), c.file);
}

// The size counts the terminating zero: 260 bytes hold 259 characters, and 1 byte holds only the
// terminator.
TEST(GetZebFile, CutsLongNamesToTheBuffer) {
  std::string longName(300, 'n');
  EXPECT_EQ(FileOf({longName}, 260), std::string(259, 'n'));
  EXPECT_EQ(FileOf({longName}, 1), "");
  // Size 0 leaves no room even for a terminator, so the byte must stay as it was. This case
  // bypasses FileOf, which would read a string from an empty buffer.
  char untouched = 'q';
  EXPECT_EQ(GetZebFile({"a"}, &untouched, 0), 1);
  EXPECT_EQ(untouched, 'q');
}

// Gives each test its own temporary folder and a settings path inside a "sub" folder that SetUp
// does not create. A test that needs the folder beforehand makes it itself, through Put or
// create_directories; the others rely on the writer to make it.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place with the name it chose, so this has to be a writable
    // array rather than a pointer to a literal.
    char pattern[] = "/tmp/zebview_ini_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/sub/ZEBVIEW.INI";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the raw text, so comparisons also cover line ends, blank lines and key order. A file
  // that cannot be opened gives an empty string.
  std::string Contents() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the whole file. The temporary stream is closed at the end of its statement, so the
  // text is on disk before the code under test opens the path. If path_ is a symbolic link, the
  // text goes to the link's target.
  void Put(const std::string& text) {
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream(path_) << text;
  }

  std::string dir_, path_;
};

// The three reads fail at successive stages: no file, then a file without the section (the VOL=5
// under [OTHER] must not be taken), then the section without the key.
TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(IniReadInt(path_, "ZEBVIEW", "VOL", 256), 256);
  Put("[OTHER]\nVOL=5\n");
  EXPECT_EQ(IniReadInt(path_, "ZEBVIEW", "VOL", 256), 256);
  Put("[ZEBVIEW]\nWIDTH=5\n");
  EXPECT_EQ(IniReadInt(path_, "ZEBVIEW", "VOL", 256), 256);
}

// Section and key names match without regard to case, and blanks around the key and value are
// ignored. A key that is present never gives the default, even if its value holds no number: "abc"
// and the empty value both read as 0, while "7abc" reads as 7. Values beyond the range of int stop
// at INT_MAX or INT_MIN instead of wrapping.
TEST_F(IniFileTest, ReadsValuesTheWayAtolDoes) {
  Put("; comment\n[zebview]\r\n vol = -12 \r\nBright=7abc\nCONTRAST=abc\nASPECT=\n"
      "WIDTH=99999999999\nHEIGHT=-99999999999\n[NEXT]\nREPEAT=1\n");
  EXPECT_EQ(IniReadInt(path_, "ZEBVIEW", "VOL", 0), -12);
  EXPECT_EQ(IniReadInt(path_, "ZEBVIEW", "BRIGHT", 0), 7);
  EXPECT_EQ(IniReadInt(path_, "ZEBVIEW", "CONTRAST", 5), 0);
  EXPECT_EQ(IniReadInt(path_, "ZEBVIEW", "ASPECT", 1), 0);
  EXPECT_EQ(IniReadInt(path_, "ZEBVIEW", "WIDTH", 0), INT_MAX);
  EXPECT_EQ(IniReadInt(path_, "ZEBVIEW", "HEIGHT", 0), INT_MIN);
  EXPECT_EQ(IniReadInt(path_, "ZEBVIEW", "REPEAT", 9), 9);  // another section's key
}

TEST_F(IniFileTest, WritingCreatesFolderFileSectionAndKeyThenReplacesInPlace) {
  ASSERT_TRUE(IniWriteString(path_, "ZEBVIEW", "ASPECT", "1"));
  EXPECT_EQ(Contents(), "[ZEBVIEW]\nASPECT=1\n");
  ASSERT_TRUE(IniWriteString(path_, "ZEBVIEW", "VOL", "128"));
  // The lower-case name finds the ASPECT line, and the whole line is replaced where it stands, so
  // the file takes the new spelling and the key stays ahead of VOL.
  ASSERT_TRUE(IniWriteString(path_, "ZEBVIEW", "aspect", "0"));
  EXPECT_EQ(Contents(), "[ZEBVIEW]\naspect=0\nVOL=128\n");
  EXPECT_EQ(IniReadInt(path_, "ZEBVIEW", "ASPECT", 1), 0);
}

TEST_F(IniFileTest, WritingKeepsOtherSectionsAndComments) {
  Put("; mine\n[A]\nX=1\n\n[ZEBVIEW]\nVOL=1\n\n[B]\nY=2\n");
  // A new key goes after the last line of its section but before the blank line that separates it
  // from [B], so the spacing between sections survives.
  ASSERT_TRUE(IniWriteString(path_, "ZEBVIEW", "MONO", "1"));
  ASSERT_TRUE(IniWriteString(path_, "ZEBVIEW", "VOL", "2"));
  EXPECT_EQ(Contents(), "; mine\n[A]\nX=1\n\n[ZEBVIEW]\nVOL=2\nMONO=1\n\n[B]\nY=2\n");
}

// A disk that fills up: the write is reported and the old file stays as it
// was, with nothing left beside it.
TEST_F(IniFileTest, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
  Put("[ZEBVIEW]\nVOL=3\n");
  bool written;
  {
    // The old text is 16 bytes and the added line "WAVEBUFF=4" with its line end takes 11, so the
    // new text needs 27 and cannot fit in 20. The inner braces end the limit before the checks
    // run.
    safewrite::testing::FileSizeLimit full(20);
    written = IniWriteString(path_, "ZEBVIEW", "WAVEBUFF", "4");
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(Contents(), "[ZEBVIEW]\nVOL=3\n");
  // Adds 1 for each regular file in the folder, so a temporary copy left after the failure would
  // make the count 2.
  size_t files = 0;
  for (auto& e : fs::directory_iterator(fs::path(path_).parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// The file keeps what it is: CR LF lines stay CR LF, a link stays a link to
// the real file, and the mode is kept.
TEST_F(IniFileTest, WritingKeepsLineEndsLinksAndMode) {
  fs::create_directories(dir_ + "/real");
  const std::string real = dir_ + "/real/settings.ini";
  std::ofstream(real, std::ios::binary) << "; kept\r\n[ZEBVIEW]\r\nVOL=3\r\n";
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(fs::path(path_).parent_path());
  // A relative link target is resolved from the folder that holds the link, here "sub", so it has
  // to climb one level to reach "real".
  fs::create_symlink("../real/settings.ini", path_);
  ASSERT_TRUE(IniWriteString(path_, "ZEBVIEW", "VOL", "200"));
  // Adds a key that was not there, so the line end of a new line is checked as well as that of a
  // replaced one.
  ASSERT_TRUE(IniWriteString(path_, "ZEBVIEW", "MONO", "1"));
  EXPECT_TRUE(fs::is_symlink(path_));
  std::ifstream in(real, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "; kept\r\n[ZEBVIEW]\r\nVOL=200\r\nMONO=1\r\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A file whose first line ends in LF stays LF.
  Put("[ZEBVIEW]\nVOL=3\r\n");
  // The rewritten VOL line had ended in CR LF, yet it comes out with LF, because the first line
  // decides for the file.
  ASSERT_TRUE(IniWriteString(path_, "ZEBVIEW", "VOL", "4"));
  EXPECT_EQ(Contents(), "[ZEBVIEW]\nVOL=4\n");
}

// Beside a program in a folder the user may not write, an existing settings
// file the user may write is rewritten in place (checked as an ordinary
// user: root may write anywhere).
TEST_F(IniFileTest, AFolderThatMayNotBeWrittenGetsTheFileRewrittenInPlace) {
  Put("[ZEBVIEW]\r\nVOL=3\r\n");
  const std::string folder = fs::path(path_).parent_path();
  // Root passes permission checks, so the write has to run under another id, and that id must own
  // what it touches. dir_ is included because mkdtemp makes it accessible to its owner alone;
  // without the change the other user could not even reach the file.
  if (geteuid() == 0) {
    for (const std::string& p : {dir_, folder, path_})
      ASSERT_EQ(chown(p.c_str(), safewrite::testing::kUnprivilegedId,
                      safewrite::testing::kUnprivilegedId), 0);
  }
  // Read and execute let the user list and enter the folder, but not create, rename or delete
  // entries in it, so a new file cannot be put in place of the old one.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  struct stat before {};
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  EXPECT_TRUE(safewrite::testing::RunUnprivileged(
      [&] { return IniWriteString(path_, "ZEBVIEW", "VOL", "100"); }));
  // Write permission has to come back before TearDown, or an ordinary user could not delete the
  // file in this folder.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(Contents(), "[ZEBVIEW]\r\nVOL=100\r\n");
  struct stat after {};
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  // An unchanged inode number shows that the same file was written to; renaming a new file over it
  // would have changed the number.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(IniFileTest, AFileThatCannotBeReplacedIsReportedAndNothingIsLeftBehind) {
  fs::create_directories(path_);  // a folder where the file should be
  EXPECT_FALSE(IniWriteString(path_, "ZEBVIEW", "VOL", "4"));
  EXPECT_TRUE(fs::is_directory(path_));
  // The one entry expected is the folder standing at path_ itself.
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(fs::path(path_).parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

// Several players writing the settings at once, each its own keys: every
// key arrives (each read-modify-write holds a lock that survives the file
// being renamed over). Real processes, each with its own descriptors.
TEST_F(IniFileTest, WritersAtOnceLoseNoKey) {
  // Four writers with 30 keys make 120 separate read-modify-write rounds on one file. If two
  // rounds overlapped, the later one would write back a text without the other's key.
  constexpr int kWriters = 4, kKeys = 30;
  Put("[ZEBVIEW]\nVOL=3\n");
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "W" + std::to_string(w) + "K" + std::to_string(k);
        // The call stands before "&& ok" so that it still runs after an earlier failure; the other
        // way round, the first failure would skip the remaining writes. The values are distinct
        // because k stays below 1000: writer 2, key 7 stores 2007.
        ok = IniWriteString(path_, "ZEBVIEW", key.c_str(), std::to_string(w * 1000 + k)) && ok;
      }
      // _exit ends the child at once, without the cleanup and output flushing inherited from the
      // test process, and keeps it from running on into the parent's checks and TearDown.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code, so WIFEXITED is tested before the code is used.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int missing = 0;
  for (int w = 0; w < kWriters; ++w)
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "W" + std::to_string(w) + "K" + std::to_string(k);
      // The comparison is made first and its result is added as 0 or 1. The default of -1 can
      // never equal a written value, since those start at 0, so an absent key counts as missing.
      missing += IniReadInt(path_, "ZEBVIEW", key.c_str(), -1) != w * 1000 + k;
    }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(IniReadInt(path_, "ZEBVIEW", "VOL", -1), 3);
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(fs::path(path_).parent_path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no lock file, no leftovers";
}

// A most-recent list in numbered keys: the new entry first, an old copy of
// it taken out, a full list cut, holes closed.
TEST_F(IniFileTest, PushFrontKeepsAMostRecentList) {
  // The list starts as /b, a hole, /a. Pushing /a moves it to the front and closes the hole,
  // giving /a, /b. Pushing /c gives /c, /a, /b, and pushing /d drops /b, the oldest, because only
  // three keys are allowed. VOL and the CR LF line ends are untouched.
  Put("[ZEBVIEW]\r\nVOL=3\r\nRECENT1=/b\r\nRECENT2=\r\nRECENT3=/a\r\n");
  std::vector<std::string> list;
  ASSERT_TRUE(IniPushFront(path_, "ZEBVIEW", "RECENT", 3, "/a", &list));
  EXPECT_EQ(list, (std::vector<std::string>{"/a", "/b"}));
  ASSERT_TRUE(IniPushFront(path_, "ZEBVIEW", "RECENT", 3, "/c", &list));
  ASSERT_TRUE(IniPushFront(path_, "ZEBVIEW", "RECENT", 3, "/d", &list));
  EXPECT_EQ(list, (std::vector<std::string>{"/d", "/c", "/a"}));
  EXPECT_EQ(Contents(), "[ZEBVIEW]\r\nVOL=3\r\nRECENT1=/d\r\nRECENT2=/c\r\nRECENT3=/a\r\n");
}

// Players opening files at once: each entry stays in the list.
TEST_F(IniFileTest, PushFrontAtOnceLosesNoEntry) {
  // The list limit passed below is 4 * 3 = 12, exactly the number of entries pushed, so none may
  // be dropped for lack of room. The file does not exist at the start, so the writers also compete
  // to create it.
  constexpr int kWriters = 4, kEach = 3;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kEach; ++k)
        ok = IniPushFront(path_, "ZEBVIEW", "RECENT", kWriters * kEach, "/m" + std::to_string(w * 10 + k), nullptr) && ok;
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> found;
  // The numbered keys start at 1. An absent key adds nothing, so a lost entry shows up as a
  // shorter list.
  for (int i = 1; i <= kWriters * kEach; ++i) {
    std::string entry;
    if (IniReadString(path_, "ZEBVIEW", ("RECENT" + std::to_string(i)).c_str(), &entry)) found.push_back(entry);
  }
  // The order in the file depends on how the processes interleaved, so only the set of entries can
  // be checked. The expected list needs sorting too, since as text "/m10" comes before "/m2".
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected;
  for (int w = 0; w < kWriters; ++w)
    for (int k = 0; k < kEach; ++k) expected.push_back("/m" + std::to_string(w * 10 + k));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

// The lock makes a missing file to lock; when nothing can be written into
// it, it goes again.
TEST_F(IniFileTest, AFailedFirstWriteLeavesNoFile) {
  fs::create_directories(fs::path(path_).parent_path());
  bool written;
  {
    safewrite::testing::FileSizeLimit full(10);
    written = IniWriteString(path_, "ZEBVIEW", "WAVEBUFF", "4");
  }
  EXPECT_FALSE(written);
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_TRUE(fs::is_empty(fs::path(path_).parent_path()));
}

// A reader of the settings file holding a shared lock (any user who may
// read the file can) never freezes the player: the write is given up after
// a bounded wait, the changes wait (reads see them) and go with the first
// write once the lock is free. A real holder: the flock tool.
TEST_F(IniFileTest, AHeldLockIsNotWaitedForAndTheChangesWait) {
  Put("[ZEBVIEW]\nVOL=3\n");
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    setpgid(0, 0);  // the tool and the sleep it runs, both holding the lock, go together
    execlp("flock", "flock", "-s", path_.c_str(), "sleep", "120", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until the holder has its lock (checked, not timed).
  bool held = false;
  for (int i = 0; i < 20000 && !held; ++i) {
    const int fd = open(path_.c_str(), O_RDONLY);
    held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0) close(fd);
    if (!held) usleep(1000);
  }
  ASSERT_TRUE(held);

  EXPECT_EQ(IniApply(path_, "ZEBVIEW", {{"VOL", "5"}}), IniOutcome::kLockBusy);
  PendingSettings pending;
  EXPECT_EQ(pending.Write(path_, "ZEBVIEW", {"VOL", "5"}), IniOutcome::kLockBusy);
  EXPECT_EQ(pending.Write(path_, "ZEBVIEW", {"RECENT", "/a.zeb", 4}), IniOutcome::kLockBusy);
  // A list's removal waits in its place among the changes too.
  EXPECT_EQ(pending.Write(path_, "ZEBVIEW", {"RECENT", "/b.zeb", 4}), IniOutcome::kLockBusy);
  EXPECT_EQ(pending.Write(path_, "ZEBVIEW", {"RECENT", "/a.zeb", 4, true}), IniOutcome::kLockBusy);
  EXPECT_EQ(pending.Write(path_, "ZEBVIEW", {"vol", "6"}), IniOutcome::kLockBusy);
  std::string value;
  ASSERT_TRUE(pending.Find("VOL", &value));
  EXPECT_EQ(value, "6");
  EXPECT_EQ(Contents(), "[ZEBVIEW]\nVOL=3\n");

  kill(-holder, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  // The sleep (not our child) may let the lock go a moment later: the next
  // write may still find it held, and then the one after writes.
  IniOutcome outcome = IniOutcome::kLockBusy;
  std::vector<std::string> list;
  for (int i = 0; i < 200 && outcome == IniOutcome::kLockBusy; ++i)
    outcome = pending.Write(path_, "ZEBVIEW", {"MONO", "1"}, &list);
  EXPECT_EQ(outcome, IniOutcome::kWritten);
  EXPECT_TRUE(pending.Empty());
  EXPECT_EQ(list, std::vector<std::string>{"/b.zeb"});
  EXPECT_EQ(Contents(), "[ZEBVIEW]\nvol=6\nRECENT1=/b.zeb\nRECENT2=\nMONO=1\n");
  EXPECT_EQ(pending.Flush(path_, "ZEBVIEW", 0), IniOutcome::kWritten);  // nothing waits
}

// The changes still waiting at the end are written once the lock is free.
TEST_F(IniFileTest, WaitingChangesAreWrittenByAFlush) {
  Put("[ZEBVIEW]\nVOL=3\n");
  PendingSettings pending;
  {
    // Held by this process through another open file: a lock of its own.
    const int fd = open(path_.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    EXPECT_EQ(pending.Write(path_, "ZEBVIEW", {"VOL", "9"}), IniOutcome::kLockBusy);
    EXPECT_EQ(pending.Flush(path_, "ZEBVIEW", 0), IniOutcome::kLockBusy);
    close(fd);
  }
  EXPECT_EQ(pending.Flush(path_, "ZEBVIEW", 0), IniOutcome::kWritten);
  EXPECT_TRUE(pending.Empty());
  EXPECT_EQ(Contents(), "[ZEBVIEW]\nVOL=9\n");
}

// A new settings file is its owner's alone; an existing one keeps its mode.
TEST_F(IniFileTest, ANewFileIsTheOwnersAloneAnOldOneKeepsItsMode) {
  ASSERT_TRUE(IniWriteString(path_, "ZEBVIEW", "VOL", "1"));
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const std::string old = dir_ + "/old.ini";
  std::ofstream(old) << "[ZEBVIEW]\n";
  fs::permissions(old, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(IniWriteString(old, "ZEBVIEW", "VOL", "1"));
  EXPECT_EQ(fs::status(old).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// Leading blanks and a single sign are accepted, then digits up to the first other character. A
// sign without digits, a second sign, and null all give 0, and 2147483648, one past the largest
// int, stops at INT_MAX.
TEST(ParseDecimal, ReadsLikeAtol) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"40", 40}, {"-", 0}, {"", 0}, {"  -31x", -31}, {"+5", 5}, {"x5", 0},
               {"\t12", 12}, {"--3", 0}, {"2147483648", INT_MAX}, {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << (c.text ? c.text : "null");
}

// Mode 1 keeps 256:212, and mode 0 widens it by rateH/rateV, so 256 * 10 / 8 = 320. The largest
// rectangle of that shape is then centred: 400 wide leaves 80 over, so x is 40; 400 high leaves
// 188, so y is 94. With extreme rates the height falls to 0 and y becomes half the window, while
// the intermediate products must not overflow.
TEST(FitPicture, EachModeCentresItsRectangle) {
  struct Case {
    int aspect, W, H, rateH, rateV;
    PicRect r;
  } cases[] = {
      {1, 300, 212, 10, 8, {22, 0, 256, 212}},
      {1, 256, 300, 10, 8, {0, 44, 256, 212}},
      {1, 128, 106, 10, 8, {0, 0, 128, 106}},
      {0, 320, 212, 10, 8, {0, 0, 320, 212}},
      {0, 400, 212, 10, 8, {40, 0, 320, 212}},
      {0, 320, 400, 10, 8, {0, 94, 320, 212}},
      {2, 333, 77, 10, 8, {0, 0, 333, 77}},
      {7, 333, 77, 10, 8, {0, 0, 333, 77}},  // outside 0..2 fills like mode 2
      {0, 320, 212, 0, 0, {0, 0, 320, 212}},  // rates of 0 fall back to 10 and 8
      {1, 0, 0, 10, 8, {0, 0, 0, 0}},
      {0, 0, 0, 10, 8, {0, 0, 0, 0}},
      {0, 100, 100, 2000000000, 1, {0, 50, 100, 0}},  // no overflow
      {0, INT_MAX, INT_MAX, INT_MAX, 1, {0, INT_MAX / 2, INT_MAX, 0}},  // past 64 bits
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitPicture(c.aspect, c.W, c.H, c.rateH, c.rateV), c.r)
        << c.aspect << " " << c.W << "x" << c.H;
}

// The unit is the width at zoom 1: 128 * 10 / 8 = 160 in mode 0 and 128 in modes 1 and 2. Very
// uneven rates can cut it to 0, as 128 * 1 / 200 does, and RecognizeZoom must then answer 0 rather
// than divide by it.
TEST(Zoom, UnitAndRecognition) {
  EXPECT_EQ(ZoomUnit(0, 10, 8), 160);
  EXPECT_EQ(ZoomUnit(1, 10, 8), 128);
  EXPECT_EQ(ZoomUnit(2, 10, 8), 128);
  EXPECT_EQ(ZoomUnit(0, 0, 0), 160);
  EXPECT_EQ(ZoomUnit(0, 1, 200), 0);
  // A zoom is recognized only when both sides agree: 256 x 212 is 2 * 128 by 2 * 106, but 256 x
  // 318 is twice the width and three times the height, so it gives 0. One pixel off also gives 0,
  // and so does 640 x 530, although it is exactly five times the size.
  struct Case {
    int W, F, unit, zoom;
  } cases[] = {{256, 212, 128, 2}, {257, 212, 128, 0}, {320, 212, 160, 2}, {128, 106, 128, 1},
               {512, 424, 128, 4}, {640, 530, 128, 0}, {0, 0, 128, 0},     {0, -50, 128, 0},
               {256, 212, 0, 0},   {256, 318, 128, 0}};
  for (const Case& c : cases) EXPECT_EQ(RecognizeZoom(c.W, c.F, c.unit), c.zoom) << c.W << "x" << c.F;
}

// The rate is in thousandths of a frame per second. Cutting keeps 29970 at 29.9, where rounding
// would show 30.0.
TEST(Texts, RateIsCutNotRoundedAndPositionShowsBothNumbers) {
  EXPECT_EQ(FormatRate(9999), "9.9[FPS]");
  EXPECT_EQ(FormatRate(29970), "29.9[FPS]");
  EXPECT_EQ(FormatRate(15000), "15.0[FPS]");
  EXPECT_EQ(FormatRate(0), "0.0[FPS]");
  EXPECT_EQ(FormatPosition(0, 250), "0/250 Frames/Total");
}

TEST(VolumePopupPosition, FollowsTheButtonAndStaysWhollyOnTheScreen) {
  // An Area holds left, top, right and bottom edges, not a width and height; the second screen
  // below depends on this. In the first case 226 is 100 + 150 - 24 and 476 is 500 - 24.
  const Area screen{0, 0, 1280, 1024};
  // Button ending at (150, 24) inside a toolbar at (100, 500) on 1280 x 1024.
  EXPECT_EQ(VolumePopupPosition(100, 500, 150, 24, screen), (Point{226, 476}));
  // Near the bottom edge the pop-up's top is screen height - 96.
  EXPECT_EQ(VolumePopupPosition(100, 960, 150, 24, screen), (Point{226, 928}));
  // Near the right edge its right side is the screen's (32 wide).
  EXPECT_EQ(VolumePopupPosition(1200, 500, 150, 24, screen), (Point{1248, 476}));
  // Never left of or above the screen.
  EXPECT_EQ(VolumePopupPosition(-200, 500, 150, 24, screen), (Point{0, 476}));
  EXPECT_EQ(VolumePopupPosition(100, -10, 150, 24, screen), (Point{226, 0}));
  // A second screen to the right, below a panel 30 high.
  const Area second{1280, 30, 2560, 1024};
  // The limits come from this screen's own edges: x would be 2626 but stops at 2560 - 32 = 2528.
  // In the next case y would be -24 and stops at 30, below the panel.
  EXPECT_EQ(VolumePopupPosition(2500, 500, 150, 24, second), (Point{2528, 476}));
  EXPECT_EQ(VolumePopupPosition(1200, 0, 150, 24, second), (Point{1326, 30}));
}

// A window past the right edge moves left by the excess: 750 + 100 is 50 beyond 800, so x becomes
// 700. One larger than the screen cannot fit, and its top left corner is kept visible at 0, 0.
TEST(KeepInside, MovesAWindowOntoTheScreen) {
  const Area screen{0, 0, 800, 600};
  struct Case {
    int x, y, w, h;
    Point want;
  } cases[] = {
      {10, 10, 100, 100, {10, 10}},   {750, 10, 100, 100, {700, 10}}, {10, 550, 100, 100, {10, 500}},
      {-30, -5, 100, 100, {0, 0}},    {50, 50, 900, 700, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeepInside(c.x, c.y, c.w, c.h, screen), c.want) << c.x << "," << c.y;
}

TEST(Texts, ShortFormsForANarrowStatusBar) {
  EXPECT_EQ(FormatRateShort(10000), "10.0 fps");
  EXPECT_EQ(FormatRateShort(12599), "12.5 fps");
  EXPECT_EQ(FormatPositionShort(25, 80), "25/80");
}

// Edges are the right ends of the parts, and needs are their smallest widths. With edges 76 and
// 128 and needs 40 and 60, the right part has only 52, so the edge between them moves to 128 - 60
// = 68. Needs of 80 and 60 exceed 128 together, so the edges stay as asked. In the three-part case
// the shortage carries along: 30, then 30 + 30 = 60.
TEST(FitStatusParts, MovesAnEdgeOnlyAsFarAsAPartNeeds) {
  struct Case {
    std::vector<int> edges, needs;
    int width;
    std::vector<int> want;
  } cases[] = {
      {{76, 128}, {40, 50}, 128, {76, 128}},       // both fit: as asked
      {{76, 128}, {40, 60}, 128, {68, 128}},       // the right part takes room
      {{20, 128}, {40, 60}, 128, {40, 128}},       // the left part takes room
      {{76, 128}, {80, 60}, 128, {76, 128}},       // cannot fit both: as asked
      {{76, -1}, {40, 60}, 128, {68, 128}},        // -1: to the right end
      {{10, 20, 200}, {30, 30, 30}, 200, {30, 60, 200}},
      {{}, {}, 100, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitStatusParts(c.edges, c.needs, c.width), c.want) << ::testing::PrintToString(c.edges);
}

// An existing file beside the program wins over both variables; otherwise xdg comes before home.
// An empty variable counts as unset, and with neither usable the result is an empty path, which
// callers have to expect.
TEST(ChooseIniPath, BesideTheProgramOnlyWhenTheFileIsAlreadyThere) {
  struct Case {
    bool existsBeside;
    const char* xdg;
    const char* home;
    std::string want;
  } cases[] = {
      {true, "/x", "/h", "/opt/zv/ZEBVIEW.INI"},
      {false, "/x", "/h", "/x/zebview/ZEBVIEW.INI"},
      {false, "", "/h", "/h/.config/zebview/ZEBVIEW.INI"},
      {false, nullptr, "/h", "/h/.config/zebview/ZEBVIEW.INI"},
      {false, nullptr, nullptr, ""},  // never the program's folder
      {false, "", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseIniPath("/opt/zv/zebview", c.existsBeside, c.xdg, c.home), c.want)
        << c.existsBeside << " " << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  // For a program directly in the root folder, the path must keep its one leading slash and not
  // gain a second.
  EXPECT_EQ(ChooseIniPath("/zebview", true, nullptr, nullptr), "/ZEBVIEW.INI");
}

}  // namespace

// ------------------------------------------------------------ sharp scaling

namespace {

// The definition, in floating point: the picture repeated k times in each
// direction (k the whole part of the scale), then scaled bilinearly (pixel
// centres at half pixels, edges held) to the destination.
std::vector<uint32_t> SharpReference(const std::vector<uint32_t>& src, int sw, int sh, int dw, int dh) {
  const int kx = std::max(dw / sw, 1), ky = std::max(dh / sh, 1);
  const int pw = sw * kx, ph = sh * ky;
  auto at = [&](int x, int y, int shift) {
    x = std::clamp(x, 0, pw - 1);
    y = std::clamp(y, 0, ph - 1);
    return static_cast<double>((src[static_cast<size_t>(y / ky * sw + x / kx)] >> shift) & 0xff);
  };
  std::vector<uint32_t> out(static_cast<size_t>(dw * dh));
  for (int y = 0; y < dh; ++y) {
    double v = std::clamp((y + 0.5) * ph / dh - 0.5, 0.0, ph - 1.0);
    int y0 = static_cast<int>(v);
    double fy = v - y0;
    for (int x = 0; x < dw; ++x) {
      double u = std::clamp((x + 0.5) * pw / dw - 0.5, 0.0, pw - 1.0);
      int x0 = static_cast<int>(u);
      double fx = u - x0;
      uint32_t pixel = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        double top = at(x0, y0, shift) * (1 - fx) + at(x0 + 1, y0, shift) * fx;
        double bottom = at(x0, y0 + 1, shift) * (1 - fx) + at(x0 + 1, y0 + 1, shift) * fx;
        pixel |= static_cast<uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << shift;
      }
      out[static_cast<size_t>(y * dw + x)] = pixel;
    }
  }
  return out;
}

}  // namespace

TEST(SharpScale, MatchesTheDefinitionAndIsNearestAtWholeMultiples) {
  const int sw = 128, sh = 106;
  std::vector<uint32_t> src(sw * sh);
  for (int i = 0; i < sw * sh; ++i) src[static_cast<size_t>(i)] = (static_cast<uint32_t>(i) * 2654435761u) & 0xffffff;
  // MSX ratio at x1..x3, window sizes, a fractional scale factor's x1, and
  // smaller than the picture.
  const std::pair<int, int> sizes[] = {{160, 106}, {320, 212}, {480, 318}, {300, 250},
                                       {224, 186}, {999, 777}, {100, 80},  {256, 212}};
  for (auto [dw, dh] : sizes) {
    std::vector<uint32_t> got(static_cast<size_t>(dw * dh)), want = SharpReference(src, sw, sh, dw, dh);
    SharpScale(src.data(), sw, sh, got.data(), dw, dh);
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
      for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((got[i] >> shift) & 0xff) -
                                         static_cast<int>((want[i] >> shift) & 0xff)));
    EXPECT_LE(worst, 1) << dw << "x" << dh;
    if (dw % sw == 0 && dh % sh == 0) {  // whole multiples: each pixel repeated, nothing blended
      for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
          ASSERT_EQ(got[static_cast<size_t>(y * dw + x)], src[static_cast<size_t>(y / (dh / sh) * sw + x / (dw / sw))]);
    }
  }
}
