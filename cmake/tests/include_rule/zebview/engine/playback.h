#include <SDL2/SDL_audio.h>
#include "zebview/engine/protocol.h"
