// The test-pattern card of the left column: the named patterns, the test
// area (saved at once), the solid colour steps and the ten image slots with
// their dialog, projected onto the display chosen in the display panel.
// UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vextrel/app_gui/panel_shell.h"
#include "vextrel/app_gui/settings_file.h"
#include "vextrel/display/display_win.h"
#include "vextrel/patterns/patterns.h"

namespace app_gui {

class PatternCard {
 public:
  // Where projections go: the display chosen now, if any.
  using TargetFn = std::function<std::optional<display::DisplayRecord>()>;

  // Builds the card into `column` (for the column to place: card()).
  PatternCard(PanelShell& shell, patterns::PatternWindows& windows, SettingsFile& settings,
              ChooseFileFn choose_file, TargetFn target, const std::string& column);
  PatternCard(const PatternCard&) = delete;
  PatternCard& operator=(const PatternCard&) = delete;

  const std::string& card() const { return card_; }
  // The ten slot buttons, in slot order.
  const std::vector<std::string>& slot_buttons() const { return slot_buttons_; }

  // A named pattern ("Checker") or a solid colour ("#FF0000").
  void show_pattern(const std::string& kind);
  // The area switch: used from now on and saved at once.
  void set_area(const std::string& value);
  // A slot button: its image, or a box saying why not.
  void show_custom(int index);
  // The slot's gear: its dialog; returns the dialog's path.
  std::string configure_slot(int index);

 private:
  // The slot dialog's preview below `preview`: the picture (or the reason it
  // cannot be shown), nothing for a slot without an image.
  void show_slot_preview(const std::string& preview, const patterns::LoadedPicture* loaded);

  PanelShell& shell_;
  tk::Interp& interp_;
  kit::Kit& kit_;
  patterns::PatternWindows& windows_;
  SettingsFile& settings_;
  ChooseFileFn choose_file_;
  TargetFn target_;
  std::string card_;
  std::vector<std::string> slot_buttons_;
};

}  // namespace app_gui
