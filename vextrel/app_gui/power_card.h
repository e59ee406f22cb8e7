// The power-check card of the light-engine column: a two-step USB Power
// Delivery self-test (M301 asks which PD protocol the supply negotiated,
// M302 which fixed PDO it offers), shown as a coloured chip and a read-out,
// plus the power read-out. UI thread only: replies come from the column.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vextrel/app_gui/link_outlet.h"
#include "vextrel/app_gui/panel_shell.h"
#include "vextrel/dlpc/frame_protocol.h"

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
  // Whether a self-test waits for a reply.
  bool testing() const { return !steps_.empty(); }
  // A reply frame from the board, in the order they came.
  void on_reply(const dlpc::Frame& frame);
  // 功率检测.
  void query_power();
  // The power read-out, once the board can measure it.
  void show_power(double volts, double amps);
  void stop() { step_timer_.cancel(); }

 private:
  void reset_chip();
  void next_step();
  // A step's end: its reply, or none when it timed out.
  void step_done(const std::optional<dlpc::Frame>& reply);

  PanelShell& shell_;
  tk::Interp& interp_;
  kit::Kit& kit_;
  LinkOutlet& link_;
  std::string chip_;
  // The self-test's steps still to run, as (command, kind).
  std::vector<std::pair<std::string, std::string>> steps_;
  tk::Timer step_timer_;
};

}  // namespace app_gui
