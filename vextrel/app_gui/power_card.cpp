/*
 * Builds the self-test row and the power row, then drives the self-test as a small queue.
 * run_selftest() fills steps_, and next_step() sends the front command and arms the time-out.
 * step_done(), reached from on_reply() or from that timer, removes the step, shows its result and
 * either moves on or aborts. steps_ is also the busy flag, so a run has to end with it empty
 * before another can start.
 */
#include <fmt/format.h>

#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/light_engine_text.h"
#include "vextrel/app_gui/power_card.h"

namespace app_gui {

namespace {

// A step that hears nothing within this time fails; counted from queueing the
// command, so the worker's queue delay is included.
constexpr int kStepTimeoutMs = 3000;

}  // namespace

PowerCard::PowerCard(PanelShell& shell, LinkOutlet& link, const std::string& content)
    : shell_(shell), interp_(shell.interp()), kit_(shell.kit()), link_(link) {
  const std::string test = content + ".test";
  kit_.frame(test, kit::Surface::kCard);
  interp_.call({"pack", test, "-fill", "x"});
  kit_.button(test + ".run", "电源自检", kit::Surface::kCard, {.width = 90},
              [this] { run_selftest(); });
  interp_.call({"pack", test + ".run", "-side", "left"});
  kit_.label(test + ".label", "协议:", kit::Surface::kCard);
  interp_.call({"pack", test + ".label", "-side", "left", "-padx", kit_.pad(10, 4)});
  const std::string chip_box = test + ".chip";
  kit_.frame(chip_box, kit::Surface::kCard);
  // The chip sits in a box of fixed size. With propagation turned off below, a long protocol name
  // cannot stretch the box and push the read-out beside it.
  interp_.call({chip_box, "configure", "-width", kit_.pad(60), "-height", kit_.pad(26)});
  interp_.call({"pack", "propagate", chip_box, "0"});
  chip_ = chip_box + ".pd";
  kit_.chip(chip_, "PD", kit::Surface::kCard, {.fill = CHIP_IDLE, .text = CHIP_IDLE_TEXT});
  interp_.call({"pack", chip_, "-fill", "both", "-expand", "1"});
  interp_.call({"pack", chip_box, "-side", "left"});
  interp_.set_var(kFpdoVar, "FPDO: —");
  kit_.label_var(test + ".fpdo", kFpdoVar, kit::Surface::kCard, {.text = "#3B8ED0"});
  interp_.call({test + ".fpdo", "configure", "-anchor", "w"});
  interp_.call({"pack", test + ".fpdo", "-side", "left", "-padx", kit_.pad(12, 0), "-fill", "x",
                "-expand", "1"});

  const std::string power = content + ".power";
  kit_.frame(power, kit::Surface::kCard);
  interp_.call({"pack", power, "-fill", "x", "-pady", kit_.pad(6, 0)});
  kit_.button(power + ".query", "功率检测", kit::Surface::kCard, {.width = 90},
              [this] { query_power(); });
  interp_.call({"pack", power + ".query", "-side", "left"});
  interp_.set_var(kPowerVar, "电压: —   电流: —   功率: —");
  shell_.readout(power + ".value", kPowerVar, 110, 28);
  interp_.call({"pack", power + ".value", "-side", "left", "-fill", "x", "-expand", "1", "-padx",
                kit_.pad(8, 0)});
}

void PowerCard::run_selftest() {
  if (!link_.ready()) return;
  if (!steps_.empty()) return;  // one self-test at a time
  // The second member is the kind that step_done() uses to choose the widget to update, so it must
  // match one of the names tested there.
  steps_ = {{"M301", "pd"}, {"M302", "fpdo"}};
  reset_chip();
  link_.log("电源自检: 开始");
  next_step();
}

void PowerCard::reset_chip() {
  kit_.set_chip_colours(chip_, CHIP_IDLE, CHIP_IDLE_TEXT);
  interp_.call({chip_, "configure", "-text", "PD"});
  interp_.set_var(kFpdoVar, "FPDO: —");
}

void PowerCard::next_step() {
  // Reached with no steps left only after the last one succeeded, since a failed step returns
  // without coming here.
  if (steps_.empty()) {
    link_.log("电源自检: 完成");
    return;
  }
  link_.send(steps_.front().first);
  step_timer_ = interp_.after(kStepTimeoutMs, [this] { step_done(std::nullopt); });
}

void PowerCard::on_reply(const dlpc::Frame& frame) {
  step_done(frame);
}

void PowerCard::step_done(const std::optional<dlpc::Frame>& reply) {
  // Replies are matched to steps by order alone; the frame is not compared with the command sent.
  if (steps_.empty()) return;  // a late reply or a stale time-out
  // After a reply the time-out is still pending; dropped here, it cannot end the step that
  // follows.
  step_timer_.cancel();
  // A copy, because the erase below destroys the string.
  const std::string kind = steps_.front().second;
  steps_.erase(steps_.begin());
  const bool ok = reply && is_ok_reply(*reply);
  // Stays empty on an error or a time-out, so the branches below need not look at the reply again.
  const std::string payload = ok ? pd_payload(*reply) : std::string();
  if (kind == "pd") {
    kit_.set_chip_colours(chip_, ok ? CHIP_OK : CHIP_ERR, "#FFFFFF");
    interp_.call({chip_, "configure", "-text", ok && !payload.empty() ? payload : "PD"});
  } else if (kind == "fpdo") {
    // Without a text the read-out keeps the dash that reset_chip() put there.
    if (const auto text = fpdo_text(ok, payload)) interp_.set_var(kFpdoVar, *text);
  }
  if (ok) {
    next_step();
    return;
  }
  // If M301 fails, M302 is never sent. Clearing the queue also lets the button start a new run.
  steps_.clear();
  link_.log(fmt::format("电源自检: {}, 序列中止", reply ? "应答错误" : "超时无应答"));
}

void PowerCard::query_power() {
  if (!link_.ready()) return;
  // The board has no power-measurement command yet; show_power() shows one
  // once it does.
  link_.log("功率检测: 命令待固件实现");
}

void PowerCard::show_power(double volts, double amps) {
  interp_.set_var(kPowerVar, power_text(volts, amps));
}

}  // namespace app_gui
