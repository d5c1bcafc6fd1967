// zebtool end to end: the built program on files the tests make.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zebconv/sound_figures.h"
#include "zebconv/tests/test_support.h"
#include "zebformat/frame.h"
#include "zebtool/zeb_input.h"
#include "zebview/engine/control_work.h"
#include "zebview/engine/draw.h"
#include "zebview/engine/tests/zeb_fixture.h"

#ifdef ZEBTOOL_TEST_PNG
#include <QImage>
#endif

// Runs the built zebtool as a child process on files made in a temporary folder, and checks its
// exit code, its text and the files it writes. Zebtool() makes these runs and hands back a Result;
// only the stop signal test forks by itself, as it must reach the child while it still writes.
// Expected pictures and sound are not stored but worked out from the same ZEB file through
// OpenZeb, ReadFrameAt and the player's DrawFrame, while movies come from zebconv's test helpers
// and are converted by the real zebconv. The tests share no files: each has its own TempDir, where
// .stdout and .stderr of the latest run lie among the others.
extern char** environ;

namespace {

using namespace zebformat;
using zeb::testing::Frame;
using zeb::testing::MakePlanarFrame;
using zeb::testing::TempDir;
using zeb::testing::ToInterleaved;
using zeb::testing::WriteFrames;

// What one run left behind. The code is -1 if no child could be forked, the exit code if it ended
// by itself, and 128 plus the signal number if a signal ended it.
struct Result {
  int code = -1;
  std::string out, err;
};

// The whole file, byte for byte. A file that can't be opened reads as an empty string, so a
// comparison with known contents also fails when the file is gone.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs zebtool with `args`, its output and errors caught in files of `dir`.
// `fileSizeLimit` (bytes, when >= 0) is set in the child as `ulimit -f`
// would, with SIGXFSZ at its default action: what zebtool does about it is
// its own doing.
Result Zebtool(const TempDir& dir, const std::vector<std::string>& args, long fileSizeLimit = -1) {
  // execve wants writable char pointers, so the arguments are copied and argv points into the
  // copies. `all` must not change once the pointers are taken, and the list has to end in a null
  // pointer.
  std::vector<std::string> all = {ZEBTOOL_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string outPath = dir.File(".stdout"), errPath = dir.File(".stderr");
  Result r;
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child leaves by _exit, not exit: it is a copy of the test process, and exit would run
    // that process's clean-up handlers and flush its buffered output a second time. 127 marks a
    // run that never reached zebtool.
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    signal(SIGXFSZ, SIG_DFL);
    if (fileSizeLimit >= 0) {
      // Both the soft and the hard limit are set, so the program can't simply raise the limit
      // again. It holds for every file the child writes, .stdout and .stderr included, so its
      // messages have to fit as well.
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal becomes a code no expected value here equals: SIGTERM (15), for instance,
  // gives 143. A test that wants 1 thus tells a reported error from a killed program.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadAll(outPath);
  r.err = ReadAll(errPath);
  return r;
}

std::string ArgsText(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += " " + a;
  return s;
}

// The picture the player draws for frame n with the given settings, top
// line first, as RGB bytes.
std::string ExpectedPicture(const std::string& file, int n, int filter, int contrast, int bright, int mono) {
  std::string error;
  auto zeb = zebtool::OpenZeb(file, &error);
  EXPECT_TRUE(zeb) << error;
  // gtest's ASSERT macros only work in functions that return void, so the failure is recorded by
  // EXPECT and the function leaves by hand. The empty string then matches no real picture.
  if (!zeb) return {};
  std::vector<uint8_t> frame(kFrameBytes);
  // The null pointer stands where other callers take the sample count, as only the picture matters
  // here.
  EXPECT_TRUE(zebtool::ReadFrameAt(zeb.get(), n, frame.data(), nullptr));
  // Drawn by the player's own DrawFrame on a work record of its own.
  auto work = std::make_unique<ZEBCTRLWORK>();
  EXPECT_TRUE(CreateDIB(nullptr, work.get()));
  work->bFilter = filter;
  work->nContrast = contrast;
  work->nBright = bright;
  work->bMono = mono;
  DrawFrame(work.get(), frame.data());
  std::string rgb;
  for (int line = 0; line < kPictureHeight; ++line) {
    for (int x = 0; x < kPictureWidth; ++x) {
      uint32_t p = work->pBits[(kPictureHeight - 1 - line) * kPictureWidth + x];
      rgb += char(p >> 16);
      rgb += char(p >> 8);
      rgb += char(p);
    }
  }
  DeleteDIB(work.get());
  return rgb;
}

// Reads a little-endian number of up to four bytes. The cast to uint8_t comes first because char
// may be signed, and a byte of 0x80 or more would otherwise spread ones over the higher bits.
// Bytes 86 3D give 0x3D86, which is 15750.
uint32_t LE(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
  return v;
}

TEST(ZebtoolCli, HelpAndVersion) {
  TempDir dir;
  Result help = Zebtool(dir, {"--help"});
  EXPECT_EQ(help.code, 0);
  // rfind with position 0 can only match at the very start, so this tests for a prefix and not for
  // the words somewhere in the text.
  EXPECT_EQ(help.out.rfind("Usage: zebtool", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  Result version = Zebtool(dir, {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "zebtool " ZEBTOOL_VERSION "\n");
}

// SIGINT, SIGTERM or SIGHUP while an output is written: the program ends by
// the signal, with no temporary file left and the old file as it was. A
// real zebtool writing a long sample, signalled once its temporary file is
// there.
TEST(ZebtoolCli, AStopSignalWhileWritingLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string out = dir.File("long.zeb");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    { std::ofstream(out, std::ios::binary) << "old"; }
    // 10000 is the most frames the sample command takes, which makes the writing last as long as
    // possible and leaves time for the signal to arrive in the middle of it.
    std::string arg0 = ZEBTOOL_PATH, cmd = "sample", path = out, frames = "--frames", n = "10000";
    char* argv[] = {arg0.data(), cmd.data(), path.data(), frames.data(), n.data(), nullptr};
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A signal ignored by the process that started the tests stays ignored through fork and
      // execve. Setting the default action makes the outcome independent of how the tests were
      // started.
      for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
      execve(argv[0], argv, environ);
      _exit(127);
    }
    // Counts the files ending in .tmp in the test folder, the sign that the output is being
    // written and, later, that it was cleaned up.
    auto temporaries = [&] {
      int count = 0;
      for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        count += e.path().extension() == ".tmp";
      return count;
    };
    bool writing = false;
    // Looks about once a millisecond, for some 20 seconds at least, and gives up then instead of
    // hanging. Signalling without this wait could hit the program before it has a temporary file,
    // and the test would show nothing.
    for (int i = 0; i < 20000 && !writing; ++i) {
      writing = temporaries() > 0;
      if (!writing) usleep(1000);
    }
    EXPECT_TRUE(writing) << sig;
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The program must really die by the signal, as a shell sees it, and not exit with a code of
    // its own after cleaning up.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    EXPECT_EQ(temporaries(), 0) << sig;
    EXPECT_EQ(ReadAll(out), "old") << sig;
  }
}

// A failed write removes what it left behind, but never the device an
// output names: here links to /dev/full, whose writes always fail.
TEST(ZebtoolCli, FailedWriteToADeviceLeavesTheDevice) {
  struct stat device;
  // stat follows links, so both this check and the one after each run look at the device itself.
  // Without such a character device the test is skipped, not failed.
  if (::stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode)) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const std::string zeb = dir.File("s.zeb");
  ASSERT_EQ(Zebtool(dir, {"sample", zeb, "--frames", "2"}).code, 0);
  // The output is the last argument of every run, since the loop takes it from args.back(). That
  // is why sample is given no --frames here.
  const std::vector<std::vector<std::string>> runs = {
      {"frame", zeb, "0", dir.File("full.ppm")},
      {"audio", zeb, dir.File("full.wav")},
      {"sample", dir.File("full.zeb")},
  };
  for (const auto& args : runs) {
    const std::string out = args.back();
    std::filesystem::create_symlink("/dev/full", out);
    Result r = Zebtool(dir, args);
    EXPECT_EQ(r.code, 1) << ArgsText(args);
    // The message names the link as it was given on the command line, not /dev/full behind it,
    // followed by the system's text for the error.
    EXPECT_EQ(r.err, "zebtool: cannot write '" + out + "': No space left on device\n");
    struct stat st;
    // A failed stat means the link was removed. The next check catches the other mishap, a regular
    // file put in its place.
    ASSERT_EQ(::stat(out.c_str(), &st), 0) << out << " was removed";
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << out;
  }
}

// A disk that fills up while an output is written: the error names the
// file, and an old file there (reached through a link, with its own mode)
// stays exactly as it was, with nothing left beside it.
TEST(ZebtoolCli, FailedWriteLeavesTheOldFileAsItWas) {
  TempDir dir;
  const std::string zeb = dir.File("s.zeb");
  ASSERT_EQ(Zebtool(dir, {"sample", zeb, "--frames", "4"}).code, 0);
  std::filesystem::create_directory(dir.File("real"));
  const std::vector<std::vector<std::string>> runs = {
      {"frame", zeb, "0", dir.File("pic.ppm")},
#ifdef ZEBTOOL_TEST_PNG
      {"frame", zeb, "0", dir.File("pic.png")},
#endif
      {"audio", zeb, dir.File("sound.wav")},
      {"sample", dir.File("more.zeb"), "--frames", "3"},
  };
  const std::string old = "old contents";
  for (const auto& args : runs) {
    // sample has its options after the output, so its file is the second argument; in the other
    // runs it is the last.
    const std::string out = args[0] == "sample" ? args[1] : args.back();
    // The real file lies in a folder of its own, apart from the link. A temporary file left beside
    // the target would show up in the count at the end.
    const std::string real = dir.File("real/" + std::filesystem::path(out).filename().string());
    {
      std::ofstream(real, std::ios::binary) << old;
    }
    ::chmod(real.c_str(), 0600);
    std::filesystem::create_symlink(real, out);
    // No file may grow beyond 300 bytes (a PNG here is about 450).
    Result r = Zebtool(dir, args, 300);
    // Code 1 and a message prove that zebtool got past SIGXFSZ, whose default action would have
    // killed it and given 128 plus the signal number.
    EXPECT_EQ(r.code, 1) << ArgsText(args);
    EXPECT_EQ(r.err, "zebtool: cannot write '" + out + "': File too large\n") << ArgsText(args);
    EXPECT_TRUE(ReadAll(real) == old) << ArgsText(args);
    EXPECT_TRUE(std::filesystem::is_symlink(out));
    // Without the limit the same run replaces the contents, keeping link and mode.
    r = Zebtool(dir, args);
    EXPECT_EQ(r.code, 0) << ArgsText(args) << ": " << r.err;
    EXPECT_TRUE(ReadAll(real) != old) << ArgsText(args);
    EXPECT_TRUE(std::filesystem::is_symlink(out));
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // 0600 was set on the old file by hand, so finding it after the contents were replaced shows
    // that its mode was carried over and not made afresh.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << ArgsText(args);
  }
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.File("real"))) ++entries;
  // Each run made one old file in this folder under a name of its own, so there must be as many
  // entries as runs. One more would be a leftover.
  EXPECT_EQ(entries, runs.size()) << "no temporary file left";
}

struct LayoutCase {
  bool interleaved;
  std::string info;  // what info prints after its "file:" line
};
// gtest calls this to print the parameter in its messages; without it a struct is shown as raw
// bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << (c.interleaved ? "interleaved" : "planar"); }

class ZebtoolLayout : public ::testing::TestWithParam<LayoutCase> {};

// Follows one sample file through info, frame, audio and sound. Each step reads the file made at
// the start, so a failure there ends the test at once.
TEST_P(ZebtoolLayout, SampleInfoFrameAndAudio) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  const std::string zeb = dir.File("s.zeb");
  std::vector<std::string> sample = {"sample", zeb, "--frames", "6"};
  if (c.interleaved) sample.push_back("--interleaved");
  Result made = Zebtool(dir, sample);
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_EQ(made.err, "");

