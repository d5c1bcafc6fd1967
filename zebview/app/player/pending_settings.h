// The player's changes of its settings file, kept while the file's lock
// cannot be had (another program holds it: any reader of the file may take
// a shared lock). The window thread never waits for the lock longer than
// the settings file's bounded wait; a change that could not be written is
// written with the next one, and reads see it meanwhile.
#pragma once

#include <string>
#include <vector>

#include "zebview/app/player/ini_file.h"

namespace zebview {

class PendingSettings {
 public:
  // Writes the changes still waiting, then `change`, to `section` of `path`
  // under one lock. When the lock is busy nothing is written and all of them
  // wait for the next write; when the file cannot be written they are
  // dropped (a setting that cannot be written stays as it was). *list (may
  // be null) receives the list of a list change as written. The outcome of
  // the write.
  IniOutcome Write(const std::string& path, const char* section, const IniChange& change,
                   std::vector<std::string>* list = nullptr);
  // Writes the changes still waiting (the lock asked for for up to
  // `waitMs`), as Write does; kWritten when none waits.
  IniOutcome Flush(const std::string& path, const char* section, int waitMs,
                   std::vector<std::string>* list = nullptr);
  // The value the latest waiting change gives `key` (not a list); false when
  // none waits.
  bool Find(const char* key, std::string* value) const;
  bool Empty() const { return waiting_.empty(); }

 private:
  std::vector<IniChange> waiting_;
};

}  // namespace zebview
