// The slot-file reader over arbitrary text: never fails, always ten slots,
// and what it reads saves and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vextrel/config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  config::SERIAL_CFG = config::SerialConfig{};
  const auto [slots, area] = config::parse_slots_text(text);
  if (slots.size() != static_cast<std::size_t>(config::SLOT_COUNT)) std::abort();
  const config::SerialConfig serial = config::SERIAL_CFG;
  const std::string saved = config::slots_json_text(slots, area, serial);
  config::SERIAL_CFG = config::SerialConfig{};
  const auto [again, again_area] = config::parse_slots_text(saved);
  if (again != slots || again_area != area || !(config::SERIAL_CFG == serial)) std::abort();
  return 0;
}