  Result info = Zebtool(dir, {"info", zeb});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_EQ(info.out, "file:      " + zeb + "\n" + c.info);

  // Pictures exactly as DrawFrame leaves them, with the settings given.
  struct Look {
    std::vector<std::string> options;
    int frame, filter, contrast, bright, mono;
  };
  // Between them the looks cover no options at all, a value as its own argument (also a negative
  // one, which must not be taken for an option), a value after '=', and both ends of the range
  // from -31 to 31.
  const Look looks[] = {
      {{}, 0, 0, 0, 0, 0},
      {{"--filter"}, 3, 1, 0, 0, 0},
      {{"--contrast", "-5", "--bright=7", "--mono"}, 5, 0, -5, 7, 1},
      {{"--filter", "--contrast", "31", "--bright", "-31", "--mono"}, 2, 1, 31, -31, 1},
  };
  for (const Look& look : looks) {
    const std::string ppm = dir.File("f.ppm");
    std::vector<std::string> args = {"frame", zeb, std::to_string(look.frame), ppm};
    args.insert(args.end(), look.options.begin(), look.options.end());
    Result r = Zebtool(dir, args);
    ASSERT_EQ(r.code, 0) << ArgsText(args) << ": " << r.err;
    std::string header = "P6\n128 106\n255\n";
    std::string got = ReadAll(ppm);
    // The size is checked before the bytes: a header of 15 and 128 x 106 x 3 = 40704 for the
    // pixels, 40719 in all. The substr calls and the PNG comparison below rely on it.
    ASSERT_EQ(got.size(), header.size() + 128 * 106 * 3) << ArgsText(args);
    EXPECT_EQ(got.substr(0, header.size()), header);
    EXPECT_TRUE(got.substr(header.size()) ==
                ExpectedPicture(zeb, look.frame, look.filter, look.contrast, look.bright, look.mono))
        << ArgsText(args);

#ifdef ZEBTOOL_TEST_PNG
    // The capital letters are meant: the ending has to be recognised in either case.
    const std::string png = dir.File("f.PNG");
    args[3] = png;
    r = Zebtool(dir, args);
    ASSERT_EQ(r.code, 0) << ArgsText(args) << ": " << r.err;
    QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.width(), 128);
    ASSERT_EQ(image.height(), 106);
    image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 106; ++y) {
      for (int x = 0; x < 128; ++x) {
        // The PNG is compared with the PPM of the same look, which has just been checked against
        // the player's drawing. Pixel (x, y) starts at the header plus three bytes for each pixel
        // before it.
        size_t at = header.size() + size_t(y * 128 + x) * 3;
        uint32_t want = uint32_t(uint8_t(got[at])) << 16 | uint32_t(uint8_t(got[at + 1])) << 8 | uint8_t(got[at + 2]);
        // Format_RGB32 fills the top byte with 0xff, so it is masked off before comparing.
        ASSERT_EQ(image.pixel(x, y) & 0xffffff, want) << x << "," << y;
      }
    }
