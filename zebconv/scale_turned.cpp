#include "zebconv/scale_turned.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zebconv {

bool TurnedScale::Start(ImageScale& scale, const Orientation& o, int codedW, int codedH, int left,
                        int top) {
  scale_ = &scale;
  o_ = o;
  codedW_ = codedW;
  codedH_ = codedH;
  left_ = left;
  top_ = top;
  if (!StartScale(scale)) return false;
  try {
    if (o.a != 0) {
      // Shown rows: a reversed one is put in order first.
      if (o.a < 0) shownRow_.resize(static_cast<size_t>(codedW) * 3);
      return true;
    }
    const PictureRegion& reg = scale.region;
    const size_t tempRow = static_cast<size_t>(std::max(0, reg.x1 - reg.x0)) * 3;
    const int rows = scale.sLast - scale.sFirst + 1;
    sums_.assign(tempRow * static_cast<size_t>(std::max(0, rows)), 0);
    // Where each shown column of the cut goes: the steps of the across
    // walk for the region's columns, by source column.
    const ResamplePlan& across = scale.across;
    columnShares_.assign(static_cast<size_t>(scale.sw), Share{});
    shares_.clear();
    if (rows > 0) {
      for (int i = reg.x0; i < reg.x1; ++i) {
        for (int k = across.first[i]; k < across.first[i + 1]; ++k) {
          ++columnShares_[static_cast<size_t>(across.steps[k].source)].count;
        }
      }
      int next = 0;
      for (Share& s : columnShares_) {
        s.first = next;
        next += s.count;
        s.count = 0;
      }
      shares_.resize(static_cast<size_t>(next));
      for (int i = reg.x0; i < reg.x1; ++i) {
        for (int k = across.first[i]; k < across.first[i + 1]; ++k) {
          Share& s = columnShares_[static_cast<size_t>(across.steps[k].source)];
          shares_[static_cast<size_t>(s.first + s.count++)] = {i - reg.x0, across.steps[k].units};
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void TurnedScale::CodedRow(const uint8_t* row, int y) {
  ImageScale& scale = *scale_;
  if (scale.sLast < scale.sFirst || y < 0 || y >= codedH_) return;
  const int w = codedW_, h = codedH_;
  const int X0 = (o_.a < 0 ? w - 1 : 0) + (o_.c < 0 ? h - 1 : 0);
  const int Y0 = (o_.b < 0 ? w - 1 : 0) + (o_.d < 0 ? h - 1 : 0);
  if (o_.a != 0) {
    // The coded row is shown row Y, its pixel x at column a x + X0.
    const int fromTop = o_.d * y + Y0 - top_;
    if (fromTop < 0 || fromTop >= scale.sh) return;
    const uint8_t* shown = row;
    if (o_.a < 0) {
      uint8_t* out = shownRow_.data();
      for (int x = 0; x < w; ++x) std::memcpy(out + static_cast<size_t>(w - 1 - x) * 3, row + static_cast<size_t>(x) * 3, 3);
      shown = out;
    }
    ScaleSourceRow(scale, shown + static_cast<size_t>(left_) * 3, fromTop);
    return;
  }
  // The coded row is shown column c y + X0, its pixel x on shown row
  // b x + Y0.
  const int column = o_.c * y + X0 - left_;
  if (column < 0 || column >= scale.sw) return;
  const Share share = columnShares_[static_cast<size_t>(column)];
  if (share.count == 0) return;
  const PictureRegion& reg = scale.region;
  const size_t tempRow = static_cast<size_t>(reg.x1 - reg.x0) * 3;
  // Row r of the cut (from the bottom) is shown row top + sh - 1 - r, coded
  // pixel x = b (that - Y0); one row up is one pixel on by -b.
  const int xFirst = o_.b * (top_ + scale.sh - 1 - scale.sFirst - Y0);
  const ptrdiff_t step = -static_cast<ptrdiff_t>(o_.b) * 3;
  const int rows = scale.sLast - scale.sFirst + 1;
  for (int k = share.first; k < share.first + share.count; ++k) {
    const int units = shares_[static_cast<size_t>(k)].units;
    int32_t* sum = sums_.data() + static_cast<size_t>(shares_[static_cast<size_t>(k)].source) * 3;
    const uint8_t* s = row + static_cast<ptrdiff_t>(xFirst) * 3;
    if (units == 1) {
      for (int r = 0; r < rows; ++r, s += step, sum += tempRow) {
        sum[0] += s[0];
        sum[1] += s[1];
        sum[2] += s[2];
      }
    } else {
      for (int r = 0; r < rows; ++r, s += step, sum += tempRow) {
        sum[0] += units * s[0];
        sum[1] += units * s[1];
        sum[2] += units * s[2];
      }
    }
  }
}

void TurnedScale::Finish(uint8_t* picture) {
  ImageScale& scale = *scale_;
  if (o_.a == 0) {
    // The across sums divided as the upright scaling divides them.
    const SumDivider& divide = scale.across.divide;
    uint8_t* temp = scale.temp.data();
    for (size_t i = 0; i < sums_.size(); ++i) temp[i] = static_cast<uint8_t>(divide(sums_[i]));
  }
  FinishScale(scale, picture);
}

}  // namespace zebconv
