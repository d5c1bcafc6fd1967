// Exact places on a movie's time line, counted in frames of the stream's
// average rate: a whole frame number and a part of a frame as a fraction.
// Stamps and output frame times are compared exactly, so that no rounding
// moves a picture past a frame time it reaches.
#pragma once

#include <cstdint>

namespace zebconv {

struct Place {
  int64_t whole = 0;
  int64_t num = 0;  // the part of a frame: num / den, 0 <= num < den
  int64_t den = 1;
};

// Whether `a` is later than `b`.
bool After(const Place& a, const Place& b);

// The place of a time of `ticks` ticks of tbNum / tbDen seconds, in frames
// lasting scale / rate seconds (all positive but `ticks`). Places beyond a
// few hundred thousand years are held there. tbDen and scale are below
// 2^31.
Place PlaceOfTicks(int64_t ticks, int64_t tbNum, int64_t tbDen, int64_t rate, int64_t scale);

// The place of `whole` + `part` (0..1) given as a double, to 2^-40 of a
// frame.
Place PlaceOfPart(int64_t whole, double part);

// Whether the place `whole` + `num` / `den` lies before `end` less
// `cut` / `cutDen` of a frame (cut 0: before `end`).
bool BeforeEnd(int64_t whole, int64_t num, int64_t den, int64_t end, int64_t cut, int64_t cutDen);

}  // namespace zebconv
