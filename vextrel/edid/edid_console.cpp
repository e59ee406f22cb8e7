/*
 * Builds the console text of one EDID in a single string. Input without bytes gives one failure
 * line, and the field view returns its table alone; otherwise the parsed summary comes first, then
 * the modes, then the dump of the raw bytes. Every path appends through put_line, so the text ends
 * in a newline.
 */
#include "vextrel/edid/edid_console.h"

#include <fmt/format.h>

#include <iterator>

#include "support/text/text.h"
#include "vextrel/edid/edid_common.h"
#include "vextrel/platform_words/platform_words.h"

namespace edid {

namespace {

void put_line(std::string& out, std::string_view line) {
  out += line;
  out += '\n';
}

void put_lines(std::string& out, std::string_view text) {
  // Without this test an empty text would leave a blank line.
  if (text.empty()) return;
  put_line(out, text);
}

}  // namespace

std::string edid_console_text(Bytes raw, bool fields) {
  std::string out;
  if (raw.empty()) {
    put_line(out, fmt::format("   EDID 读取失败({})", platform_words::NO_DISPLAY_EDID));
    return out;
  }
  if (fields) {
    put_lines(out, edid_field_text(raw));
    return out;
  }
  const EdidSummary e = parse_edid(raw);
  for (const auto& [key, value] : edid_info_lines(e)) {
    put_line(out, fmt::format("   {}: {}", support::pad_right(key, 14), value));
  }
  put_line(out, "   ---- 支持的模式 ----");
  for (std::size_t k = 0; k < e.dtds.size(); ++k) {
    const DetailedTiming& t = e.dtds[k];
    // The mark goes to the first timing in the list; the others are numbered by position, so k = 1
    // gives DTD2.
    const std::string src = k == 0 ? std::string("DTD1(首选)") : fmt::format("DTD{}", k + 1);
    put_line(out, fmt::format("   [{}] {}x{}@{}  {}MHz  总{}x{}", src, t.hact, t.vact,
                              detail::refresh_text(t.refresh), detail::mhz_text(t.clk_khz),
                              t.htotal, t.vtotal));
  }
  for (const auto& m : e.cea_video)
    put_line(out, "   [CEA-VIC] " + m);
  for (const auto& m : e.cea_blocks)
    put_line(out, "   [CEA-块]  " + m);
  for (const auto& m : e.est)
    put_line(out, "   [已建立]  " + m);
  for (const auto& m : e.std)
    put_line(out, "   [标准]    " + m);
  put_line(out, "   ---- EDID 原始数据 ----");
  put_lines(out, hex_dump(raw));
  return out;
}

}  // namespace edid
