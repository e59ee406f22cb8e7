/*
 * Builds three rows of label, slider, entry and send button, and turns the entry text into board
 * commands. Each row's slider and entry meet in one Tcl variable: moving the slider writes a
 * rounded number there, and the entry edits it directly. Typing alone leaves the slider where it
 * is; Return goes through apply_entry, which clamps the number and moves the slider. The send
 * methods read the variable afresh, so they check the text themselves before handing a command to
 * the link outlet.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "support/text/text.h"
#include "vextrel/app_gui/light_engine_text.h"
#include "vextrel/app_gui/slider_card.h"
#include "vextrel/dlpc/board_commands.h"

namespace app_gui {

namespace {

// The exposure timer of M730S0T{ms}: 100 ms steps on the slider.
constexpr int kTimerMax = 32700;
// Built from the same constants that the sliders and the send checks use, so the range shown in
// labels and messages cannot drift from the one enforced.
const std::string kLedRange = dlpc::range_text(dlpc::LED_MIN, dlpc::LED_MAX);
const std::string kDewRange = dlpc::range_text(dlpc::DEW_MIN, dlpc::DEW_MAX);

}  // namespace

SliderCard::SliderCard(PanelShell& shell, LinkOutlet& link, const std::string& content)
    : shell_(shell), interp_(shell.interp()), kit_(shell.kit()), link_(link) {
  const std::string grid = content + ".rows";
  kit_.frame(grid, kit::Surface::kCard);
  interp_.call({"pack", grid, "-fill", "x"});
  interp_.call({"grid", "columnconfigure", grid, "1", "-weight", "1"});
  // The variables must be set before the rows are built: add_row reads each one for its slider's
  // start position.
  interp_.set_var(kLightVar, "100");
  interp_.set_var(kTimerVar, "2000");
  interp_.set_var(kTecVar, "330");
  // The Return callback reads light_ when it runs, not now, so it finds the widget paths that
  // add_row returns here. The callbacks hold this, so the card must outlive the events of its
  // widgets.
  light_ = add_row(
      grid, 0, "light", fmt::format("光强({}):", kLedRange), dlpc::LED_MIN, dlpc::LED_MAX, 149,
      kLightVar, [this] { apply_entry(light_, kLightVar, dlpc::LED_MIN, dlpc::LED_MAX); },
      "下发电流值", [this] { send_light(); });
  // The entry is not tied to the slider's steps: 2050 typed and confirmed with Return stays 2050.
  timer_ = add_row(
      grid, 1, "timer", "定时投光(毫秒):", 0, kTimerMax, 327, kTimerVar,
      [this] { apply_entry(timer_, kTimerVar, 0, kTimerMax); }, "开光机(定时)",
      [this] { send_timer(); });
  tec_ = add_row(
      grid, 2, "tec", "TEC凝露点(0.1°C):", dlpc::DEW_MIN, dlpc::DEW_MAX, 150, kTecVar,
      [this] { apply_entry(tec_, kTecVar, dlpc::DEW_MIN, dlpc::DEW_MAX); }, "下发温度值",
      [this] { send_tec(); });
}

SliderCard::Row SliderCard::add_row(const std::string& grid, int row, const std::string& name,
                                    const std::string& label, double from, double to, int steps,
                                    const char* variable, std::function<void()> on_return,
                                    const std::string& button, std::function<void()> on_button) {
  const std::string r = std::to_string(row);
  const std::string above = interp_.list_text({row == 0 ? "0" : kit_.pad(8), "0"});
  const std::string text = grid + "." + name + "_label";
  kit_.label(text, label, kit::Surface::kCard);
  interp_.call({"grid", text, "-row", r, "-column", "0", "-sticky", "w", "-pady", above});

  const std::string slider = grid + "." + name + "_slider";
  const std::string var = variable;
  // The entry shows the nearest whole number, halves to the even neighbour:
  // the light slider's steps are not whole (746/149 wide).
  kit_.slider(slider, {.from = from, .to = to, .steps = steps, .on_change = [this, var](double v) {
                         interp_.set_var(var, std::to_string(support::round_half_even(v)));
                       }});
  // -value, not "set": the start value need not be a step position, and
  // "set" would snap it.
  interp_.call({slider, "configure", "-value", interp_.get_var(var)});
  interp_.call({"grid", slider, "-row", r, "-column", "1", "-sticky", "ew", "-padx", kit_.pad(8),
                "-pady", above});

  const std::string entry = grid + "." + name + "_entry";
  kit_.entry(entry, {.width = 56});
  interp_.call({entry, "configure", "-textvariable", var, "-justify", "center"});
  interp_.call(
      {"bind", entry, "<Return>", kit_.callback(entry, [on_return](const auto&) { on_return(); })});
  interp_.call({"grid", entry, "-row", r, "-column", "2", "-pady", above});

  const std::string send = grid + "." + name + "_send";
  kit_.button(send, button, kit::Surface::kCard, {.width = 110}, std::move(on_button));
  interp_.call({"grid", send, "-row", r, "-column", "3", "-padx", kit_.pad(6, 0), "-pady", above});
  return {slider, entry};
}

// In the timer row, 40000 is clamped to 32700 and -5 to 0, and slider and entry both take the
// result. Text that parse_whole rejects leaves the slider alone and is replaced by the slider's
// number.
void SliderCard::apply_entry(const Row& row, const char* variable, long long lo, long long hi) {
  const auto typed = parse_whole(interp_.get_var(variable));
  if (!typed) {
    // Not a number: the slider's value, truncated toward zero, goes back.
    const double at = std::atof(interp_.call({row.slider, "get"}).c_str());
    interp_.set_var(variable, std::to_string(static_cast<long long>(std::trunc(at))));
    return;
  }
  const long long v = std::clamp(typed->value, lo, hi);
  interp_.call({row.slider, "configure", "-value", std::to_string(v)});
  interp_.set_var(variable, std::to_string(v));
}

// Unlike Return, sending does not clamp: a number outside the range gets a message, nothing goes
// out, and the entry keeps what was typed.
void SliderCard::send_light() {
  const auto v = parse_whole(interp_.get_var(kLightVar));
  if (!v) {
    shell_.message(BoxKind::kInfo, "光强非法", fmt::format("光强需为 {} 的整数", kLedRange));
  } else if (v->value < dlpc::LED_MIN || v->value > dlpc::LED_MAX) {
    shell_.message(BoxKind::kInfo, "光强越界",
                   fmt::format("光强范围 {}(越界固件会回 err:OL)", kLedRange));
  } else {
    link_.send_if_ready(dlpc::led_current_command(v->value));
  }
}

// With 40000 typed, this sends 40000, while pressing Return first would make it 32700.
void SliderCard::send_timer() {
  const auto v = parse_whole(interp_.get_var(kTimerVar));
  if (!v) {
    shell_.message(
        BoxKind::kInfo, "定时非法",
        fmt::format("定时投光需为 {} 的整数毫秒(0=不限时)", dlpc::range_text(0, kTimerMax)));
  } else {
    // 0 or less: light on without a timer. No upper bound: a typed value
    // goes out as typed, and the board answers for itself.
    link_.send_if_ready(dlpc::timed_light_command(v->value <= 0 ? std::string() : v->text));
  }
}

// The number counts tenths of a degree, so the starting 330 means 33.0°C; out-of-range values are
// refused as in send_light.
void SliderCard::send_tec() {
  const auto v = parse_whole(interp_.get_var(kTecVar));
  if (!v) {
    shell_.message(BoxKind::kInfo, "TEC 温度非法",
                   fmt::format("TEC 凝露点需为 {} 的整数(0.1°C)", kDewRange));
  } else if (v->value < dlpc::DEW_MIN || v->value > dlpc::DEW_MAX) {
    shell_.message(BoxKind::kInfo, "TEC 温度越界",
                   fmt::format("TEC 凝露点范围 {}(0.1°C), 越界固件会回 err:OL", kDewRange));
  } else {
    link_.send_if_ready(dlpc::dew_point_command(v->value));
  }
}

}  // namespace app_gui
