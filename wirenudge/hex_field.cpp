/*
 * Parses a typed hexadecimal byte in one place, read_hex_byte, and lets the public functions each
 * hand out a part of that reading: the problem, the value, or a plain yes or no. They therefore
 * cannot disagree about a text.
 */
#include "wirenudge/hex_field.h"

#include "support/text/text.h"

namespace wirenudge {

namespace {

struct Reading {
  HexProblem problem = HexProblem::kNone;
  unsigned value = 0;
};

Reading read_hex_byte(std::string_view text) {
  std::string_view digits = support::trim_blanks(text);
  if (digits.empty()) return {HexProblem::kEmpty};
  // The prefix goes only when something follows it: a bare "0x" keeps its x and is refused as not
  // hexadecimal.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  unsigned value = 0;
  bool too_large = false;
  for (const char c : digits) {
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return {HexProblem::kNotHex};  // even after digits enough for too large
    }
    // Kept below 0x100 so that a thousand digits cannot overflow it.
    value = value * 16 + d;
    // 1FF runs 1, 31, 511 and is then pinned at 256; a further digit gives at least 4096, so it is
    // pinned again.
    if (value > 255) {
      too_large = true;
      value = 256;
    }
  }
  if (too_large) return {HexProblem::kTooLarge};
  return {HexProblem::kNone, value};
}

}  // namespace

HexProblem hex_problem(std::string_view text) {
  return read_hex_byte(text).problem;
}

std::optional<unsigned> hex_byte_value(std::string_view text) {
  const Reading r = read_hex_byte(text);
  if (r.problem != HexProblem::kNone) return std::nullopt;
  return r.value;
}

bool is_hex_byte(std::string_view text) {
  return hex_problem(text) == HexProblem::kNone;
}

}  // namespace wirenudge
