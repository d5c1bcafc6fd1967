#include "zebview/app/player/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/parse_number.h"
#include "safewrite/safe_write.h"

namespace zebview {

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const char* b) {
  std::string bs(b);
  if (a.size() != bs.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(bs[i])))
      return false;
  return true;
}

// The file's lines without their ends; *crlf tells whether its first line
// ends in CR LF (the ends it is written back with).
std::vector<std::string> ReadLines(const std::string& path, bool* exists, bool* crlf = nullptr) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  *exists = static_cast<bool>(in);
  if (crlf) *crlf = false;
  std::string line;
  while (std::getline(in, line)) {
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    if (crlf && lines.empty() && !in.eof()) *crlf = cr;
    lines.push_back(line);
  }
  return lines;
}

// "[NAME]" -> NAME; false for other lines.
bool SectionName(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

// "KEY=value" -> KEY, value; false for comments and other lines.
bool KeyValue(const std::string& line, std::string* key, std::string* value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return true;
}

// Writes the file the safe way (its folder exists by now); a new file for
// its owner's eyes only.
bool ReplaceFile(const std::string& path, const std::string& text) {
  safewrite::Options options;
  options.newFileMode = 0600;
  return safewrite::WriteFile(path, std::string_view(text), options);
}

// An exclusive advisory lock (flock) on the settings file itself, held
// over one read-modify-write, so that programs writing the file at once
// (several players closing) each start from the other's result and no key
// is lost. The file is replaced by a rename: a lock taken on the old file
// does not hold the new one, so after waiting for the lock the name must
// still lead to the locked file, else the lock is taken again on the file
// the name leads to now. A missing file is created empty to have something
// to lock, and removed again when nothing could be written into it. No
// lock file appears beside the settings, and only programs that lock the
// same file wait for each other. Where no lock can be had (a file that may
// not be read, a folder that may not be written), the write goes on
// without one, as it did before. With a bound, the lock is not waited for
// blocked: it is asked for again every few milliseconds until then, and a
// holder that keeps it longer leaves the lock Busy().
class FileLock {
 public:
  // `waitMs` < 0: waits as long as the lock is held.
  FileLock(const std::string& path, int waitMs) : waitMs_(waitMs), target_(safewrite::FollowLinks(path)) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::path(target_).has_parent_path()) fs::create_directories(fs::path(target_).parent_path(), ec);
    // Bounded: each round is lost only to another writer's rename.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
    for (int round = 0; round < 1000 && fd_ == -1; ++round) Take();
  }
  // Another program held the lock for the whole wait.
  bool Busy() const { return fd_ == kBusy; }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // lets the lock go
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // After a failed write: a file this lock made (still empty) goes again.
  void RemoveIfMade() {
    struct stat st;
    if (created_ && fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size == 0 && SameFile(st))
      ::unlink(target_.c_str());
  }

 private:
  void Take() {
    // Not blocking on open: a pipe put there is not waited for (and the
    // write refuses it).
    int fd = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(target_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0600);
      if (fd < 0 && errno == EEXIST) return;  // made by another writer: again
      created = fd >= 0;
    }
    if (fd < 0) {
      fd_ = kNoLock;
      return;
    }
    int r;
    for (;;) {
      r = ::flock(fd, waitMs_ < 0 ? LOCK_EX : LOCK_EX | LOCK_NB);
      if (r == 0 || errno == EINTR) {
        if (r == 0) break;
        continue;
      }
      if (errno != EWOULDBLOCK) break;
      if (std::chrono::steady_clock::now() >= deadline_) {
        // A file made here stays (empty): another program may be writing
        // it by now.
        ::close(fd);
        fd_ = kBusy;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    struct stat st;
    if (r != 0 || ::fstat(fd, &st) != 0) {
      ::close(fd);
      fd_ = kNoLock;
      return;
    }
    if (!SameFile(st)) {
      ::close(fd);  // replaced or removed meanwhile: lock what is there now
      return;
    }
    fd_ = fd;
    created_ = created;
  }
  bool SameFile(const struct stat& locked) const {
    struct stat now;
    return ::stat(target_.c_str(), &now) == 0 && now.st_dev == locked.st_dev && now.st_ino == locked.st_ino;
  }

  // fd_ when no lock can be had: stops the rounds, closes nothing.
  static constexpr int kNoLock = -2;
  // fd_ when another program held the lock until the deadline.
  static constexpr int kBusy = -3;
  int waitMs_;
  std::chrono::steady_clock::time_point deadline_;
  std::string target_;
  int fd_ = -1;
  bool created_ = false;
};

}  // namespace

int ParseDecimal(const char* text) { return zebcommon::ParseNumber(text); }

