#include <fmt/format.h>

#include "vextrel/app_gui/app_constants.h"
#include "vextrel/app_gui/light_engine_text.h"
#include "vextrel/app_gui/power_card.h"
#include "vextrel/dlpc/board_replies.h"

namespace app_gui {

namespace {

// A step that hears nothing within this time fails; counted from queueing the
// command, so the worker's queue delay is included.
constexpr int kStepTimeoutMs = 3000;
// The steps: M301 for the protocol chip, then M302 for the FPDO read-out.
constexpr std::size_t kProtocolStep = 0;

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
  // At least 60x26; a longer protocol name widens the chip rather than being
  // cut.
  interp_.call({"grid", "columnconfigure", chip_box, "0", "-minsize", kit_.pad(60)});
  interp_.call({"grid", "rowconfigure", chip_box, "0", "-minsize", kit_.pad(26)});
  chip_ = chip_box + ".pd";
  kit_.chip(chip_, "PD", kit::Surface::kCard,
            {.fill = CHIP_IDLE, .text = CHIP_IDLE_TEXT, .radius = 6});
  interp_.call({chip_, "configure", "-anchor", "center", "-justify", "center"});
  interp_.call({"grid", chip_, "-row", "0", "-column", "0", "-sticky", "nsew"});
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
  if (testing()) return;  // one self-test at a time
  std::vector<dlpc::Step> steps;
  for (const char* command : {"M301", "M302"}) {
    steps.push_back({command, dlpc::is_ok_reply, std::chrono::milliseconds(kStepTimeoutMs)});
  }
  run_.emplace(std::move(steps), dlpc::StepRun::OnFailure::kStop);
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
  const dlpc::Step* step = run_->due();
  if (!step) {
    link_.log("电源自检: 完成");
    return;
  }
  // The link waits as long for the reply as the step does, so a reply inside
  // the step's time is the step's.
  const auto id = link_.send(step->command, step->timeout);
  if (!id) {
    step_done(*run_->refused());
    return;
  }
  run_->sent(*id, dlpc::StepRun::Clock::now());
  step_timer_ = interp_.after(kStepTimeoutMs, [this] {
    // Tk's clock and the steady clock may differ by a hair: the timer is
    // the step's time-out.
    if (const auto deadline = run_->deadline()) {
      if (const auto result = run_->tick(*deadline)) step_done(*result);
    }
  });
}

void PowerCard::forget_board() {
  if (testing()) {
    step_timer_.cancel();
    run_.reset();
    link_.log("电源自检: 串口已重新连接, 序列中止");
  }
  reset_chip();
}

void PowerCard::on_reply(std::uint64_t answers, const dlpc::Frame& frame) {
  if (!run_) return;
  if (const auto result = run_->reply(answers, frame)) step_done(*result);
}

void PowerCard::on_no_reply(std::uint64_t id) {
  if (!run_) return;
  if (const auto result = run_->gave_up(id)) step_done(*result);
}

void PowerCard::step_done(const dlpc::StepResult& result) {
  step_timer_.cancel();
  const bool ok = result.passed();
  const std::string payload = ok ? dlpc::pd_payload(*result.reply) : std::string();
  if (result.index == kProtocolStep) {
    kit_.set_chip_colours(chip_, ok ? CHIP_OK : CHIP_ERR, "#FFFFFF");
    interp_.call({chip_, "configure", "-text", ok && !payload.empty() ? payload : "PD"});
  } else {
    if (const auto text = dlpc::fpdo_text(ok, payload)) interp_.set_var(kFpdoVar, *text);
  }
  if (ok) {
    next_step();
    return;
  }
  const char* why = result.verdict == dlpc::Verdict::kFailed    ? "应答错误"
                    : result.verdict == dlpc::Verdict::kNotSent ? "命令未发出"
                                                                : "超时无应答";
  link_.log(fmt::format("电源自检: {}, 序列中止", why));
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
