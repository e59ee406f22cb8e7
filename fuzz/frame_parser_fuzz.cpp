// The reply-frame parser over arbitrary bytes cut into arbitrary chunks: the
// first byte of the input seeds the chunk sizes. Checks that at most 31 bytes
// stay buffered after every call and that every frame returned is valid.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vextrel/dlpc/frame_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint32_t seed = data[0] * 2654435761U + 1;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  dlpc::FrameParser parser;
  std::size_t pos = 0;
  while (pos < stream.size()) {
    seed = seed * 1103515245U + 12345U;
    const std::size_t chunk = std::min<std::size_t>(1 + (seed >> 16) % 40, stream.size() - pos);
    for (const dlpc::Frame& f : parser.feed(stream.subspan(pos, chunk))) {
      const std::size_t len = f.raw.size() - 4;
      if (f.raw.size() < dlpc::FRAME_MIN || f.raw.size() > dlpc::FRAME_MAX) std::abort();
      if (f.raw[0] != dlpc::HEADER_RX || f.raw[2] != len) std::abort();
      if (f.raw.back() != dlpc::sum_crc(std::span(f.raw).subspan(1, len + 2))) std::abort();
      (void)dlpc::describe(f);
    }
    if (parser.buffered() > 31) std::abort();
    pos += chunk;
  }
  return 0;
}
