// png-row-filters: how many rows of a PNG were saved with each filter, and
// with --rows the filter of every row, one a line.
//   png-row-filters FILE [--rows]
// Prints "ROWS rows: None N, Sub N, Up N, Average N, Paeth N"; exit 1 with
// the reason for a file it cannot read to its last row.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/png_row_filters.h"

int main(int argc, char** argv) {
  if (argc < 2 || (argc > 2 && std::strcmp(argv[2], "--rows") != 0)) {
    std::fprintf(stderr, "usage: png-row-filters FILE [--rows]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "png-row-filters: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const test_image::RowFilterResult r = test_image::read_row_filters(file);
  if (!r.error.empty()) {
    std::fprintf(stderr, "png-row-filters: %s: %s\n", argv[1], r.error.c_str());
    return 1;
  }
  using test_image::RowFilter;
  if (argc > 2)
    for (RowFilter f : r.report.rows)
      std::printf("%s\n", test_image::row_filter_name(f));
  std::printf("%zu rows%s:", r.report.rows.size(), r.report.interlaced ? " (Adam7)" : "");
  for (int f = 0; f < 5; ++f)
    std::printf("%s %s %zu", f ? "," : "", test_image::row_filter_name(static_cast<RowFilter>(f)),
                r.report.counts[static_cast<std::size_t>(f)]);
  std::printf("\n");
  return 0;
}
