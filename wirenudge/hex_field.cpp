/*
 * Tests whether an entry's text can stand as one register byte by folding its digits into a
 * running number.
 */
#include "wirenudge/hex_field.h"

#include "support/text/text.h"

namespace wirenudge {

bool is_hex_byte(std::string_view text) {
  std::string_view digits = support::trim_blanks(text);
  // A bare 0x keeps its x and is refused below.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  if (digits.empty()) return false;
  unsigned value = 0;
  for (const char c : digits) {
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + d;
    // Tested per digit, so value stays at most 4095: 0FF passes, 100 gives 256.
    if (value > 255) return false;
  }
  return true;
}

}  // namespace wirenudge
