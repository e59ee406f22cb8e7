// The walker: raw EDID bytes -> EdidModel, one pass per structure.
#include "vextrel/edid/edid_model.h"

#include <algorithm>
#include <bit>
#include <tuple>
#include <type_traits>

#include "vextrel/edid/edid_common.h"

namespace edid {

namespace {

using detail::byte_at;

// Decodes EDID bytes into an EdidModel, working in blocks of 128 bytes. decode_edid drives it: it
// hands the base-block walkers a view of exactly 128 bytes, padded when the input is short, so
// they index without checks. It then calls walk_extension for announced blocks that the input
// wholly holds. A block tagged 0x02 goes on through walk_cta to walk_data_blocks and
// decode_payload, and the BlockReach passed along decides whether a structure that overruns its
// block is cut there or read on.
constexpr std::size_t kBlock = 128;

// Byte order differs by field: the manufacturer is big-endian (1E 6D gives 0x1E6D), while product
// and serial are little-endian (01 5B gives product 0x5B01).
void walk_identity(Bytes b, EdidModel& m) {
  static constexpr std::array<std::uint8_t, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0x00};
  m.header_ok = std::equal(kHeader.begin(), kHeader.end(), b.begin());
  m.manufacturer.raw = static_cast<std::uint16_t>(b[8] << 8 | b[9]);
  m.manufacturer.letters = detail::manufacturer_id(b[8], b[9]);
  m.product = static_cast<std::uint16_t>(b[10] | (b[11] << 8));
  m.serial = static_cast<std::uint32_t>(b[12]) | (static_cast<std::uint32_t>(b[13]) << 8) |
             (static_cast<std::uint32_t>(b[14]) << 16) | (static_cast<std::uint32_t>(b[15]) << 24);
  m.week = b[16];
  m.year = 1990 + b[17];
  m.version = b[18];
  m.revision = b[19];
}

// The digital-only fields are filled whatever bit 7 says, so a reader must check `digital` first.
// Input byte 0xA5 gives digital, DEPTHS entry 2 and interface code 5.
void walk_basic(Bytes b, BasicParams& p) {
  const std::uint8_t in = b[20];
  p.input.raw = in;
  p.input.digital = (in & 0x80) != 0;
  p.input.bpc = DEPTHS[(in >> 4) & 7];
  p.input.interface_code = in & 7;
  p.wcm = b[21];
  p.hcm = b[22];
  p.gamma_raw = b[23];
  // Stored as (gamma - 1) × 100, so 120 reads as 2.2. 0xFF leaves the optional empty rather than
  // giving 3.55.
  if (b[23] != 0xFF) p.gamma = (b[23] + 100) / 100.0;
  const std::uint8_t f = b[24];
  p.features.raw = f;
  p.features.dpms_standby = (f & 0x80) != 0;
  p.features.dpms_suspend = (f & 0x40) != 0;
  p.features.dpms_off = (f & 0x20) != 0;
  p.features.colour_code = (f >> 3) & 3;
  p.features.srgb_default = (f & 0x04) != 0;
  p.features.preferred_native = (f & 0x02) != 0;
  p.features.continuous = (f & 0x01) != 0;
}

void walk_chromaticity(Bytes b, Chromaticity& c) {
  static constexpr std::array<std::uint8_t, 10> kSrgb = {0x78, 0xEE, 0x95, 0xA3, 0x55,
                                                         0x4D, 0x9E, 0xA6, 0x54, 0x4C};
  std::copy_n(b.begin() + 25, 10, c.raw.begin());
  c.srgb_template = c.raw == kSrgb;
  // Eight high bytes (27 to 34) and two bytes of low bit pairs (25, 26).
  const auto coord = [&](std::size_t high, std::size_t low, int shift) {
    // The high byte supplies bits 9 to 2 and the shifted pair bits 1 to 0: 0xA3 with low pair 2
    // gives 163 × 4 + 2 = 654, about 0.639 once divided by 1024.
    return (b[high] << 2) | ((b[low] >> shift) & 3);
  };
  c.red_x = coord(27, 25, 6);
  c.red_y = coord(28, 25, 4);
  c.green_x = coord(29, 25, 2);
  c.green_y = coord(30, 25, 0);
  c.blue_x = coord(31, 26, 6);
  c.blue_y = coord(32, 26, 4);
  c.white_x = coord(33, 26, 2);
  c.white_y = coord(34, 26, 0);
}

// The EST_TABLE positions that name a timing (the others are reserved bits),
// as a mask over bytes 35 to 37: position i is bit 23 - i.
std::uint32_t established_mask() {
  // Built on the first call and kept, since the table never changes between EDIDs.
  static const std::uint32_t mask = [] {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < EST_TABLE.size(); ++i) {
      if (EST_TABLE[i] != "-") bits |= 1U << (23 - i);
    }
    return bits;
  }();
  return mask;
}