#endif
  }

  // The sound of every frame, in order.
  const std::string wav = dir.File("s.wav");
  Result audio = Zebtool(dir, {"audio", zeb, wav});
  ASSERT_EQ(audio.code, 0) << audio.err;
  std::string error;
  auto input = zebtool::OpenZeb(zeb, &error);
  ASSERT_TRUE(input) << error;
  std::string samples;
  std::vector<uint8_t> frame(kFrameBytes);
  for (int n = 0; n < 6; ++n) {
    int count = 0;
    ASSERT_TRUE(zebtool::ReadFrameAt(input.get(), n, frame.data(), &count));
    // Whatever the layout of the file, the samples are taken as one run from kSoundOffset of the
    // frame ReadFrameAt delivers. `count` is the frame's own, as interleaved frames alternate
    // between 1312 and 1313.
    samples.append(reinterpret_cast<const char*>(frame.data()) + kSoundOffset, size_t(count));
  }
  std::string got = ReadAll(wav);
  // RIFF chunks are padded to an even length. The interleaved sample has 3 x 1312 + 3 x 1313 =
  // 7875 samples and so one pad byte: the file is 7920 bytes and the RIFF size 7912, while the
  // data size stays 7875. The planar one has 9450 and needs none.
  const size_t pad = samples.size() & 1;
  ASSERT_EQ(got.size(), 44 + samples.size() + pad);
  EXPECT_EQ(got.substr(0, 4), "RIFF");
  EXPECT_EQ(LE(got, 4, 4), 36 + samples.size() + pad);
  EXPECT_EQ(got.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(LE(got, 16, 4), 16u);
  EXPECT_EQ(LE(got, 20, 2), 1u);      // PCM
  EXPECT_EQ(LE(got, 22, 2), 1u);      // mono
  EXPECT_EQ(LE(got, 24, 4), 15750u);  // rate
  EXPECT_EQ(LE(got, 28, 4), 15750u);  // bytes per second
  EXPECT_EQ(LE(got, 32, 2), 1u);
  EXPECT_EQ(LE(got, 34, 2), 8u);
  EXPECT_EQ(got.substr(36, 4), "data");
  EXPECT_EQ(LE(got, 40, 4), samples.size());
  EXPECT_TRUE(got.substr(44, samples.size()) == samples);

  // The figures of that sound: the sample's 500 Hz tone of 60 steps.
  Result figures = Zebtool(dir, {"sound", zeb, "--tone", "500"});
  ASSERT_EQ(figures.code, 0) << figures.err;
  // The same bytes go through zebconv's own meter and tone fit, so the printed lines must agree
  // with these to the last character.
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  zebconv::SoundMeter meter;
  meter.Add(bytes, samples.size());
  const zebconv::ToneFigures tone = zebconv::FitTone(bytes, samples.size(), 15750, 500);
  EXPECT_EQ(figures.out, "sound: " + zebconv::DescribeSound(meter.Figures()) + "\n" +
                             zebconv::DescribeTone(500, tone) + "\n");
  // Fixed text beside the computed one, so that a mistake in the shared figures can't hide on both
  // sides. A swing of 60 steps out of 128 is 20 log10(60 / 128) = -6.58 dB, printed as -6.6.
  EXPECT_NE(figures.out.find("tone 500 Hz: level -6.6 dBFS"), std::string::npos) << figures.out;
  EXPECT_NE(figures.out.find(" 0 of " + std::to_string(samples.size()) + " samples clipped"),
            std::string::npos) << figures.out;
}

