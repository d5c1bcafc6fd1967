// zebconv on a pseudo-terminal: the progress line carries the percentage,
// the speed and the time left after the converter's own text; the frames
// written are those of a run whose output is a file.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "zebconv/tests/test_support.h"

namespace zebconv {
namespace {

// Runs argv[0] with standard output on a pseudo-terminal (no line-end
// translation) and standard error on /dev/null; what the terminal got.
testing::RunResult RunOnTerminal(const std::vector<std::string>& argv) {
  testing::RunResult result;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(slave, 1);
    ::dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(slave);
  char buffer[4096];
  // The terminal's reads end with an error once the program has closed it.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) result.out.append(buffer, n);
  ::close(master);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  }
  return result;
}

TEST(TerminalProgressTest, TheLineSaysHowFarHowFastAndTheTimeLeft) {
  testing::TempDir dir;
  const std::string movie = dir.File("grey.avi");
  std::vector<int> levels;
  for (int i = 0; i < 30; ++i) levels.push_back(i * 8);
  ASSERT_TRUE(testing::MakeRawMovie(movie, 16, 12, "10", testing::GreyFrames(16, 12, levels)));
  const std::string onTerminal = dir.File("terminal.zeb"), inFile = dir.File("file.zeb");
  const testing::RunResult r = RunOnTerminal({ZEBCONV_TEST_PROGRAM, movie, onTerminal});
  ASSERT_EQ(r.code, 0) << r.out;

  const std::string head = "AVI to ZEB converter Version 0.8, created by KORIN.\n"
                           "can not get audio stream\n" + movie + " : 16x12 / 10.00[Fps]\n" +
                           onTerminal + " : 16x12 / 10[Fps]\n";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  // Each line as it is rewritten: the converter's text, then how far.
  const std::regex line(R"(\r(\d+)/29\((\d+)\)  +(\d+)%  +(--|\d+\.\d)x  (--:--|\d+:\d\d) left\x1b\[K)");
  std::string rest = r.out.substr(head.size());
  ASSERT_FALSE(rest.empty());
  ASSERT_EQ(rest.back(), '\n');
  rest.pop_back();
  std::vector<std::smatch> lines;
  for (std::sregex_iterator i(rest.begin(), rest.end(), line), end; i != end; ++i) lines.push_back(*i);
  ASSERT_FALSE(lines.empty());
  size_t covered = 0;
  for (const std::smatch& m : lines) covered += m.length();
  EXPECT_EQ(covered, rest.size()) << rest;
  // The first frame's line at 0 %, the last one's at 100 %, made.
  EXPECT_EQ(lines.front()[1], "0");
  EXPECT_EQ(lines.front()[2], "1");
  EXPECT_EQ(lines.front()[3], "0");
  EXPECT_EQ(lines.back()[1], "29");
  EXPECT_EQ(lines.back()[2], "30");
  EXPECT_EQ(lines.back()[3], "100");

  // Into a file: the converter's text alone, and the same frames.
  const testing::RunResult plain = testing::RunProgram({ZEBCONV_TEST_PROGRAM, movie, inFile});
  ASSERT_EQ(plain.code, 0);
  EXPECT_EQ(plain.out.find('%'), std::string::npos);
  EXPECT_NE(plain.out.find("\r28/29(29)\r29/29(30)\n"), std::string::npos) << plain.out;
  EXPECT_EQ(testing::ReadFile(onTerminal), testing::ReadFile(inFile));
}

}  // namespace
}  // namespace zebconv
