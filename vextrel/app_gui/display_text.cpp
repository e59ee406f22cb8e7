#include "vextrel/app_gui/display_text.h"

#include <fmt/format.h>

#include "support/text/text.h"

namespace app_gui {

std::string display_label(const display::DisplayRecord& record) {
  // The label is shown and later compared with what the combo box shows:
  // bytes that are not UTF-8 would not come back from Tk as they went in.
  return support::sanitize_utf8(
      fmt::format("{}  {}  [{}]", record.device, record.adapter, record.mon_name));
}

std::string refresh_hz_text(double refresh) {
  // Six significant digits, as people write rates: "60", "59.94", "143.981".
  return fmt::format("{:.6g}", refresh);
}

std::string mode_list_text(const edid::EdidSummary& summary) {
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < summary.dtds.size(); ++k) {
    const edid::DetailedTiming& t = summary.dtds[k];
    lines.push_back(fmt::format("{}x{} @{}Hz  {:.2f}MHz  {}", t.hact, t.vact,
                                refresh_hz_text(t.refresh), t.clk_khz / 1000.0,
                                k == 0 ? "DTD 首选" : "DTD"));
  }
  for (const std::string& m : summary.cea_video)
    lines.push_back(m + "  [CEA-VIC]");
  for (const std::string& m : summary.est)
    lines.push_back(m + "  [已建立时序]");
  for (const std::string& m : summary.std)
    lines.push_back(m + "  [标准时序]");
  return fmt::format("{}", fmt::join(lines, "\n"));
}

std::vector<TaggedLine> field_view_lines(const std::vector<edid::FieldRow>& rows) {
  std::vector<TaggedLine> out;
  for (const edid::FieldRow& r : rows) {
    out.push_back({fmt::format("{}  {}  {}", r.offset, r.meaning, r.value), "field"});
    if (!r.raw.empty()) out.push_back({"        原始: " + r.raw, "raw"});
    if (!r.note.empty()) out.push_back({"        " + r.note, "note"});
  }
  return out;
}

std::string field_view_title(const display::DisplayRecord& record) {
  return support::sanitize_utf8(
      fmt::format("EDID 逐字节解析 — {}  [{}]", record.device, record.mon_name));
}

namespace {

// A compositor interface as the messages name it.
std::string interface_name(display::DisplayPlatform::Source source) {
  using Source = display::DisplayPlatform::Source;
  switch (source) {
    case Source::kMutter:
      return "GNOME 的 org.gnome.Mutter.DisplayConfig";
    case Source::kKde:
      return "KDE 的 kde-output-management-v2";
    default:
      return "wlroots 的 wlr-output-management";
  }
}

}  // namespace

std::string switch_blocked_text(
    display::DisplayPlatform::SwitchBlocker blocker, const std::string& desktop,
    std::optional<display::DisplayPlatform::Source> compositor_without_outputs) {
  const std::string session =
      desktop.empty() ? std::string("此 Wayland 会话") : desktop + " 的 Wayland 会话";
  constexpr const char* kXWaylandCannot =
      "只经 XWayland 提供显示: XWayland 不能切换显示模式。请在桌面的显示设置中切换。";
  switch (blocker) {
    case display::DisplayPlatform::SwitchBlocker::kCompositorShowsNoOutput:
      // The interface is there; what it says is the trouble.
      return session + "的合成器提供 " +
             interface_name(
                 compositor_without_outputs.value_or(display::DisplayPlatform::Source::kWlroots)) +
             ", 但它报告所有输出都已关闭 (sway 1.7 对没有固定模式的输出如此报告), 因此" +
             kXWaylandCannot;
    case display::DisplayPlatform::SwitchBlocker::kXWaylandOnly:
      break;
  }
  // What would have let the program switch: the compositor interfaces the
  // Linux build speaks.
  return session +
         "没有本程序能用的显示配置接口 (GNOME 的 org.gnome.Mutter.DisplayConfig、"
         "wlroots 的 wlr-output-management 或 KDE 的 kde-output-management-v2), " +
         kXWaylandCannot;
}

}  // namespace app_gui
