// The byte-by-byte field table: one row per field of the base block and of
// every complete extension block, each with the bytes it came from.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "support/text/text.h"
#include "vextrel/edid/edid_common.h"
#include "vextrel/edid/edid_parse.h"

namespace edid {

namespace {

using detail::byte_at;

// Raw bytes longer than this are cut in the raw-bytes position.
constexpr std::size_t kRawShown = 18;

// A descriptor text as a quoted literal: single quotes, or double quotes when
// the text holds a single quote and no double quote; backslashes doubled.
std::string quoted(std::string_view txt) {
  const bool has_single = txt.find('\'') != std::string_view::npos;
  const bool has_double = txt.find('"') != std::string_view::npos;
  // Double quotes are chosen only when they save escaping. Text a'b becomes "a'b", while text that
  // holds both kinds is put in single quotes and its single quotes get a backslash below.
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
  // Keeps the whole input so that add can look up raw bytes by absolute offset. The values come
  // from the caller already decoded, which lets add_short_base_rows decode a padded copy while the
  // raw bytes still come from the real input.
  explicit RowBuilder(Bytes raw) : raw_(raw) {}

  // From here on, rows whose bytes reach `limit` or beyond are left out, and so
  // is every row after the first such one.
  void stop_at(std::size_t limit) {
    // Also clears the stop, so a later call can let rows through again; add_short_base_rows relies
    // on this for its closing row.
    limit_ = limit;
    stopped_ = false;
  }

  void add(std::size_t off, std::size_t ln, std::string meaning, std::string val,
           std::string note = {}) {
    // The stop is latched: once a row crosses the limit, later ones are dropped even if they would
    // fit, so rows must be added in rising offset order. With limit 20, the row at 18 of length 2
    // ends exactly at 20 and stays; the row at 20 of length 1 is dropped.
    if (stopped_ || off + ln > limit_) {
      stopped_ = true;
      return;
    }
    FieldRow row;
    // The end offset is inclusive: off 8 with ln 2 gives 0x08-09. Lengths 0 and 1 show a single
    // offset, which also keeps off + ln - 1 from being computed for an empty field at offset 0.
    row.offset =
        ln <= 1 ? fmt::format("0x{:02X}", off) : fmt::format("0x{:02X}-{:02X}", off, off + ln - 1);
    // A data block can claim more bytes than the input holds, so the bytes are cut to what is
    // present while the offset range keeps the claimed length.
    const Bytes present = detail::slice(raw_, off, ln);
    // An 18-byte descriptor is still shown whole. For longer fields the total printed is the
    // claimed ln, and the inner min is needed because first() must not ask for more bytes than are
    // present.
    if (ln > kRawShown) {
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

  // Moves the rows out, so the builder is finished after this call.
  std::vector<FieldRow> take() { return std::move(rows_); }

 private:
  Bytes raw_;
  std::vector<FieldRow> rows_;
  std::size_t limit_ = SIZE_MAX;
  bool stopped_ = false;
};

std::string feature_bits(std::uint8_t f) {
  static constexpr std::array<std::string_view, 4> kColour = {"RGB 4:4:4", "RGB+YCrCb 4:4:4",
                                                              "RGB+YCrCb 4:2:2", "未定义"};
  std::vector<std::string> on;
  if (f & 0x80) on.emplace_back("DPMS 待机");
  if (f & 0x40) on.emplace_back("DPMS 挂起");
  if (f & 0x20) on.emplace_back("DPMS 关闭");
  // The colour entry follows the standby bit itself, as the tool always has.
  if (f & 0x80) on.push_back("显示色彩 " + std::string(kColour[(f >> 3) & 3]));
  if (f & 0x04) on.emplace_back("sRGB 默认");
  if (f & 0x02) on.emplace_back("首选时序=原生分辨率");
  if (f & 0x01) on.emplace_back("连续频率/GTF");
  return _bits(f, on);
}

std::string established_text(Bytes raw) {
  std::vector<std::string_view> on;
  for (std::size_t i = 0; i < EST_TABLE.size(); ++i) {
    // The bitmap is read from the high bit down, starting at byte 35. Entry 9, for example, is
    // byte 36, bit 6. Table entries named "-" have no mode to show and are skipped even when their
    // bit is set.
    if (((raw[35 + i / 8] >> (7 - i % 8)) & 1) && EST_TABLE[i] != "-") on.push_back(EST_TABLE[i]);
  }
  if (!on.empty()) return fmt::format("{}", fmt::join(on, ", "));
  // Reached when no named mode is set. If any of the low seven bits of byte 37 are on, the text
  // says that only reserved bits were found, so a nonzero bitmap is not reported as plainly empty.
  return (raw[37] & 0x7F) ? "无有效声明(仅保留位置位)" : "无有效声明";
}

std::string standard_text(Bytes raw) {
  std::vector<std::string> slots;
  // Eight slots of two bytes, the last at 52 and 53. Slots that decode to nothing are left out, so
  // the position in the joined text is not the slot number.
  for (std::size_t s = 38; s <= 52; s += 2) {
    if (const auto t = detail::decode_std_timing(raw[s], raw[s + 1])) {
      slots.push_back(fmt::format("{}x{}@{} {}", t->w, t->h, t->rate, t->label));
    }
  }
  if (slots.empty()) return "8 槽全部未用(01 01)";
  return fmt::format("{}", fmt::join(slots, "; "));
}

void add_descriptor_row(RowBuilder& rows, Bytes raw, std::size_t d, int k) {
  // A detailed timing starts with its pixel clock, which is nonzero; two zero bytes mark a display
  // descriptor whose type is in byte 3. The caller must supply 18 bytes from d.
  if (raw[d] != 0 || raw[d + 1] != 0) {
    const DetailedTiming t = parse_dtd(raw, d);
    std::string value = timing_value(t);
    if (k == 1) value += " [首选时序]";
    std::string polarity = t.polarity;
    // The spaces become slashes because the note itself separates its parts with spaces.
    std::replace(polarity.begin(), polarity.end(), ' ', '/');
    std::string note = fmt::format("{} {} {}; 消隐 H{}/V{}, 前/同/后 {}", scan_text(t), t.sync_type,
                                   polarity, t.hblank, t.vblank, porch_text(t));
    // A width of 0 is taken as no size given, and the height is then left out too.
    if (t.him_mm != 0) note += fmt::format("; 图像尺寸 {}x{} mm", t.him_mm, t.vim_mm);
    rows.add(d, 18, fmt::format("描述符{}: DTD(详细时序)", k), std::move(value), std::move(note));
    return;
  }
  const std::uint8_t tag = raw[d + 3];
  // The payload is bytes 5 to 17 of the descriptor, so 13 bytes end exactly at the 18-byte slot.
  const std::string txt = _ascii(raw, d + 5, 13);
  const std::string data_hex = support::hex_bytes(raw.subspan(d + 5, 13));
  switch (tag) {
    case 0xFF:
      rows.add(d, 18, fmt::format("描述符{}: 序列号串(0xFF)", k), quoted(txt),
               "ASCII, 上限 13 字节");
      break;
    case 0xFC:
      rows.add(d, 18, fmt::format("描述符{}: 显示器名(0xFC)", k), quoted(txt),
               "ASCII, 上限 13 字节");
      break;
    case 0xFD:
      rows.add(d, 18, fmt::format("描述符{}: 范围限制(0xFD)", k), _range_limits(raw.subspan(d, 18)),
               "频率范围描述符");
      break;
    case 0xFE:
      rows.add(d, 18, fmt::format("描述符{}: 无界文本(0xFE)", k), quoted(txt));
      break;
    case 0x10:
      rows.add(d, 18, fmt::format("描述符{}: 数据串(0x10)", k), data_hex, "二进制用途");
      break;
    default: {
      const Bytes whole = raw.subspan(d, 18);
      // Tag 0x00 alone does not make a slot empty: all 18 bytes must be zero. Otherwise the slot
      // is listed as an unknown type with its payload in hex, so no data is hidden.
      if (tag == 0x00 && std::all_of(whole.begin(), whole.end(), [](auto b) { return b == 0; })) {
        rows.add(d, 18, fmt::format("描述符{}: 空", k), "(全 00)");
      } else {
        rows.add(d, 18, fmt::format("描述符{}: 未知类型 0x{:02X}", k, tag), data_hex);
      }
    }
  }
}

// The 21 rows of a complete base block; `raw` holds at least 128 bytes.
void add_base_rows(RowBuilder& rows, Bytes raw) {
  static constexpr std::array<std::uint8_t, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0x00};
  static constexpr std::array<std::uint8_t, 10> kSrgbChroma = {0x78, 0xEE, 0x95, 0xA3, 0x55,
                                                               0x4D, 0x9E, 0xA6, 0x54, 0x4C};
  // Rows from here on go in rising offset order, which the latched stop in RowBuilder::add needs
  // when the input is short.
  rows.add(0, 8, std::string(B_HEAD),
           std::equal(kHeader.begin(), kHeader.end(), raw.begin()) ? "OK" : "不匹配!",
           "不许改, 用于同步识别");
  rows.add(8, 2, "厂商 ID(大端)", detail::manufacturer_id(raw[8], raw[9]),
           fmt::format("3×5bit 压缩字母, 原始 0x{:04X}; 正式产品应使用注册的 PNP ID",
                       raw[8] * 256 + raw[9]));
  // Low byte first: bytes 34 12 give 0x1234, shown with its decimal form 4660.
  const int product = raw[10] | (raw[11] << 8);
  rows.add(10, 2, "产品码(小端)", fmt::format("0x{:04X} ({})", product, product), "厂商自定");
  // Each byte is widened to unsigned before shifting, since a top byte of 0x80 or more shifted by
  // 24 would not fit in a signed int.
  const std::uint32_t serial =
      static_cast<std::uint32_t>(raw[12]) | (static_cast<std::uint32_t>(raw[13]) << 8) |
      (static_cast<std::uint32_t>(raw[14]) << 16) | (static_cast<std::uint32_t>(raw[15]) << 24);
  rows.add(12, 4, "序列号(小端)", fmt::format("0x{:08X}", serial), "厂商自定");
  rows.add(16, 1, "生产周", fmt::format("第 {} 周", raw[16]), "0 = 不指定");
  rows.add(17, 1, "生产年", fmt::format("{} 年", 1990 + raw[17]), "字节值 + 1990");
  rows.add(18, 2, "EDID 版本号", fmt::format("{}.{}", raw[18], raw[19]),
           "常用 1.4 / 1.3(即字节 01 04 / 01 03)");
  rows.add(20, 1, "输入类型",
           (raw[20] & 0x80) ? "数字 / " + detail::digital_input_text(raw[20]) : "模拟输入");
  rows.add(21, 1, "最大画面宽(cm)", fmt::format("{}", raw[21]),
           "0 = 未知(横竖比由 DTD 图像尺寸给出)");
  rows.add(22, 1, "最大画面高(cm)", fmt::format("{}", raw[22]), "0 = 未知");
  rows.add(23, 1, "Gamma",
           raw[23] == 0xFF ? "(未提供)" : fmt::format("{:.2f}", (raw[23] + 100) / 100.0),
           "存储值 = gamma×100 − 100(如 0x78 → 2.20); 0xFF = 不提供");
  rows.add(24, 1, "特性位", feature_bits(raw[24]), "bit2 sRGB / bit1 首选时序有效 / bit0 连续频率");
  // The ten bytes are only compared with the template; any difference gives the packed-field text,
  // and the coordinates themselves are not decoded.
  rows.add(25, 10, "色度坐标(CIE xy)",
           std::equal(kSrgbChroma.begin(), kSrgbChroma.end(), raw.begin() + 25) ? "默认 sRGB 模板"
                                                                                : "(打包位段)",
           "红绿蓝白四点 xy 各 10bit 打包, 通常照抄模板");
  rows.add(35, 3, "Established Timing 位图", established_text(raw),
           "VESA 老 VGA 时序; 数字屏常写 FF FF 00=全支持");
  rows.add(38, 16, "标准时序 ×8", standard_text(raw));
  int k = 1;
  // Four slots of 18 bytes from 54 to 125. k numbers them from 1, and number 1 is the one that
  // add_descriptor_row marks as preferred when it is a timing.
  for (const std::size_t d : {54U, 72U, 90U, 108U})
    add_descriptor_row(rows, raw, d, k++);
  rows.add(126, 1, "扩展块数量", fmt::format("{}", raw[126]), "必须与实际扩展块数一致");
  // The sum leaves out byte 127, so the same number serves both the check and the expected value.
  // A sum of 0xF0 expects 0x10; a sum of 0 gives 256, which the cast below wraps to 0x00.
  const std::uint8_t head_sum = detail::sum8(raw, 0, 127);
  const bool ok = static_cast<std::uint8_t>(head_sum + raw[127]) == 0;
  rows.add(127, 1, "基础块校验和", fmt::format("0x{:02X} → {}", raw[127], ok ? "正确" : "错误!"),
           fmt::format("整块 128 字节和 ≡ 0 (mod 256); 期望 0x{:02X} = 256 − 前 127 字节和",
                       static_cast<std::uint8_t>(256 - head_sum)));
}

std::string audio_descriptors(Bytes payload) {
  std::vector<std::string> sads;
  // An audio block that claims more than its extension block holds leaves a
  // last descriptor with fewer than three bytes; only whole descriptors show.
  for (std::size_t i = 0; 3 * i + 2 < payload.size(); ++i) {
    // Bytes 09 07 07 trace as follows: the low three bits of 09 are 1, so 2 channels; the next
    // four bits are 1, so LPCM; 07 sets the first three rates and the last 07 the three depths.
    // The result is "LPCM 2ch 16/20/24bit 32/44/48kHz".
    const std::uint8_t s1 = payload[3 * i];
    const std::uint8_t s2 = payload[3 * i + 1];
    const std::uint8_t s3 = payload[3 * i + 2];
    const int channels = (s1 & 7) + 1;
    const int code = (s1 >> 3) & 15;
    std::vector<std::string_view> rates;
    if (s2 & 0x01) rates.emplace_back("32");
    if (s2 & 0x02) rates.emplace_back("44");
    if (s2 & 0x04) rates.emplace_back("48");
    const std::string rate_text = rates.empty() ? "?" : fmt::format("{}", fmt::join(rates, "/"));
    // The higher rates are shown as multiples after the base rates rather than as rates of their
    // own.
    std::string mults;
    if (s2 & 0x08) mults += "×2";
    if (s2 & 0x10) mults += "×3";
    if (s2 & 0x20) mults += "×4";
    // The third byte is read as sample depths for code 1 only; for other formats it is not shown
    // in the value. The code is masked to four bits, so AUDIO_FORMAT_NAMES must cover indexes up
    // to 15.
    if (code == 1) {
      std::vector<std::string_view> depths;
      if (s3 & 0x01) depths.emplace_back("16");
      if (s3 & 0x02) depths.emplace_back("20");
      if (s3 & 0x04) depths.emplace_back("24");
      const std::string depth_text =
          depths.empty() ? "?" : fmt::format("{}", fmt::join(depths, "/"));
      sads.push_back(
          fmt::format("LPCM {}ch {}bit {}kHz{}", channels, depth_text, rate_text, mults));
    } else {
      sads.push_back(fmt::format("{} {}ch {}kHz{}",
                                 AUDIO_FORMAT_NAMES[static_cast<std::size_t>(code)], channels,
                                 rate_text, mults));
    }
  }
  return fmt::format("{}", fmt::join(sads, "; "));
}

void add_data_block_row(RowBuilder& rows, std::size_t at, int tag, int length, Bytes payload) {
  // The header byte counts too, so the row covers the header and the claimed payload even when the
  // payload passed in was cut shorter.
  const std::size_t ln = 1 + static_cast<std::size_t>(length);
  switch (tag) {
    case 2: {
      std::vector<std::string> labels;
      for (const std::uint8_t v : payload) {
        // Bit 7 is split off before the lookup: 0x90 is looked up as 16 and marked native.
        labels.push_back(vic_label(v & 0x7F) + ((v & 0x80) ? "(原生)" : ""));
      }
      rows.add(at, ln, "数据块: 视频",
               labels.empty() ? std::string("(空)") : fmt::format("{}", fmt::join(labels, "  ")),
               fmt::format("tag 2, {} 字节", length));
      break;
    }
    case 1:
      rows.add(at, ln, "数据块: 音频", audio_descriptors(payload),
               fmt::format("tag 1, {} × 3 字节 SAD", length / 3));
      break;
    case 3: {
      // A cut or very short block may hold fewer than three bytes, and first() must not be asked
      // for more than there are.
      const Bytes oui = payload.first(std::min<std::size_t>(3, payload.size()));
      const auto name = vendor_block_name(oui);
      std::string value = name ? std::string(*name) : "OUI=" + support::hex_bytes(oui);
      std::string note = "tag 3, 头 3 字节 IEEE OUI(小端)";
      if (detail::is_hdmi_oui(payload)) {
        // The physical address follows the three OUI bytes, so the payload must reach index 4; a
        // shorter block still gets its row, without the address.
        if (payload.size() >= 5) {
          value += ", 物理地址 " + detail::hdmi_phys_text(payload[3], payload[4]);
        }
        note += "; HDMI 2.0 需 HF-VSDB";
      }
      rows.add(at, ln, "数据块: 厂商专用", std::move(value), std::move(note));
      break;
    }
    default: {
      const auto name = tag_name(tag);
      rows.add(at, ln, "数据块: " + (name ? std::string(*name) : fmt::format("tag{}", tag)),
               length == 0 ? std::string("(空)") : support::hex_bytes(payload),
               fmt::format("{} 字节 payload", length));
    }
  }
}

std::string cta_flags(std::uint8_t f) {
  std::vector<std::string> on;
  if (f & 0x80) on.emplace_back("bit7 支持欠扫描");
  if (f & 0x40) on.emplace_back("bit6 支持基础音频");
  if (f & 0x20) on.emplace_back("bit5 支持 YCbCr 4:4:4");
  if (f & 0x10) on.emplace_back("bit4 支持 YCbCr 4:2:2");
  return _bits(f, on);
}

// The rows of extension block `bi`, whose 128 bytes are all present.
void add_extension_rows(RowBuilder& rows, Bytes raw, std::size_t bi) {
  // Every offset read from blk is relative to this block, so base is added back for the rows,
  // which show positions in the whole input.
  const std::size_t base = 128 * bi;
  const Bytes blk = raw.subspan(base, 128);
  rows.add(base, 1, fmt::format("扩展块{} @0x{:02X} Tag", bi, base),
           blk[0] == 0x02 ? std::string("CTA-861") : fmt::format("0x{:02X}(非 CTA)", blk[0]),
           "固定 0x02 = CTA 扩展; HDMI 必须有");
  // For another extension type the remaining 127 bytes, checksum byte included, become one row,
  // and no checksum is verified.
  if (blk[0] != 0x02) {
    rows.add(base + 1, 127, "扩展块数据", support::hex_bytes(blk.subspan(1)), "未知扩展类型, 跳过");
    return;
  }
  rows.add(base + 1, 1, "版本", fmt::format("rev {}", blk[1]), "常用 03");
  const std::size_t dtd_off = blk[2];
  rows.add(base + 2, 1, "DTD 起始偏移", fmt::format("0x{:02X} (= 块内 {} 字节处)", blk[2], blk[2]),
           "数据块链结束、DTD 区开始的偏移");
  rows.add(base + 3, 1, "标志位", cta_flags(blk[3]));

  // Data block chain from offset 4 up to the timing area.
  bool first = true;
  // The second condition keeps the checksum byte at 127 from being read as a block header. An
  // offset of 4 or less means there is no chain, and the loop does not run.
  for (std::size_t p = 4; p < dtd_off && p + 1 < 128;) {
    const std::uint8_t header = blk[p];
    // A zero in the first position means the chain is empty, which is reported once; the row for a
    // zero met later comes from add_data_block_row.
    if (first && header == 0x00) {
      rows.add(base + p, 1, "数据块链", "(无数据块, 直接进 DTD 区)", "4 至 DTD 区前为数据块链");
      break;
    }
    first = false;
    // The top three bits are the tag and the low five the length: 0x47 is tag 2 with 7 payload
    // bytes, so a header at offset 4 puts the next one at 12.
    const int tag = header >> 5;
    const int length = header & 0x1F;
    // The value reads the payload cut at the block end; the raw bytes and the
    // offset range cover the claimed length.
    add_data_block_row(rows, base + p, tag, length,
                       detail::slice(blk, p + 1, static_cast<std::size_t>(length)));
    // A block without payload ends the walk after its row; otherwise zero padding before the
    // timing area would give one row per byte.
    if (length == 0) break;
    p += 1 + static_cast<std::size_t>(length);
  }

  std::size_t c = 0;
  // Offsets 0 to 3 would point into the block's own header, so they produce no timing rows and no
  // padding row.
  if (dtd_off >= 4) {
    // A timing may end on the checksum byte.
    for (std::size_t q = dtd_off; q + 18 <= 128 && (blk[q] != 0 || blk[q + 1] != 0); q += 18) {
      const DetailedTiming t = parse_dtd(blk, q);
      rows.add(base + q, 18, fmt::format("扩展块 DTD{}", c + 1), timing_value(t),
               fmt::format("前/同/后 {} {}", porch_text(t), scan_text(t)));
      ++c;
    }
    if (c == 0) rows.add(base + dtd_off, 0, "扩展块 DTD 区", "(空)", "未用空间填 0");
    // Signed, because the offset byte can be as large as 255 and the difference then goes below
    // zero. With offset 16 and two timings, rem is 128 - 52 = 76.
    const std::ptrdiff_t rem = 128 - static_cast<std::ptrdiff_t>(dtd_off + 18 * c);
    if (rem > 0) {
      const std::size_t from = 128 - static_cast<std::size_t>(rem);
      // Padding is reported only if each byte up to 126 is zero; the checksum at 127 is left out
      // of both the test and the row. In the example above the row starts at 52 and covers 75
      // bytes.
      if (std::all_of(blk.begin() + static_cast<std::ptrdiff_t>(from), blk.begin() + 127,
                      [](auto b) { return b == 0; })) {
        rows.add(base + from, static_cast<std::size_t>(rem) - 1, "未用空间", "0 填充");
      }
    }
  }

  const std::uint8_t head_sum = detail::sum8(blk, 0, 127);
  const bool ok = static_cast<std::uint8_t>(head_sum + blk[127]) == 0;
  rows.add(base + 127, 1, fmt::format("扩展块{} 校验和", bi),
           fmt::format("0x{:02X} → {}", blk[127], ok ? "正确" : "错误!"),
           fmt::format("期望 0x{:02X} (同基础块规则)", static_cast<std::uint8_t>(256 - head_sum)));
}

// Rows of a value shorter than a base block: every field whose bytes are all
// present, then one row that says where the data ends.
void add_short_base_rows(RowBuilder& rows, Bytes raw) {
  // The zero padding lets add_base_rows index all 128 bytes. Its made-up values do not reach the
  // table, because the limit set below drops each row that needs a byte past the real input. The
  // input must be shorter than 128 bytes, or the copy would overrun.
  std::array<std::uint8_t, 128> padded{};
  std::copy(raw.begin(), raw.end(), padded.begin());
  rows.stop_at(raw.size());
  add_base_rows(rows, padded);
  // Lifts the limit and clears the stop; without this the closing row would be dropped as well.
  rows.stop_at(SIZE_MAX);
  // Takes no bytes and sits where the data ends. For 20 bytes of input it follows the version row
  // at 18 and reports 108 missing; for empty input it is the only row.
  rows.add(raw.size(), 0, "基础块", "(数据不完整)",
           fmt::format("仅 {} 字节, 缺 {} 字节", raw.size(), 128 - raw.size()));
}

}  // namespace

std::vector<FieldRow> edid_field_rows(Bytes raw) {
  RowBuilder rows(raw);
  const std::size_t n = raw.size();
  if (n < 128) {
    add_short_base_rows(rows, raw);
    return rows.take();
  }
  add_base_rows(rows, raw);
  // The block count comes from the data, not from the input size, so bytes after the declared
  // blocks get no rows.
  const std::size_t count = raw[126];
  for (std::size_t bi = 1; bi <= count; ++bi) {
    const std::size_t base = 128 * bi;
    // The first incomplete block gets one row and ends the loop, since later blocks would start
    // even further past the end. With 256 bytes and a count of 2, block 1 is listed in full and
    // block 2 is reported incomplete at 0x100.
    if (base + 128 > n) {
      rows.add(base, 0, fmt::format("扩展块{}", bi), "(数据不完整)");
      break;
    }
    add_extension_rows(rows, raw, bi);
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
    // The newline goes before each line, so the text ends without one; edid_console_text adds the
    // last.
    out += '\n';
    // Many rows have no note, and the padding of the value column would otherwise leave blanks at
    // the end of the line.
    out += support::trim_trailing_spaces(line);
    if (!row.raw.empty()) {
      out += '\n';
      // 36 is where the value column starts: 7 for the offset, 2 spaces, 26 for the meaning and 1
      // space. Changing a column width means changing this too.
      out.append(36, ' ');
      out += "原始 ";
      out += row.raw;
    }
  }
  return out;
}

}  // namespace edid
