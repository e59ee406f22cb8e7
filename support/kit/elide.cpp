#include "support/kit/elide.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/text/text.h"

namespace kit {

namespace {

// The code point of one UTF-8 character as first_character gives it; 0 for
// a malformed one, which is cut around like any other character.
std::uint32_t code_point(std::string_view c) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(c[i]) & 0xFF; };
  switch (c.size()) {
    case 1:
      return b(0) < 0x80 ? b(0) : 0;
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default:
      return 0;
  }
}

constexpr std::uint32_t kZeroWidthJoiner = 0x200D;

// Characters drawn onto the one before them, or joining it to the next.
bool extends_previous(std::uint32_t cp) {
  struct Range {
    std::uint32_t first, last;
  };
  static constexpr Range kRanges[] = {
      {0x0300, 0x036F},    // combining diacritical marks
      {0x1AB0, 0x1AFF},    // ... extended
      {0x1DC0, 0x1DFF},    // ... supplement
      {0x200D, 0x200D},    // zero-width joiner
      {0x20D0, 0x20FF},    // combining marks for symbols (the keycap's enclosing box)
      {0x3099, 0x309A},    // kana voiced sound marks
      {0xFE00, 0xFE0F},    // variation selectors (text or emoji form)
      {0xFE20, 0xFE2F},    // combining half marks
      {0x1F3FB, 0x1F3FF},  // emoji skin tone modifiers
      {0xE0020, 0xE007F},  // tags (subdivision flags)
      {0xE0100, 0xE01EF},  // variation selectors supplement
  };
  for (const Range& r : kRanges)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}

// The byte offsets at which `text` may be cut, in order: 0, then each start
// of a character that begins a new one, and not the end.
std::vector<std::size_t> cut_points(std::string_view text) {
  std::vector<std::size_t> cuts = {0};
  std::uint32_t previous = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view c = support::first_character(text.substr(at));
    const std::uint32_t cp = code_point(c);
    if (at > 0 && !extends_previous(cp) && previous != kZeroWidthJoiner) cuts.push_back(at);
    previous = cp;
    at += c.size();
  }
  return cuts;
}

}  // namespace

std::string elide_to_width(const std::string& text, int width,
                           const std::function<int(const std::string&)>& measure) {
  if (measure(text) <= width) return text;
  const std::vector<std::size_t> cuts = cut_points(text);
  const auto shortened = [&](std::size_t i) {
    return std::string(support::trim_trailing_spaces(std::string_view(text).substr(0, cuts[i]))) +
           kEllipsis;
  };
  // The last cut whose start fits: cuts[0] gives kEllipsis alone, which is
  // the answer also when nothing fits.
  std::size_t lo = 0;
  std::size_t hi = cuts.size();  // shortened(hi) is known not to fit (or is past the end)
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (measure(shortened(mid)) <= width) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return shortened(lo);
}

}  // namespace kit
