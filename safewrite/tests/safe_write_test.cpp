// The safe writer: new and replaced files, links, modes, owners, folders
// that may not be written, devices, and full file systems.
#include "safewrite/safe_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "safewrite/partial_file.h"
#include "safewrite/signal_cleanup.h"
#include "safewrite/tests/fault_support.h"

namespace safewrite {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::RunUnprivileged;
using testing::SmallFileSystem;

// A fresh folder, open to the unprivileged user, removed afterwards.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/safewrite-test-XXXXXX";
    path_ = ::mkdtemp(name) ? name : "";
    if (::geteuid() == 0) {
      // The unprivileged checks need the folder; a failure shows in them.
      [[maybe_unused]] int owned =
          ::chown(path_.c_str(), testing::kUnprivilegedId, testing::kUnprivilegedId);
    }
  }
  ~TempDir() {
    std::error_code ec;
    ::chmod(path_.c_str(), 0700);
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

// Names in the folder: a failed or finished write leaves no temporary file.
int EntriesIn(const std::string& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(SafeWrite, CreatesAndReplacesKeepingTheMode) {
  TempDir dir;
  const std::string path = dir.File("a.txt");
  const mode_t oldMask = ::umask(022);
  EXPECT_TRUE(WriteFile(path, std::string_view("first")));
  ::umask(oldMask);
  EXPECT_EQ(Read(path), "first");
  EXPECT_EQ(ModeOf(path), 0644u) << "a new file gets 0666 less the umask";
  for (mode_t mode : {0600u, 0640u, 0604u, 0755u}) {
    ::chmod(path.c_str(), mode);
    const std::string text = "contents for mode " + std::to_string(mode);
    EXPECT_TRUE(WriteFile(path, std::string_view(text)));
    EXPECT_EQ(Read(path), text);
    EXPECT_EQ(ModeOf(path), mode);
  }
  EXPECT_TRUE(WriteFile(path, std::string_view("")));
  EXPECT_EQ(Read(path), "");
  EXPECT_EQ(EntriesIn(dir.path()), 1);
}

// The longest names: a target whose name is NAME_MAX long, and targets
// whose whole path is PATH_MAX - 1 long (a short name deep down, and a
// long one), are written, new and replaced, with no temporary file left.
// A file made whole by another writer under its partial name takes the
// target's place; where the rename cannot happen the target stays and the
// partial file is left to its writer.
TEST(SafeWrite, PartialFilesTakeTheirTargetsPlaceWhenWhole) {
  EXPECT_EQ(safewrite::PartialName("/a/b/OUT.zeb"), "/a/b/.OUT.zeb.partial");
  EXPECT_EQ(safewrite::PartialName("OUT.zeb"), ".OUT.zeb.partial");
  EXPECT_EQ(safewrite::PartialName("/a/" + std::string(300, 'n')), "/a/." + std::string(200, 'n') + ".partial");
  TempDir dir;
  const std::string target = dir.File("out.zeb"), partial = safewrite::PartialName(target);
  Put(target, "old");
  Put(partial, "new");
  ASSERT_TRUE(safewrite::CommitPartial(partial, target));
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(EntriesIn(dir.path()), 1);
  Put(partial, "newer");
  ::mkdir(dir.File("folder").c_str(), 0755);
  EXPECT_FALSE(safewrite::CommitPartial(partial, dir.File("folder")));
  EXPECT_EQ(Read(partial), "newer");
  EXPECT_FALSE(safewrite::CommitPartial(dir.File("none.partial"), target));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Read(target), "new");
}

TEST(SafeWrite, LongestNamesAndPaths) {
  TempDir dir;
  const std::string longName(NAME_MAX, 'n');
  // Folders of 200 characters down to where a path of PATH_MAX - 1 still
  // has room for a name of NAME_MAX.
  std::string deep = dir.path();
  while (deep.size() + 201 + 3 + NAME_MAX <= PATH_MAX - 1) {
    deep += "/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0) << deep.size();
  }
  const std::string shortName(PATH_MAX - 1 - deep.size() - 2 - NAME_MAX, 's');
  ASSERT_FALSE(shortName.empty());
  deep += "/" + shortName;
  ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  // A folder whose path leaves room for a name of one character only.
  const std::string deeper = deep + "/" + std::string(NAME_MAX - 2, 'e');
  ASSERT_EQ(::mkdir(deeper.c_str(), 0700), 0);
  for (const std::string& path :
       {dir.File(longName), deep + "/" + std::string(NAME_MAX, 'x'), deeper + "/y"}) {
    SCOPED_TRACE(path.size());
    ASSERT_LE(path.size(), static_cast<std::size_t>(PATH_MAX - 1));
    for (const char* text : {"new", "replaced"}) {
      ASSERT_TRUE(WriteFile(path, std::string_view(text))) << std::strerror(errno);
      EXPECT_EQ(Read(path), text);
    }
  }
  EXPECT_EQ(EntriesIn(dir.path()), 2) << "the long name and the first folder, nothing else";
  EXPECT_EQ(EntriesIn(deep), 2);
  EXPECT_EQ(EntriesIn(deeper), 1);
}

// A link stays a link; the file it names (through relative and absolute
// links, a chain of them, or a link whose file is still to be made) gets the
// contents and keeps its mode.
TEST(SafeWrite, LinksStayLinks) {
  TempDir dir;
  fs::create_directory(dir.File("real"));
  Put(dir.File("real/file.ini"), "old", 0600);
  fs::create_symlink("real/file.ini", dir.File("relative"));
  fs::create_symlink(dir.File("relative"), dir.File("chain"));
  fs::create_symlink(dir.File("real/later.ini"), dir.File("dangling"));
  for (const char* name : {"relative", "chain"}) {
    const std::string text = std::string("through ") + name;
    EXPECT_TRUE(WriteFile(dir.File(name), std::string_view(text))) << name;
    EXPECT_TRUE(fs::is_symlink(dir.File(name))) << name;
    EXPECT_EQ(Read(dir.File("real/file.ini")), text);
    EXPECT_EQ(ModeOf(dir.File("real/file.ini")), 0600u);
  }
  EXPECT_EQ(FollowLinks(dir.File("chain")), dir.File("real/file.ini"));
  EXPECT_TRUE(WriteFile(dir.File("dangling"), std::string_view("made")));
  EXPECT_TRUE(fs::is_symlink(dir.File("dangling")));
  EXPECT_EQ(Read(dir.File("real/later.ini")), "made");
  EXPECT_EQ(EntriesIn(dir.File("real")), 2);
}

// Hard links would be split by a rename: such a file is written in place.
TEST(SafeWrite, HardLinksStayOneFile) {
  TempDir dir;
  Put(dir.File("one"), "old contents");
  fs::create_hard_link(dir.File("one"), dir.File("two"));
  Writer writer;
  ASSERT_TRUE(writer.Open(dir.File("one")));
  EXPECT_EQ(writer.method(), Method::kInPlace);
  ASSERT_TRUE(writer.Write("new", 3));
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(Read(dir.File("two")), "new");
  EXPECT_EQ(InodeOf(dir.File("one")), InodeOf(dir.File("two")));
}

TEST(SafeWrite, WhatIsRefused) {
  TempDir dir;
  struct Case {
    std::string path;
    int error;
  } cases[] = {
      {"", ENOENT},
      {dir.File("no/such/folder.txt"), ENOENT},
      {dir.path(), EISDIR},
      {"/dev/null", EINVAL},  // devices only when asked for
  };
  for (const Case& c : cases) {
    int error = 0;
    EXPECT_FALSE(WriteFile(c.path, std::string_view("x"), {}, &error)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  EXPECT_EQ(EntriesIn(dir.path()), 0);
}

// Devices are written directly when asked for; a failure leaves the device
// and the link to it.
TEST(SafeWrite, DevicesWhenAskedFor) {
  TempDir dir;
  Options devices;
  devices.writeDevices = true;
  EXPECT_TRUE(WriteFile("/dev/null", std::string_view("gone"), devices));
  struct stat st;
  if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  fs::create_symlink("/dev/full", dir.File("full"));
  Writer writer;
  ASSERT_TRUE(writer.Open(dir.File("full"), devices));
  EXPECT_EQ(writer.method(), Method::kDirect);
  EXPECT_FALSE(writer.Write("x", 1));
  EXPECT_EQ(writer.Error(), ENOSPC);
  EXPECT_FALSE(writer.Commit());
  EXPECT_TRUE(fs::is_symlink(dir.File("full")));
}

// Written piece by piece with a header filled in last; abandoning leaves the
// old file exactly as it was.
TEST(SafeWrite, PiecesHeaderAndAbandon) {
  TempDir dir;
  const std::string path = dir.File("w.bin");
  Put(path, "old");
  {
    Writer writer;
    ASSERT_TRUE(writer.Open(path));
    EXPECT_EQ(writer.method(), Method::kReplace);
    ASSERT_TRUE(writer.Write("HHHH", 4));
    ASSERT_TRUE(writer.Write("body", 4));
    EXPECT_EQ(Read(path), "old") << "nothing shows before the commit";
    EXPECT_FALSE(writer.WriteAt(6, "xyz", 3)) << "beyond what was written";
    EXPECT_EQ(writer.Error(), EINVAL);
  }
  EXPECT_EQ(Read(path), "old");
  EXPECT_EQ(EntriesIn(dir.path()), 1);
  Writer writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(writer.Write("HHHHbody", 8));
  ASSERT_TRUE(writer.WriteAt(0, "head", 4));
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(Read(path), "headbody");
  writer.Abandon();  // after a commit: changes nothing
  EXPECT_EQ(Read(path), "headbody");
}

// A file that may grow only so far: the write fails, the old file is kept
// and no temporary file stays behind, whichever way it is written.
TEST(SafeWrite, FailedWritesLeaveTheOldFile) {
  TempDir dir;
  const std::string old(3000, 'o');
  const std::string path = dir.File("limited.txt");
  const std::string big(9000, 'n');
  Put(path, old, 0640);
  {
    FileSizeLimit limit(5000);
    int error = 0;
    EXPECT_FALSE(WriteFile(path, std::string_view(big), {}, &error));
    EXPECT_EQ(error, EFBIG);
  }
  EXPECT_TRUE(Read(path) == old) << "the old contents changed";
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(EntriesIn(dir.path()), 1);

  // In place (a second name keeps it there): the part written is undone.
  fs::create_hard_link(path, dir.File("second"));
  {
    FileSizeLimit limit(5000);
    int error = 0;
    EXPECT_FALSE(WriteFile(path, std::string_view(big), {}, &error));
    EXPECT_EQ(error, EFBIG);
  }
  EXPECT_TRUE(Read(path) == old) << "the old contents changed";
  EXPECT_EQ(EntriesIn(dir.path()), 2);
}

// A real full file system (a tiny tmpfs; root only).
TEST(SafeWrite, FullFileSystem) {
  SmallFileSystem small(64);
  if (!small.Available()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string path = small.File("settings.ini");
  const std::string old(20000, 'o');
  Put(path, old, 0600);
  ASSERT_EQ(fs::file_size(path), old.size());
  int error = 0;
  EXPECT_FALSE(WriteFile(path, std::string_view(std::string(50000, 'n')), {}, &error));
  EXPECT_EQ(error, ENOSPC);
  EXPECT_TRUE(Read(path) == old) << "the old contents changed";
  EXPECT_EQ(EntriesIn(small.path()), 1);
  // In place the room is asked for before anything is overwritten.
  fs::create_hard_link(path, small.File("second"));
  error = 0;
  EXPECT_FALSE(WriteFile(path, std::string_view(std::string(70000, 'n')), {}, &error));
  EXPECT_EQ(error, ENOSPC);
  EXPECT_TRUE(Read(path) == old) << "the old contents changed";
  // What fits is written.
  EXPECT_TRUE(WriteFile(path, std::string_view(std::string(30000, 'f'))));
  EXPECT_TRUE(Read(small.File("second")) == std::string(30000, 'f'));
}

// Permissions, checked as an ordinary user: a file that may not be written
// is refused; in a folder that may not be written a writable file is
// rewritten in place, and nothing new can be made there.
TEST(SafeWrite, FoldersAndFilesThatMayNotBeWritten) {
  TempDir dir;
  const std::string locked = dir.File("locked");
  ASSERT_TRUE(fs::create_directory(locked));
  const std::string inside = locked + "/settings.ini", readOnly = dir.File("read-only.txt");
  Put(inside, "old settings", 0620);
  Put(readOnly, "keep", 0444);
  if (::geteuid() == 0) {
    for (const std::string& p : {locked, inside, readOnly})
      ASSERT_EQ(::chown(p.c_str(), testing::kUnprivilegedId, testing::kUnprivilegedId), 0) << p;
  }
  ::chmod(locked.c_str(), 0555);
  const ino_t inode = InodeOf(inside);
  EXPECT_TRUE(RunUnprivileged([&] {
    bool ok = true;
    auto expect = [&](bool condition, const char* what) {
      if (!condition) std::fprintf(stderr, "failed: %s\n", what);
      ok = ok && condition;
    };
    int error = 0;
    expect(!WriteFile(readOnly, std::string_view("x"), {}, &error), "read-only file refused");
    expect(error == EACCES, "read-only file: EACCES");
    Writer writer;
    expect(writer.Open(inside), "open in a locked folder");
    expect(writer.method() == Method::kInPlace, "written in place");
    expect(writer.Write("new, and longer than before", 27) && writer.Commit(), "in-place write");
    expect(!WriteFile(locked + "/new.ini", std::string_view("x"), {}, &error), "nothing new");
    expect(error == EACCES, "new file in a locked folder: EACCES");
    return ok;
  }));
  EXPECT_EQ(Read(readOnly), "keep");
  EXPECT_EQ(Read(inside), "new, and longer than before");
  EXPECT_EQ(InodeOf(inside), inode);
  EXPECT_EQ(ModeOf(inside), 0620u);
  EXPECT_EQ(EntriesIn(locked), 1);
}

// Root rewriting another user's file keeps its owner and group.
TEST(SafeWrite, OwnerIsKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  TempDir dir;
  const std::string path = dir.File("theirs.txt");
  Put(path, "old", 0600);
  ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
  EXPECT_TRUE(WriteFile(path, std::string_view("new")));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Read(path), "new");
}

// A program that removes its temporary files on stop signals: a signal
// while a write is under way ends it by that signal, with the temporary
// file gone and the old file as it was. A real process, held mid-write.
TEST(SafeWriteSignals, AStopSignalMidWriteRemovesTheTemporaryFile) {
  TempDir dir;
  const std::string target = dir.File("out.bin");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    Put(target, "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
      RemoveTempFilesOnSignals();
      Writer writer;
      const bool ok = writer.Open(target) && writer.Write("new", 3);
      [[maybe_unused]] ssize_t told = ::write(ready[1], ok ? "y" : "n", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(answer, 'y');
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u) << "the temporary file is there";
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << sig;
    EXPECT_EQ(Read(target), "old");
  }
}

}  // namespace
}  // namespace safewrite
