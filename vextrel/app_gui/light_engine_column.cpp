// The right column with serial support: the light-engine cards in their
// grid rows. Their contents come with the light-engine panel.
#include "vextrel/app_gui/app.h"

namespace app_gui {

void App::_build_right(const std::string& column) {
  const std::string gap = interp_.list_text({std::to_string(kit_->px(10)), "0"});
  interp_.call({"grid", "columnconfigure", column, "0", "-weight", "1"});
  interp_.call({"grid", "rowconfigure", column, "1", "-weight", "1"});
  const std::vector<std::pair<std::string, const char*>> cards = {
      {"串口 — RS485 → 板载 GD32 网关 → DLPC3421", "ew"},
      {"串口数据 — 收发日志(译码 + 原始 hex)", "nsew"},
      {"电源检查 — PD 自检 / 功率读数", "ew"},
      {"光机命令 — 预设 / 自定义 / TEC", "ew"},
      {"快捷滑条 — 光强 / 定时投光 / TEC 温度", "ew"},
  };
  for (std::size_t row = 0; row < cards.size(); ++row) {
    auto [card, content] = _card(column, cards[row].first);
    (void)content;
    interp_.call({"grid", card, "-row", std::to_string(row), "-column", "0", "-sticky",
                  cards[row].second, "-pady", row == 0 ? interp_.list_text({"0", "0"}) : gap});
  }
}

}  // namespace app_gui
