// Which filter each row of a PNG was saved with: the PNG's image data
// inflated with zlib, and the filter byte that starts every row (every row of
// every Adam7 pass, for an interlaced file) read off. The encoders that users'
// photos come from (libpng's adaptive default, ImageMagick, GIMP) filter most
// rows with Paeth; stb_image_write filters a photo's rows with Average. A
// decoder's speed depends on which, so the tests and benches check what the
// files they make hold.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace test_image {

enum class RowFilter { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

struct RowFilterReport {
  std::vector<RowFilter> rows;          // in file order (pass by pass when interlaced)
  std::array<std::size_t, 5> counts{};  // rows per filter, indexed by RowFilter
  bool interlaced = false;
  std::size_t count(RowFilter f) const { return counts[static_cast<std::size_t>(f)]; }
};

struct RowFilterResult {
  RowFilterReport report;
  std::string error;  // empty when the file was read to its last row
};

// Reads the rows' filters of the PNG in `file`. A file that is not a PNG,
// whose header is not one PNG allows, whose data does not inflate, holds a
// filter byte above 4 or ends before its last row gives `error` (the
// reason); chunk CRCs are not checked.
RowFilterResult read_row_filters(const std::vector<unsigned char>& file);

// "None", "Sub", "Up", "Average", "Paeth".
const char* row_filter_name(RowFilter f);

}  // namespace test_image
