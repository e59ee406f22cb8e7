// Views of a decoded EDID for people: the information card lines and the hex dump.
#include <fmt/format.h>

#include <cmath>
#include <iterator>

#include "support/text/text.h"
#include "vextrel/edid/edid_common.h"
#include "vextrel/edid/edid_parse.h"

namespace edid {

namespace {

// Shortest decimal form that reads back as the same number, with at least one
// decimal: 2.2, 2.25, 1.0.
std::string gamma_text(double gamma) {
  std::string text = fmt::format("{}", gamma);
  // A gamma of 1.0 can print as a bare "1", so ".0" is added. Text that already has a point or an
  // exponent is left alone, since a suffix would spoil an exponent form.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// `k` is the position in `EdidSummary::dtds`. Position 0 gets the preferred label, position 1
// becomes "DTD2" and so on, so the caller must pass timings in their stored order.
void add_timing_lines(std::vector<std::pair<std::string, std::string>>& lines,
                      const DetailedTiming& t, std::size_t k) {
  const std::string name = k == 0 ? std::string("DTD1(首选)") : fmt::format("DTD{}", k + 1);
  lines.emplace_back(name + " 模式",
                     fmt::format("{}x{}@{}  {} MHz", t.hact, t.vact,
                                 detail::refresh_text(t.refresh), detail::mhz_text(t.clk_khz)));
  lines.emplace_back(name + " 总时序", fmt::format("{}x{}", t.htotal, t.vtotal));
  lines.emplace_back(name + " 水平", fmt::format("有效 {} | 前沿 {} | 同步 {} | 后沿 {}", t.hact,
                                                 t.hfront, t.hsync, t.hback()));
  lines.emplace_back(name + " 垂直", fmt::format("有效 {} | 前沿 {} | 同步 {} | 后沿 {}", t.vact,
                                                 t.vfront, t.vsync, t.vback()));
  lines.emplace_back(name + " 同步", fmt::format("{} {} {}", t.sync_type, t.polarity,
                                                 t.interlaced ? "(隔行)" : "(逐行)"));
  // Only the width decides whether the size is shown; a height of 0 is printed as it is.
  if (t.him_mm > 0) {
    lines.emplace_back(name + " 图像尺寸", fmt::format("{}x{} mm", t.him_mm, t.vim_mm));
  }
}

}  // namespace

// Two kinds of test decide which lines appear: fields that have no "absent" value are gated on the
// input length `n`, the others on being empty or zero, as `parse_edid` leaves them when their
// bytes are missing.
std::vector<std::pair<std::string, std::string>> edid_info_lines(const EdidSummary& e) {
  std::vector<std::pair<std::string, std::string>> lines;
  const std::size_t n = e.raw.size();
  // A value shorter than a base block: say so first, and leave out the lines
  // whose bytes are missing rather than show values that were never there.
  const bool complete = n >= 128;
  if (!complete) {
    lines.emplace_back("数据长度", fmt::format("仅 {} 字节, 基础块不完整(缺 {} 字节)", n, 128 - n));
  }
  // The product code ends at byte 11, so 12 bytes are needed; the limits below follow the last
  // byte of their field in the same way.
  if (n >= 12) {
    lines.emplace_back("厂商 / 产品码", fmt::format("{} / 0x{:04X}", e.manufacturer, e.product));
  }
  lines.emplace_back("显示器名称", e.name.empty() ? std::string("(未声明)") : e.name);
  if (!e.serial_text.empty()) lines.emplace_back("序列号(文本)", e.serial_text);
  if (n >= 18) lines.emplace_back("生产周 / 年", fmt::format("第 {} 周 / {} 年", e.week, e.year));
  if (n >= 20) lines.emplace_back("EDID 版本", e.ver);
  if (n >= 21) lines.emplace_back("输入类型", e.input);
  if (e.wcm > 0 && e.hcm > 0) {
    // The diagonal in centimetres over 2.54 gives inches: 52 x 29 gives sqrt(3545) = 59.5 cm,
    // shown as 23.4.
    const double inch = std::sqrt(static_cast<double>(e.wcm * e.wcm + e.hcm * e.hcm)) / 2.54;
    lines.emplace_back("屏幕尺寸", fmt::format("{}cm x {}cm (约 {:.1f} 英寸)", e.wcm, e.hcm, inch));
  }
  // Zero stands for an undefined gamma (byte 23 is 0xFF) or a missing byte.
  if (e.gamma > 0) lines.emplace_back("Gamma", gamma_text(e.gamma));
  if (!e.features.empty()) lines.emplace_back("特性", e.features);
  if (!e.range_text.empty()) lines.emplace_back("范围限制", e.range_text);
  if (e.has_ext) {
    lines.emplace_back("扩展块", fmt::format("CEA-861 rev.{}  校验和 {}", e.cea_rev,
                                             e.cksum_ext ? "OK" : "错误!"));
    if (!e.cea_caps.empty()) lines.emplace_back("CEA 能力", e.cea_caps);
    if (!e.cea_phys.empty()) lines.emplace_back("HDMI 物理地址", e.cea_phys);
  } else {
    lines.emplace_back("扩展块", "无");
  }
  if (complete) {
    lines.emplace_back("基础块校验和", e.cksum_base ? "OK (0x00)" : "错误!");
  } else {
    lines.emplace_back("基础块校验和", "(数据不完整)");
  }
  for (std::size_t k = 0; k < e.dtds.size(); ++k)
    add_timing_lines(lines, e.dtds[k], k);
  return lines;
}

std::string hex_dump(Bytes b) {
  std::string out;
  const std::size_t rows = (b.size() + 15) / 16;
  // A full row takes 76 characters: 5 for the offset and colon, 2 spaces, 50 for the hex, 2
  // spaces, 16 for the ASCII and 1 for the line feed.
  out.reserve(rows * 76);
  for (std::size_t r = 0; r < rows; ++r) {
    // The last row may be short: 20 bytes give rows of 16 and 4. Clamping the count keeps
    // `subspan` within `b`.
    const Bytes row = b.subspan(r * 16, std::min<std::size_t>(16, b.size() - r * 16));
    const Bytes head = row.first(std::min<std::size_t>(8, row.size()));
    const Bytes tail = row.subspan(head.size());
    std::string ascii;
    for (const std::uint8_t c : row)
      ascii.push_back(c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.');
    // The line feed goes before each row but the first, so the text has none at the end.
    if (r != 0) out.push_back('\n');
    const std::string hex = support::hex_bytes(head) + "  " + support::hex_bytes(tail);
    // Padding the hex to 50 columns keeps the ASCII column aligned when the last row is short.
    fmt::format_to(std::back_inserter(out), "{:04X}:  {:<50}  {}", r * 16, hex, ascii);
  }
  return out;
}

}  // namespace edid
