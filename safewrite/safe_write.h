// One safe way to write a file: the new contents go to a temporary file
// beside the real one, which is renamed over it only once everything has
// been written and flushed to disk. A failure at any step removes the
// temporary file and leaves the old file exactly as it was.
//
// - A symbolic link is followed to the file it names, so the link stays a
//   link and the file behind it gets the new contents.
// - The new file takes the old file's mode (and owner and group where they
//   can be kept).
// - Where a temporary file cannot be made beside the target (a folder that
//   may not be written) but the target itself may be written, or where
//   renaming would lose what the file is (another owner, hard links), the
//   file is rewritten in place: room is taken first, and the old contents
//   are put back if writing fails.
// - A target that exists but may not be written is refused (EACCES), as is
//   a folder (EISDIR). A device or pipe is refused (EINVAL) unless the
//   caller asks for it to be written directly.
//
// No toolkit: POSIX and the standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace safewrite {

struct Options {
  // Write an existing device or pipe (also through a link) directly instead
  // of refusing it. Nothing can be undone there.
  bool writeDevices = false;
  // The mode a file that does not exist yet is made with (the process's
  // umask applies); an existing file keeps its own.
  unsigned newFileMode = 0666;
};

// How an opened Writer writes.
enum class Method {
  kNone,     // not open
  kReplace,  // temporary file renamed over the target
  kInPlace,  // the target rewritten where it is
  kDirect,   // a device or pipe, written as it goes
};

// A file written in one go or piece by piece, then committed. Until Commit
// succeeds nothing is visible at the target (except for kDirect).
class Writer {
 public:
  Writer() = default;
  ~Writer();  // abandons what was not committed
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool Open(const std::string& path, const Options& options = {});
  // Appends bytes.
  bool Write(const void* data, size_t size);
  // Overwrites bytes already written (a header whose sizes come last).
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  // Makes the new contents the file's. False when that failed; the old file
  // is then as it was (kDirect: as far as it was written).
  bool Commit();
  // Drops what was written; the old file stays as it was.
  void Abandon();

  // errno of the first failure, 0 when none.
  int Error() const { return error_; }
  Method method() const { return method_; }
  // The file really written: the target after following links.
  const std::string& Target() const { return target_; }

 private:
  bool Fail(int error);
  bool CommitInPlace();
  // CreateTemp beside target_, the file known to the stop signals' cleanup
  // (signal_cleanup.h) from its creation on.
  int MakeTemp(unsigned mode);

  Method method_ = Method::kNone;
  int fd_ = -1;
  int error_ = 0;
  std::string target_;
  std::string temp_;                // kReplace: its name in folder_
  int folder_ = -1;                 // kReplace: the target's folder
  int tracked_ = -1;                // kReplace: the cleanup's slot of temp_
  std::vector<uint8_t> contents_;   // kInPlace: kept until Commit
  uint64_t written_ = 0;            // bytes appended so far
};

// The name a path really writes: symbolic links followed (relative ones from
// their own folder) up to a file that is not a link or does not exist yet.
std::string FollowLinks(const std::string& path);

// Writes the whole file in one go. `error` (may be null) gets errno on
// failure.
bool WriteFile(const std::string& path, std::span<const uint8_t> bytes,
               const Options& options = {}, int* error = nullptr);
bool WriteFile(const std::string& path, std::string_view bytes, const Options& options = {},
               int* error = nullptr);

}  // namespace safewrite
