/*
 * Splits times into whole frames and a fraction from 0 up to 1, then orders them by
 * cross-multiplying in 128 bits, so unequal denominators need no division.
 */
#include "zebconv/time_place.h"

#include <cmath>

namespace zebconv {

namespace {

using Wide = __int128;
constexpr int64_t kFarFrames = int64_t{1} << 62;

}  // namespace

bool After(const Place& a, const Place& b) {
  if (a.whole != b.whole) return a.whole > b.whole;
  return Wide{a.num} * b.den > Wide{b.num} * a.den;
}

Place PlaceOfTicks(int64_t ticks, int64_t tbNum, int64_t tbDen, int64_t rate, int64_t scale) {
  const Wide n = Wide{ticks} * tbNum * rate;
  const Wide d = Wide{tbDen} * scale;
  Wide whole = n / d, rest = n % d;
  // Division truncates toward zero, so -1/4 gives whole 0, rest -1; borrowing a frame makes it -1
  // and 3/4.
  if (rest < 0) {
    rest += d;
    whole -= 1;
  }
  if (whole >= kFarFrames) return Place{kFarFrames, 0, 1};
  if (whole <= -kFarFrames) return Place{-kFarFrames, 0, 1};
  // d is below 2^62: the time base's and the rate's terms are 32-bit.
  return Place{static_cast<int64_t>(whole), static_cast<int64_t>(rest), static_cast<int64_t>(d)};
}

Place PlaceOfPart(int64_t whole, double part) {
  constexpr int64_t kUnit = int64_t{1} << 40;
  int64_t num = std::llround(part * static_cast<double>(kUnit));
  // A part just under 1 can round up to kUnit; carrying it keeps num below den.
  if (num >= kUnit) return Place{whole + 1, 0, 1};
  if (num < 0) num = 0;
  return Place{whole, num, kUnit};
}

bool BeforeEnd(int64_t whole, int64_t num, int64_t den, int64_t end, int64_t cut, int64_t cutDen) {
  // Earlier frames pass without looking at the cut, which must therefore not exceed one frame.
  if (whole < end - 1) return true;
  if (whole > end - 1) return false;
  if (cut <= 0 || cutDen <= 0) return true;
  // num / den + cut / cutDen < 1
  return Wide{num} * cutDen + Wide{cut} * den < Wide{den} * cutDen;
}

}  // namespace zebconv