// Both clips have six frames, and their times follow from the samples at 15750 a second: 6 x 1575
// = 9450 samples last 0.6 s, which is 10 frames a second, and 7875 last 0.5 s, which is 12.
INSTANTIATE_TEST_SUITE_P(Layouts, ZebtoolLayout,
                         ::testing::Values(LayoutCase{false,
                                                      "frames:    6\n"
                                                      "layout:    planar\n"
                                                      "rate:      10.000 fps\n"
                                                      "duration:  0.600 s (9450 samples)\n"
                                                      "samples:   1575 to 1575 per frame\n"},
                                           LayoutCase{true,
                                                      "frames:    6\n"
                                                      "layout:    interleaved\n"
                                                      "rate:      12.000 fps\n"
                                                      "duration:  0.500 s (7875 samples)\n"
                                                      "samples:   1312 to 1313 per frame\n"}),
                         [](const auto& info) { return info.param.interleaved ? "Interleaved" : "Planar"; });

TEST(ZebtoolCli, OddFilesAreDescribed) {
  TempDir dir;
  // No whole frame.
  const std::string stub = dir.File("stub.zeb");
  // No frames at all, then a tail one byte short of a frame: 15359 of 15360 bytes. The file is
  // valid input, so info still exits with 0 and reports the tail as extra.
  WriteFrames(stub, {}, kFrameBytes - 1);
  Result r = Zebtool(dir, {"info", stub});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "file:      " + stub +
                       "\nframes:    0\nlayout:    none (shorter than one frame)\nrate:      0.000 fps\n"
                       "duration:  0.000 s (0 samples)\nsamples:   none\nextra:     15359 bytes after the last "
                       "whole frame, ignored\n");
  const std::string emptyWav = dir.File("empty.wav");
  r = Zebtool(dir, {"audio", stub, emptyWav});
  EXPECT_EQ(r.code, 0) << r.err;
  // With no sound to write, the file is still a complete WAV: the 44 bytes of header and an empty
  // data chunk.
  EXPECT_EQ(ReadAll(emptyWav).size(), 44u);

  // A silent frame, a frame claiming more samples than fit, and a tail.
  const std::string odd = dir.File("odd.zeb");
  // The frame made with 0 samples counts as one, as the figures below show: 1 + 2000 = 2001
  // samples, or 0.127 s at 15750 a second.
  WriteFrames(odd, {ToInterleaved(MakePlanarFrame(0)), ToInterleaved(MakePlanarFrame(2000))}, 10);
  r = Zebtool(dir, {"info", odd});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "file:      " + odd +
                       "\nframes:    2\nlayout:    interleaved\nrate:      15.750 fps\n"
                       "duration:  0.127 s (2001 samples)\nsamples:   1 to 2000 per frame\n"
                       "too long:  1 frames with more than 1790 samples (the player refuses them)\n"
                       "extra:     10 bytes after the last whole frame, ignored\n");
  const std::string wav = dir.File("odd.wav");
  r = Zebtool(dir, {"audio", odd, wav});
  EXPECT_EQ(r.code, 0) << r.err;
  // The overlong frame is cut, not refused. The run succeeds and says so on the error output,
  // while info above still counts all 2000 samples it claims.
  EXPECT_EQ(r.err, "zebtool: warning: 1 frames claim more than 1790 samples; 1790 of each were written\n");
  std::string got = ReadAll(wav);
  ASSERT_EQ(got.size(), 44u + 1 + 1790 + 1);  // odd data gets a pad byte
  EXPECT_EQ(uint8_t(got[44]), 128);           // the silent frame's one sample
}

