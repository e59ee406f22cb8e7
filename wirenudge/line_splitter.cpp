#include "wirenudge/line_splitter.h"

#include "support/text/text.h"

namespace wirenudge {

namespace {

std::string clean_line(std::string_view raw) {
  return std::string(support::trim_ascii_space(support::sanitize_utf8(raw)));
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
