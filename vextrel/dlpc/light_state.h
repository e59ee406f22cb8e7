// Whether the light engine's light may be on, as far as the link has seen:
// switched on by a command it wrote and not off since. The link asks before it
// lets a port go, so that a UV light is never left on with nobody watching.
// Pure bookkeeping, the clock passed in.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "vextrel/dlpc/frame_protocol.h"
#include "vextrel/dlpc/reply_pairing.h"

namespace dlpc {

class LightState {
 public:
  using Clock = std::chrono::steady_clock;

  // The board's own timer starts as the command arrives; the light counts as
  // off this long after the exposure's end.
  static constexpr std::chrono::milliseconds kTimerMargin{1000};

  // A command was written.
  void wrote(const CommandRef& command, Clock::time_point now);
  // The board answered `command` with `reply`.
  void answered(const CommandRef& command, const Frame& reply);

  // Whether the light may be on: a light-on was written and no light-off
  // confirmed since, and no timed exposure ran out meanwhile. A refused
  // light-on changes nothing: the light is as it was before it. Unanswered
  // commands count as obeyed.
  bool may_be_on(Clock::time_point now) const;
  // When the timed exposure now running ends, if one does.
  std::optional<Clock::time_point> exposure_end(Clock::time_point now) const;

 private:
  struct Light {
    bool on = false;
    std::optional<Clock::time_point> ends_at;  // of a timed exposure
  };
  Light light_;
  // The last light-on written, and the light as it was before it, for the
  // case that the board refuses it.
  std::uint64_t last_light_on_ = 0;
  Light before_last_light_on_;
};

}  // namespace dlpc
