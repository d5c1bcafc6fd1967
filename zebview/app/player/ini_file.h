// A small reader and writer of initialisation files: "[SECTION]" lines and
// "KEY=value" lines below them. Section and key names match without regard
// to case; blank lines and lines starting with ';' or '#' are kept as they
// are. Writing goes through safewrite (a temporary file, flushed and renamed
// over the old one), so a crash or a full disk never leaves a half-written
// file behind; a link to the file stays a link, the file keeps its mode and
// its line ends (CR LF or LF).
#pragma once

#include <string>
#include <vector>

namespace zebview {

// The value of `key` in `section` read as a decimal integer the way atol
// reads it (leading blanks, an optional sign, digits up to the first other
// character; 0 without digits; out-of-range values saturate). `def` when the
// file, the section or the key is missing.
int IniReadInt(const std::string& path, const char* section, const char* key, int def);

// The raw text of `key` in `section`; false when missing.
bool IniReadString(const std::string& path, const char* section, const char* key,
                   std::string* value);

// Sets `key` in `section` to `value`, creating the file, its folder, the
// section and the key when they are missing. False when the file cannot be
// written (the old file is then left as it was). The file is read and
// written under an exclusive advisory lock (flock) on the file itself, so
// programs writing it at once never lose each other's keys; it waits for
// the lock as long as another program holds it (the player writes through
// IniApply, which never waits long). A new file is made readable by its
// owner only (0600); an existing one keeps its mode.
bool IniWriteString(const std::string& path, const char* section, const char* key,
                    const std::string& value);

// How long IniApply asks for the lock by default: the player's window
// thread waits no longer than this for a program that holds it (any reader
// of the file may take a shared lock, for as long as it likes).
inline constexpr int kIniLockWaitMs = 250;

// One change of a section: `key` set to `value`, or, with `count` > 0,
// `value` put first in the list under KEY1..KEY<count> (as IniPushFront),
// or, with `remove` too, taken out of it (the later entries move up; keys
// left over become empty).
struct IniChange {
  std::string key;
  std::string value;
  int count = 0;
  bool remove = false;
};

enum class IniOutcome {
  kWritten,
  kLockBusy,  // another program held the lock for the whole wait: nothing written
  kFailed,    // the file could not be written (the old file is as it was)
};

// The changes in order, read and written under one lock as IniWriteString
// does, except that the lock is asked for without blocking, again every few
// milliseconds for at most `waitMs`: when another program holds it all that
// time, nothing is written (kLockBusy). *list (may be null) receives the
// list of the last list change as written.
IniOutcome IniApply(const std::string& path, const char* section, const std::vector<IniChange>& changes,
                    std::vector<std::string>* list = nullptr, int waitMs = kIniLockWaitMs);

// Puts `value` first in the list held by the keys PREFIX1..PREFIX<count>
// of `section` (taking it out further down; the last entry drops off a full
// list; empty entries are skipped), reading and writing the file under one
// lock, so that programs adding at once (players opening files) keep each
// other's entries. *list (may be null) receives the list as written. False
// when the file cannot be written.
bool IniPushFront(const std::string& path, const char* section, const char* prefix, int count,
                  const std::string& value, std::vector<std::string>* list);

// atol-style decimal reading, saturated to the int range.
int ParseDecimal(const char* text);

}  // namespace zebview
