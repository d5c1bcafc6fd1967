#include "zebconv/stable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zebconv/encode.h"
#include "zebformat/frame.h"

namespace zebconv {

namespace {

using zebformat::kPictureBytes;
using zebformat::kPictureHeight;
using zebformat::kPictureWidth;

constexpr int kGroupsPerLine = kPictureWidth / 4;
constexpr int kGroups = kGroupsPerLine * kPictureHeight;
constexpr size_t kPixelBytes = size_t{kPictureWidth} * kPictureHeight * 3;

// The decoder's 8-bit level of a component index -64..95 (clamped to
// 0..31, widened): index + 64.
constexpr std::array<int16_t, 160> kLevel = [] {
  std::array<int16_t, 160> a{};
  for (int i = 0; i < 160; ++i) {
    const int v = std::clamp(i - 64, 0, 31);
    a[i] = static_cast<int16_t>(v * 8 + v / 4);
  }
  return a;
}();
inline int Level(int index) { return kLevel[index + 64]; }

// A 6-bit two's-complement value from its low and high 3 bits.
int Signed6(int low, int high) {
  const int v = (low & 7) | ((high & 7) << 3);
  return v >= 32 ? v - 64 : v;
}

// Squared error (8-bit steps) of the group's codes `code` (4 bytes), as the
// player decodes them, against its source pixels `bgr` (4 x blue, green,
// red).
int64_t GroupError(const uint8_t* code, const uint8_t* bgr) {
  const int k = Signed6(code[0], code[1]);
  const int j = Signed6(code[2], code[3]);
  const int c = k / 4 + j / 2;
  int64_t sum = 0;
  for (int i = 0; i < 4; ++i) {
    const int y = code[i] >> 3;
    const int db = Level(5 * y / 4 - c) - bgr[i * 3];
    const int dg = Level(y + k) - bgr[i * 3 + 1];
    const int dr = Level(y + j) - bgr[i * 3 + 2];
    sum += dr * dr + dg * dg + db * db;
  }
  return sum;
}

}  // namespace

StableCodes::StableCodes(const StableTuning& tuning)
    : tuning_(tuning),
      codes_(kPictureBytes),
      made_(kPixelBytes),
      last_(kPixelBytes),
      before_(kPixelBytes),
      now_(kPixelBytes),
      shown_(kGroups) {
  candidates_.reserve(kGroups);
  changes_.reserve(kGroups);
}

void StableCodes::Reset() { have_ = false; }

StableOutcome StableCodes::Stabilize(uint8_t* codes, const uint8_t* picture, int w, int h,
                                     bool mono, int64_t source) {
  // This frame's source as the encoders place it: blue, green, red per
  // output pixel (grey: the first byte in all three), black outside the
  // picture.
  std::fill(now_.begin(), now_.end(), 0);
  std::fill(shown_.begin(), shown_.end(), 0);
  const Placement place = PlacePicture(w, h);
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  // The output columns that show picture columns.
  const int x0 = std::max(0, -place.c0), x1 = std::min(kPictureWidth, w - place.c0);
  for (int y = place.top; y < place.bottom && x0 < x1; ++y) {
    const int t = place.first + (y - place.top);
    const uint8_t* in = picture + static_cast<size_t>(h - 1 - t) * rowBytes +
                        static_cast<size_t>(place.c0 + x0) * 3;
    uint8_t* out = now_.data() + (static_cast<size_t>(y) * kPictureWidth + x0) * 3;
    const size_t bytes = static_cast<size_t>(x1 - x0) * 3;
    if (mono) {
      for (size_t i = 0; i < bytes; i += 3) out[i] = out[i + 1] = out[i + 2] = in[i];
    } else {
      std::memcpy(out, in, bytes);
    }
    std::fill(shown_.begin() + y * kGroupsPerLine + x0 / 4,
              shown_.begin() + y * kGroupsPerLine + (x1 + 3) / 4, 1);
  }

  // The change from the frame before: its mean (a scene cut) and (below)
  // its likeness to the change before it, over every value (those outside
  // the picture are 0 in every frame).
  StableOutcome outcome;
  for (uint8_t shown : shown_) outcome.groups += shown;
  const int64_t values = int64_t{outcome.groups} * 12;
  int64_t differences = 0, across = 0, nowSq = 0, beforeSq = 0;
  {
    const uint8_t* n = now_.data();
    const uint8_t* l = last_.data();
    const uint8_t* b = before_.data();
    // Sums of one line at a time fit in 32 bits, and the loops vectorize.
    for (size_t line = 0; line < kPixelBytes; line += kPictureWidth * 3) {
      int sum = 0, sq = 0, over = 0, back = 0;
      for (size_t i = line; i < line + kPictureWidth * 3; ++i) {
        const int d1 = n[i] - l[i], d0 = l[i] - b[i];
        sum += d1 < 0 ? -d1 : d1;
        sq += d1 * d1;
        over += d1 * d0;
        back += d0 * d0;
      }
      differences += sum;
      nowSq += sq;
      across += over;
      beforeSq += back;
    }
  }
  const bool jump = maxStep_ > 0 && (source < lastSource_ || source - lastSource_ > maxStep_);
  const bool cut = values > 0 && differences * 16 > int64_t{tuning_.cutMad16} * values;
  const bool afresh = !have_ || jump || cut;
  have_ = true;
  lastSource_ = source;
  if (afresh) {
    std::memcpy(codes_.data(), codes, kPictureBytes);
    made_ = now_;
    last_.swap(now_);
    haveBefore_ = false;
    return outcome;
  }
  outcome.afresh = false;

  // Noise, not motion: the change from the frame before against the
  // change before it. Noise changes anew every frame, so the two changes
  // are opposed (correlation -1/2); a moving scene changes alike from frame
  // to frame (correlation towards +1). `noisy` (0..1000) is how far the
  // source behaves as noise does; without a frame before the last, 0.
  int64_t noisy = 0;
  if (haveBefore_ && nowSq > 0 && beforeSq > 0 && across < 0) {
    const double rho = double(across) / std::sqrt(double(nowSq) * double(beforeSq));
    // Full at -1/2, none above -1/4 (a moving scene's changes may oppose
    // a little, where an edge passes a group).
    noisy = std::clamp<int64_t>(static_cast<int64_t>(-4000 * rho) - 1000, 0, 1000);
  }
  // How much noise: a group's squared change in the lowest tenth of the
  // groups. Kept codes lie about that much further from a noisy picture
  // than the encoder's without lying further from the scene: that part of
  // their excess is not counted, and the budget grows with `noisy`.
  int64_t noise = 0;
  changes_.clear();
  if (noisy > 0) {
    for (int g = 0; g < kGroups; ++g) {
      if (!shown_[g]) continue;
      const size_t at = static_cast<size_t>(g) * 12;
      int sq = 0;
      for (size_t i = at; i < at + 12; ++i) sq += (now_[i] - last_[i]) * (now_[i] - last_[i]);
      changes_.push_back(sq);
    }
  }
  if (!changes_.empty()) {
    const size_t tenth = changes_.size() / 10;
    std::nth_element(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(tenth),
                     changes_.end());
    noise = int64_t{changes_[tenth]} * tuning_.noisePercent / 100 * noisy / 1000;
  }
  const int64_t stillPermille = noisy;

  // Which groups keep their codes: those within the noise of the source
  // their codes were made from, whose codes are not much worse than the
  // encoder's; then the worst of them go until all fit the budget.
  candidates_.clear();
  int64_t encoderError = 0, excessSum = 0;
  for (int g = 0; g < kGroups; ++g) {
    if (!shown_[g]) continue;
    const size_t at = static_cast<size_t>(g) * 12;
    uint8_t* fresh = codes + static_cast<size_t>(g) * 4;
    const uint8_t* kept = codes_.data() + static_cast<size_t>(g) * 4;
    const int64_t freshError = GroupError(fresh, now_.data() + at);
    encoderError += freshError;
    if (std::memcmp(fresh, kept, 4) == 0) continue;  // the same codes either way
    int sum = 0, most = 0;
    for (size_t i = at; i < at + 12; ++i) {
      const int d = std::abs(now_[i] - made_[i]);
      sum += d;
      most = std::max(most, d);
    }
    if (sum > tuning_.noiseSum || most > tuning_.noiseMax) continue;
    const int64_t excess = GroupError(kept, now_.data() + at) - freshError;
    if (excess > freshError * tuning_.marginPercent / 100 + tuning_.marginFlat + noise) continue;
    const int64_t counted = std::max<int64_t>(0, excess - noise);
    candidates_.push_back({counted, g});
    excessSum += counted;
  }
  const int64_t budget =
      encoderError * (tuning_.budgetPermille * 1000 + tuning_.stillPermille * stillPermille) /
      1000000;
  size_t keep = candidates_.size();
  if (excessSum > budget) {
    // The worst first (on equal excess the earlier group), so the result
    // depends on nothing but the pictures.
    std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
      return a.excess != b.excess ? a.excess > b.excess : a.group < b.group;
    });
    size_t first = 0;
    while (excessSum > budget && first < candidates_.size() && candidates_[first].excess > 0) {
      excessSum -= candidates_[first].excess;
      ++first;
    }
    candidates_.erase(candidates_.begin(),
                      candidates_.begin() + static_cast<std::ptrdiff_t>(first));
    keep = candidates_.size();
  }
  // Kept groups take the codes of the frame before; every other group that
  // changed is made afresh and remembers its source.
  std::vector<uint8_t>& keepMark = shown_;  // reused: 2 = keep
  for (const Candidate& c : candidates_) keepMark[c.group] = 2;
  for (int g = 0; g < kGroups; ++g) {
    if (!keepMark[g]) continue;
    uint8_t* out = codes + static_cast<size_t>(g) * 4;
    const uint8_t* kept = codes_.data() + static_cast<size_t>(g) * 4;
    if (keepMark[g] == 2) {
      std::memcpy(out, kept, 4);
    } else if (std::memcmp(out, kept, 4) != 0) {
      const size_t at = static_cast<size_t>(g) * 12;
      std::memcpy(made_.data() + at, now_.data() + at, 12);
    }
  }
  outcome.kept = static_cast<int>(keep);
  std::memcpy(codes_.data(), codes, kPictureBytes);
  // Sources move on: this frame's is the one before, the one before is
  // the one before that; the oldest buffer is this frame's next time.
  before_.swap(last_);
  last_.swap(now_);
  haveBefore_ = true;
  return outcome;
}

}  // namespace zebconv
