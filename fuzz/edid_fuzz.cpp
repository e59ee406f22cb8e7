// Drives every EDID decoder and view over arbitrary bytes. Besides the
// sanitizers, it checks properties that hold for every input.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vextrel/edid/edid_console.h"
#include "vextrel/edid/edid_model.h"
#include "vextrel/edid/edid_parse.h"

namespace {

// What holds for every walk: each structure lies inside the input, a payload
// never holds more than its header claims, and cut at the block end it stays
// inside its block.
void check_model(const edid::EdidModel& m, std::size_t size, const edid::WalkOptions& options) {
  if (m.size != size) std::abort();
  if (size < 128 && !m.extensions.empty()) std::abort();
  for (const auto& ext : m.extensions) {
    if (ext.offset + 128 > size) std::abort();
    if (!ext.cta) continue;
    for (const auto& blk : ext.cta->data_blocks) {
      if (blk.offset < ext.offset + 4 || blk.offset >= ext.offset + 127) std::abort();
      if (blk.payload_size > static_cast<std::size_t>(blk.length)) std::abort();
      if (blk.payload_offset + blk.payload_size > size) std::abort();
      if (options.reach == edid::BlockReach::kBlockEnd &&
          blk.payload_offset + blk.payload_size > ext.offset + 128) {
        std::abort();
      }
      if (blk.audio.size() * 3 > blk.payload_size) std::abort();
    }
    for (const auto& t : ext.cta->timings) {
      if (t.offset + 18 > size) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 1024) return -1;  // EDIDs of 1 to 1024 bytes
  const std::span<const std::uint8_t> raw(data, size);

  const edid::EdidModel fields = edid::decode_edid(raw, edid::kFieldWalk);
  const edid::EdidModel summary = edid::decode_edid(raw, edid::kSummaryWalk);
  check_model(fields, size, edid::kFieldWalk);
  check_model(summary, size, edid::kSummaryWalk);
  // Both readings walk the same chain of data blocks in the first extension;
  // only how far a payload reaches differs.
  if (summary.extensions.size() > fields.extensions.size()) std::abort();
  if (!summary.extensions.empty() && summary.extensions[0].cta) {
    const auto& a = summary.extensions[0].cta->data_blocks;
    const auto& b = fields.extensions[0].cta->data_blocks;
    if (a.size() != b.size()) std::abort();
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].offset != b[i].offset || a[i].tag != b[i].tag) std::abort();
    }
  }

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
