#include "wirenudge/line_splitter.h"

namespace wirenudge {

namespace {

bool is_blank(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F);
}

std::string clean_line(std::string_view raw) {
  std::string text = sanitize_utf8(raw);
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && is_blank(static_cast<unsigned char>(text[start])))
    ++start;
  while (end > start && is_blank(static_cast<unsigned char>(text[end - 1])))
    --end;
  return text.substr(start, end - start);
}

}  // namespace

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
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::vector<std::string> LineSplitter::feed(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> lines;
  for (const std::uint8_t b : bytes) {
    if (b == '\n') {
      std::string line = clean_line(buf_);
      buf_.clear();
      if (!line.empty()) lines.push_back(std::move(line));
      continue;
    }
    buf_.push_back(static_cast<char>(b));
    if (buf_.size() >= kMaxLine) {
      // A device that never sends LF: deliver what has gathered and start
      // afresh rather than grow without bound.
      std::string line = clean_line(buf_);
      buf_.clear();
      if (!line.empty()) lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace wirenudge
