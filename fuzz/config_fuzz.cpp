// The slot-file reader over arbitrary text: never fails, always ten slots,
// image names only inside the run directory, and what it reads saves and
// reads back the same.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "vextrel/config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  config::SERIAL_CFG = config::SerialConfig{};
  const auto [slots, area] = config::parse_slots_text(text);
  if (slots.size() != static_cast<std::size_t>(config::SLOT_COUNT)) std::abort();
  // Every image name taken is a plain name inside the run directory.
  for (const config::PatternSlot& slot : slots) {
    if (!slot.file) continue;
    const std::filesystem::path p(*slot.file);
    if (slot.file->find('\0') != std::string::npos || p.has_root_directory() ||
        (!p.lexically_normal().empty() && *p.lexically_normal().begin() == "..")) {
      std::abort();
    }
  }
  const config::SerialConfig serial = config::SERIAL_CFG;
  const std::string saved = config::slots_json_text(slots, area, serial);
  config::SERIAL_CFG = config::SerialConfig{};
  const auto [again, again_area] = config::parse_slots_text(saved);
  if (again != slots || again_area != area || !(config::SERIAL_CFG == serial)) std::abort();
  return 0;
}
