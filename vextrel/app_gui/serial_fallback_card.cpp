// The right column of a build without serial support: one card saying why
// the light-engine controls are missing and how to get them.
#include "vextrel/app_gui/light_engine_column.h"

namespace app_gui {

namespace {

// Shown in place of the light-engine panel.
constexpr const char* kNoSerialText =
    "本版本构建时未找到串口库 libserialport, 光机控制不可用。\n"
    "\n"
    "安装串口库: sudo apt-get install libserialport-dev, 然后重新构建 (bash scripts/run.sh) "
    "并重新启动本工具。";

}  // namespace

void build_serial_fallback(PanelShell& shell, const std::string& column) {
  const Card card = shell.card(column, "光机控制不可用");
  shell.kit().stack(column, card.frame, 0, 10);
  shell.kit().label(card.content + ".text", kNoSerialText, kit::Surface::kCard,
                    {.wraplength = 380, .justify = "left"});
  shell.interp().call({"pack", card.content + ".text", "-expand", "1"});
}

}  // namespace app_gui
