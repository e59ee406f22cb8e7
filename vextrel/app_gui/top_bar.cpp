/*
 * Packs the title and subtitle from the left and the appearance switch and about button from the
 * right, then maps the text of the chosen segment to a kit appearance mode.
 */
#include "vextrel/app_gui/top_bar.h"

#include "vextrel/app_gui/app_constants.h"

namespace app_gui {

TopBar::TopBar(PanelShell& shell, const std::string& bar) : shell_(shell) {
  tk::Interp& interp = shell_.interp();
  kit::Kit& kit = shell_.kit();
  kit.label(bar + ".title", "Vextrel", kit::Surface::kWindow, {.font = TITLE_FONT});
  interp.call({"pack", bar + ".title", "-side", "left"});
  kit.label(bar + ".subtitle", "EDID · 测试图案 · 光机控制", kit::Surface::kWindow,
            {.text = "gray60"});
  interp.call(
      {"pack", bar + ".subtitle", "-side", "left", "-padx", kit.pad(10), "-pady", kit.pad(6, 0)});

  // The segment texts double as the keys set_appearance() compares, so renaming one here means
  // changing it there too.
  kit.segmented(bar + ".appearance",
                {.values = {"Dark", "Light", "System"},
                 .initial = "System",
                 .on = kit::Surface::kWindow,
                 .on_change = [this](const std::string& mode) { set_appearance(mode); }});
  // Packed before the about button, so it takes the outer right edge and the button lands to its
  // left; swapping the two calls would swap their places.
  interp.call({"pack", bar + ".appearance", "-side", "right"});

  kit.button(bar + ".about", "关于", kit::Surface::kWindow,
             {.width = 48,
              .height = 24,
              .fill = kit::kTransparent,
              .hover = {"gray82", "gray22"},
              .border = {"gray55", "gray35"},
              .border_width = 1,
              .text = "gray60"},
             [this] { show_about(); });
  interp.call({"pack", bar + ".about", "-side", "right", "-padx", kit.pad(0, 12)});
}

// Text other than the three names is ignored and leaves the current mode as it is.
void TopBar::set_appearance(const std::string& mode) {
  if (mode == "Dark") {
    shell_.kit().set_mode(kit::AppearanceMode::kDark);
  } else if (mode == "Light") {
    shell_.kit().set_mode(kit::AppearanceMode::kLight);
  } else if (mode == "System") {
    shell_.kit().set_mode(kit::AppearanceMode::kSystem);
  }
}

}  // namespace app_gui