// psnr against movies made with the ffmpeg tool and converted by zebconv.
// flicker: beside PSNR and SSIM, the groups whose bytes changed from the
// frame before and the temporal PSNR (the screen's change against the
// movie's). Grey 80, 80, 160 under -MONO: nothing changes, then everything.
TEST(ZebtoolCli, FlickerOfAConvertedMovie) {
  TempDir dir;
  const std::string grey = dir.File("grey.avi"), greyZeb = dir.File("grey.zeb");
  // The movie has the size of a ZEB picture, 128 x 106, so the step from 80 to 160 can reach every
  // group of the picture.
  ASSERT_TRUE(zebconv::testing::MakeRawMovie(grey, 128, 106, "10",
                                             zebconv::testing::GreyFrames(128, 106, {80, 80, 160})));
  ASSERT_EQ(zebconv::testing::RunProgram({ZEBCONV_TEST_PROGRAM, grey, greyZeb, "-MONO"}).code, 0);
  // The comparison gets the same options as the conversion, because they also shape the movie's
  // picture that the frame is held against.
  Result r = Zebtool(dir, {"flicker", greyZeb, grey, "-MONO"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The decoder shows grey g as (w(Y), w(Y), w(5Y / 4)), Y = g / 8.
  auto w = [](int v) { return 8 * std::min(v, 31) + std::min(v, 31) / 4; };
  const int a = 80 / 8, b = 160 / 8;
  // The error is in the change from one frame to the next, not in the frames. The movie rises by
  // 80. Two channels rise from w(10) = 82 to w(20) = 165, which is 3 too much; the third rises
  // from w(12) = 99 to w(25) = 206, which is 27 too much. The mean square is (2 x 9 + 729) / 3 =
  // 249, or 24.17 dB.
  const double d1 = w(b) - w(a) - 80, d2 = w(5 * b / 4) - w(5 * a / 4) - 80;
  char temporal[32];
  std::snprintf(temporal, sizeof temporal, "%6.2f dB",
                10 * std::log10(255.0 * 255.0 * 3 / (2 * d1 * d1 + d2 * d2)));
  std::istringstream lines(r.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // The heading, three frames and four lines of summary. The count is asserted because the lines
  // below are picked by number.
  ASSERT_EQ(got.size(), 8u) << r.out;
  EXPECT_EQ(got[0], "frame      PSNR     SSIM   changed     tPSNR");
  // The first 24 characters are the frame, PSNR and SSIM columns, which the psnr test covers.
  // Frame 0 has no frame before it and shows dashes; frame 1 repeats frame 0, so no group changes
  // and the temporal error is nil.
  EXPECT_EQ(got[1].substr(24), "         -          -") << got[1];
  EXPECT_EQ(got[2].substr(24), "    0.00 %    exact  ") << got[2];
  EXPECT_EQ(got[3].substr(24), "  100.00 %  " + std::string(temporal)) << got[3];
  // The mean is taken over the two frames that have one before them, 0 % and 100 %. Counting frame
  // 0 as well would give 33.33 %.
  EXPECT_EQ(got[6].substr(0, 48), "changed  50.00 % of the groups a frame (most 100") << got[6];
}

TEST(ZebtoolCli, PsnrOfConvertedMovies) {
  TempDir dir;
  // Grey 0, 80 and 160: the grey encoder keeps Y = grey / 8, which the
  // decoder shows as (w(Y), w(Y), w(5Y / 4)) with w(v) = 8v + v / 4.
  const std::string grey = dir.File("grey.avi"), greyZeb = dir.File("grey.zeb");
  ASSERT_TRUE(zebconv::testing::MakeRawMovie(grey, 16, 12, "10",
                                             zebconv::testing::GreyFrames(16, 12, {0, 80, 160})));
  ASSERT_EQ(zebconv::testing::RunProgram({ZEBCONV_TEST_PROGRAM, grey, greyZeb, "-MONO"}).code, 0);
  Result r = Zebtool(dir, {"psnr", greyZeb, grey, "-MONO"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The clamp to 31 matters for bright greys. Grey 242 has Y = 30, and 5 x 30 / 4 = 37 is held at
  // 31, which is shown as 255.
  auto w = [](int v) { return 8 * std::min(v, 31) + std::min(v, 31) / 4; };
  // The PSNR text for a flat grey picture, with two channels shown as w(Y) and one as w(5Y / 4).
  // For grey 80 they are 82 and 99, errors of 2 and 19, so the mean square is (2 x 4 + 361) / 3 =
  // 123 and the text " 27.23 dB". It can't be used for grey 0, whose error is zero and would be
  // divided by.
  auto expected = [&](int g) {
    const int y = g / 8;
    const double mse = (2.0 * (w(y) - g) * (w(y) - g) + double(w(5 * y / 4) - g) * (w(5 * y / 4) - g)) / 3;
    char text[32];
    std::snprintf(text, sizeof text, "%6.2f dB", 10 * std::log10(255.0 * 255.0 / mse));
    return std::string(text);
  };
  std::istringstream lines(r.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 6u) << r.out;
  EXPECT_EQ(got[0], "frame      PSNR     SSIM");
  // Black comes back without error, so its PSNR has no finite value. The program prints a word for
  // it and leaves it out of the mean.
  EXPECT_EQ(got[1], "    0    exact    1.0000");
  EXPECT_EQ(got[2].substr(0, 16), "    1  " + expected(80)) << got[2];
  EXPECT_EQ(got[3].substr(0, 16), "    2  " + expected(160)) << got[3];
  EXPECT_NE(got[4].find("over 3 frames (1 exact, left out of the mean PSNR)"), std::string::npos) << got[4];

  // A clip cut by time is compared from its start time, with the same options.
  const std::string cutZeb = dir.File("cut.zeb");
  // At 10 pictures a second, starting at 0.1 s drops the first picture, so frame 0 of this clip is
  // grey 80.
  ASSERT_EQ(zebconv::testing::RunProgram({ZEBCONV_TEST_PROGRAM, grey, cutZeb, "-MONO", "-FROM0.1"}).code, 0);
  r = Zebtool(dir, {"psnr", cutZeb, grey, "-MONO", "-FROM0.1"});
  ASSERT_EQ(r.code, 0) << r.err;
  // 41 characters are the heading of 24, its line end, seven for the frame number and nine for the
  // PSNR.
  EXPECT_EQ(r.out.substr(0, 41), "frame      PSNR     SSIM\n    0  " + expected(80)) << r.out;
  EXPECT_NE(r.out.find("over 2 frames"), std::string::npos) << r.out;

  // Adjusted pictures are compared with the adjusted picture: grey 0, 80
  // and 160 brightened by 32 % (82) become 82, 162 and 242.
  const std::string brightZeb = dir.File("bright.zeb");
  ASSERT_EQ(zebconv::testing::RunProgram({ZEBCONV_TEST_PROGRAM, grey, brightZeb, "-MONO", "-BRIGHT32"}).code, 0);
  r = Zebtool(dir, {"psnr", brightZeb, grey, "-MONO", "-BRIGHT32"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 41), "frame      PSNR     SSIM\n    0  " + expected(82)) << r.out;
  EXPECT_NE(r.out.find("\n    2  " + expected(242)), std::string::npos) << r.out;

  // A colour movie: the least-error encoder scores higher than the plain one.
  const std::string movie = dir.File("colour.avi");
  ASSERT_TRUE(zebconv::testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=0.3",
                                           "-c:v", "mjpeg", movie}));
  // Converts the colour movie with the given encoder option and returns the mean PSNR. The option
  // is left out of the psnr call, so both encoders are measured against the same picture. A
  // missing mean line gives 0, which fails the comparisons below.
  auto meanOf = [&](const std::vector<std::string>& options) {
    const std::string zeb = dir.File("colour.zeb");
    std::vector<std::string> args = {ZEBCONV_TEST_PROGRAM, movie, zeb, "-HSIZE128", "-ADJUST"};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(zebconv::testing::RunProgram(args).code, 0);
    Result p = Zebtool(dir, {"psnr", zeb, movie, "-HSIZE128", "-ADJUST"});
    EXPECT_EQ(p.code, 0) << p.err;
    const size_t at = p.out.find("\nmean ");
    return at == std::string::npos ? 0.0 : std::atof(p.out.c_str() + at + 7);
  };
  // Both calls write colour.zeb, so the second one's file is what remains for the last check
  // below.
  const double plain = meanOf({}), best = meanOf({"-QUALITY"});
  EXPECT_GT(plain, 12.0);
  EXPECT_GT(best, plain + 1.0);

  // Comparing with a movie that has fewer pictures says so.
  r = Zebtool(dir, {"psnr", dir.File("colour.zeb"), grey, "-START1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("(the movie ends here: 1 frames of the ZEB file not compared)"), std::string::npos) << r.out;
}

// preview: each encoder's picture of one frame is that frame of zebconv's
// conversion with the encoder's option, drawn as the player draws it, and
// its PSNR and SSIM are zebtool psnr's for that frame.
TEST(ZebtoolCli, PreviewSheetIsTheConvertedFrames) {
  TempDir dir;
  const std::string movie = dir.File("m.mkv");
  // -g 10 puts keyframes at most 10 pictures apart. Frame 15 at 12 a second starts at 1.25 s, near
  // picture 31 of this movie, so the picture wanted may depend on ones decoded before it.
  ASSERT_TRUE(zebconv::testing::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=2",
                                           "-c:v", "libx264", "-g", "10", movie}));
  const std::string sheet = dir.File("sheet.ppm");
  Result r = Zebtool(dir, {"preview", movie, sheet, "-FPS12", "-ADJUST", "--at", "1.3"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Two lines come first, then one for each of the four encoders, which the loop reads as got[2 +
  // i].
  ASSERT_EQ(got.size(), 6u) << r.out;
  // 1.3 s at 12 frames a second is within frame 15.
  EXPECT_EQ(got[0].substr(0, 15), "frame 15 of 24 ") << got[0];
  const std::string ppm = ReadAll(sheet);
  // The sheet's width and height are read from its own header, as the width is needed to step from
  // row to row in the pixels.
  const std::string header = ppm.substr(0, ppm.find("255\n") + 4);
  int sw = 0, sh = 0;
  ASSERT_EQ(std::sscanf(header.c_str(), "P6 %d %d", &sw, &sh), 2);
  // The order has to be that of the sheet and of the printed lines, since i picks all three. The
  // null entry is the encoder used when no option is given.
  const char* options[] = {nullptr, "-DITHER", "-QUALITY", "-DIFFUSE"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(got[2 + i]);
    const std::string zeb = dir.File("e.zeb");
    std::vector<std::string> args = {ZEBCONV_TEST_PROGRAM, movie, zeb, "-FPS12", "-ADJUST"};
    if (options[i] != nullptr) args.push_back(options[i]);
    ASSERT_EQ(zebconv::testing::RunProgram(args).code, 0);
    const std::string drawn = ExpectedPicture(zeb, 15, 0, 0, 0, 0);
    // Picture i + 1 of the sheet, at zoom 2, 8 pixels apart and from the edge.
    const int left = 8 + (i + 1) * (256 + 8);
    int wrong = 0;
    for (int y = 0; y < kPictureHeight; ++y) {
      for (int x = 0; x < kPictureWidth; ++x) {
        // At zoom 2 each pixel is a 2 x 2 block, and its top left corner is the one compared. The
        // source is the first picture on the sheet, so encoder 0 begins at 8 + 264 = 272 and
        // encoder 3 at 8 + 4 x 264 = 1064.
        const size_t at = header.size() + (size_t(8 + 2 * y) * sw + left + 2 * x) * 3;
        // Differences are counted and reported once, as a check for each pixel could flood the log
        // with 13568 messages.
        wrong += ppm.compare(at, 3, drawn, size_t(y * kPictureWidth + x) * 3, 3) != 0;
      }
    }
    EXPECT_EQ(wrong, 0);
    // The encoder's option is not passed on: it shapes the ZEB file, while the options here only
    // say which movie pictures to compare with.
    args = {"psnr", zeb, movie, "-FPS12", "-ADJUST"};
    Result p = Zebtool(dir, args);
    ASSERT_EQ(p.code, 0) << p.err;
    const size_t line = p.out.find("\n   15  ");
    ASSERT_NE(line, std::string::npos) << p.out;
    // Both lines are split at blanks into the number, "dB" and the SSIM, so the two tables may
    // space their columns differently. The preview line is read from after the encoder's name.
    std::istringstream psnr(p.out.substr(line + 9, 18)), preview(got[2 + i].substr(8));
    std::string a1, a2, a3, b1, b2, b3;
    psnr >> a1 >> a2 >> a3;
    preview >> b1 >> b2 >> b3;
    EXPECT_EQ(a1 + a2 + a3, b1 + b2 + b3);
  }
}

// export: the Matroska movie decoded by the ffmpeg tool gives back every
// picture as the player draws it and every sample; MP4 and GIF hold the
// frames at the zoom asked for.
TEST(ZebtoolCli, ExportGivesBackThePicturesAndSound) {
  TempDir dir;
  const std::string zeb = dir.File("s.zeb");
  ASSERT_EQ(Zebtool(dir, {"sample", zeb, "--interleaved", "--frames", "12"}).code, 0);
  const std::string mkv = dir.File("s.mkv");
  // Zoom 1 keeps the drawn pixels as they are, so the decoded pictures can be compared byte for
  // byte with no scaling to undo.
  Result r = Zebtool(dir, {"export", zeb, mkv, "--zoom", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const std::string rgb = dir.File("s.rgb"), u8 = dir.File("s.u8");
  ASSERT_TRUE(zebconv::testing::RunFfmpeg({"-i", mkv, "-f", "rawvideo", "-pix_fmt", "rgb24", rgb}));
  // The sound is asked for in its own format, 8 bits unsigned at 15750 a second, so that no
  // conversion of the rate changes the samples.
  ASSERT_TRUE(zebconv::testing::RunFfmpeg({"-i", mkv, "-f", "u8", "-ar", "15750", u8}));
  const std::string pictures = ReadAll(rgb), sound = ReadAll(u8);
  const size_t bytes = size_t(kPictureWidth) * kPictureHeight * 3;
  ASSERT_EQ(pictures.size(), 12 * bytes);
  std::string samples;
  std::string error;
  auto input = zebtool::OpenZeb(zeb, &error);
  ASSERT_TRUE(input) << error;
  std::vector<uint8_t> frame(kFrameBytes);
  for (int n = 0; n < 12; ++n) {
    // `bytes` is one picture of 128 x 106 x 3 = 40704 bytes, so picture n begins at n times that.
    // The total size was asserted above, which keeps the range inside the string.
    EXPECT_TRUE(pictures.compare(n * bytes, bytes, ExpectedPicture(zeb, n, 0, 0, 0, 0)) == 0) << n;
    int count = 0;
    ASSERT_TRUE(zebtool::ReadFrameAt(input.get(), n, frame.data(), &count));
    samples.append(reinterpret_cast<const char*>(frame.data()) + kSoundOffset, size_t(count));
  }
  EXPECT_TRUE(sound == samples) << sound.size() << " " << samples.size();
  for (const char* kind : {"s.mp4", "s.gif"}) {
    const std::string movie = dir.File(kind), back = dir.File("back.rgb");
    r = Zebtool(dir, {"export", zeb, movie});
    ASSERT_EQ(r.code, 0) << r.err;
    // -y lets the second round replace the back.rgb of the first.
    ASSERT_TRUE(zebconv::testing::RunFfmpeg({"-y", "-i", movie, "-f", "rawvideo", "-pix_fmt", "rgb24", back}));
    // Only the amount is compared, not the colours. Without --zoom both sides are doubled, so each
    // picture takes four times the bytes: 12 x 40704 x 4 = 1953792.
    EXPECT_EQ(ReadAll(back).size(), 12 * bytes * 4) << kind;
  }
  // Nothing else is left beside them.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 9u);  // s.zeb, the three movies, s.rgb, s.u8, back.rgb, .stdout, .stderr
}

// One wrong command line and the single line it must give. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits and underscores only.
struct BadCase {
  const char* name;
  std::vector<std::string> args;  // "@x" stands for the file x in the test folder
  std::string error;              // the whole line, "@" expanded the same way
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class ZebtoolBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(ZebtoolBadInput, OneClearLineAndExitCode1) {
  const BadCase& c = GetParam();
  TempDir dir;
  const std::string zeb = dir.File("s.zeb");
  // Every case gets the same folder: a good file of three frames, one too short for a frame, a
  // folder and a named pipe. Names such as @none.zeb are missing because nothing makes them.
  ASSERT_EQ(Zebtool(dir, {"sample", zeb, "--frames", "3"}).code, 0);
  WriteFrames(dir.File("stub.zeb"), {}, 100);
  std::filesystem::create_directory(dir.File("folder"));
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  // Kept for the cases that name the ZEB file as their own output, which must be refused before
  // the file is opened for writing.
  const std::string before = ReadAll(zeb);

  // Replaces each "@name" by its path in the test folder. A name ends at a blank, a quote or a
  // colon, so "'@s.zeb' has" gives the path of s.zeb. A closing bracket is no end: "@none.avi)"
  // goes through File whole, which works as long as File puts the name last. The search starts
  // over after each replacement, so the folder's own path must not contain '@'.
  auto expand = [&](std::string s) {
    for (size_t at; (at = s.find('@')) != std::string::npos;) {
      size_t end = s.find_first_of(" ':", at);
      if (end == std::string::npos) end = s.size();
      s.replace(at, end - at, dir.File(s.substr(at + 1, end - at - 1)));
    }
    return s;
  };
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(expand(a));
  Result r = Zebtool(dir, args);
  EXPECT_EQ(r.code, 1) << ArgsText(args);
  EXPECT_EQ(r.out, "");
  // The whole error output is compared, so a second line or a missing line end fails as well.
  EXPECT_EQ(r.err, "zebtool: " + expand(c.error) + "\n");
  // Nothing was written, and the ZEB file is untouched.
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.ppm")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.wav")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.zeb")));
  EXPECT_TRUE(ReadAll(zeb) == before);
}

// Numbers are tried just outside their range: frame 3 of 0 to 2, contrast 32 of 31, zoom 9 of 8,
// and a tone of 7876 Hz where half of 15750 is 7875. 99999999999 doesn't fit in 32 bits and must
// still be reported as typed, not as a wrapped number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZebtoolBadInput,
    ::testing::Values(
        BadCase{"NoCommand", {}, "no command given (try 'zebtool --help')"},
        BadCase{"UnknownCommand", {"play"}, "unknown command 'play' (try 'zebtool --help')"},
        BadCase{"UnknownOption", {"--fast"}, "unknown option '--fast' (try 'zebtool --help')"},
        BadCase{"MissingFile", {"info", "@none.zeb"}, "cannot open '@none.zeb': No such file or directory"},
        BadCase{"Folder", {"info", "@folder"}, "cannot open '@folder': is a folder"},
        // A named pipe is refused at once, never waited on for a writer.
        BadCase{"NamedPipe", {"info", "@pipe"}, "cannot open '@pipe': not a regular file"},
        BadCase{"InfoWithoutFile", {"info"}, "info takes FILE (try 'zebtool --help')"},
        BadCase{"PsnrWithoutMovie", {"psnr", "@s.zeb"}, "psnr takes FILE MOVIE [ZEBCONV OPTIONS] (try 'zebtool --help')"},
        BadCase{"PsnrUnknownOption", {"psnr", "@s.zeb", "@s.zeb", "-HSIZE128", "-FAST"},
                "psnr takes zebconv's options after the two files, not '-FAST'"},
        BadCase{"PsnrThirdFile", {"psnr", "@s.zeb", "@s.zeb", "x"},
                "psnr takes zebconv's options after the two files, not 'x'"},
        BadCase{"PsnrRateZero", {"psnr", "@s.zeb", "@s.zeb", "-fps0"}, "the rate (-FPS) must be 1 or more"},
        BadCase{"PsnrOfStub", {"psnr", "@stub.zeb", "@s.zeb"}, "'@stub.zeb' holds no whole frame"},
        BadCase{"PsnrMovieMissing", {"psnr", "@s.zeb", "@none.avi"},
                "cannot open the movie '@none.avi' (can not open @none.avi)"},
        BadCase{"PsnrMovieNotAMovie", {"psnr", "@s.zeb", "@stub.zeb"},
                "cannot open the movie '@stub.zeb' (can not open @stub.zeb)"},
        // Movie names are local files, never protocols; a pipe is refused at once.
        BadCase{"PsnrMovieProtocol", {"psnr", "@s.zeb", "concat:@s.zeb"},
                "cannot open the movie 'concat:@s.zeb' (can not open concat:@s.zeb)"},
        BadCase{"PsnrMoviePipe", {"psnr", "@s.zeb", "@pipe"},
                "cannot open the movie '@pipe' ('@pipe' is not a regular file)"},
        BadCase{"PreviewWithoutOut", {"preview", "@s.zeb"},
                "preview takes MOVIE OUT [ZEBCONV OPTIONS] [--at TIME] (try 'zebtool --help')"},
        BadCase{"PreviewAtNoTime", {"preview", "@s.zeb", "@out.ppm", "--at", "soon"},
                "--at takes a time (seconds or [HH:]MM:SS[.mmm])"},
        BadCase{"PreviewMovieMissing", {"preview", "@none.avi", "@out.ppm"}, "can not open @none.avi"},
        BadCase{"PreviewUnknownOption", {"preview", "@s.zeb", "@out.ppm", "-FAST"},
                "preview takes zebconv's options after the two files, not '-FAST'"},
        BadCase{"ExportKind", {"export", "@s.zeb", "@out.avi"},
                "the movie file must end in .mp4, .mkv or .gif: '@out.avi'"},
        BadCase{"ExportZoom", {"export", "@s.zeb", "@out.mkv", "--zoom", "9"},
                "--zoom must be a whole number from 1 to 8, not '9'"},
        BadCase{"ExportOfStub", {"export", "@stub.zeb", "@out.mkv"}, "'@stub.zeb' holds no whole frame"},
        BadCase{"TooManyArguments", {"audio", "@s.zeb", "@out.wav", "x"},
                "audio takes FILE OUT.wav (try 'zebtool --help')"},
        BadCase{"FrameOutOfRange", {"frame", "@s.zeb", "3", "@out.ppm"},
                "frame 3 is out of range: '@s.zeb' has 3 frames, numbered 0 to 2"},
        BadCase{"NegativeFrame", {"frame", "@s.zeb", "-1", "@out.ppm"},
                "frame -1 is out of range: '@s.zeb' has 3 frames, numbered 0 to 2"},
        BadCase{"HugeFrame", {"frame", "@s.zeb", "99999999999", "@out.ppm"},
                "frame 99999999999 is out of range: '@s.zeb' has 3 frames, numbered 0 to 2"},
        BadCase{"FrameOfStub", {"frame", "@stub.zeb", "0", "@out.ppm"},
                "frame 0 is out of range: '@stub.zeb' has no whole frame"},
        BadCase{"FrameNotANumber", {"frame", "@s.zeb", "1x", "@out.ppm"},
                "the frame number must be a whole number, not '1x'"},
        BadCase{"FrameOfMissingFile", {"frame", "@none.zeb", "0", "@out.ppm"},
                "cannot open '@none.zeb': No such file or directory"},
        BadCase{"PictureType", {"frame", "@s.zeb", "0", "@out.bmp"},
                "the picture file must end in .png or .ppm: '@out.bmp'"},
        BadCase{"ContrastTooHigh", {"frame", "@s.zeb", "0", "@out.ppm", "--contrast", "32"},
                "--contrast must be a whole number from -31 to 31, not '32'"},
        BadCase{"BrightNotANumber", {"frame", "@s.zeb", "0", "@out.ppm", "--bright=up"},
                "--bright must be a whole number from -31 to 31, not 'up'"},
        BadCase{"BrightWithoutValue", {"frame", "@s.zeb", "0", "@out.ppm", "--bright"}, "--bright needs a value"},
        BadCase{"FlagWithValue", {"frame", "@s.zeb", "0", "@out.ppm", "--mono=1"}, "--mono takes no value"},
        BadCase{"OptionOfAnotherCommand", {"frame", "@s.zeb", "0", "@out.ppm", "--interleaved"},
                "unknown option '--interleaved' for frame (try 'zebtool --help')"},
        BadCase{"PictureOverTheInput", {"frame", "@s.zeb", "0", "@s.zeb"},
                "the picture file '@s.zeb' is the ZEB file itself"},
        BadCase{"SoundOverTheInput", {"audio", "@s.zeb", "@s.zeb"}, "the sound file '@s.zeb' is the ZEB file itself"},
        BadCase{"SoundIntoMissingFolder", {"audio", "@s.zeb", "@none/out.wav"},
                "cannot write '@none/out.wav': No such file or directory"},
        BadCase{"ToneAboveTheBand", {"sound", "@s.zeb", "--tone", "7876"},
                "--tone must be a whole number from 1 to 7875, not '7876'"},
        BadCase{"SampleFrames", {"sample", "@out.zeb", "--frames", "0"},
                "--frames must be a whole number from 1 to 10000, not '0'"},
        BadCase{"SampleIntoFolder", {"sample", "@folder"}, "cannot write '@folder': Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
