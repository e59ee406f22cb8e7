#include "vextrel/dlpc/board_replies.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>

#include "support/text/text.h"

namespace dlpc {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The run of digits at `pos`; empty when there is none.
std::string_view digits_at(std::string_view s, std::size_t pos) {
  std::size_t end = pos;
  while (end < s.size() && is_digit(s[end]))
    ++end;
  return s.substr(pos, end - pos);
}

std::string_view without_leading_zeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0')
    digits.remove_prefix(1);
  return digits;
}

// The first number in `s` followed by optional white space and `unit`
// (either case): digits, optionally a point and more digits. Matches start
// where a digit run starts: a start inside a run reaches the same end.
std::optional<double> number_before_unit(std::string_view s, char unit) {
  for (std::size_t start = 0; start < s.size(); ++start) {
    if (!is_digit(s[start]) || (start > 0 && is_digit(s[start - 1]))) continue;
    const std::size_t whole_end = start + digits_at(s, start).size();
    std::size_t with_fraction = whole_end;
    if (whole_end + 1 < s.size() && s[whole_end] == '.' && is_digit(s[whole_end + 1]))
      with_fraction = whole_end + 1 + digits_at(s, whole_end + 1).size();
    // The fraction is optional: with it first, then without.
    for (const std::size_t stop : {with_fraction, whole_end}) {
      std::size_t k = stop;
      while (k < s.size() && is_blank(s[k]))
        ++k;
      if (k < s.size() && std::tolower(static_cast<unsigned char>(s[k])) == unit) {
        // from_chars: the point is a point whatever the locale says.
        double v = 0;
        std::from_chars(s.data() + start, s.data() + stop, v);
        return v;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_ok_reply(const Frame& frame) {
  return frame.type_code == TYPE_OK && (frame.payload.empty() || frame.payload.starts_with("ok"));
}

std::optional<std::string> temperature_of(const Frame& frame) {
  constexpr std::string_view key = "okTL:";
  const std::string_view p = frame.payload;
  if (frame.type_code != TYPE_OK || !p.starts_with(key)) return std::nullopt;
  std::size_t pos = key.size();
  const bool negative = pos < p.size() && p[pos] == '-';
  if (negative) ++pos;
  const std::string_view digits = without_leading_zeros(digits_at(p, pos));
  if (digits.empty()) return std::nullopt;
  // Tenths of a degree, written exactly (no floating point, whatever the
  // length): the last digit goes behind the point.
  // Built up piece by piece: GCC 12 at -O3 warns wrongly (-Wrestrict) on
  // "literal" + std::string here.
  std::string value;
  if (negative && digits != "0") value += '-';
  if (digits.size() == 1) {
    value += "0.";
  } else {
    value.append(digits.substr(0, digits.size() - 1));
    value += '.';
  }
  value += digits.back();
  return value;
}

std::optional<std::string> current_of(const Frame& frame) {
  constexpr std::string_view key = "okR";
  const std::string_view p = frame.payload;
  if (frame.type_code != TYPE_OK || !p.starts_with(key)) return std::nullopt;
  std::size_t pos = key.size();
  const std::string_view r = digits_at(p, pos);
  pos += r.size();
  if (r.empty() || pos >= p.size() || p[pos] != 'G') return std::nullopt;
  const std::string_view g = digits_at(p, ++pos);
  pos += g.size();
  if (g.empty() || pos >= p.size() || p[pos] != 'B') return std::nullopt;
  const std::string_view b = digits_at(p, ++pos);
  if (b.empty()) return std::nullopt;
  return fmt::format("电流 R:{} G:{} B:{}", r, g, b);
}

std::string pd_payload(const Frame& frame) {
  // The reply's reading, as the log shows it, up to a "  [" in it.
  const std::string reading = describe(frame);
  std::string_view line = reading;
  if (const std::size_t cut = line.find("  ["); cut != std::string_view::npos)
    line = line.substr(0, cut);
  line = support::trim_blanks(line);
  if (line.size() < 2 || std::tolower(static_cast<unsigned char>(line[0])) != 'o' ||
      std::tolower(static_cast<unsigned char>(line[1])) != 'k') {
    return {};
  }
  return std::string(support::trim_blanks(line.substr(2)));
}

std::optional<std::string> fpdo_text(bool ok, std::string_view payload) {
  if (!ok) return "FPDO: 应答错误";
  const auto volts = number_before_unit(payload, 'v');
  const auto amps = number_before_unit(payload, 'a');
  if (volts && amps) {
    return fmt::format("FPDO: {}V / {}A ({}W)", support::shortest_number(*volts),
                       support::shortest_number(*amps), support::round_half_even(*volts * *amps));
  }
  if (!payload.empty()) return "FPDO: " + std::string(payload);
  return std::nullopt;
}

}  // namespace dlpc
