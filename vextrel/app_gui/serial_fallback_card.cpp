// The right column of a build without serial support: one card saying why
// the light-engine controls are missing and how to get them.
#include "vextrel/app_gui/app.h"

namespace app_gui {

// Shown in place of the light-engine panel.
inline constexpr const char* kNoSerialText =
    "本版本构建时未找到串口库 libserialport, 光机控制不可用。\n"
    "\n"
    "安装串口库: sudo apt-get install libserialport-dev, 然后重新构建 (bash scripts/run.sh) "
    "并重新启动本工具。";

void App::_build_right_fallback(const std::string& column) {
  auto [card, content] = _card(column, "光机控制不可用");
  interp_.call({"grid", card, "-row", "0", "-column", "0", "-sticky", "nsew"});
  kit_->label(content + ".text", kNoSerialText, kit::Surface::kCard,
              {.wraplength = 380, .justify = "left"});
  interp_.call({"pack", content + ".text", "-expand", "1"});
}

}  // namespace app_gui
