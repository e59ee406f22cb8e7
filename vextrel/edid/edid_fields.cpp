// The byte-by-byte field table: one row per field of the base block and of
// every complete extension block, each with the bytes it came from.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "support/text/text.h"
#include "vextrel/edid/edid_common.h"
#include "vextrel/edid/edid_model.h"
#include "vextrel/edid/edid_parse.h"

namespace edid {

namespace {

// Raw bytes longer than this are cut in the raw-bytes position.
constexpr std::size_t kRawShown = 18;

// A descriptor text as a quoted literal: single quotes, or double quotes when
// the text holds a single quote and no double quote; backslashes doubled.
std::string quoted(std::string_view txt) {
  // With both kinds of quote in the text, the outer quotes stay single and the inner single ones
  // are escaped: a'b"c becomes 'a\'b"c'.
  const bool has_single = txt.find('\'') != std::string_view::npos;
  const bool has_double = txt.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out(1, quote);
  for (const char c : txt) {
    if (c == '\\' || c == quote) out.push_back('\\');
    out.push_back(c);
  }
  out.push_back(quote);
  return out;
}

std::string timing_value(const DetailedTiming& t) {
  return fmt::format("{}×{}@{}Hz  总 {}×{}  {}MHz", t.hact, t.vact, detail::refresh_text(t.refresh),
                     t.htotal, t.vtotal, detail::mhz_text(t.clk_khz));
}

// The order within each group must match the "前/同/后" label that both callers write in front of it.
std::string porch_text(const DetailedTiming& t) {
  return fmt::format("H{}/{}/{} V{}/{}/{}", t.hfront, t.hsync, t.hback(), t.vfront, t.vsync,
                     t.vback());
}

const char* scan_text(const DetailedTiming& t) {
  return t.interlaced ? "(隔行)" : "(逐行)";
}

// Collects rows; `add` is the row builder that fills the offset and raw-bytes
// positions from the field's place in the whole input.
class RowBuilder {
 public:
  explicit RowBuilder(Bytes raw) : raw_(raw) {}

  // From here on, rows whose bytes reach `limit` or beyond are left out, and so
  // is every row after the first such one.
  void stop_at(std::size_t limit) {
    limit_ = limit;
    stopped_ = false;
  }

  void add(std::size_t off, std::size_t ln, std::string meaning, std::string val,
           std::string note = {}) {
    // A row may end exactly at the limit: with a limit of 20, two bytes from 18 still fit, while
    // one byte at 20 closes the table for all later rows.
    if (stopped_ || off + ln > limit_) {
      stopped_ = true;
      return;
    }
    FieldRow row;
    // The end offset is inclusive and carries no second 0x: 18 bytes from 54 show as 0x36-47. A
    // row of length 0 or 1 shows a single offset.
    row.offset =
        ln <= 1 ? fmt::format("0x{:02X}", off) : fmt::format("0x{:02X}-{:02X}", off, off + ln - 1);
    // `ln` may be a claimed length that runs past the input; the slice then holds just the bytes
    // that exist, while the offset range keeps the claim.
    const Bytes present = detail::slice(raw_, off, ln);
    if (ln > kRawShown) {
      // The slice can be shorter than kRawShown even when `ln` is longer, and first() must not be
      // asked for more than there is. The total in the text is `ln`, so a 127-byte row shows 18
      // bytes and then 127 as the count.
      row.raw = support::hex_bytes(present.first(std::min(kRawShown, present.size()))) +
                fmt::format(" …(共 {} 字节)", ln);
    } else {
      row.raw = support::hex_bytes(present);
    }
    row.meaning = std::move(meaning);
    row.value = std::move(val);
    row.note = std::move(note);
    rows_.push_back(std::move(row));
  }

  // Moves the rows out, so this is the last call on a builder.
  std::vector<FieldRow> take() { return std::move(rows_); }

