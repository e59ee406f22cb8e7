// The power-check card of the light-engine column: a two-step USB Power
// Delivery self-test (M301 asks which PD protocol the supply negotiated,
// M302 which fixed PDO it offers), shown as a coloured chip and a read-out,
// plus the power read-out. UI thread only: replies come from the column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vextrel/app_gui/link_outlet.h"
#include "vextrel/app_gui/panel_shell.h"
#include "vextrel/dlpc/frame_protocol.h"
#include "vextrel/dlpc/step_run.h"

namespace app_gui {

class PowerCard {
 public:
  static constexpr const char* kFpdoVar = "::vextrel_fpdo";
  static constexpr const char* kPowerVar = "::vextrel_pwr";

  // Builds the card's widgets into `content`.
  PowerCard(PanelShell& shell, LinkOutlet& link, const std::string& content);
  PowerCard(const PowerCard&) = delete;
  PowerCard& operator=(const PowerCard&) = delete;

  // The protocol chip, for tests.
  const std::string& chip() const { return chip_; }

  // 电源自检: one self-test at a time.
  void run_selftest();
  // Whether a self-test runs.
  bool testing() const { return run_ && !run_->over(); }
  // A reply frame from the board and the command it answers; only a step's
  // own reply ends it.
  void on_reply(std::uint64_t answers, const dlpc::Frame& frame);
  // The link gave command `id` up without a reply.
  void on_no_reply(std::uint64_t id);
  // The board may have changed: a self-test still running ends, and the chip
  // and the FPDO read-out go back to their placeholders.
  void forget_board();
  // 功率检测.
  void query_power();
  // The power read-out, once the board can measure it.
  void show_power(double volts, double amps);
  void stop() { step_timer_.cancel(); }

 private:
  void reset_chip();
  void next_step();
  // A step's end, shown and logged; the next step goes when it passed.
  void step_done(const dlpc::StepResult& result);

  PanelShell& shell_;
  tk::Interp& interp_;
  kit::Kit& kit_;
  LinkOutlet& link_;
  std::string chip_;
  // The self-test under way, or the last one.
  std::optional<dlpc::StepRun> run_;
  tk::Timer step_timer_;
};

}  // namespace app_gui
