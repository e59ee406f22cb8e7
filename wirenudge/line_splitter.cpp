#include "wirenudge/line_splitter.h"

#include "support/text/text.h"

namespace wirenudge {

namespace {

bool is_blank(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F);
}

std::string clean_line(std::string_view raw) {
  std::string text = support::sanitize_utf8(raw);
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && is_blank(static_cast<unsigned char>(text[start])))
    ++start;
  while (end > start && is_blank(static_cast<unsigned char>(text[end - 1])))
    --end;
  return text.substr(start, end - start);
}

}  // namespace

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
