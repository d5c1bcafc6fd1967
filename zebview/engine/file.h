// A plain byte store over a POSIX file descriptor: open for (shared) reading,
// size, absolute position, read, close. The descriptor keeps one position,
// moved by Seek and Read, as the frame reader relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zeb {

class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file for reading. False when it cannot be opened
  // (missing, not a regular file, no permission).
  bool OpenRead(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Size in bytes; false when it cannot be read.
  bool Size(uint64_t* size) const;
  // Moves the position to `offset` bytes from the start.
  bool Seek(uint64_t offset);
  // Reads up to `size` bytes at the position, retrying short reads until the
  // end of the file; returns the count delivered (0 on error or at the end).
  size_t Read(void* buffer, size_t size);
  // Why the last Read delivered less than asked: 0 when it met the end of
  // the file, else the error number (EIO for a failing disk).
  int LastReadError() const { return lastError_; }
  void Close();

  // For tests: from now on a read that reaches byte `offset` of the file
  // delivers the bytes before it and then fails with EIO, as a bad sector
  // would. Kept across OpenRead.
  void InjectReadErrorAt(uint64_t offset) { faultAt_ = offset; }

 private:
  static constexpr uint64_t kNoFault = UINT64_MAX;
  int fd_ = -1;
  int lastError_ = 0;
  uint64_t faultAt_ = kNoFault;
};

}  // namespace zeb
