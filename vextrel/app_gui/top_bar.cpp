// The top bar: the program's name, what it is for, the about button and the
// appearance switch.
#include "vextrel/app_gui/app.h"

namespace app_gui {

void App::_build_top_bar(const std::string& bar) {
  kit_->label(bar + ".title", "Vextrel", kit::Surface::kWindow, {.font = TITLE_FONT});
  interp_.call({"pack", bar + ".title", "-side", "left"});
  kit_->label(bar + ".subtitle", "EDID · 测试图案 · 光机控制", kit::Surface::kWindow,
              {.text = "gray60"});
  interp_.call({"pack", bar + ".subtitle", "-side", "left", "-padx", kit_->pad(10), "-pady",
                kit_->pad(6, 0)});

  kit_->segmented(bar + ".appearance", {"Dark", "Light", "System"}, "System", kit::Surface::kWindow,
                  [this](const std::string& mode) { _set_appearance(mode); });
  interp_.call({"pack", bar + ".appearance", "-side", "right"});

  kit_->button(bar + ".about", "关于", kit::Surface::kWindow,
               {.width = 48,
                .height = 24,
                .fill = kit::kTransparent,
                .hover = {"gray82", "gray22"},
                .border = {"gray55", "gray35"},
                .border_width = 1,
                .text = "gray60"},
               [this] { _show_about(); });
  interp_.call({"pack", bar + ".about", "-side", "right", "-padx", kit_->pad(0, 12)});
}

}  // namespace app_gui
