// Whether a path names a ZEB file the player can start: checked before the
// player gives up the movie it has open, so a wrong file costs nothing.
#pragma once

#include <string>

enum class ZebFileCheck {
  kPlayable,    // a regular file whose first frame can be played
  kMissing,     // nothing at that path
  kUnreadable,  // not a regular file (a folder, a device) or no permission
  kTooShort,    // less than one whole frame
  kNotZeb,      // its first frame cannot be played (another kind of file)
};

// Opens `path` for reading, measures its layout as the control does and
// reads its first frame; nothing is kept open.
ZebFileCheck CheckZebFile(const std::string& path);
