#include <libavutil/frame.h>
#include <SDL.h>
#include <QImage>
