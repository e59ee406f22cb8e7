// The quick-slider card of the light-engine column: light intensity (LED
// current), a timed exposure and the TEC dew point, each a slider with a
// number entry and a send button. The buttons read the entry, so a typed
// value counts without Return. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "vextrel/app_gui/link_outlet.h"
#include "vextrel/app_gui/panel_shell.h"

namespace app_gui {

class SliderCard {
 public:
  static constexpr const char* kLightVar = "::vextrel_light";
  static constexpr const char* kTimerVar = "::vextrel_timer";
  static constexpr const char* kTecVar = "::vextrel_tec";

  // One row's widgets.
  struct Row {
    std::string slider;
    std::string entry;
  };

  // Builds the three rows into `content`.
  SliderCard(PanelShell& shell, LinkOutlet& link, const std::string& content);
  SliderCard(const SliderCard&) = delete;
  SliderCard& operator=(const SliderCard&) = delete;

  const Row& light() const { return light_; }
  const Row& timer() const { return timer_; }
  const Row& tec() const { return tec_; }

  // The send buttons: 下发电流值, 开光机(定时), 下发温度值.
  void send_light();
  void send_timer();
  void send_tec();

 private:
  // Row `row` of the grid; widgets named `grid`.`name`_*.
  Row add_row(const std::string& grid, int row, const std::string& name, const std::string& label,
              double from, double to, int steps, const char* variable,
              std::function<void()> on_return, const std::string& button,
              std::function<void()> on_button);
  // Return in an entry: clamped into [lo, hi], or the slider's value back.
  void apply_entry(const Row& row, const char* variable, long long lo, long long hi);

  PanelShell& shell_;
  tk::Interp& interp_;
  kit::Kit& kit_;
  LinkOutlet& link_;
  Row light_;
  Row timer_;
  Row tec_;
};

}  // namespace app_gui
