#include "vextrel/dlpc/light_state.h"

#include "vextrel/dlpc/board_commands.h"

namespace dlpc {

void LightState::wrote(const CommandRef& command, Clock::time_point now) {
  if (!is_light_on(command.cmd)) return;
  last_light_on_ = command.id;
  before_last_light_on_ = light_;
  // A timer the board would refuse still counts as light on until answered.
  const auto timer = exposure_time(command.cmd);
  light_ = {true, timer && *timer > std::chrono::milliseconds(0)
                      ? std::optional<Clock::time_point>(now + *timer)
                      : std::nullopt};
}

void LightState::answered(const CommandRef& command, const Frame& reply) {
  const bool success = reply.type_code == TYPE_OK;
  if (is_light_off(command.cmd) && success) {
    light_ = {};
  } else if (is_light_on(command.cmd) && !success && command.id == last_light_on_) {
    // Refused (the DLPC still starting, a timer it cannot take): the light is
    // as it was before.
    light_ = before_last_light_on_;
  } else if (is_exposure_end_query(command.cmd) && light_.ends_at && success) {
    light_ = {};  // answered at the end of the exposure, the light off
  }
}

bool LightState::may_be_on(Clock::time_point now) const {
  if (!light_.on) return false;
  return !light_.ends_at || now < *light_.ends_at + kTimerMargin;
}

std::optional<LightState::Clock::time_point> LightState::exposure_end(Clock::time_point now) const {
  if (!may_be_on(now)) return std::nullopt;
  return light_.ends_at;
}

}  // namespace dlpc
