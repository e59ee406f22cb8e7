/*
 * Shrinks a BGRX picture to an RGB one by averaging boxes of source pixels. The scale fixes the
 * output size, the size fixes the column and row edges, and the edges decide which source pixels
 * add into each output pixel. One output row is worked out at a time, in a single row of running
 * sums that is cleared and reused.
 */
#include "vextrel/patterns/thumbnail.h"

#include <algorithm>
#include <cmath>

namespace patterns {

Thumbnail thumbnail_of(const tk::Picture& picture, int max_w, int max_h) {
  const int w = picture.width;
  const int h = picture.height;
  if (w <= 0 || h <= 0 || max_w <= 0 || max_h <= 0) return {};
  if (picture.bgrx.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
    return {};
  }
  // The smallest ratio wins, and 1.0 caps it so that nothing grows: 1000x500 into 100x100 gives
  // 0.1, hence 100x50.
  const double s = std::min({1.0, double(max_w) / w, double(max_h) / h});
  Thumbnail t;
  // A very flat picture can round to zero, as 1000x2 does in height at 0.1. The lower bound keeps
  // one pixel; the upper bound keeps every source range below from being empty, which would make
  // the divisor zero.
  t.width = std::clamp(static_cast<int>(std::lround(w * s)), 1, std::min(w, max_w));
  t.height = std::clamp(static_cast<int>(std::lround(h * s)), 1, std::min(h, max_h));
  t.rgb.resize(static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 3);

  // Thumbnail pixel (tx, ty) stands for the source columns from[tx] to
  // from[tx + 1] and the rows likewise: whole pixels, none left out, none
  // counted twice, each range at least one wide (the thumbnail is never
  // larger than the picture).
  const auto edges = [](int source, int target) {
    // Five source columns for two pixels give the edges 0, 2, 5, so range widths may differ by
    // one.
    std::vector<int> at(static_cast<std::size_t>(target) + 1);
    for (int i = 0; i <= target; ++i)
      at[static_cast<std::size_t>(i)] =
          static_cast<int>(static_cast<long long>(i) * source / target);
    return at;
  };
  const std::vector<int> col = edges(w, t.width);
  const std::vector<int> row = edges(h, t.height);
  std::vector<std::uint64_t> sum(static_cast<std::size_t>(t.width) * 3);
  for (int ty = 0; ty < t.height; ++ty) {
    std::fill(sum.begin(), sum.end(), 0);
    const int y0 = row[static_cast<std::size_t>(ty)];
    const int y1 = row[static_cast<std::size_t>(ty) + 1];
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* line = picture.bgrx.data() + static_cast<std::size_t>(y) * w * 4;
      for (int tx = 0; tx < t.width; ++tx) {
        std::uint64_t* s3 = &sum[static_cast<std::size_t>(tx) * 3];
        for (int x = col[static_cast<std::size_t>(tx)]; x < col[static_cast<std::size_t>(tx) + 1];
             ++x) {
          const std::uint8_t* p = line + static_cast<std::size_t>(x) * 4;
          s3[0] += p[2];  // red
          s3[1] += p[1];
          s3[2] += p[0];
        }
      }
    }
    for (int tx = 0; tx < t.width; ++tx) {
      const std::uint64_t n = static_cast<std::uint64_t>(y1 - y0) *
                              static_cast<std::uint64_t>(col[static_cast<std::size_t>(tx) + 1] -
                                                         col[static_cast<std::size_t>(tx)]);
      std::uint8_t* out = &t.rgb[(static_cast<std::size_t>(ty) * t.width + tx) * 3];
      // Adding half of n rounds to the nearest value: a sum of 7 over 2 pixels gives 4, not 3.
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>((sum[static_cast<std::size_t>(tx) * 3 + c] + n / 2) / n);
    }
  }
  return t;
}

}  // namespace patterns
