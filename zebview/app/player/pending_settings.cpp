/*
 * Queues settings changes and hands the whole queue to IniApply on each write. The queue survives
 * only a busy lock; after any other outcome it is emptied.
 */
#include "zebview/app/player/pending_settings.h"

#include <algorithm>
#include <strings.h>

namespace zebview {

namespace {

// A count of 0 marks a plain key. List changes never match, so each one stays queued in its order.
bool SameKey(const IniChange& c, const IniChange& d) {
  return c.count == 0 && d.count == 0 && ::strcasecmp(c.key.c_str(), d.key.c_str()) == 0;
}

}  // namespace

IniOutcome PendingSettings::Write(const std::string& path, const char* section, const IniChange& change,
                                  std::vector<std::string>* list) {
  // A newer value of a key replaces the one waiting.
  std::erase_if(waiting_, [&](const IniChange& c) { return SameKey(c, change); });
  waiting_.push_back(change);
  const IniOutcome outcome = IniApply(path, section, waiting_, list);
  if (outcome != IniOutcome::kLockBusy) waiting_.clear();
  return outcome;
}

IniOutcome PendingSettings::Flush(const std::string& path, const char* section, int waitMs,
                                  std::vector<std::string>* list) {
  // Returns before touching the file when there is nothing to write.
  if (waiting_.empty()) return IniOutcome::kWritten;
  const IniOutcome outcome = IniApply(path, section, waiting_, list, waitMs);
  if (outcome != IniOutcome::kLockBusy) waiting_.clear();
  return outcome;
}

bool PendingSettings::Find(const char* key, std::string* value) const {
  // Searches from the newest change back; list changes are skipped, as they hold no single value.
  for (auto c = waiting_.rbegin(); c != waiting_.rend(); ++c) {
    if (c->count == 0 && ::strcasecmp(c->key.c_str(), key) == 0) {
      *value = c->value;
      return true;
    }
  }
  return false;
}

}  // namespace zebview
