/*
 * Measures 8-bit sound and puts the results into words. SoundMeter takes samples in any number of
 * calls, turns them into floats around silence for its loudness and peak meters, and counts the
 * extremes as it goes; its figures can be read without ending the measurement. FitTone works apart
 * from it on one whole buffer: it gathers least-squares sums over the samples, solves them and
 * turns the coefficients into decibels. The describing functions only format such results.
 */
#include "zebconv/sound_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "zebformat/frame.h"

namespace zebconv {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string Figure(const char* format, double v) {
  if (!std::isfinite(v)) return "-inf";
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// Solves the square system `a` x = `b` (Gaussian elimination with partial
// pivoting); false when it is singular.
bool Solve(std::vector<std::vector<double>>& a, std::vector<double>& b) {
  // Both arguments are overwritten: `a` ends up triangular and `b` holds the solution on success.
  const size_t n = b.size();
  for (size_t c = 0; c < n; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < n; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    // No usable pivot is left in this column, so the regressors depend on each other and dividing
    // would blow up.
    if (std::fabs(a[pivot][c]) < 1e-9) return false;
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (size_t r = c + 1; r < n; ++r) {
      const double f = a[r][c] / a[c][c];
      for (size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  // Back substitution from the last unknown up. The test comes before the decrement, so the
  // unsigned index runs n - 1 to 0 and the loop stops there.
  for (size_t c = n; c-- > 0;) {
    for (size_t k = c + 1; k < n; ++k) b[c] -= a[c][k] * b[k];
    b[c] /= a[c][c];
  }
  return true;
}

// Where a frequency lands after sampling at `rate`: 0 .. rate / 2.
double Folded(double frequency, int rate) {
  // At 15750, 12000 folds to 3750, while 20000 first wraps to 4250 and stays there.
  double f = std::fmod(frequency, static_cast<double>(rate));
  return f > rate / 2.0 ? rate - f : f;
}

}  // namespace

SoundMeter::SoundMeter() : loudness_(zebformat::kSampleRate) {}

void SoundMeter::Add(const uint8_t* samples, size_t n) {
  // In blocks, so that the meters run over many samples at a time.
  constexpr size_t kBlock = 256;
  float x[kBlock];
  for (size_t i = 0; i < n; i += kBlock) {
    const size_t m = std::min(kBlock, n - i);
    for (size_t k = 0; k < m; ++k) {
      const uint8_t v = samples[i + k];
      // Full scale is 128 steps, so 0 becomes -1 and 255 becomes 127/128.
      x[k] = (static_cast<int>(v) - static_cast<int>(zebformat::kSilence)) / 128.0f;
      clipped_ += v == 0 || v == 255;
    }
    loudness_.Add(x, m);
    peak_.Add(x, m);
  }
  samples_ += static_cast<int64_t>(n);
}

SoundFigures SoundMeter::Figures() const {
  SoundFigures f;
  f.samples = samples_;
  f.clipped = clipped_;
  f.peak = Decibels(peak_.SamplePeak());
  f.truePeak = Decibels(peak_.Peak());
  f.loudness = loudness_.Integrated();
  return f;
}

std::string DescribeSound(const SoundFigures& f) {
  const double share = f.samples > 0 ? 100.0 * static_cast<double>(f.clipped) / f.samples : 0;
  char tail[96];
  std::snprintf(tail, sizeof tail, "%lld of %lld samples clipped (%.3f %%)",
                static_cast<long long>(f.clipped), static_cast<long long>(f.samples), share);
  return "peak " + Figure("%.1f", f.peak) + " dBFS, true peak " + Figure("%.1f", f.truePeak) +
         " dBTP, loudness " + Figure("%.1f", f.loudness) + " LUFS, " + tail;
}

std::string DescribeSource(double loudness, double truePeak) {
  return "source " + Figure("%.1f", loudness) + " LUFS, true peak " +
         Figure("%.1f", Decibels(truePeak)) + " dBTP";
}

ToneFigures FitTone(const uint8_t* samples, size_t n, int rate, double frequency) {
  ToneFigures tone;
  // The regressors: the offset, then a cosine and a sine for the tone and
  // for each harmonic that lands apart from the others inside the band.
  std::vector<double> freqs{Folded(frequency, rate)};
  std::vector<int> numbers{1};
  for (int k = 2; k <= 5; ++k) {
    const double f = Folded(k * frequency, rate);
    // A harmonic near 0 could not be told from the offset, and at half the rate its sine column
    // vanishes; either would make the system singular or nearly so. The same goes for one landing
    // on a frequency already taken: for 5250 at 15750 the 2nd harmonic folds back onto 5250 and is
    // left out.
    bool apart = f > 1.0 && f < rate / 2.0 - 1.0;
    for (double g : freqs) apart = apart && std::fabs(f - g) > 1.0;
    if (apart) {
      freqs.push_back(f);
      numbers.push_back(k);
    }
  }
  const size_t m = 1 + 2 * freqs.size();
  std::vector<std::vector<double>> a(m, std::vector<double>(m, 0.0));
  std::vector<double> b(m, 0.0), row(m);
  double energy = 0;
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<int>(samples[i]) - static_cast<int>(zebformat::kSilence);
    energy += x * x;
    row[0] = 1.0;
    for (size_t j = 0; j < freqs.size(); ++j) {
      const double phase = 2.0 * kPi * freqs[j] * static_cast<double>(i) / rate;
      row[1 + 2 * j] = std::cos(phase);
      row[2 + 2 * j] = std::sin(phase);
    }
    for (size_t r = 0; r < m; ++r) {
      b[r] += row[r] * x;
      // The matrix is symmetric, so only its upper triangle is summed here and mirrored
      // afterwards. Its size depends on the number of frequencies, not on n.
      for (size_t c = r; c < m; ++c) a[r][c] += row[r] * row[c];
    }
  }
  for (size_t r = 0; r < m; ++r) {
    for (size_t c = 0; c < r; ++c) a[r][c] = a[c][r];
  }
  if (n == 0 || !Solve(a, b)) {
    tone.level = tone.snr = tone.harmonic = -HUGE_VAL;
    return tone;
  }
  // Cosine and sine coefficients together give the amplitude whatever the tone's phase.
  const auto amplitude = [&b](size_t j) { return std::hypot(b[1 + 2 * j], b[2 + 2 * j]); };
  const double amp = amplitude(0);
  tone.dc = b[0];
  tone.level = Decibels(amp / 128.0);
  const double signal = amp * amp / 2.0;
  // Mean power less the tone's own, so the harmonics and the offset count as noise too. Rounding
  // can bring a pure tone to zero or below, hence the test before the logarithm.
  const double rest = energy / static_cast<double>(n) - signal;
  tone.snr = rest > 0 ? 10.0 * std::log10(signal / rest) : HUGE_VAL;
  tone.harmonic = -HUGE_VAL;
  for (size_t j = 1; j < freqs.size(); ++j) {
    const double h = Decibels(amplitude(j) / amp);
    if (h > tone.harmonic) {
      tone.harmonic = h;
      tone.harmonicNumber = numbers[j];
    }
  }
  return tone;
}

std::string DescribeTone(double frequency, const ToneFigures& tone) {
  char text[160];
  std::snprintf(text, sizeof text, "tone %g Hz: level %s dBFS, SNR %s dB, strongest harmonic %s dBc",
                frequency, Figure("%.1f", tone.level).c_str(), Figure("%.1f", tone.snr).c_str(),
                Figure("%.1f", tone.harmonic).c_str());
  // Copied out because `text` is used again for the offset.
  std::string s = text;
  if (tone.harmonicNumber > 0) s += " (" + std::to_string(tone.harmonicNumber) + ")";
  std::snprintf(text, sizeof text, ", DC %+.2f steps", tone.dc);
  return s + text;
}

}  // namespace zebconv
