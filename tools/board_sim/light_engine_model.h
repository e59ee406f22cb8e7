// The light-engine board as the simulator plays it: what the gateway answers
// to each command, including the DLPC's start-up gate, the timed exposure and
// the late "ok" of M737. No I/O: the event loop feeds it commands and the
// clock, and sends what it returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace board_sim {

using Clock = std::chrono::steady_clock;

struct Reply {
  std::uint8_t type = 0xF0;
  std::string payload;
  bool silent = false;  // a scripted command that is never answered
  bool operator==(const Reply&) const = default;
};

struct ModelOptions {
  // How long after power-up (and after M888) the DLPC refuses M730 to M732.
  std::chrono::milliseconds startup_delay{0};
  // Canned replies: command text -> reply, checked before the built-in ones.
  std::map<std::string, Reply> script;
  int dmd_temp = 246;   // 0.1 °C
  int lamp_temp = 312;  // 0.1 °C
};

class LightEngineModel {
 public:
  LightEngineModel(ModelOptions options, Clock::time_point now);

  // The immediate replies to one command (none for M737 while an exposure
  // runs).
  std::vector<Reply> command(const std::string& cmd, Clock::time_point now);
  // Replies that fall due by `now` (the end of a timed exposure).
  std::vector<Reply> tick(Clock::time_point now);
  // When tick() next has something to do, if ever.
  std::optional<Clock::time_point> next_event() const;

  bool light_on() const { return light_on_; }
  int led_current() const { return led_; }

 private:
  bool starting(Clock::time_point now) const { return now < ready_at_; }

  ModelOptions options_;
  Clock::time_point ready_at_;
  bool light_on_ = false;
  int led_ = 100;
  bool tec_auto_ = true;
  int dew_point_ = 330;
  std::optional<Clock::time_point> exposure_end_;
  bool end_query_pending_ = false;  // M737 asked during the exposure
};

}  // namespace board_sim
