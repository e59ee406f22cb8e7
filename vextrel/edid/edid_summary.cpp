// The summary record as a view of the model, and the decoding pieces that
// the walker and the views share.
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "vextrel/edid/edid_common.h"
#include "vextrel/edid/edid_model.h"
#include "vextrel/edid/edid_parse.h"

namespace edid {

using detail::byte_at;

namespace detail {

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
  id[0] = static_cast<char>(((b0 & 0x7C) >> 2) + 64);
  id[1] = static_cast<char>((((b0 & 0x03) << 3) | ((b1 & 0xE0) >> 5)) + 64);
  id[2] = static_cast<char>((b1 & 0x1F) + 64);
  return id;
}

std::string digital_input_text(const VideoInput& input) {
  std::string text(INTERFACES[static_cast<std::size_t>(input.interface_code)]);
  if (input.bpc == 0) return text + " / 色深未定义";
  return fmt::format("{} / {}bpc", text, input.bpc);
}

std::string range_limits_text(const RangeLimits& r) {
  return fmt::format("V {}~{}Hz, H {}~{}kHz, 像素时钟上限 {}MHz", r.vmin, r.vmax, r.hmin, r.hmax,
                     r.max_clock_mhz);
}

std::optional<StdTiming> decode_std_timing(std::uint8_t a, std::uint8_t b) {
  if ((a == 0x01 && b == 0x01) || (a == 0x00 && b == 0x00)) return std::nullopt;
  const StdAspect& aspect = STD_ASPECT[(b >> 6) & 3];
  StdTiming t;
  t.w = (a + 31) * 8;
  // nearbyint rounds an exact half to the even number (only 16:9 yields halves).
  t.h = static_cast<int>(std::nearbyint(t.w * aspect.ratio));
  t.rate = (b & 0x3F) + 60;
  t.label = aspect.label;
  return t;
}

std::string refresh_text(double refresh) {
  return fmt::format("{:.1f}", refresh);
}

std::string mhz_text(int clk_khz) {
  return fmt::format("{}.{:03d}", clk_khz / 1000, clk_khz % 1000);
}

std::string hdmi_phys_text(std::uint8_t p3, std::uint8_t p4) {
  return fmt::format("{}.{}.{}.{}", p3 >> 4, p3 & 0x0F, p4 >> 4, p4 & 0x0F);
}

bool is_hdmi_oui(Bytes payload) {
  return payload.size() >= 3 && payload[0] == 0x03 && payload[1] == 0x0C && payload[2] == 0x00;
}

}  // namespace detail

std::string _ascii(Bytes raw, std::size_t o, std::size_t max_len) {
  std::string text;
  for (std::size_t i = 0; i < max_len && o + i < raw.size(); ++i) {
    const std::uint8_t c = raw[o + i];
    if (c == 0x0A || c == 0x00) break;
    if (c >= 0x20 && c <= 0x7E) text.push_back(static_cast<char>(c));
  }
  return text;
}

DetailedTiming parse_dtd(Bytes raw, std::size_t o) {
  const auto b = [&](std::size_t k) -> int { return byte_at(raw, o + k); };
  DetailedTiming t;
  t.clk_khz = (b(0) | (b(1) << 8)) * 10;
  t.hact = b(2) | ((b(4) & 0xF0) << 4);
  t.hblank = b(3) | ((b(4) & 0x0F) << 8);
  t.vact = b(5) | ((b(7) & 0xF0) << 4);
  t.vblank = b(6) | ((b(7) & 0x0F) << 8);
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
    const double hz = t.clk_khz * 1000.0 / (static_cast<double>(t.htotal) * t.vtotal);
    // Keep exactly the value that the one-decimal text shows, rounded on the
    // exact binary value with an exact half to even.
    t.refresh = std::strtod(detail::refresh_text(hz).c_str(), nullptr);
  }
  return t;
}

