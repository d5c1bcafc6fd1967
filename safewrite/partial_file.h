// Files that another writer (a converter, a movie encoder) makes whole under
// a name of their own beside the target, and that are put in place only
// once they are whole: a run that fails or is cancelled leaves the target
// as it was.
#pragma once

#include <string>

namespace safewrite {

// The name such a file is written under: ".NAME.partial" in the target's
// folder (NAME cut to 200 bytes, so the name stays within the file
// system's limit).
std::string PartialName(const std::string& target);

// Flushes the whole file `partial` to the disk and renames it over
// `target`. False, with errno set, when either fails; the partial file is
// then still there for the caller to remove.
bool CommitPartial(const std::string& partial, const std::string& target);

}  // namespace safewrite
