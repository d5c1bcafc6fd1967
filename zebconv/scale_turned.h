// Scaling a picture that is shown turned or mirrored straight from its
// coded rows, without turning it whole first.
//
// The upright picture's scaling (ScaleImage) reduces each shown row across,
// then the reduced rows down. Here the coded rows come one at a time (top
// line first, any order) and each pixel is added where the shown picture
// has it: a coded row of a picture turned by a quarter is a shown column,
// so its pixels add into the across sums of every shown row it crosses; a
// coded row of a picture turned by a half or mirrored is a shown row,
// reversed where it must be. Once every coded row has come, the across
// sums are divided as ScaleImage divides them and the down pass is its own:
// the bytes are those of TurnPicture followed by ScaleImage.
#pragma once

#include <cstdint>
#include <vector>

#include "zebconv/orientation.h"
#include "zebconv/scale.h"

namespace zebconv {

class TurnedScale {
 public:
  // Prepares `scale` (sized for the shown picture, or the part of it that
  // is cut out: scale.sw x scale.sh from shown column `left` and shown row
  // `top`) for a coded picture of codedW x codedH pixels turned by `o`.
  // False when the work memory cannot be had.
  bool Start(ImageScale& scale, const Orientation& o, int codedW, int codedH, int left, int top);
  // Coded row `y` (top line first) of 3-byte pixels.
  void CodedRow(const uint8_t* row, int y);
  // Reduces what came into the packed picture of scale.w * scale.h pixels.
  void Finish(uint8_t* picture);

 private:
  template <typename Sum>
  void Divide(ImageScale& scale, const Sum* sums, size_t run, size_t tempRow, int columns);
#if ZEBCONV_SCALE_SSE2
  void DivideSse2(ImageScale& scale, size_t run, size_t tempRow, int columns);
#endif

  ImageScale* scale_ = nullptr;
  Orientation o_;
  int codedW_ = 0, codedH_ = 0, left_ = 0, top_ = 0;
  // Quarter turns: the across sums of the shown rows the region uses, one
  // run per output column in the order of the coded pixels (so that a
  // coded row adds into consecutive sums), 16-bit where every sum fits;
  // and for each shown column of the cut, where its pixels go.
  std::vector<uint16_t> sums16_;
  std::vector<uint32_t> sums32_;
  bool narrow_ = false;
  // 16-bit sums with a 16-bit divider (SSE2): the quotients of all the
  // sums, in their order, before they go to the down pass's rows.
  std::vector<uint8_t> quotients_;
  int rows_ = 0, xFirst_ = 0, xLow_ = 0;
  struct Share {
    int first = 0, count = 0;  // into shares_
  };
  std::vector<Share> columnShares_;
  std::vector<ResampleStep> shares_;  // source: the output column (from x0), units
  // Half turns and mirrors: a coded row put the way it is shown.
  std::vector<uint8_t> shownRow_;
};

}  // namespace zebconv
