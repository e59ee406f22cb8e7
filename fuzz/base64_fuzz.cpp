// Base64 from a compositor (KDE's output devices send their EDID so): any
// text decodes or is refused, and never gives more bytes than it can hold.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/text/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto bytes = support::decode_base64(text);
  if (!bytes) return 0;
  // Every four digits give three bytes at most.
  if (bytes->size() > size / 4 * 3 + 2) std::abort();
  return 0;
}
