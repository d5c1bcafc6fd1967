// The commands a viewer of small pictures expects beyond the transport:
// one frame forward or back, mute, and saving the picture as drawn.
#pragma once

#include <string>

#include "zebview/app/player/app_messages.h"

namespace zebview {

// One frame forward (+1) or back (-1) from the frame shown, within the
// movie; playback pauses first. The position and the status move as for a
// seek. Nothing without a file.
void StepFrame(int direction);

// Mute on or off. The volume setting (VOL) stays as it is; a volume change
// ends the mute.
void ToggleMute(HWND main);
void EndMute(HWND main);

// "NAME-FRAME.png" for the picture of frame `frame` of the movie at
// `moviePath` (its name without the extension; the number padded to the
// digits of `length`).
std::string PictureFileName(const std::string& moviePath, int frame, int length);

// Saves the picture shown, as drawn (128 x 106, the filters and the
// adjustment applied), as a PNG named by PictureFileName in the folder of
// the last picture saved (PICTUREDIR), or beside the movie when there is
// none. The name saved goes over the picture as a note; a failure says so.
void SavePicture(HWND main);

}  // namespace zebview