void walk_timing_lists(Bytes b, EdidModel& m) {
  // Each list is sized once: this runs for every EDID the dashboard lists,
  // and growing a list entry by entry costs more than the walk itself.
  static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(EST_TABLE)>> == 24);
  // Masking first keeps reserved bits out of both the count and the list. They are reported
  // separately through established_reserved.
  std::uint32_t bits =
      (std::uint32_t{b[35]} << 16 | std::uint32_t{b[36]} << 8 | b[37]) & established_mask();
  m.established.reserve(static_cast<std::size_t>(std::popcount(bits)));
  // The loop must stop at zero: countl_zero would then give 32, and position 24 would clear
  // nothing. Bit 23 has 8 zeros above it in 32 bits, hence the - 8, so bits 21 and 16 come out as
  // positions 2 and 7, in ascending order.
  while (bits != 0) {
    const int position = std::countl_zero(bits) - 8;  // the lowest position left
    m.established.push_back(position);
    bits &= ~(0x800000U >> position);
  }
  m.established_reserved = (b[37] & 0x7F) != 0;
  // Decoded into fixed slots first so that the used ones can be counted before the vector is
  // sized. Unused slots are dropped, but an entry's offset still tells which slot it came from.
  std::array<std::optional<detail::StdTiming>, 8> slots;
  std::size_t used = 0;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    slots[k] = detail::decode_std_timing(b[38 + 2 * k], b[39 + 2 * k]);
    used += slots[k] ? 1 : 0;
  }
  m.standard.reserve(used);
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const std::size_t s = 38 + 2 * k;
    if (const auto& t = slots[k])
      m.standard.push_back({s, t->w, t->h, t->rate, (b[s + 1] >> 6) & 3});
  }
}

void walk_descriptors(Bytes b, EdidModel& m) {
  std::size_t k = 0;
  for (const std::size_t d : {54U, 72U, 90U, 108U}) {
    Descriptor& desc = m.descriptors[k++];
    desc.offset = d;
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(d), 18, desc.raw.begin());
    desc.all_zero = std::all_of(desc.raw.begin(), desc.raw.end(), [](auto v) { return v == 0; });
    // Two nonzero-capable bytes open a timing; both being zero marks a display descriptor. An
    // all-zero slot therefore lands in the display branch with tag 0, and all_zero tells it apart.
    if (b[d] != 0 || b[d + 1] != 0) {
      desc.kind = DescriptorKind::kTiming;
      desc.timing = parse_dtd(b, d);
      continue;
    }
    desc.kind = DescriptorKind::kDisplay;
    desc.tag = b[d + 3];
    if (desc.tag == 0xFC || desc.tag == 0xFE || desc.tag == 0xFF) desc.text = _ascii(b, d + 5, 13);
    if (desc.tag == 0xFD) {
      desc.range = RangeLimits{b[d + 5], b[d + 6], b[d + 7], b[d + 8], b[d + 9] * 10};
    }
  }
}

// The bytes a CTA structure at `from` may read, `count` at most: cut at the end
// of its block, or only at the end of the input.
std::size_t reach_size(Bytes raw, std::size_t block_end, std::size_t from, std::size_t count,
                       BlockReach reach) {
  const std::size_t end = reach == BlockReach::kBlockEnd ? block_end : raw.size();
  // Also keeps the unsigned subtraction below from wrapping. For 10 bytes claimed at 250 in a
  // block ending at 256, kBlockEnd gives 6, and kInputEnd gives all 10 if the input goes on far
  // enough.
  if (from >= end) return 0;
  return std::min(count, end - from);
}

