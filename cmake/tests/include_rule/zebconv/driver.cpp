#include <cstdio>
#include <libavcodec/avcodec.h>
  #  include <libswresample/swresample.h>
