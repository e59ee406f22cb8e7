/*
 * Turns typed text into a whole number, as a clamped value plus a tidy spelling, and formats a
 * voltage and current with their product.
 */
#include "vextrel/app_gui/light_engine_text.h"

#include <fmt/format.h>

#include <limits>

#include "support/text/text.h"

namespace app_gui {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view without_leading_zeros(std::string_view digits) {
  // Keeps the last character, so "000" gives "0", not an empty string.
  while (digits.size() > 1 && digits.front() == '0')
    digits.remove_prefix(1);
  return digits;
}

}  // namespace

std::optional<WholeNumber> parse_whole(std::string_view text) {
  text = support::trim_blanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Catches blank input and a lone sign.
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
  }
  const std::string_view digits = without_leading_zeros(text);
  WholeNumber n;
  if (negative && digits != "0") n.text += '-';
  n.text.append(digits);
  constexpr long long kMax = std::numeric_limits<long long>::max();
  long long magnitude = 0;
  for (const char c : digits) {
    const int d = c - '0';
    // Checked before multiplying, since signed overflow is undefined; past the limit only the
    // value is clamped, while the text keeps every digit.
    if (magnitude > (kMax - d) / 10) {
      magnitude = kMax;
      break;
    }
    magnitude = magnitude * 10 + d;
  }
  n.value = negative ? -magnitude : magnitude;
  return n;
}

std::string power_text(double volts, double amps) {
  // Watts come from the unrounded inputs: 12.04 V and 1.254 A show as 12.0, 1.25 and 15.1.
  return fmt::format("电压: {:.1f} V   电流: {:.2f} A   功率: {:.1f} W", volts, amps, volts * amps);
}

}  // namespace app_gui
