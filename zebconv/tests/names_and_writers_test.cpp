// What zebconv opens and how it writes, end to end: movie names are local
// files and nothing else, inputs that cannot be read twice are refused at
// once, one run at a time writes an output, and a stop signal leaves whole
// frames. Runs the real program, with real signals and real processes.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"

namespace zebconv {
namespace {

using testing::RunResult;
using zebformat::kFrameBytes;

RunResult Zebconv(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ZEBCONV_TEST_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::RunProgram(argv);
}

void WriteText(const std::string& path, const std::string& text) {
  testing::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = testing::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs with this folder as the working folder (for names without a folder).
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& path) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~WorkingFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// zebconv running in the background, its standard output a pipe of one page
// that this test reads only when it wants: the program then waits in its
// progress line, with its output open, for as long as the test likes.
class Running {
 public:
  // Its standard error goes to the file `errPath`.
  Running(const std::vector<std::string>& args, const std::string& errPath) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return;
    pipeSize_ = ::fcntl(p[1], F_SETPIPE_SZ, 4096);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(p[1], 1);
      int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err < 0) ::_exit(127);
      ::dup2(err, 2);
      std::vector<std::string> all = {ZEBCONV_TEST_PROGRAM};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(p[1]);
    out_ = p[0];
  }
  ~Running() {
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) Wait();
  }
  int pipeSize() const { return pipeSize_; }

  // Reads its output until `text` has appeared (false at its end).
  bool ReadUntil(const std::string& text) {
    while (seen_.find(text) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }
  // Reads the rest of its output, then its exit: the code, or 128 + the
  // signal that ended it.
  int Finish() {
    while (ReadSome()) {
    }
    return Wait();
  }
  void Signal(int signal) { ::kill(pid_, signal); }

 private:
  bool ReadSome() {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  int Wait() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int pipeSize_ = 0;
  std::string seen_;
};

class NamesAndWritersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    // 16 x 12 grey pictures at 10 frames a second, no sound.
    std::vector<int> levels;
    for (int i = 0; i < 600; ++i) levels.push_back(i % 32 * 8);
    ASSERT_TRUE(testing::MakeRawMovie(File("long.avi"), 16, 12, "10",
                                      testing::GreyFrames(16, 12, levels)));
    ASSERT_TRUE(testing::MakeRawMovie(File("short.avi"), 16, 12, "10",
                                      testing::GreyFrames(16, 12, {0, 64, 128})));
    // What one run alone writes.
    ASSERT_EQ(Zebconv({File("long.avi"), File("long.zeb")}).code, 0);
    ASSERT_EQ(Zebconv({File("long.avi"), File("long-diffuse.zeb"), "-DIFFUSE"}).code, 0);
    ASSERT_EQ(Zebconv({File("short.avi"), File("short.zeb")}).code, 0);
    // The same pictures in MJPEG (decoded on two decoders in turn below).
    ASSERT_TRUE(testing::MakeRawMovie(File("long-mjpeg.avi"), 16, 12, "10",
                                      testing::GreyFrames(16, 12, levels), {},
                                      {"-c:v", "mjpeg"}));
    ASSERT_EQ(Zebconv({File("long-mjpeg.avi"), File("long-mjpeg.zeb")}).code, 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static std::vector<uint8_t> Bytes(const std::string& name) {
    return testing::ReadFile(File(name));
  }
  static std::string CannotOpen(const std::string& name) {
    return "can not open " + name + "\ncan not open '" + name + "'\n";
  }

  static testing::TempDir* dir_;
};
testing::TempDir* NamesAndWritersTest::dir_ = nullptr;

// A TCP port on this machine that listens and is never served: a
// connection attempt would be queued there, to be seen.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  bool Contacted() {
    int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return false;
    ::close(c);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Names FFmpeg would read as protocols, and files whose contents would make
// a demuxer open further names: nothing but the named local file is read.
TEST_F(NamesAndWritersTest, ProtocolNamesAreNeverOpened) {
  Listener listener;
  ASSERT_GT(listener.port(), 0);
  const std::string movie = File("short.avi");
  const std::string port = std::to_string(listener.port());
  WriteText(File("list.ffconcat"), "ffconcat version 1.0\nfile " + movie + "\n");
  WriteText(File("list.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:" +
                                   port + "/x.ts\n#EXT-X-ENDLIST\n");
  const std::vector<std::string> names = {
      "concat:" + movie + "|" + movie,
      "subfile,,start,0,end,0,,:" + movie,
      "cache:" + movie,
      "async:" + movie,
      "file:" + movie,
      "http://127.0.0.1:" + port + "/x.avi",
      "tcp://127.0.0.1:" + port,
      File("list.ffconcat"),
      File("list.m3u8"),
  };
  for (const std::string& name : names) {
    RunResult r = Zebconv({name, File("never.zeb")});
    EXPECT_EQ(r.code, 1) << name;
    EXPECT_EQ(r.err, CannotOpen(name)) << name;
    EXPECT_FALSE(std::filesystem::exists(File("never.zeb"))) << name;
  }
  EXPECT_FALSE(listener.Contacted()) << "a name made the converter connect";
}

// Inputs that cannot be read twice (the sound is read through a demuxer of
// its own) are refused at once; a FIFO without a writer is never waited on.
TEST_F(NamesAndWritersTest, InputsThatAreNoRegularFileAreRefusedAtOnce) {
  const std::string fifo = File("fifo.avi");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(File("folder.avi"));
  for (const std::string& name : {fifo, File("folder.avi"), std::string("/dev/null")}) {
    RunResult r = Zebconv({name, File("never.zeb")});
    EXPECT_EQ(r.code, 1) << name;
    EXPECT_EQ(r.err, "'" + name + "' is not a regular file\n" + CannotOpen(name)) << name;
    EXPECT_FALSE(std::filesystem::exists(File("never.zeb"))) << name;
  }
}

// A file whose name looks like a protocol is that file; the output-is-input
// guard compares the file really read.
TEST_F(NamesAndWritersTest, NamesThatLookLikeProtocolsAreLocalFiles) {
  testing::TempDir work;
  WorkingFolder here(work.path());
  for (const std::string name : {"concat:x.avi", "file:y.avi", "http:z.avi"}) {
    std::filesystem::copy_file(File("short.avi"), name);
    RunResult r = Zebconv({name, "out.zeb"});
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
    EXPECT_TRUE(testing::ReadFile("out.zeb") == Bytes("short.zeb")) << name;
  }
  // "file:victim.avi" is no file here: the movie is not touched.
  std::filesystem::copy_file(File("short.avi"), "victim.avi");
  const std::vector<uint8_t> victim = testing::ReadFile("victim.avi");
  RunResult r = Zebconv({"file:victim.avi", "victim.avi"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, CannotOpen("file:victim.avi"));
  EXPECT_TRUE(testing::ReadFile("victim.avi") == victim);
  // And where it is a link to the movie, the movie is still refused as output.
  std::filesystem::create_hard_link("victim.avi", "file:victim.avi");
  r = Zebconv({"file:victim.avi", "victim.avi"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "ok\ncan not open 'victim.avi'\n");
  EXPECT_TRUE(testing::ReadFile("victim.avi") == victim);
}

// Two runs on one output: the second is refused while the first writes,
// and the first one's file is neither emptied nor mixed.
TEST_F(NamesAndWritersTest, OneRunAtATimeWritesAnOutput) {
  const std::string out = File("shared.zeb");
  Running first({File("long.avi"), out}, File("first.err"));
  ASSERT_EQ(first.pipeSize(), 4096) << "the progress lines must fill the pipe";
  // Its output is open (and locked) once its progress begins.
  ASSERT_TRUE(first.ReadUntil("\r0/599(1)"));
  RunResult second = Zebconv({File("short.avi"), out});
  EXPECT_EQ(second.code, 1);
  EXPECT_EQ(second.err, "ok\ncan not open '" + out + "'\n");
  const auto size = std::filesystem::file_size(out);
  EXPECT_GT(size, 0u) << "the refused run emptied the file";
  EXPECT_EQ(size % kFrameBytes, 0u);
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_TRUE(testing::ReadFile(out) == Bytes("long.zeb"));
  // Once the first is done, the output is free again.
  EXPECT_EQ(Zebconv({File("short.avi"), out}).code, 0);
  EXPECT_TRUE(testing::ReadFile(out) == Bytes("short.zeb"));
}

// SIGINT, SIGTERM and SIGHUP end a run after a whole frame, with the exit
// code a shell gives for the signal; the frames written are the run's own,
// also where several frames are being encoded at once (-DIFFUSE) or MJPEG
// pictures decoded on two decoders (ZEBCONV_JPEG_DECODERS=2).
TEST_F(NamesAndWritersTest, StopSignalsLeaveWholeFrames) {
  const testing::ScopedEnv two("ZEBCONV_JPEG_DECODERS", "2");
  struct Case {
    const char* movie;
    const char* encoder;
    const char* whole;
  } cases[] = {{"long.avi", "", "long.zeb"},
               {"long.avi", "-DIFFUSE", "long-diffuse.zeb"},
               {"long-mjpeg.avi", "", "long-mjpeg.zeb"}};
  for (const Case& c : cases) {
    const char* encoder = c.encoder;
    const std::vector<uint8_t> whole = Bytes(c.whole);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.movie) + " " + encoder + " " + std::to_string(signal));
      const std::string out = File("stopped.zeb");
      std::vector<std::string> args = {File(c.movie), out};
      if (*encoder) args.push_back(encoder);
      Running run(args, File("stopped.err"));
      ASSERT_EQ(run.pipeSize(), 4096);
      ASSERT_TRUE(run.ReadUntil("\r1/599(2)"));
      run.Signal(signal);
      EXPECT_EQ(run.Finish(), 128 + signal);
      EXPECT_EQ(ReadText(File("stopped.err")), "ok\nconversion interrupted\n");
      const std::vector<uint8_t> bytes = testing::ReadFile(out);
      EXPECT_GT(bytes.size(), 0u);
      EXPECT_LT(bytes.size(), whole.size());
      EXPECT_EQ(bytes.size() % kFrameBytes, 0u);
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), whole.begin()));
    }
  }
}

}  // namespace
}  // namespace zebconv
