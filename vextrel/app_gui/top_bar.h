// The top bar: the program's name, what it is for, the about button and the
// appearance switch (Dark, Light, System), which sets the kit's appearance.
#pragma once

#include <string>

#include "vextrel/app_gui/panel_shell.h"

namespace app_gui {

class TopBar {
 public:
  // Builds the bar's widgets into the frame `bar`.
  TopBar(PanelShell& shell, const std::string& bar);
  TopBar(const TopBar&) = delete;
  TopBar& operator=(const TopBar&) = delete;

  // What the switch's segments do: "Dark", "Light" or "System".
  void set_appearance(const std::string& mode);
  // The about box; returns its path.
  std::string show_about();

 private:
  PanelShell& shell_;
};

}  // namespace app_gui
