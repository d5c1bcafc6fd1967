#include <libavformat/avformat.h>
#include "zebconv/options.h"
