#include "wirenudge/row_lines.h"

#include <numeric>

namespace wirenudge {

std::vector<std::size_t> row_lines(const std::vector<std::vector<int>>& groups, int room) {
  std::vector<std::size_t> lines;
  // Units on the last line, and their width (long long: widths from a
  // hostile layout cannot overflow the sum).
  long long used = 0;
  const auto start_line = [&] {
    lines.push_back(0);
    used = 0;
  };
  for (const std::vector<int>& units : groups) {
    if (units.empty()) continue;
    const long long width = std::accumulate(units.begin(), units.end(), 0LL);
    const bool fits_behind = !lines.empty() && (room <= 0 || used + width <= room);
    if (fits_behind) {
      lines.back() += units.size();
      used += width;
      continue;
    }
    start_line();
    if (room <= 0 || width <= room) {
      lines.back() = units.size();
      used = width;
      continue;
    }
    for (const int w : units) {
      if (lines.back() > 0 && used + w > room) start_line();
      ++lines.back();
      used += w;
    }
  }
  return lines;
}

}  // namespace wirenudge
