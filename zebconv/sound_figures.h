// The figures of 8-bit sound as a ZEB file carries it (128 is silence, a
// step is 1/128 of full scale): its peak, true peak and integrated
// loudness, and the samples that reach the ends of the range (0 or 255),
// counted as clipped; and, for a test tone, its level, the noise and
// distortion around it and its offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zebconv/loudness.h"

namespace zebconv {

struct SoundFigures {
  int64_t samples = 0;
  int64_t clipped = 0;      // samples at 0 or 255
  double peak = 0;          // dBFS of the highest sample, -HUGE_VAL in silence
  double truePeak = 0;      // dBTP
  double loudness = 0;      // LUFS, -HUGE_VAL where nothing passes the gates
};

// Gathers the figures of the samples it is given, in order.
class SoundMeter {
 public:
  SoundMeter();
  void Add(const uint8_t* samples, size_t n);
  SoundFigures Figures() const;

 private:
  LoudnessMeter loudness_;
  TruePeakMeter peak_;
  int64_t samples_ = 0;
  int64_t clipped_ = 0;
};

// "peak -1.0 dBFS, true peak -0.9 dBTP, loudness -14.0 LUFS, 0 of 15750
// samples clipped (0.000 %)"; silence reads "-inf".
std::string DescribeSound(const SoundFigures& figures);

// What -LOUD measured of the source: "source -30.0 LUFS, true peak -13.3
// dBTP" (loudness in LUFS, true peak linear; "-inf" in silence).
std::string DescribeSource(double loudness, double truePeak);

// A tone of a given frequency in 8-bit sound, fitted by least squares
// together with an offset and its harmonics 2 to 5 (folded into the band
// where they lie above half the sample rate).
struct ToneFigures {
  double level = 0;      // dBFS of the tone (a full-scale sine is 0)
  double snr = 0;        // dB: the tone against everything else
  double harmonic = 0;   // dBc: the strongest harmonic against the tone
  int harmonicNumber = 0;  // which one (0 where none lies in the band)
  double dc = 0;         // the offset, in steps
};

// Fits the tone of `frequency` Hz in samples at `rate` per second.
ToneFigures FitTone(const uint8_t* samples, size_t n, int rate, double frequency);

// "tone 440 Hz: level -40.0 dBFS, SNR 5.1 dB, strongest harmonic -52.3 dBc
// (2nd), DC +0.00 steps"
std::string DescribeTone(double frequency, const ToneFigures& tone);

}  // namespace zebconv
