// The summary decoder: raw EDID bytes -> EdidSummary.
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "vextrel/edid/edid_common.h"
#include "vextrel/edid/edid_parse.h"

namespace edid {

using detail::byte_at;
using detail::has;

namespace detail {

// Sum modulo 256. A block's last byte is chosen so that all 128 add up to 0, which is what
// `parse_edid` compares with. It checks the length first, because a sum over fewer bytes would
// prove nothing.
std::uint8_t sum8(Bytes raw, std::size_t off, std::size_t count) {
  unsigned sum = 0;
  for (const std::uint8_t b : slice(raw, off, count))
    sum += b;
  return static_cast<std::uint8_t>(sum & 0xFFU);
}

std::string manufacturer_id(std::uint8_t b0, std::uint8_t b1) {
  // Three 5-bit letter codes, big-endian; code 1 is 'A'. Codes 0 and 27..31
  // fall on '@', '[', '\', ']', '^', '_' and are shown as they are.
  std::string id(3, ' ');
  // The second letter straddles both bytes. For 04 43 the codes are 0x04 >> 2 = 1, (0 << 3) |
  // (0x40 >> 5) = 2 and 0x43 & 0x1F = 3, giving "ABC".
  id[0] = static_cast<char>(((b0 & 0x7C) >> 2) + 64);
  id[1] = static_cast<char>((((b0 & 0x03) << 3) | ((b1 & 0xE0) >> 5)) + 64);
  id[2] = static_cast<char>((b1 & 0x1F) + 64);
  return id;
}

std::string digital_input_text(std::uint8_t b20) {
  // The masks keep both indexes within the 8-entry tables. For 0xA5 the depth index is 2 (8 bits)
  // and the interface index 5, giving "DisplayPort / 8bpc".
  const int bpc = DEPTHS[(b20 >> 4) & 7];
  std::string text(INTERFACES[b20 & 7]);
  if (bpc == 0) return text + " / 色深未定义";
  return fmt::format("{} / {}bpc", text, bpc);
}

std::optional<StdTiming> decode_std_timing(std::uint8_t a, std::uint8_t b) {
  // Both pairs mark an unused slot, so there is no timing to report.
  if ((a == 0x01 && b == 0x01) || (a == 0x00 && b == 0x00)) return std::nullopt;
  const StdAspect& aspect = STD_ASPECT[(b >> 6) & 3];
  StdTiming t;
  // The width is stored in units of 8 pixels from 248 up: D1 C0 gives (209 + 31) * 8 = 1920,
  // aspect code 3 (16:9), height 1080 and rate 60.
  t.w = (a + 31) * 8;
  // nearbyint rounds an exact half to the even number (only 16:9 yields halves).
  t.h = static_cast<int>(std::nearbyint(t.w * aspect.ratio));
  // Six bits above 60 Hz, so the rate lies between 60 and 123.
  t.rate = (b & 0x3F) + 60;
  t.label = aspect.label;
  return t;
}

std::string refresh_text(double refresh) {
  return fmt::format("{:.1f}", refresh);
}

std::string mhz_text(int clk_khz) {
  // The remainder is padded to three digits; without that, 108010 kHz would read "108.10" instead
  // of "108.010".
  return fmt::format("{}.{:03d}", clk_khz / 1000, clk_khz % 1000);
}

std::string hdmi_phys_text(std::uint8_t p3, std::uint8_t p4) {
  return fmt::format("{}.{}.{}.{}", p3 >> 4, p3 & 0x0F, p4 >> 4, p4 & 0x0F);
}

bool is_hdmi_oui(Bytes payload) {
  // The size test must come first, since indexing a shorter span is undefined. The identifier is
  // stored least significant byte first.
  return payload.size() >= 3 && payload[0] == 0x03 && payload[1] == 0x0C && payload[2] == 0x00;
}

}  // namespace detail

std::string _ascii(Bytes raw, std::size_t o, std::size_t max_len) {
  std::string text;
  // The bound on `raw.size()` also covers an `o` past the end, which gives empty text. Dropped
  // bytes still count towards `max_len`.
  for (std::size_t i = 0; i < max_len && o + i < raw.size(); ++i) {
    const std::uint8_t c = raw[o + i];
    if (c == 0x0A || c == 0x00) break;
    if (c >= 0x20 && c <= 0x7E) text.push_back(static_cast<char>(c));
  }
  return text;
}

DetailedTiming parse_dtd(Bytes raw, std::size_t o) {
  // Offsets are relative to the descriptor. The bytes come back as `int`, so the shifts below
  // cannot lose high bits.
  const auto b = [&](std::size_t k) -> int { return byte_at(raw, o + k); };
  DetailedTiming t;
  // The clock is stored little-endian in units of 10 kHz: 02 3A is 0x3A02 = 14850, so 148500 kHz.
  t.clk_khz = (b(0) | (b(1) << 8)) * 10;
  // Active and blanking sizes have 12 bits: a low byte of their own and a nibble of a shared byte.
  // With byte 2 = 0x80 and byte 4 = 0x70, `hact` is 128 + 0x700 = 1920.
  t.hact = b(2) | ((b(4) & 0xF0) << 4);
  t.hblank = b(3) | ((b(4) & 0x0F) << 8);
  t.vact = b(5) | ((b(7) & 0xF0) << 4);
  t.vblank = b(6) | ((b(7) & 0x0F) << 8);
  // Byte 11 holds the top two bits of four fields, from bit 7 down: horizontal front porch,
  // horizontal sync, vertical front porch, vertical sync. The horizontal values have 10 bits, the
  // vertical ones 6, hence the different shifts.
  t.hfront = b(8) | ((b(11) & 0xC0) << 2);
  t.hsync = b(9) | ((b(11) & 0x30) << 4);
  t.vfront = ((b(10) & 0xF0) >> 4) | ((b(11) & 0x0C) << 2);
  t.vsync = (b(10) & 0x0F) | ((b(11) & 0x03) << 4);
  t.him_mm = b(12) | ((b(14) & 0xF0) << 4);
  t.vim_mm = b(13) | ((b(14) & 0x0F) << 8);
  t.interlaced = (b(17) & 0x80) != 0;
  t.sync_type = SYNC_TYPES[(b(17) >> 3) & 3];
  t.polarity = fmt::format("{} {}", (b(17) & 0x04) ? "V+" : "V-", (b(17) & 0x02) ? "H+" : "H-");
  t.htotal = t.hact + t.hblank;
  t.vtotal = t.vact + t.vblank;
  if (t.htotal > 0 && t.vtotal > 0) {
    // Dividing as `double` keeps the fraction: 148350 kHz over 2200 x 1125 is 59.94, stored as
    // 59.9.
    const double hz = t.clk_khz * 1000.0 / (static_cast<double>(t.htotal) * t.vtotal);
    // Keep exactly the value that the one-decimal text shows, rounded on the
    // exact binary value with an exact half to even.
    t.refresh = std::strtod(detail::refresh_text(hz).c_str(), nullptr);
  }
  return t;
}

std::string _range_limits(Bytes d) {
  // Byte 9 is the last one read. It counts the clock limit in steps of 10 MHz, so 17 is shown as
  // 170.
  if (d.size() < 10) return {};
  return fmt::format("V {}~{}Hz, H {}~{}kHz, 像素时钟上限 {}MHz", d[5], d[6], d[7], d[8],
                     d[9] * 10);
}

std::string _bits(std::uint8_t b, const std::vector<std::string>& on) {
  if (on.empty()) return fmt::format("{:02X}: 无置位", b);
  return fmt::format("{:02X}: {}", b, fmt::join(on, "; "));
}

namespace {

std::string join(const std::vector<std::string_view>& parts, std::string_view sep) {
  return fmt::format("{}", fmt::join(parts, sep));
}

// Header and basic display parameters (bytes 8 to 24); each field only when
// its bytes are present.
void decode_identity(Bytes raw, EdidSummary& e) {
  if (has(raw, 8, 2)) e.manufacturer = detail::manufacturer_id(raw[8], raw[9]);
  if (has(raw, 10, 2)) e.product = static_cast<std::uint16_t>(raw[10] | (raw[11] << 8));
  if (has(raw, 12, 4)) {
    // Little-endian. The casts come before the shifts because a byte promoted to `int` could
    // overflow into the sign bit when moved up by 24.
    e.serial_num =
        static_cast<std::uint32_t>(raw[12]) | (static_cast<std::uint32_t>(raw[13]) << 8) |
        (static_cast<std::uint32_t>(raw[14]) << 16) | (static_cast<std::uint32_t>(raw[15]) << 24);
  }
  if (has(raw, 16, 1)) e.week = raw[16];
  if (has(raw, 17, 1)) e.year = 1990 + raw[17];
  if (has(raw, 18, 2)) e.ver = fmt::format("{}.{}", raw[18], raw[19]);
  if (has(raw, 20, 1)) {
    e.input =
        (raw[20] & 0x80) ? "数字 / " + detail::digital_input_text(raw[20]) : "模拟 (VGA 输入)";
  }
  if (has(raw, 21, 1)) e.wcm = raw[21];
  if (has(raw, 22, 1)) e.hcm = raw[22];
  // Stored as gamma times 100 minus 100: 120 gives 2.2. 0xFF means undefined and becomes 0.0,
  // which `edid_info_lines` leaves out.
  if (has(raw, 23, 1)) e.gamma = raw[23] == 0xFF ? 0.0 : (raw[23] + 100) / 100.0;
  if (has(raw, 24, 1)) {
    const std::uint8_t f = raw[24];
    std::vector<std::string_view> names;
    if (f & 0x80) names.emplace_back("DPMS 待机");
    if (f & 0x40) names.emplace_back("DPMS 挂起");
    if (f & 0x20) names.emplace_back("DPMS 关闭");
    if (f & 0x04) names.emplace_back("sRGB 特性");
    if (f & 0x02) names.emplace_back("首选时序=原生");
    e.features = join(names, ", ");
  }
}

void decode_timing_lists(Bytes raw, EdidSummary& e) {
  for (std::size_t i = 0; i < EST_TABLE.size(); ++i) {
    const std::size_t at = 35 + i / 8;
    if (!has(raw, at, 1)) break;
    if (((raw[at] >> (7 - i % 8)) & 1) && EST_TABLE[i] != "-") e.est.emplace_back(EST_TABLE[i]);
  }
  // Eight two-byte slots, bytes 38 to 53. An unused slot is skipped without ending the scan, as a
  // later one may be in use.
  for (std::size_t slot = 38; slot <= 52; slot += 2) {
    if (!has(raw, slot, 2)) break;
    if (const auto t = detail::decode_std_timing(raw[slot], raw[slot + 1])) {
      e.std.push_back(fmt::format("{}x{}@{}", t->w, t->h, t->rate));
    }
  }
}

void decode_descriptors(Bytes raw, EdidSummary& e) {
  for (const std::size_t d : {54U, 72U, 90U, 108U}) {
    if (!has(raw, d, 18)) break;  // a slot cut short by the end of the input is not decoded
    // A zero pixel clock marks a display descriptor, whose kind is in byte 3 and whose text starts
    // at byte 5. Anything else is a detailed timing. If a kind occurs twice, the later slot
    // replaces the earlier one.
    if (raw[d] == 0 && raw[d + 1] == 0) {
      switch (raw[d + 3]) {
        case 0xFC:
          e.name = _ascii(raw, d + 5, 13);
          break;
        case 0xFF:
          e.serial_text = _ascii(raw, d + 5, 13);
          break;
        case 0xFD:
          e.range_text = _range_limits(raw.subspan(d, 18));
          break;
        default:
          break;
      }
    } else {
      e.dtds.push_back(parse_dtd(raw, d));
    }
  }
}

void add_data_block(int tag, int length, Bytes payload, EdidSummary& e) {
  switch (tag) {
    case 2:
      for (const std::uint8_t v : payload) {
        std::string label = vic_label(v & 0x7F);
        if (v & 0x80) label += " (原生)";
        e.cea_video.push_back(std::move(label));
      }
      break;
    case 1:
      // Each audio descriptor takes three bytes, so a declared length of 6 gives "x2".
      e.cea_blocks.push_back(fmt::format("音频数据块 x{}", length / 3));
      break;
    case 4:
      e.cea_blocks.emplace_back("扬声器分配块");
      break;
    case 5:
      e.cea_blocks.emplace_back("VESA DTC 块");
      break;
    case 6:
      e.cea_blocks.emplace_back("视频格式块(VFDB)");
      break;
    case 3: {
      if (detail::is_hdmi_oui(payload)) {
        if (payload.size() >= 5) e.cea_phys = detail::hdmi_phys_text(payload[3], payload[4]);
        e.cea_blocks.emplace_back("HDMI VSDB");
      } else if (payload.size() >= 3 && payload[0] == 0xD8 && payload[1] == 0x5D &&
                 payload[2] == 0xC4) {
        e.cea_blocks.emplace_back("HDMI 2.0 HF-VSDB");
      } else {
        // `first` requires that many bytes to exist, so the count is clamped for payloads shorter
        // than an identifier.
        const Bytes oui = payload.first(std::min<std::size_t>(3, payload.size()));
        std::vector<std::string> hex;
        for (const std::uint8_t b : oui)
          hex.push_back(fmt::format("{:02x}", b));
        e.cea_blocks.push_back(fmt::format("厂商块 OUI={}", fmt::join(hex, " ")));
      }
      break;
    }
    case 7: {
      const int code = payload.empty() ? 0 : payload[0];
      const auto name = ext_tag_name(code);
      e.cea_blocks.push_back(
          fmt::format("扩展块({})", name ? std::string(*name) : fmt::format("0x{:02X}", code)));
      break;
    }
    default:
      // A tag has three bits and 1 to 7 are handled above, so only tag 0 arrives here.
      e.cea_blocks.emplace_back("保留块 tag0");
      break;
  }
}

// Reads bytes 129 to 131 without a check: `parse_edid` must have seen at least 256 bytes and tag
// 0x02 at byte 128.
void decode_cta(Bytes raw, EdidSummary& e) {
  const std::size_t n = raw.size();
  e.has_cea = true;
  e.cea_rev = raw[129];
  const std::uint8_t caps = raw[131];
  std::vector<std::string_view> flags;
  if (caps & 0x80) flags.emplace_back("欠扫描");
  if (caps & 0x40) flags.emplace_back("基本音频");
  if (caps & 0x20) flags.emplace_back("YCbCr4:4:4");
  if (caps & 0x10) flags.emplace_back("YCbCr4:2:2");
  e.cea_caps = join(flags, ", ");

  // Data block collection: from offset 4 of the block up to the timing area.
  const std::size_t dtd_off = raw[130];
  std::size_t p = 132;
  // An offset of 4 means no data blocks and a smaller one means no timings either. `p + 1 < 256`
  // keeps the header and its first payload byte inside this block.
  while (dtd_off > 4 && p - 128 < dtd_off && p + 1 < 256) {
    // The header byte packs the tag in bits 7-5 and the payload length in bits 4-0: 0x47 is tag 2
    // with 7 bytes.
    const int tag = raw[p] >> 5;
    const int length = raw[p] & 0x1F;
    if (length == 0) break;
    // A payload that runs past byte 255 continues into the next block's
    // bytes when the input has them, and is cut at the end of the input.
    const Bytes payload = detail::slice(raw, p + 1, static_cast<std::size_t>(length));
    add_data_block(tag, length, payload, e);
    p += 1 + static_cast<std::size_t>(length);
  }

  // Extension timings, walked against the length of the whole input.
  if (dtd_off >= 4) {
    for (std::size_t q = 128 + dtd_off; q + 18 <= n; q += 18) {
      // A zero pixel clock is padding after the last timing.
      if (raw[q] == 0 && raw[q + 1] == 0) break;
      e.dtds.push_back(parse_dtd(raw, q));
    }
  }
}

}  // namespace

// The base block's descriptors are decoded before the extension, so its timings come first in
// `dtds` and the first one is treated as preferred. The raw bytes are copied, so the summary does
// not depend on the caller's buffer.
EdidSummary parse_edid(Bytes raw) {
  EdidSummary e;
  e.raw.assign(raw.begin(), raw.end());
  const std::size_t n = raw.size();
  e.cksum_base = n >= 128 && detail::sum8(raw, 0, 128) == 0;
  decode_identity(raw, e);
  decode_timing_lists(raw, e);
  decode_descriptors(raw, e);

  // An extension that is declared but not fully present counts as none; reading on would pass the
  // end of the input.
  e.has_ext = n >= 256 && raw[126] > 0;
  if (!e.has_ext) return e;
  e.cksum_ext = detail::sum8(raw, 128, 128) == 0;
  // An extension of another kind still sets `has_ext` and `cksum_ext`, while `has_cea` stays
  // false.
  if (raw[128] == 0x02) decode_cta(raw, e);
  return e;
}

}  // namespace edid
