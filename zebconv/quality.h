// Error-minimising YJK encoding: for every group of four pixels, the J, K
// and four Y values whose decoded colours lie closest (least squared RGB
// error) to the scaled picture, under the player's own decoder. Optionally
// with error diffusion of the residual. The output keeps the placement,
// zero bytes and byte packing of the plain encoders, so every player shows
// it; only the chosen values differ.
//
// Colour values here are in sixteenths of an 8-bit step (0..4080), so that
// dither offsets and diffused errors keep their fractions.
#pragma once

#include <cstdint>
#include <memory>

namespace zebconv {

enum class Encoding {
  kDefault,  // the plain encoders
  kQuality,  // least error per group
  kDiffuse,  // least error, residual diffused (serpentine, clamped)
};

namespace quality {
class GroupSearch;
}

// The least-error encoders' working memory (the group search's table,
// 32 KB): made at its first use and kept for every frame after it, by one
// thread at a time. The output writer keeps one.
class QualitySearch {
 public:
  QualitySearch();
  ~QualitySearch();
  QualitySearch(const QualitySearch&) = delete;
  QualitySearch& operator=(const QualitySearch&) = delete;
  quality::GroupSearch& get();

 private:
  std::unique_ptr<quality::GroupSearch> search_;
};

// Fills bytes 0..13567 of `frame` like EncodeYJK and its companions; the
// flags choose the target: with `dither` the ordered dither pattern is added
// to the picture first, with `mono` the picture is grey (first byte of each
// pixel, as MonoImage leaves it) and J = K = 0. Deterministic; no shared
// state, so any number of threads may encode at once, each with a search of
// its own. Always true.
bool EncodeQuality(QualitySearch& search, uint8_t* frame, const uint8_t* picture, int w, int h,
                   bool dither, bool mono, bool diffuse);
// The same with working memory made for this frame alone.
bool EncodeQuality(uint8_t* frame, const uint8_t* picture, int w, int h, bool dither, bool mono,
                   bool diffuse);

namespace quality {

inline constexpr int kUnit = 16;            // sixteenths per 8-bit step
inline constexpr int kMaxTarget = 255 * kUnit;

// One channel target per colour, in sixteenths.
struct Target {
  int r, g, b;
};

struct GroupCode {
  int j = 0, k = 0;  // signed, -32..31
  int y[4] = {};     // 0..31
};

// Squared error (sixteenths squared) of luminance y under J, K against t.
int PixelError(const Target& t, int y, int j, int k);
// Sum over the group.
int GroupError(const Target t[4], const GroupCode& code);

// The luminance with the least error for J, K (the smallest on ties); it is
// searched only between the per-channel best luminances.
int BestY(const Target& t, int j, int k);

// The group's J, K and Y with the least error found by the search, never
// worse than the plain encoder's J, K (`plainJ`, `plainK`) with their best Y.
GroupCode BestGroup(const Target t[4], int plainJ, int plainK);

// The plain encoder's signed J and K (-32..31) for a group of 8-bit pixels
// given as blue, green, red.
void PlainJK(const uint8_t px[4][3], int* j, int* k);

// The 8-bit decoded level of a 5-bit component v (clamped to 0..31).
int Level8(int v);

}  // namespace quality

}  // namespace zebconv
