// Drives the EDID file reader's hex text decoder (what 打开 EDID 文件 and
// edid-inspect read) over arbitrary text, and checks that what it decodes is
// written back by the exporter as text it decodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "vextrel/edid/edid_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)edid::is_text(text);
  const auto decoded = edid::decode_hex_text(text);
  const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&decoded);
  if (bytes == nullptr) return 0;
  if (bytes->size() > size) std::abort();  // at least two digits a byte
  const auto again = edid::decode_hex_text(edid::hex_text(*bytes));
  const auto* same = std::get_if<std::vector<std::uint8_t>>(&again);
  if (same == nullptr || *same != *bytes) std::abort();
  (void)edid::edid_warning(*bytes);
  return 0;
}
