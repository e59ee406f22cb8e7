#include "vextrel/dlpc/light_state.h"

#include "vextrel/dlpc/board_commands.h"

namespace dlpc {

void LightState::wrote(const CommandRef& command, Clock::time_point now) {
  if (!is_light_on(command.cmd)) return;
  on_ = true;
  last_light_on_ = command.id;
  // A timer the board would refuse still counts as light on until answered.
  const auto timer = exposure_time(command.cmd);
  ends_at_ = timer && *timer > std::chrono::milliseconds(0)
                 ? std::optional<Clock::time_point>(now + *timer)
                 : std::nullopt;
}

void LightState::answered(const CommandRef& command, const Frame& reply) {
  const bool success = reply.type_code == TYPE_OK;
  if (is_light_off(command.cmd) && success) {
    on_ = false;
    ends_at_.reset();
  } else if (is_light_on(command.cmd) && !success && command.id == last_light_on_) {
    on_ = false;  // refused, the DLPC still starting for one: the light stayed off
    ends_at_.reset();
  } else if (is_exposure_end_query(command.cmd) && ends_at_ && success) {
    on_ = false;  // answered at the end of the exposure, the light off
    ends_at_.reset();
  }
}

bool LightState::may_be_on(Clock::time_point now) const {
  if (!on_) return false;
  return !ends_at_ || now < *ends_at_ + kTimerMargin;
}

std::optional<LightState::Clock::time_point> LightState::exposure_end(Clock::time_point now) const {
  if (!may_be_on(now)) return std::nullopt;
  return ends_at_;
}

}  // namespace dlpc
