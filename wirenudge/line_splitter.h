// Cuts the injector's byte stream into text lines: LF ends a line, CR and
// blanks around the text are dropped, empty lines are skipped, invalid UTF-8
// becomes U+FFFD. A line that never ends is delivered once it reaches
// kMaxLine bytes, so the buffer stays bounded whatever the device sends.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace wirenudge {

class LineSplitter {
 public:
  static constexpr std::size_t kMaxLine = 64 * 1024;

  // Appends bytes and returns the complete, non-empty lines, in order.
  std::vector<std::string> feed(std::span<const std::uint8_t> bytes);
  void clear() { buf_.clear(); }
  std::size_t buffered() const { return buf_.size(); }

 private:
  std::string buf_;
};

}  // namespace wirenudge
