/*
 * Loads a small file and decides from its content alone whether it is hex text or raw bytes.
 * read_edid_file tries parse_hex_text first and falls back to the bytes as read, so a single
 * character that does not fit makes the whole file raw.
 */
#include "tools/edid_inspect/edid_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace edid_inspect {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::optional<std::vector<std::uint8_t>> parse_hex_text(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_space(text[i])) {
      ++i;
      continue;
    }
    // A run of digits between white space must hold whole pairs.
    std::size_t end = i;
    while (end < text.size() && !is_space(text[end]))
      ++end;
    // "00FF" and "00 FF" both give 0 and 255, but "0 0" is refused: a pair may not be split. The
    // even length also keeps text[i + 1] inside the run below.
    if ((end - i) % 2 != 0) return std::nullopt;
    for (; i < end; i += 2) {
      const int hi = hex_value(text[i]);
      const int lo = hex_value(text[i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::variant<std::vector<std::uint8_t>, ReadError> read_edid_file(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) return ReadError{std::strerror(errno)};
  std::string content;
  char buffer[8192];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    content.append(buffer, got);
    // Tested after every chunk, so at most one buffer beyond the limit is ever held; exactly 1 MiB
    // still passes.
    if (content.size() > kMaxFileBytes) return ReadError{"file is larger than 1 MiB"};
    // A short read means the end or a failure.
    if (got < sizeof buffer) {
      if (std::ferror(file.get())) return ReadError{std::strerror(errno)};
      break;
    }
  }
  if (auto hex = parse_hex_text(content)) return std::move(*hex);
  return std::vector<std::uint8_t>(content.begin(), content.end());
}

}  // namespace edid_inspect
