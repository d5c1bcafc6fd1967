/*
 * Tells from a cut-out frame's duration whether another rate was used to count it, and converts
 * sample positions between rates.
 */
#include "zebconv/ffmpeg/sound_rate.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include <cstdlib>

namespace zebconv {

bool StampCountedAtAnotherRate(const AVFrame* f, const AVRational& timeBase) {
  if (f->pkt_pos >= 0 || f->pkt_duration <= 0 || f->sample_rate <= 0 || f->nb_samples <= 0 ||
      timeBase.num <= 0 || timeBase.den <= 0) {
    return false;
  }
  // 1024 samples at 48 kHz are 1920 ticks of 1/90000 s; counted at 44.1 kHz they come to 2090.
  const int64_t own = av_rescale_q(f->nb_samples, AVRational{1, f->sample_rate}, timeBase);
  return std::llabs(f->pkt_duration - own) > 1;
}

int64_t SamplesAtRate(int64_t samples, int from, int to) {
  if (samples == AV_NOPTS_VALUE || from <= 0 || to <= 0) return samples;
  return av_rescale(samples, to, from);
}

}  // namespace zebconv