// Works on the payload as already cut by reach_size, so its length checks concern bytes really
// present, not the length the header claims.
void decode_payload(Bytes payload, DataBlock& blk) {
  switch (blk.tag) {
    case 2:
      blk.video.reserve(payload.size());
      for (const std::uint8_t v : payload)
        blk.video.push_back({v, v & 0x7F, (v & 0x80) != 0});
      break;
    case 1:
      blk.audio.reserve(payload.size() / 3);
      // One or two bytes left over after the last whole triple are ignored: 7 payload bytes give 2
      // descriptors. A first byte of 0x09 is format 1 with 2 channels.
      for (std::size_t i = 0; 3 * i + 2 < payload.size(); ++i) {
        ShortAudio sad;
        std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(3 * i), 3, sad.raw.begin());
        sad.format = (sad.raw[0] >> 3) & 15;
        sad.channels = (sad.raw[0] & 7) + 1;
        blk.audio.push_back(sad);
      }
      break;
    case 3: {
      VendorBlock v;
      const Bytes oui = payload.first(std::min<std::size_t>(3, payload.size()));
      std::copy(oui.begin(), oui.end(), v.oui.begin());
      v.oui_size = oui.size();
      v.hdmi = detail::is_hdmi_oui(payload);
      // Each optional field has its own length check, so a short block keeps the fields it does
      // hold. Bytes 10 00 give the address 1.0.0.0.
      if (v.hdmi && payload.size() >= 5) {
        v.physical_address = {payload[3] >> 4, payload[3] & 0x0F, payload[4] >> 4,
                              payload[4] & 0x0F};
      }
      if (v.hdmi && payload.size() >= 6) v.hdmi_flags = payload[5];
      if (v.hdmi && payload.size() >= 7) v.max_tmds_mhz = payload[6] * 5;
      blk.vendor = std::move(v);
      break;
    }
    case 7:
      if (!payload.empty()) blk.ext_tag = payload[0];
      break;
    default:
      break;
  }
}

// The data block collection, from block byte 4 up to the timing area.
void walk_data_blocks(Bytes raw, std::size_t base, BlockReach reach, CtaExtension& cta) {
  // A 0x00 header means an empty collection only in first place. Later on it is recorded as a
  // block with tag 0 and length 0, which ends the walk.
  bool first = true;
  cta.data_blocks.reserve(8);  // a typical collection; longer ones grow
  // A dtd_offset of 4 or less leaves nothing to walk. The second test keeps a header off the
  // checksum byte when dtd_offset points past the block.
  for (std::size_t p = 4; p < cta.dtd_offset && p + 1 < kBlock;) {
    const std::uint8_t header = raw[base + p];
    if (first && header == 0x00) {
      cta.empty_collection = base + p;
      return;
    }
    first = false;
    DataBlock blk;
    blk.offset = base + p;
    blk.tag = header >> 5;
    blk.length = header & 0x1F;
    blk.payload_offset = base + p + 1;
    blk.payload_size = reach_size(raw, base + kBlock, blk.payload_offset,
                                  static_cast<std::size_t>(blk.length), reach);
    decode_payload(raw.subspan(blk.payload_offset, blk.payload_size), blk);
    cta.data_blocks.push_back(std::move(blk));
    if (cta.data_blocks.back().length == 0) return;
    // Advances by the claimed length, not the cut payload_size. Header 0x23 is tag 1 with 3 bytes,
    // so the next header is 4 bytes on.
    p += 1 + static_cast<std::size_t>(cta.data_blocks.back().length);
  }
}

