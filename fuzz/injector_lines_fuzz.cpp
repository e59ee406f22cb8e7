// The injector's line splitter over arbitrary bytes in arbitrary chunks:
// bounded buffer, valid UTF-8 out, no empty lines, no line feeds in lines.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "support/text/text.h"
#include "wirenudge/line_splitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint32_t seed = data[0] * 2654435761U + 7;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  wirenudge::LineSplitter splitter;
  for (std::size_t pos = 0; pos < stream.size();) {
    seed = seed * 1103515245U + 12345U;
    const std::size_t chunk = std::min<std::size_t>(1 + (seed >> 16) % 300, stream.size() - pos);
    for (const std::string& line : splitter.feed(stream.subspan(pos, chunk))) {
      if (line.empty() || line.find('\n') != std::string::npos) std::abort();
      if (support::sanitize_utf8(line) != line) std::abort();
    }
    if (splitter.buffered() >= wirenudge::LineSplitter::kMaxLine) std::abort();
    pos += chunk;
  }
  return 0;
}
