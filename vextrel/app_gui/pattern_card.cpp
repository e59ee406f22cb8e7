// The test-pattern card of the left column: its title row with the stop
// button. The pattern, colour and slot rows fill its content.
#include "vextrel/app_gui/app.h"

namespace app_gui {

std::string App::_build_pattern_card(const std::string& column) {
  auto [card, content] =
      _card(column, "测试图案 — 黑底 1:1 居中, 投屏按 ESC 或\"停止测试图像\"退出", "停止测试图像",
            [this] { patterns_->close_all(); });
  (void)content;
  return card;
}

}  // namespace app_gui