 private:
  Bytes raw_;
  std::vector<FieldRow> rows_;
  // SIZE_MAX means no limit, as no sum of offset and length can exceed it.
  std::size_t limit_ = SIZE_MAX;
  bool stopped_ = false;
};

std::string feature_bits(const FeatureFlags& f) {
  static constexpr std::array<std::string_view, 4> kColour = {"RGB 4:4:4", "RGB+YCrCb 4:4:4",
                                                              "RGB+YCrCb 4:2:2", "未定义"};
  std::vector<std::string> on;
  if (f.dpms_standby) on.emplace_back("DPMS 待机");
  if (f.dpms_suspend) on.emplace_back("DPMS 挂起");
  if (f.dpms_off) on.emplace_back("DPMS 关闭");
  // The colour entry follows the standby bit itself, as the tool always has.
  if (f.dpms_standby) {
    on.push_back("显示色彩 " + std::string(kColour[static_cast<std::size_t>(f.colour_code)]));
  }
  if (f.srgb_default) on.emplace_back("sRGB 默认");
  if (f.preferred_native) on.emplace_back("首选时序=原生分辨率");
  if (f.continuous) on.emplace_back("连续频率/GTF");
  // The raw byte is printed in front of the list, so bits that add no entry can still be read from
  // it.
  return _bits(f.raw, on);
}

std::string established_text(const EdidModel& m) {
  std::vector<std::string_view> on;
  for (const int i : m.established)
    on.push_back(EST_TABLE[static_cast<std::size_t>(i)]);
  if (!on.empty()) return fmt::format("{}", fmt::join(on, ", "));
  // Reserved bits name no mode, so they are mentioned only when no listed mode is set.
  return m.established_reserved ? "无有效声明(仅保留位置位)" : "无有效声明";
}

std::string standard_text(const EdidModel& m) {
  std::vector<std::string> slots;
  for (const StandardTiming& t : m.standard) {
    slots.push_back(fmt::format("{}x{}@{} {}", t.w, t.h, t.rate,
                                STD_ASPECT[static_cast<std::size_t>(t.aspect_code)].label));
  }
  // An empty list stands for a table in which no slot was decoded as a timing.
  if (slots.empty()) return "8 槽全部未用(01 01)";
  return fmt::format("{}", fmt::join(slots, "; "));
}

// `k` is the descriptor's slot number, counted from 1. Each path adds exactly one row of 18 bytes,
// whatever the kind, so the number of base rows does not depend on the content.
void add_descriptor_row(RowBuilder& rows, const Descriptor& desc, int k) {
  const std::size_t d = desc.offset;
  if (desc.kind == DescriptorKind::kTiming) {
    const DetailedTiming& t = desc.timing;
    std::string value = timing_value(t);
    // The mark goes by slot, not by the first timing found: a timing in slot 2 goes without it
    // even when slot 1 holds text.
    if (k == 1) value += " [首选时序]";
    std::string polarity(t.polarity);
    // Joins the two signs into one word, so that "V+ H-" reads "V+/H-" among the space-separated
    // parts of the note.
    std::replace(polarity.begin(), polarity.end(), ' ', '/');
    std::string note = fmt::format("{} {} {}; 消隐 H{}/V{}, 前/同/后 {}", scan_text(t), t.sync_type,
                                   polarity, t.hblank, t.vblank, porch_text(t));
    if (t.him_mm != 0) note += fmt::format("; 图像尺寸 {}x{} mm", t.him_mm, t.vim_mm);
    rows.add(d, 18, fmt::format("描述符{}: DTD(详细时序)", k), std::move(value), std::move(note));
    return;
  }
  // The first five bytes are the descriptor's header, which leaves 18 − 5 = 13 bytes of data, the
  // same limit the text rows quote.
  const std::string data_hex = support::hex_bytes(Bytes(desc.raw).subspan(5));
  switch (desc.tag) {
    case 0xFF:
      rows.add(d, 18, fmt::format("描述符{}: 序列号串(0xFF)", k), quoted(desc.text),
               "ASCII, 上限 13 字节");
      break;
    case 0xFC:
      rows.add(d, 18, fmt::format("描述符{}: 显示器名(0xFC)", k), quoted(desc.text),
               "ASCII, 上限 13 字节");
      break;
    case 0xFD:
      // `range` is dereferenced without a test, so the decoder must fill it for every descriptor
      // with tag 0xFD.
      rows.add(d, 18, fmt::format("描述符{}: 范围限制(0xFD)", k),
               detail::range_limits_text(*desc.range), "频率范围描述符");
      break;
    case 0xFE:
      rows.add(d, 18, fmt::format("描述符{}: 无界文本(0xFE)", k), quoted(desc.text));
      break;
    case 0x10:
      rows.add(d, 18, fmt::format("描述符{}: 数据串(0x10)", k), data_hex, "二进制用途");
      break;
    default:
      // Tag 0x00 alone does not make a slot empty: if another byte is set, the row shows the tag
      // as unknown together with its data, so nothing is hidden.
      if (desc.tag == 0x00 && desc.all_zero) {
        rows.add(d, 18, fmt::format("描述符{}: 空", k), "(全 00)");
      } else {
        rows.add(d, 18, fmt::format("描述符{}: 未知类型 0x{:02X}", k, desc.tag), data_hex);
      }
  }
}

// The 21 rows of the base block. For a value shorter than a block the model
// holds it padded with zeros; the row builder leaves out what is missing.
void add_base_rows(RowBuilder& rows, const EdidModel& m) {
  // Rows must stay in rising offset order. For a short input the builder drops everything after
  // the first row that does not fit, so a high offset placed early would also remove later fields
  // whose bytes are present.
  const BasicParams& p = m.basic;
  rows.add(0, 8, std::string(B_HEAD), m.header_ok ? "OK" : "不匹配!", "不许改, 用于同步识别");
  rows.add(8, 2, "厂商 ID(大端)", m.manufacturer.letters,
           fmt::format("3×5bit 压缩字母, 原始 0x{:04X}; 正式产品应使用注册的 PNP ID",
                       m.manufacturer.raw));
  rows.add(10, 2, "产品码(小端)", fmt::format("0x{:04X} ({})", m.product, m.product), "厂商自定");
  rows.add(12, 4, "序列号(小端)", fmt::format("0x{:08X}", m.serial), "厂商自定");
  rows.add(16, 1, "生产周", fmt::format("第 {} 周", m.week), "0 = 不指定");
  rows.add(17, 1, "生产年", fmt::format("{} 年", m.year), "字节值 + 1990");
  rows.add(18, 2, "EDID 版本号", fmt::format("{}.{}", m.version, m.revision),
           "常用 1.4 / 1.3(即字节 01 04 / 01 03)");
  rows.add(20, 1, "输入类型",
           p.input.digital ? "数字 / " + detail::digital_input_text(p.input) : "模拟输入");
  rows.add(21, 1, "最大画面宽(cm)", fmt::format("{}", p.wcm),
           "0 = 未知(横竖比由 DTD 图像尺寸给出)");
  rows.add(22, 1, "最大画面高(cm)", fmt::format("{}", p.hcm), "0 = 未知");
  rows.add(23, 1, "Gamma", p.gamma ? fmt::format("{:.2f}", *p.gamma) : "(未提供)",
           "存储值 = gamma×100 − 100(如 0x78 → 2.20); 0xFF = 不提供");
  rows.add(24, 1, "特性位", feature_bits(p.features),
           "bit2 sRGB / bit1 首选时序有效 / bit0 连续频率");
  rows.add(25, 10, "色度坐标(CIE xy)", m.chroma.srgb_template ? "默认 sRGB 模板" : "(打包位段)",
           "红绿蓝白四点 xy 各 10bit 打包, 通常照抄模板");
  rows.add(35, 3, "Established Timing 位图", established_text(m),
           "VESA 老 VGA 时序; 数字屏常写 FF FF 00=全支持");
  rows.add(38, 16, "标准时序 ×8", standard_text(m));
  // Counts every descriptor, timing or not, so the number in a row always names the slot.
  int k = 1;
  for (const Descriptor& desc : m.descriptors)
    add_descriptor_row(rows, desc, k++);
  rows.add(126, 1, "扩展块数量", fmt::format("{}", m.extension_count), "必须与实际扩展块数一致");
  // The expected value is shown even when the checksum is right. If the first 127 bytes add up to
  // 501, that is 245 modulo 256, and the expected byte is 256 − 245 = 11, or 0x0B.
  rows.add(127, 1, "基础块校验和",
           fmt::format("0x{:02X} → {}", m.checksum, m.checksum_ok ? "正确" : "错误!"),
           fmt::format("整块 128 字节和 ≡ 0 (mod 256); 期望 0x{:02X} = 256 − 前 127 字节和",
                       m.expected_checksum));
}

std::string audio_descriptors(const DataBlock& blk) {
  std::vector<std::string> sads;
  // An audio block that claims more than its extension block holds leaves a
  // last descriptor with fewer than three bytes; only whole descriptors show.
  for (const ShortAudio& sad : blk.audio) {
    // The second byte holds the sample rates and the third, for LPCM, the sample sizes. Two
    // channels of format 1 with s2 = 0x07 and s3 = 0x01 give "LPCM 2ch 16bit 32/44/48kHz".
    const std::uint8_t s2 = sad.raw[1];
    const std::uint8_t s3 = sad.raw[2];
    std::vector<std::string_view> rates;
    if (s2 & 0x01) rates.emplace_back("32");
    if (s2 & 0x02) rates.emplace_back("44");
    if (s2 & 0x04) rates.emplace_back("48");
    // A question mark keeps the place of the rate when none of the low three bits is set.
    const std::string rate_text = rates.empty() ? "?" : fmt::format("{}", fmt::join(rates, "/"));
    std::string mults;
    if (s2 & 0x08) mults += "×2";
    if (s2 & 0x10) mults += "×3";
    if (s2 & 0x20) mults += "×4";
    // Only LPCM uses the third byte as a set of sample sizes; CTA-861 gives it other meanings for
    // other formats, so their entries leave the size out.
    if (sad.format == 1) {
      std::vector<std::string_view> depths;
      if (s3 & 0x01) depths.emplace_back("16");
      if (s3 & 0x02) depths.emplace_back("20");
      if (s3 & 0x04) depths.emplace_back("24");
      const std::string depth_text =
          depths.empty() ? "?" : fmt::format("{}", fmt::join(depths, "/"));
      sads.push_back(
          fmt::format("LPCM {}ch {}bit {}kHz{}", sad.channels, depth_text, rate_text, mults));
    } else {
      sads.push_back(fmt::format("{} {}ch {}kHz{}",
                                 AUDIO_FORMAT_NAMES[static_cast<std::size_t>(sad.format)],
                                 sad.channels, rate_text, mults));
    }
  }
  return fmt::format("{}", fmt::join(sads, "; "));
}

void add_data_block_row(RowBuilder& rows, Bytes raw, const DataBlock& blk) {
  // The value reads the payload cut at the block end; the raw bytes and the
  // offset range cover the claimed length.
  const std::size_t at = blk.offset;
  // The header byte counts too: a block at 0x84 with a claimed length of 2 covers 0x84-86.
  const std::size_t ln = 1 + static_cast<std::size_t>(blk.length);
  switch (blk.tag) {
    case 2: {
      std::vector<std::string> labels;
      for (const ShortVideo& v : blk.video)
        labels.push_back(vic_label(v.vic) + (v.native ? "(原生)" : ""));
      rows.add(at, ln, "数据块: 视频",
               labels.empty() ? std::string("(空)") : fmt::format("{}", fmt::join(labels, "  ")),
               fmt::format("tag 2, {} 字节", blk.length));
      break;
    }
    case 1:
      // The count comes from the claimed length by whole division, so 10 bytes give 3; for a block
      // cut at the end it can exceed the number of descriptors listed.
      rows.add(at, ln, "数据块: 音频", audio_descriptors(blk),
               fmt::format("tag 1, {} × 3 字节 SAD", blk.length / 3));
      break;
    case 3: {
      // Relies on the decoder having filled `vendor` for every block with tag 3.
      const VendorBlock& v = *blk.vendor;
      const auto name = vendor_block_name(v.oui_bytes());
      std::string value = name ? std::string(*name) : "OUI=" + support::hex_bytes(v.oui_bytes());
      std::string note = "tag 3, 头 3 字节 IEEE OUI(小端)";
      if (v.hdmi) {
        // The address is optional even in an HDMI block, so it has its own test; the HF-VSDB note
        // is added either way.
        if (v.physical_address) {
          const auto& a = *v.physical_address;
          value += fmt::format(", 物理地址 {}.{}.{}.{}", a[0], a[1], a[2], a[3]);
        }
        note += "; HDMI 2.0 需 HF-VSDB";
      }
      rows.add(at, ln, "数据块: 厂商专用", std::move(value), std::move(note));
      break;
    }
    default: {
      const auto name = tag_name(blk.tag);
      // The value uses payload_size, already cut to the block, because subspan must stay inside
      // `raw`; the note keeps the claimed length. A tag without a name is shown by its number.
      rows.add(at, ln, "数据块: " + (name ? std::string(*name) : fmt::format("tag{}", blk.tag)),
               blk.length == 0
                   ? std::string("(空)")
                   : support::hex_bytes(raw.subspan(blk.payload_offset, blk.payload_size)),
               fmt::format("{} 字节 payload", blk.length));
    }
  }
}

std::string cta_flags(const CtaExtension& cta) {
  std::vector<std::string> on;
  if (cta.underscan) on.emplace_back("bit7 支持欠扫描");
  if (cta.basic_audio) on.emplace_back("bit6 支持基础音频");
  if (cta.ycbcr444) on.emplace_back("bit5 支持 YCbCr 4:4:4");
  if (cta.ycbcr422) on.emplace_back("bit4 支持 YCbCr 4:2:2");
  // Only the upper four bits become entries; the lower four remain visible in the hex byte that
  // _bits puts in front.
  return _bits(cta.flags, on);
}

void add_cta_rows(RowBuilder& rows, Bytes raw, const ExtensionBlock& ext, const CtaExtension& cta) {
  const std::size_t base = ext.offset;
  rows.add(base + 1, 1, "版本", fmt::format("rev {}", cta.revision), "常用 03");
  // The offset is relative to the extension block and is printed in hex and decimal, so 30 reads
  // "0x1E (= 块内 30 字节处)".
  rows.add(base + 2, 1, "DTD 起始偏移",
           fmt::format("0x{:02X} (= 块内 {} 字节处)", cta.dtd_offset, cta.dtd_offset),
           "数据块链结束、DTD 区开始的偏移");
  rows.add(base + 3, 1, "标志位", cta_flags(cta));
  if (cta.empty_collection) {
    // This position already refers to the whole input, like those of the data blocks, timings and
    // free space below; adding `base` would count the block's start twice.
    rows.add(*cta.empty_collection, 1, "数据块链", "(无数据块, 直接进 DTD 区)",
             "4 至 DTD 区前为数据块链");
  }
  for (const DataBlock& blk : cta.data_blocks)
    add_data_block_row(rows, raw, blk);
  // An offset below 4 would point into the block's own four header bytes, so there is no timing
  // area to show and the free-space row is left out with it.
  if (cta.dtd_offset < 4) return;
  std::size_t c = 0;
  for (const TimingAt& t : cta.timings) {
    rows.add(t.offset, 18, fmt::format("扩展块 DTD{}", ++c), timing_value(t.timing),
             fmt::format("前/同/后 {} {}", porch_text(t.timing), scan_text(t.timing)));
  }
  // The row has length 0, so it carries an offset but no raw bytes.
  if (c == 0) rows.add(base + cta.dtd_offset, 0, "扩展块 DTD 区", "(空)", "未用空间填 0");
  if (cta.free_space)
    rows.add(cta.free_space->offset, cta.free_space->length, "未用空间", "0 填充");
}

// The rows of one extension block, whose 128 bytes are all present.
void add_extension_rows(RowBuilder& rows, Bytes raw, const ExtensionBlock& ext) {
  const std::size_t base = ext.offset;
  rows.add(base, 1, fmt::format("扩展块{} @0x{:02X} Tag", ext.number, base),
           ext.cta ? std::string("CTA-861") : fmt::format("0x{:02X}(非 CTA)", ext.tag),
           "固定 0x02 = CTA 扩展; HDMI 必须有");
  if (!ext.cta) {
    // These 127 bytes include the last one of the block, which is why no checksum row follows. The
    // value holds all of them, while the raw-bytes position is cut after 18.
    rows.add(base + 1, 127, "扩展块数据", support::hex_bytes(raw.subspan(base + 1, 127)),
             "未知扩展类型, 跳过");
    return;
  }
  add_cta_rows(rows, raw, ext, *ext.cta);
  rows.add(base + 127, 1, fmt::format("扩展块{} 校验和", ext.number),
           fmt::format("0x{:02X} → {}", ext.checksum, ext.checksum_ok ? "正确" : "错误!"),
           fmt::format("期望 0x{:02X} (同基础块规则)", ext.expected_checksum));
}

}  // namespace

std::vector<FieldRow> edid_field_rows(Bytes raw) {
  const EdidModel m = decode_edid(raw, kFieldWalk);
  RowBuilder rows(raw);
  if (m.size < 128) {
    // Every field whose bytes are all present, then one row that says where
    // the data ends.
    rows.stop_at(m.size);
    // With 100 bytes, the descriptors at 54 and 72 still fit, ending at 90; the one at 90 would
    // need 108, so the table ends before it and the closing row reports 28 missing bytes.
    add_base_rows(rows, m);
    // The checksum row needs byte 127, so the builder has always stopped by now; without this call
    // the closing row would be dropped as well.
    rows.stop_at(SIZE_MAX);
    rows.add(m.size, 0, "基础块", "(数据不完整)",
             fmt::format("仅 {} 字节, 缺 {} 字节", m.size, 128 - m.size));
    return rows.take();
  }
  add_base_rows(rows, m);
  for (const ExtensionBlock& ext : m.extensions)
    add_extension_rows(rows, raw, ext);
  if (m.missing_block) {
    // The pair holds the block's number first and its position second.
    rows.add(m.missing_block->second, 0, fmt::format("扩展块{}", m.missing_block->first),
             "(数据不完整)");
  }
  return rows.take();
}

std::string edid_field_text(Bytes raw) {
  std::string out = fmt::format("{}  {} {} 备注 / 原始字节", support::pad_right("偏移", 7),
                                support::pad_right("含义", 26), support::pad_right("解码值", 20));
  for (const FieldRow& row : edid_field_rows(raw)) {
    const std::string line = fmt::format("{}  {} {} {}", support::pad_right(row.offset, 7),
                                         support::pad_right(row.meaning, 26),
                                         support::pad_right(row.value, 20), row.note);
    // The line break goes before each row, so the text ends without one and the caller adds its
    // own.
    out += '\n';
    // A row without a note would otherwise end in the padding of its value.
    out += support::trim_trailing_spaces(line);
    // Rows of length 0 have no raw bytes and so take a single line.
    if (!row.raw.empty()) {
      out += '\n';
      // 36 is 7 + 2 + 26 + 1, the widths and gaps before the value column, so the raw bytes start
      // under the value. It has to change together with the padding above.
      out.append(36, ' ');
      out += "原始 ";
      out += row.raw;
    }
  }
  return out;
}

}  // namespace edid