std::string _range_limits(Bytes d) {
  if (d.size() < 10) return {};
  return detail::range_limits_text({d[5], d[6], d[7], d[8], d[9] * 10});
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
void view_identity(const EdidModel& m, EdidSummary& e) {
  const std::size_t n = m.size;
  if (n >= 10) e.manufacturer = m.manufacturer.letters;
  if (n >= 12) e.product = m.product;
  if (n >= 16) e.serial_num = m.serial;
  if (n >= 17) e.week = m.week;
  if (n >= 18) e.year = m.year;
  if (n >= 20) e.ver = fmt::format("{}.{}", m.version, m.revision);
  const BasicParams& p = m.basic;
  if (n >= 21) {
    e.input = p.input.digital ? "数字 / " + detail::digital_input_text(p.input) : "模拟 (VGA 输入)";
  }
  if (n >= 22) e.wcm = p.wcm;
  if (n >= 23) e.hcm = p.hcm;
  if (n >= 24) e.gamma = p.gamma.value_or(0.0);
  if (n >= 25) {
    std::vector<std::string_view> names;
    if (p.features.dpms_standby) names.emplace_back("DPMS 待机");
    if (p.features.dpms_suspend) names.emplace_back("DPMS 挂起");
    if (p.features.dpms_off) names.emplace_back("DPMS 关闭");
    if (p.features.srgb_default) names.emplace_back("sRGB 特性");
    if (p.features.preferred_native) names.emplace_back("首选时序=原生");
    e.features = join(names, ", ");
  }
}

// Missing bytes of a short base block read as 0, which sets no established
// timing bit; standard slots and descriptors count only when wholly present.
void view_timing_lists(const EdidModel& m, EdidSummary& e) {
  for (const int i : m.established)
    e.est.emplace_back(EST_TABLE[static_cast<std::size_t>(i)]);
  for (const StandardTiming& t : m.standard) {
    if (t.offset + 2 <= m.size) e.std.push_back(fmt::format("{}x{}@{}", t.w, t.h, t.rate));
  }
}

void view_descriptors(const EdidModel& m, EdidSummary& e) {
  for (const Descriptor& d : m.descriptors) {
    if (d.offset + 18 > m.size) break;
    if (d.kind == DescriptorKind::kTiming) {
      e.dtds.push_back(d.timing);
      continue;
    }
    // A later descriptor with the same tag replaces the earlier text.
    if (d.tag == 0xFC) e.name = d.text;
    if (d.tag == 0xFF) e.serial_text = d.text;
    if (d.tag == 0xFD && d.range) e.range_text = detail::range_limits_text(*d.range);
  }
}

void view_data_block(const DataBlock& blk, EdidSummary& e) {
  switch (blk.tag) {
    case 2:
      for (const ShortVideo& v : blk.video) {
        std::string label = vic_label(v.vic);
        if (v.native) label += " (原生)";
        e.cea_video.push_back(std::move(label));
      }
      break;
    case 1:
      e.cea_blocks.push_back(fmt::format("音频数据块 x{}", blk.length / 3));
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
      const VendorBlock& v = *blk.vendor;
      if (v.hdmi) {
        if (v.physical_address) {
          const auto& a = *v.physical_address;
          e.cea_phys = fmt::format("{}.{}.{}.{}", a[0], a[1], a[2], a[3]);
        }
        e.cea_blocks.emplace_back("HDMI VSDB");
      } else if (v.oui == std::vector<std::uint8_t>{0xD8, 0x5D, 0xC4}) {
        e.cea_blocks.emplace_back("HDMI 2.0 HF-VSDB");
      } else {
        std::vector<std::string> hex;
        for (const std::uint8_t b : v.oui)
          hex.push_back(fmt::format("{:02x}", b));
        e.cea_blocks.push_back(fmt::format("厂商块 OUI={}", fmt::join(hex, " ")));
      }
      break;
    }
    case 7: {
      const int code = blk.ext_tag.value_or(0);
      const auto name = ext_tag_name(code);
      e.cea_blocks.push_back(
          fmt::format("扩展块({})", name ? std::string(*name) : fmt::format("0x{:02X}", code)));
      break;
    }
    default:
      e.cea_blocks.emplace_back("保留块 tag0");
      break;
  }
}

void view_cta(const CtaExtension& cta, EdidSummary& e) {
  e.has_cea = true;
  e.cea_rev = cta.revision;
  std::vector<std::string_view> flags;
  if (cta.underscan) flags.emplace_back("欠扫描");
  if (cta.basic_audio) flags.emplace_back("基本音频");
  if (cta.ycbcr444) flags.emplace_back("YCbCr4:4:4");
  if (cta.ycbcr422) flags.emplace_back("YCbCr4:2:2");
  e.cea_caps = join(flags, ", ");
  // A zero-length block ends the collection and describes nothing here.
  for (const DataBlock& blk : cta.data_blocks) {
    if (blk.length > 0) view_data_block(blk, e);
  }
  for (const TimingAt& t : cta.timings)
    e.dtds.push_back(t.timing);
}

}  // namespace

EdidSummary summary_of(const EdidModel& m, Bytes raw) {
  EdidSummary e;
  e.raw.assign(raw.begin(), raw.end());
  e.cksum_base = m.checksum_ok;
  view_identity(m, e);
  view_timing_lists(m, e);
  view_descriptors(m, e);
  if (m.extensions.empty()) return e;
  const ExtensionBlock& ext = m.extensions.front();
  e.has_ext = true;
  e.cksum_ext = ext.checksum_ok;
  if (ext.cta) view_cta(*ext.cta, e);
  return e;
}

EdidSummary parse_edid(Bytes raw) {
  return summary_of(decode_edid(raw, kSummaryWalk), raw);
}

}  // namespace edid
