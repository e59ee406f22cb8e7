// The summary record as a view of the model walked with the summary's reading.
#include <fmt/format.h>

#include "vextrel/edid/edid_common.h"
#include "vextrel/edid/edid_model.h"
#include "vextrel/edid/edid_parse.h"

namespace edid {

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

void view_descriptors(EdidModel& m, EdidSummary& e) {
  for (Descriptor& d : m.descriptors) {
    if (d.offset + 18 > m.size) break;
    if (d.kind == DescriptorKind::kTiming) {
      e.dtds.push_back(std::move(d.timing));
      continue;
    }
    // A later descriptor with the same tag replaces the earlier text.
    if (d.tag == 0xFC) e.name = std::move(d.text);
    if (d.tag == 0xFF) e.serial_text = std::move(d.text);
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
      } else if (v.oui_size == 3 && v.oui == std::array<std::uint8_t, 3>{0xD8, 0x5D, 0xC4}) {
        e.cea_blocks.emplace_back("HDMI 2.0 HF-VSDB");
      } else {
        std::vector<std::string> hex;
        for (const std::uint8_t b : v.oui_bytes())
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

void view_cta(CtaExtension& cta, EdidSummary& e) {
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
  for (TimingAt& t : cta.timings)
    e.dtds.push_back(std::move(t.timing));
}

}  // namespace

EdidSummary summary_of(EdidModel m, Bytes raw) {
  EdidSummary e;
  e.raw.assign(raw.begin(), raw.end());
  e.cksum_base = m.checksum_ok;
  view_identity(m, e);
  view_timing_lists(m, e);
  view_descriptors(m, e);
  if (m.extensions.empty()) return e;
  ExtensionBlock& ext = m.extensions.front();
  e.has_ext = true;
  e.cksum_ext = ext.checksum_ok;
  if (ext.cta) view_cta(*ext.cta, e);
  return e;
}

EdidSummary parse_edid(Bytes raw) {
  return summary_of(decode_edid(raw, kSummaryWalk), raw);
}

}  // namespace edid
