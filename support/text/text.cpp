/*
 * Counts, pads, trims, parses and repairs short pieces of text, working on bytes and decoding
 * UTF-8 by hand where characters matter. The functions keep no state. The trimming functions and
 * first_character return views into the caller's text, which must outlive them, while the
 * formatting functions return new strings. Parsers answer with an empty optional instead of
 * throwing on bad input.
 */
#include "support/text/text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

namespace support {

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // "é" is C3 A9: C3 masks to C0 and counts, A9 masks to 80 and does not.
    if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) ++count;
  }
  return count;
}

std::string local_time_text(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[64];
  // The formats are the callers' own literals, passed through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const std::size_t n = std::strftime(text, sizeof text, format, &local);
#pragma GCC diagnostic pop
  // strftime returns 0 when the result does not fit, which gives empty text here.
  return std::string(text, n);
}

std::string_view first_character(std::string_view text) {
  if (text.empty()) return text;
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte alone decides: 0xE4 announces three bytes, and a continuation byte such as 0xA9
  // falls through to 1. substr shortens the result when the text ends early.
  const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return text.substr(0, n);
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t have = code_points(text);
  // The test also guards the subtraction, which is unsigned and would wrap for text longer than
  // the width.
  if (have < width) out.append(width - have, ' ');
  return out;
}

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  if (bytes.empty()) return out;
  // Two digits a byte and a space between: 3 bytes take 8 characters. Empty input has returned
  // already, as 0 * 3 - 1 would wrap.
  out.reserve(bytes.size() * 3 - 1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out.push_back(' ');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

std::optional<std::array<std::uint8_t, 3>> hex_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::array<std::uint8_t, 3> channels{};
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const char* first = text.data() + 1 + 2 * i;
    const auto [end, ec] = std::from_chars(first, first + 2, channels[i], 16);
    // Both digits must be used up: in "#1G0000" the first pair stops at the G, so the end differs
    // and the text is refused.
    if (ec != std::errc() || end != first + 2) return std::nullopt;
  }
  return channels;
}

std::string_view trim_trailing_spaces(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  // Text of nothing but spaces has no last other character, hence the separate npos case.
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view trim_blanks(std::string_view t) {
  // '\t' to '\r' is the unbroken run 9 to 13: tab, LF, VT, FF, CR.
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!t.empty() && blank(t.front()))
    t.remove_prefix(1);
  while (!t.empty() && blank(t.back()))
    t.remove_suffix(1);
  return t;
}

bool is_ascii_space(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F);
}

std::string_view trim_ascii_space(std::string_view t) {
  while (!t.empty() && is_ascii_space(static_cast<unsigned char>(t.front())))
    t.remove_prefix(1);
  while (!t.empty() && is_ascii_space(static_cast<unsigned char>(t.back())))
    t.remove_suffix(1);
  return t;
}

namespace {

// Length of the white space character at the start of UTF-8 text, 0 when
// there is none.
std::size_t space_at_front(std::string_view t) {
  if (t.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  if (is_ascii_space(b(0))) return 1;
  if (t.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (t.size() >= 3) {
    // Joins the payload bits of a three-byte sequence: E3 80 80 gives 0x3000, the ideographic
    // space.
    const unsigned cp = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    if ((b(0) & 0xF0) == 0xE0 && (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                                  cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000)) {
      return 3;
    }
  }
  return 0;
}

// ... and at its end.
std::size_t space_at_back(std::string_view t) {
  for (std::size_t len = 1; len <= 3 && len <= t.size(); ++len) {
    // The suffix must be one white space character and nothing more, hence the comparison with
    // len. With " ab" the front test gives 1 for len 3; accepting that would cut off letters.
    if (space_at_front(t.substr(t.size() - len)) == len) return len;
  }
  return 0;
}

}  // namespace

std::string_view trim_space(std::string_view t) {
  while (const std::size_t n = space_at_front(t))
    t.remove_prefix(n);
  while (const std::size_t n = space_at_back(t))
    t.remove_suffix(n);
  return t;
}

std::optional<long long> parse_decimal(std::string_view t) {
  t = trim_blanks(t);
  // from_chars accepts a minus but no plus, so the plus is taken off first.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  long long n = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // Text left over ("12a") and a value too large for long long both give nothing.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return n;
}

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    }
    // len is still 0 for a stray continuation byte or a lead of F8 and above. The length check
    // keeps the loop from reading past the end.
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point that needs each length, indexed by len. C0 80 decodes to 0, below 0x80,
    // and is refused as overlong.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so the next is judged afresh: E4 41 keeps its "A", and a
      // cut-short E4 BD becomes two U+FFFD.
      ++i;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  // Valid text comes back unchanged; any replacement changes it (a U+FFFD
  // already in the text is kept as the same three bytes).
  return sanitize_utf8(bytes) == bytes;
}

// Larger numbers turn to exponent form: 1234567 gives "1.23457e+06".
std::string shortest_number(double v) {
  return fmt::format("{:.6g}", v);
}

long long round_half_even(double v) {
  // Infinities return 0 as well as NaN; only finite values saturate.
  if (!std::isfinite(v)) return 0;
  // Just under 2^63 (about 9.223e18), so that llrint is never given a value outside its range.
  constexpr double kLimit = 9.2e18;
  if (v >= kLimit) return std::numeric_limits<long long>::max();
  if (v <= -kLimit) return std::numeric_limits<long long>::min();
  // The default rounding mode rounds halves to the even neighbour.
  return std::llrint(v);
}

}  // namespace support
