// The power-check card: a two-step USB Power Delivery self-test (M301 asks
// which PD protocol the supply negotiated, M302 which fixed PDO it offers),
// shown as a coloured chip and a read-out, plus the power read-out.
//
// UI thread only: replies arrive through the light-engine poll.
#include <fmt/format.h>

#include "vextrel/app_gui/app.h"
#include "vextrel/app_gui/light_engine_text.h"

namespace app_gui {

namespace {

// A step that hears nothing within this time fails; counted from queueing the
// command, so the worker's queue delay is included.
constexpr int kStepTimeoutMs = 3000;

}  // namespace

void App::_build_power_card(const std::string& content) {
  const std::string test = content + ".test";
  kit_->frame(test, kit::Surface::kCard);
  interp_.call({"pack", test, "-fill", "x"});
  kit_->button(test + ".run", "电源自检", kit::Surface::kCard, {.width = 90},
               [this] { _pd_selftest(); });
  interp_.call({"pack", test + ".run", "-side", "left"});
  kit_->label(test + ".label", "协议:", kit::Surface::kCard);
  interp_.call({"pack", test + ".label", "-side", "left", "-padx", kit_->pad(10, 4)});
  const std::string chip_box = test + ".chip";
  kit_->frame(chip_box, kit::Surface::kCard);
  interp_.call({chip_box, "configure", "-width", kit_->pad(60), "-height", kit_->pad(26)});
  interp_.call({"pack", "propagate", chip_box, "0"});
  chip_pd = chip_box + ".pd";
  kit_->chip(chip_pd, "PD", CHIP_IDLE, CHIP_IDLE_TEXT, kit::Surface::kCard);
  interp_.call({"pack", chip_pd, "-fill", "both", "-expand", "1"});
  interp_.call({"pack", chip_box, "-side", "left"});
  interp_.set_var(var_fpdo, "FPDO: —");
  kit_->label_var(test + ".fpdo", var_fpdo, kit::Surface::kCard, {.text = "#3B8ED0"});
  interp_.call({test + ".fpdo", "configure", "-anchor", "w"});
  interp_.call({"pack", test + ".fpdo", "-side", "left", "-padx", kit_->pad(12, 0), "-fill", "x",
                "-expand", "1"});

  const std::string power = content + ".power";
  kit_->frame(power, kit::Surface::kCard);
  interp_.call({"pack", power, "-fill", "x", "-pady", kit_->pad(6, 0)});
  kit_->button(power + ".query", "功率检测", kit::Surface::kCard, {.width = 90},
               [this] { _pwr_query(); });
  interp_.call({"pack", power + ".query", "-side", "left"});
  interp_.set_var(var_pwr, "电压: —   电流: —   功率: —");
  _readout(power + ".value", var_pwr, 110, 28);
  interp_.call({"pack", power + ".value", "-side", "left", "-fill", "x", "-expand", "1", "-padx",
                kit_->pad(8, 0)});
}

void App::_pd_selftest() {
  if (!dlpc->is_connected()) {
    _dlpc_refuse("未连接串口");
    return;
  }
  if (!_pd_seq.empty()) return;  // one self-test at a time
  _pd_seq = {{"M301", "pd"}, {"M302", "fpdo"}};
  _pd_chip_reset();
  _dlpc_log("电源自检: 开始");
  _pd_step_next();
}

void App::_pd_chip_reset() {
  kit_->set_chip_colours(chip_pd, CHIP_IDLE, CHIP_IDLE_TEXT);
  interp_.call({chip_pd, "configure", "-text", "PD"});
  interp_.set_var(var_fpdo, "FPDO: —");
}

void App::_pd_step_next() {
  if (_pd_seq.empty()) {
    _dlpc_log("电源自检: 完成");
    return;
  }
  dlpc->send(_pd_seq.front().first);
  _pd_timer = interp_.after(kStepTimeoutMs, [this] { _pd_step_done(std::nullopt); });
}

void App::_pd_on_reply(const dlpc::Frame& frame) {
  _pd_step_done(frame);
}

void App::_pd_step_done(const std::optional<dlpc::Frame>& reply) {
  if (_pd_seq.empty()) return;  // a late reply or a stale time-out
  _pd_timer.cancel();
  const std::string kind = _pd_seq.front().second;
  _pd_seq.erase(_pd_seq.begin());
  const bool ok = reply && is_ok_reply(*reply);
  const std::string payload = ok ? pd_payload(*reply) : std::string();
  if (kind == "pd") {
    kit_->set_chip_colours(chip_pd, ok ? CHIP_OK : CHIP_ERR, "#FFFFFF");
    interp_.call({chip_pd, "configure", "-text", ok && !payload.empty() ? payload : "PD"});
  } else if (kind == "fpdo") {
    if (const auto text = fpdo_text(ok, payload)) interp_.set_var(var_fpdo, *text);
  }
  if (ok) {
    _pd_step_next();
    return;
  }
  _pd_seq.clear();
  _dlpc_log(fmt::format("电源自检: {}, 序列中止", reply ? "应答错误" : "超时无应答"));
}

void App::_pwr_query() {
  if (!dlpc->is_connected()) {
    _dlpc_refuse("未连接串口");
    return;
  }
  // The board has no power-measurement command yet; _pwr_update shows one
  // once it does.
  _dlpc_log("功率检测: 命令待固件实现");
}

void App::_pwr_update(double volts, double amps) {
  interp_.set_var(var_pwr, power_text(volts, amps));
}

}  // namespace app_gui