void walk_cta(Bytes raw, std::size_t base, BlockReach reach, CtaExtension& cta) {
  cta.revision = raw[base + 1];
  cta.dtd_offset = raw[base + 2];
  cta.flags = raw[base + 3];
  cta.underscan = (cta.flags & 0x80) != 0;
  cta.basic_audio = (cta.flags & 0x40) != 0;
  cta.ycbcr444 = (cta.flags & 0x20) != 0;
  cta.ycbcr422 = (cta.flags & 0x10) != 0;
  walk_data_blocks(raw, base, reach, cta);
  // Below 4 the offset would point into the block's own four header bytes, so no timings or free
  // space are looked for.
  if (cta.dtd_offset < 4) return;
  // A timing may end on the checksum byte.
  const std::size_t end = reach == BlockReach::kBlockEnd ? base + kBlock : raw.size();
  std::size_t stop = base + cta.dtd_offset;
  // The size test comes first so that the two bytes are read only when 18 remain; this also covers
  // a dtd_offset beyond the end.
  while (stop + 18 <= end && (raw[stop] != 0 || raw[stop + 1] != 0))
    stop += 18;
  cta.timings.reserve((stop - base - cta.dtd_offset) / 18);
  for (std::size_t q = base + cta.dtd_offset; q < stop; q += 18)
    cta.timings.push_back({q, parse_dtd(raw, q)});
  // Free space counts within the block, whatever the reach: the bytes after
  // the last timing that the block itself holds.
  const std::size_t used = cta.dtd_offset + 18 * cta.timings.size();
  // Timings that fill the block, or run past it under kInputEnd, leave no free space. With
  // dtd_offset 30 and two timings, used is 66 and the free length 61, the checksum byte left out.
  if (used < kBlock) {
    const auto from = static_cast<std::ptrdiff_t>(base + used);
    const auto last = static_cast<std::ptrdiff_t>(base + kBlock - 1);
    if (std::all_of(raw.begin() + from, raw.begin() + last, [](auto v) { return v == 0; })) {
      cta.free_space = CtaExtension::FreeSpace{base + used, kBlock - 1 - used};
    }
  }
}

// The caller must have checked that all 128 bytes of block `number` are in `raw`; nothing here
// checks again.
ExtensionBlock walk_extension(Bytes raw, int number, BlockReach reach) {
  ExtensionBlock ext;
  ext.number = number;
  ext.offset = kBlock * static_cast<std::size_t>(number);
  ext.tag = raw[ext.offset];
  ext.checksum = raw[ext.offset + 127];
  const std::uint8_t head_sum = detail::sum8(raw, ext.offset, 127);
  // The narrowing cast turns 256 into 0 when the sum is already 0. A sum of 0xF0 expects 0x10.
  ext.expected_checksum = static_cast<std::uint8_t>(256 - head_sum);
  ext.checksum_ok = static_cast<std::uint8_t>(head_sum + ext.checksum) == 0;
  if (ext.tag == 0x02) walk_cta(raw, ext.offset, reach, ext.cta.emplace());
  return ext;
}

}  // namespace

EdidModel decode_edid(Bytes raw, const WalkOptions& options) {
  EdidModel m;
  m.size = raw.size();
  // A value shorter than a base block reads as if padded with zero bytes.
  std::array<std::uint8_t, kBlock> padded;  // filled only when it is read
  if (raw.size() < kBlock) {
    std::fill(std::copy(raw.begin(), raw.end(), padded.begin()), padded.end(), 0);
  }
  // May view the local `padded`, so the model has to hold copies and never a view of `b`.
  const Bytes b = raw.size() < kBlock ? Bytes(padded) : raw.first(kBlock);
  walk_identity(b, m);
  walk_basic(b, m.basic);
  walk_chromaticity(b, m.chroma);
  walk_timing_lists(b, m);
  walk_descriptors(b, m);
  m.extension_count = b[126];
  m.checksum = b[127];
  const std::uint8_t head_sum = detail::sum8(b, 0, 127);
  m.expected_checksum = static_cast<std::uint8_t>(256 - head_sum);
  // The size test matters because padding can sum to zero: empty input would otherwise pass as a
  // valid checksum.
  m.checksum_ok = raw.size() >= kBlock && static_cast<std::uint8_t>(head_sum + m.checksum) == 0;
  if (raw.size() < kBlock) return m;

  const int last = options.extensions == ExtensionReach::kFirstOnly ? std::min(m.extension_count, 1)
                                                                    : m.extension_count;
  m.extensions.reserve(static_cast<std::size_t>(last));
  for (int number = 1; number <= last; ++number) {
    const std::size_t base = kBlock * static_cast<std::size_t>(number);
    // Stops at the first incomplete block, so later ones are not listed. With 256 bytes and a
    // count of 3, block 1 is walked and missing_block is (2, 256); kFirstOnly never reaches block
    // 2 and reports none.
    if (!detail::has(raw, base, kBlock)) {
      m.missing_block = std::pair{number, base};
      break;
    }
    m.extensions.push_back(walk_extension(raw, number, options.reach));
  }
  return m;
}

}  // namespace edid
