#include "zebconv/ffmpeg/movie_input.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "zebconv/avc_heads.h"
#include "zebconv/console.h"

namespace zebconv {

// One opened movie file: the descriptor and the read position of the I/O
// context over it.
struct MovieInputs::File {
  int fd = -1;
  int64_t pos = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  // Ranges that read as zeros (MovieInput::ReadAsZeros), and the file's
  // size then.
  std::vector<std::pair<int64_t, int64_t>> zeros;
  int64_t size = 0;
};

namespace {

// FFmpeg's own buffer size for files.
constexpr int kBufferSize = 32768;

// The bytes read at once where the units of an H.264 picture are walked:
// an access unit delimiter with its length (6 bytes) and the next unit's
// length and type, or one unit's length and type and a little more.
constexpr size_t kPeek = 11;

using MovieFile = MovieInputs::File;

// pread, again where a signal cut it short before any byte.
ssize_t PreadFile(int fd, uint8_t* buf, size_t n, int64_t pos) {
  for (;;) {
    const ssize_t r = ::pread(fd, buf, n, pos);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

int ReadPacket(void* opaque, uint8_t* buf, int size) {
  auto* f = static_cast<MovieFile*>(opaque);
  if (!f->zeros.empty() && size > 0) {
    // The first range that ends after the position: zeros when it holds
    // the position, else the bytes up to its start are read.
    auto r = std::upper_bound(f->zeros.begin(), f->zeros.end(), f->pos,
                              [](int64_t pos, const std::pair<int64_t, int64_t>& z) {
                                return pos < z.second;
                              });
    if (r != f->zeros.end() && r->first <= f->pos) {
      const int64_t end = std::min(r->second, f->size);
      if (f->pos >= end) return AVERROR_EOF;
      const int n = static_cast<int>(std::min<int64_t>(size, end - f->pos));
      std::memset(buf, 0, static_cast<size_t>(n));
      f->pos += n;
      return n;
    }
    if (r != f->zeros.end()) size = static_cast<int>(std::min<int64_t>(size, r->first - f->pos));
  }
  const ssize_t n = PreadFile(f->fd, buf, static_cast<size_t>(size), f->pos);
  if (n < 0) return AVERROR(errno);
  if (n == 0) return AVERROR_EOF;
  f->pos += n;
  return static_cast<int>(n);
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
  auto* f = static_cast<MovieFile*>(opaque);
  whence &= ~AVSEEK_FORCE;
  struct stat st;
  if (whence == AVSEEK_SIZE || whence == SEEK_END) {
    if (::fstat(f->fd, &st) != 0) return AVERROR(errno);
    if (whence == AVSEEK_SIZE) return st.st_size;
  }
  int64_t base;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = f->pos; break;
    case SEEK_END: base = st.st_size; break;
    default: return AVERROR(EINVAL);
  }
  int64_t to;
  if (__builtin_add_overflow(base, offset, &to) || to < 0) return AVERROR(EINVAL);
  f->pos = to;
  return to;
}

// Demuxers that would open further names (playlists, concatenation
// scripts, references to other files) get nothing: a movie is one file.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

void FreeInput(AVIOContext** io, MovieFile* f) {
  if (*io != nullptr) {
    av_freep(&(*io)->buffer);
    avio_context_free(io);
  }
  if (f != nullptr) {
    if (f->fd >= 0) ::close(f->fd);
    delete f;
  }
}

// Opens `path` without waiting (a FIFO without a writer would block) and
// keeps it only when it is a regular file. -errno on failure; -EINVAL for a
// name that is no regular file, after its message.
int OpenLocalFile(Console& console, const char* path, struct stat* st) {
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -errno;
  if (::fstat(fd, st) != 0) {
    int e = errno;
    ::close(fd);
    return -e;
  }
  if (!S_ISREG(st->st_mode)) {
    ::close(fd);
    console.ErrText("'%s' is not a regular file\n", path);
    return -EINVAL;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int MovieInputs::OpenMovieInput(AVFormatContext** ctx, const char* path) {
  *ctx = nullptr;
  struct stat st;
  int fd = OpenLocalFile(console_, path, &st);
  if (fd < 0) return AVERROR(-fd);
  auto* file = new (std::nothrow) MovieFile{fd, 0, st.st_dev, st.st_ino, {}, 0};
  if (file == nullptr) {
    ::close(fd);
    return AVERROR(ENOMEM);
  }
  AVIOContext* io = nullptr;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  if (buffer != nullptr) {
    io = avio_alloc_context(buffer, kBufferSize, 0, file, ReadPacket, nullptr, SeekFile);
    if (io == nullptr) av_free(buffer);
  }
  AVFormatContext* f = io != nullptr ? avformat_alloc_context() : nullptr;
  if (f == nullptr) {
    FreeInput(&io, file);
    return AVERROR(ENOMEM);
  }
  f->pb = io;
  // Nested opens are refused twice: through this context, and (as the
  // allowed protocols, which demuxers pass on to the inner contexts they
  // make, as the concatenation script does) through no protocol at all.
  f->io_open = RefuseOpen;
  f->protocol_whitelist = av_strdup("none");
  if (f->protocol_whitelist == nullptr) {
    avformat_free_context(f);
    FreeInput(&io, file);
    return AVERROR(ENOMEM);
  }
  // The name is only a hint for probing (its extension); with the I/O
  // context given, it is never opened by FFmpeg.
  int r = avformat_open_input(&f, path, nullptr, nullptr);
  if (r < 0) {
    // avformat_open_input has freed the format context, never a given
    // I/O context.
    FreeInput(&io, file);
    return r;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    open_.push_back(file);
  }
  *ctx = f;
  return 0;
}

namespace {

// The width of the lengths before the units of an H.264 stream in
// length-prefixed form (its configuration record), 0 for any other form.
int UnitLengthSize(const AVCodecParameters* par) {
  if (par->codec_id != AV_CODEC_ID_H264 || par->extradata == nullptr ||
      par->extradata_size < 7 || par->extradata[0] != 1) {
    return 0;
  }
  return (par->extradata[4] & 3) + 1;
}

// How many leading bytes of the H.264 picture of `size` bytes at `pos`
// FFmpeg's header parser reads (AvcHeadBytes). The units' lengths are read
// in pieces of kPeek bytes (most pictures need one or two).
int64_t PictureHead(int fd, int64_t pos, int64_t size, int lengthSize) {
  uint8_t peek[kPeek];
  uint64_t peekAt = 0;
  size_t peekSize = 0;
  const auto readAt = [&](uint8_t* to, size_t n, uint64_t offset) -> size_t {
    const ssize_t r = PreadFile(fd, to, n, pos + static_cast<int64_t>(offset));
    return r < 0 ? 0 : static_cast<size_t>(r);
  };
  const PictureReader read = [&](uint64_t offset, uint8_t* buf, size_t n) -> size_t {
    if (n > kPeek) return readAt(buf, n, offset);
    if (offset < peekAt || offset + n > peekAt + peekSize) {
      peekAt = offset;
      peekSize = readAt(peek, std::min<uint64_t>(kPeek, static_cast<uint64_t>(size) - offset), offset);
    }
    const size_t k = std::min<uint64_t>(n, peekAt + peekSize - offset);
    std::memcpy(buf, peek + (offset - peekAt), k);
    return k;
  };
  return static_cast<int64_t>(AvcHeadBytes(read, static_cast<uint64_t>(size), lengthSize));
}

}  // namespace

void SkipPayloads(AVFormatContext* file, const std::vector<int>& also, int heads) {
  if (file == nullptr || file->pb == nullptr || file->iformat == nullptr ||
      std::strncmp(file->iformat->name, "mov,", 4) != 0) {
    return;
  }
  auto* f = static_cast<MovieFile*>(file->pb->opaque);
  struct stat st;
  if (::fstat(f->fd, &st) != 0) return;
  // The packets skipped, and those read (whose bytes must stay the file's:
  // where one overlaps a skipped one, nothing is skipped).
  std::vector<std::pair<int64_t, int64_t>> ranges, kept;
  try {
    for (unsigned i = 0; i < file->nb_streams; ++i) {
      AVStream* s = file->streams[i];
      const bool skip = s->discard == AVDISCARD_ALL ||
                        std::find(also.begin(), also.end(), static_cast<int>(i)) != also.end();
      const int lengthSize =
          !skip && static_cast<int>(i) == heads ? UnitLengthSize(s->codecpar) : 0;
      for (int k = 0; k < avformat_index_get_entries_count(s); ++k) {
        const AVIndexEntry* e = avformat_index_get_entry(s, k);
        if (e == nullptr || e->pos < 0 || e->size <= 0) continue;
        if (lengthSize == 0) {
          (skip ? ranges : kept).emplace_back(e->pos, e->pos + e->size);
          continue;
        }
        // The picture's head is read, the rest skipped.
        const int64_t pos = e->pos;
        const int64_t head = PictureHead(f->fd, pos, e->size, lengthSize);
        kept.emplace_back(pos, pos + head);
        if (head < e->size) ranges.emplace_back(pos + head, pos + e->size);
      }
    }
    std::sort(ranges.begin(), ranges.end());
    std::sort(kept.begin(), kept.end());
    for (size_t i = 0, k = 0; i < ranges.size() && k < kept.size();) {
      if (ranges[i].first < kept[k].second && kept[k].first < ranges[i].second) return;
      if (ranges[i].second <= kept[k].second) ++i; else ++k;
    }
    // Packets that touch or overlap are one range.
    size_t n = 0;
    for (const auto& r : ranges) {
      if (n > 0 && r.first <= ranges[n - 1].second) {
        ranges[n - 1].second = std::max(ranges[n - 1].second, r.second);
      } else {
        ranges[n++] = r;
      }
    }
    ranges.resize(n);
  } catch (const std::bad_alloc&) {
    return;
  }
  f->size = st.st_size;
  f->zeros = std::move(ranges);
}

void MovieInputs::CloseMovieInput(AVFormatContext** ctx) {
  if (*ctx == nullptr) return;
  AVIOContext* io = (*ctx)->pb;
  avformat_close_input(ctx);
  MovieFile* file = io != nullptr ? static_cast<MovieFile*>(io->opaque) : nullptr;
  if (file != nullptr) {
    std::lock_guard<std::mutex> hold(lock_);
    open_.erase(std::remove(open_.begin(), open_.end(), file), open_.end());
  }
  FreeInput(&io, file);
}

bool MovieInputs::IsOpenMovieFile(dev_t dev, ino_t ino) const {
  std::lock_guard<std::mutex> hold(lock_);
  return std::any_of(open_.begin(), open_.end(),
                     [&](const File* f) { return f->dev == dev && f->ino == ino; });
}

}  // namespace zebconv