namespace {

// The value of `key` in `section` among the file's lines.
bool FindValue(const std::vector<std::string>& lines, const char* section, const char* key, std::string* value) {
  bool inSection = false;
  for (const std::string& line : lines) {
    std::string name, k, v;
    if (SectionName(line, &name)) {
      inSection = SameName(name, section);
    } else if (inSection && KeyValue(line, &k, &v) && SameName(k, key)) {
      *value = v;
      return true;
    }
  }
  return false;
}

// Sets `key` in `section` among the lines: in its place when it is there,
// else after the section's last line, else in a new section at the end.
void SetValue(std::vector<std::string>& lines, const char* section, const char* key, const std::string& value) {
  const std::string entry = std::string(key) + "=" + value;
  bool inSection = false;
  long lastOfSection = -1;  // last non-blank line of the section
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name, k, v;
    if (SectionName(lines[i], &name)) {
      if (inSection) break;  // the section ended without the key
      inSection = SameName(name, section);
      if (inSection) lastOfSection = static_cast<long>(i);
    } else if (inSection) {
      if (KeyValue(lines[i], &k, &v) && SameName(k, key)) {
        lines[i] = entry;
        return;
      }
      if (!Trim(lines[i]).empty()) lastOfSection = static_cast<long>(i);
    }
  }
  if (lastOfSection >= 0) {
    lines.insert(lines.begin() + lastOfSection + 1, entry);
  } else {
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(entry);
  }
}

// Reads the file under the lock, lets `change` change its lines and
// writes them back the safe way, with the file's own line ends (LF for a
// new file).
template <typename Change>
IniOutcome UpdateFile(const std::string& path, int waitMs, Change change) {
  FileLock lock(path, waitMs);
  if (lock.Busy()) return IniOutcome::kLockBusy;
  bool exists = false, crlf = false;
  std::vector<std::string> lines = ReadLines(path, &exists, &crlf);
  change(lines);
  const char* end = crlf ? "\r\n" : "\n";
  std::ostringstream text;
  for (const std::string& line : lines) text << line << end;
  if (ReplaceFile(path, text.str())) return IniOutcome::kWritten;
  lock.RemoveIfMade();
  return IniOutcome::kFailed;
}

// Puts `value` first in the list under PREFIX1..PREFIX<count> among the
// lines; the list as written goes to *entries.
void PushFront(std::vector<std::string>& lines, const char* section, const char* prefix, int count,
               const std::string& value, std::vector<std::string>* entries) {
  entries->clear();
  for (int i = 1; i <= count; ++i) {
    std::string entry;
    const std::string key = prefix + std::to_string(i);
    if (FindValue(lines, section, key.c_str(), &entry) && !entry.empty() && entry != value)
      entries->push_back(entry);
  }
  entries->insert(entries->begin(), value);
  if (entries->size() > static_cast<size_t>(count)) entries->resize(static_cast<size_t>(count));
  for (size_t i = 0; i < entries->size(); ++i)
    SetValue(lines, section, (prefix + std::to_string(i + 1)).c_str(), (*entries)[i]);
}

// Takes `value` out of the list under PREFIX1..PREFIX<count> among the
// lines (the later entries move up; keys left over become empty); the list
// as written goes to *entries.
void RemoveFromList(std::vector<std::string>& lines, const char* section, const char* prefix, int count,
                    const std::string& value, std::vector<std::string>* entries) {
  entries->clear();
  for (int i = 1; i <= count; ++i) {
    std::string entry;
    const std::string key = prefix + std::to_string(i);
    if (FindValue(lines, section, key.c_str(), &entry) && !entry.empty() && entry != value)
      entries->push_back(entry);
  }
  for (int i = 1; i <= count; ++i) {
    const std::string key = prefix + std::to_string(i);
    std::string old;
    const size_t at = static_cast<size_t>(i - 1);
    if (at < entries->size())
      SetValue(lines, section, key.c_str(), (*entries)[at]);
    else if (FindValue(lines, section, key.c_str(), &old))
      SetValue(lines, section, key.c_str(), "");
  }
}

}  // namespace

bool IniReadString(const std::string& path, const char* section, const char* key,
                   std::string* value) {
  bool exists = false;
  return FindValue(ReadLines(path, &exists), section, key, value);
}

int IniReadInt(const std::string& path, const char* section, const char* key, int def) {
  std::string value;
  if (!IniReadString(path, section, key, &value)) return def;
  return ParseDecimal(value.c_str());
}

bool IniWriteString(const std::string& path, const char* section, const char* key,
                    const std::string& value) {
  return UpdateFile(path, -1, [&](std::vector<std::string>& lines) { SetValue(lines, section, key, value); }) ==
         IniOutcome::kWritten;
}

bool IniPushFront(const std::string& path, const char* section, const char* prefix, int count,
                  const std::string& value, std::vector<std::string>* list) {
  std::vector<std::string> entries;
  const bool written = UpdateFile(path, -1, [&](std::vector<std::string>& lines) {
                         PushFront(lines, section, prefix, count, value, &entries);
                       }) == IniOutcome::kWritten;
  if (list) *list = entries;
  return written;
}

IniOutcome IniApply(const std::string& path, const char* section, const std::vector<IniChange>& changes,
                    std::vector<std::string>* list, int waitMs) {
  std::vector<std::string> entries;
  const IniOutcome outcome = UpdateFile(path, waitMs, [&](std::vector<std::string>& lines) {
    for (const IniChange& c : changes) {
      if (c.count > 0) {
        if (c.remove) {
          RemoveFromList(lines, section, c.key.c_str(), c.count, c.value, &entries);
        } else {
          PushFront(lines, section, c.key.c_str(), c.count, c.value, &entries);
        }
        if (list) *list = entries;
      } else {
        SetValue(lines, section, c.key.c_str(), c.value);
      }
    }
  });
  return outcome;
}

}  // namespace zebview
