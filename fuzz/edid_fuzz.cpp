// Drives every EDID decoder and view over arbitrary bytes. Besides the
// sanitizers, it checks properties that hold for every input.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vextrel/edid/edid_console.h"
#include "vextrel/edid/edid_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 1024) return -1;  // EDIDs of 1 to 1024 bytes
  const std::span<const std::uint8_t> raw(data, size);

  const edid::EdidSummary e = edid::parse_edid(raw);
  if (e.raw.size() != size) std::abort();
  if (e.has_ext && size < 256) std::abort();
  for (const auto& t : e.dtds) {
    if (t.htotal != t.hact + t.hblank || t.vtotal != t.vact + t.vblank) std::abort();
  }
  (void)edid::edid_info_lines(e);

  const std::string dump = edid::hex_dump(raw);
  if (dump.empty() || dump.back() == '\n') std::abort();

  const auto rows = edid::edid_field_rows(raw);
  if (rows.empty()) std::abort();
  if (size >= 128 && rows.size() < 21) std::abort();
  (void)edid::edid_field_text(raw);
  (void)edid::edid_console_text(raw, false);
  return 0;
}
