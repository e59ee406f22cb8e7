#include "support/text/base64.h"

namespace support {

namespace {

// The value of a base64 digit, -1 for anything else.
int digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int digits = 0;   // digits of the current group of four
  int padding = 0;  // '=' seen; only more '=' and whitespace may follow
  for (const char c : text) {
    if (space(c)) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int d = digit(c);
    if (d < 0 || padding > 0) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(d);
    if (++digits == 4) {
      out.push_back(static_cast<std::uint8_t>(bits >> 16));
      out.push_back(static_cast<std::uint8_t>(bits >> 8));
      out.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      digits = 0;
    }
  }
  // A last group of two or three digits holds one or two bytes; its padding,
  // when there is any, fills it to four.
  if (digits == 1 || (padding > 0 && (digits < 2 || digits + padding != 4))) return std::nullopt;
  if (digits == 2) {
    out.push_back(static_cast<std::uint8_t>(bits >> 4));
  } else if (digits == 3) {
    out.push_back(static_cast<std::uint8_t>(bits >> 10));
    out.push_back(static_cast<std::uint8_t>(bits >> 2));
  }
  return out;
}

}  // namespace support
