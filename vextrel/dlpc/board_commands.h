// What the program sends to the light-engine board, as data the dashboard
// and the simulator share: the preset buttons and the ranges of the values
// the board accepts.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "vextrel/dlpc/frame_protocol.h"

namespace dlpc {

struct Preset {
  std::string_view name;     // shown on the button
  std::string_view command;  // sent as is
};

inline constexpr std::array<Preset, 13> PRESETS = {{
    {"开光机", "M730S0"},        // light on; needs the DLPC ready
    {"关光机", "M730S1"},        // light off; stops a running exposure timer
    {"设光强", "M731S100"},      // all three LED channels, 54..800, read back and compared
    {"查电流", "M732"},          // the three channel currents
    {"查DMD温度", "M201"},       // DMD temperature, "okTL:{0.1 °C}"
    {"查LAMP温度", "M202"},      // lamp temperature
    {"查投光结束", "M737"},      // during a timed exposure: "ok" only when it has ended
    {"查版本", "M999"},          // "okv{version}"
    {"握手", "M1"},              // "ok"
    {"TEC自动控温开", "M7S0"},   // automatic (PID) TEC control on
    {"TEC自动控温关", "M7S1"},   // and off
    {"凝露点33.0°C", "M8S330"},  // TEC dew point in 0.1 °C, 200..350
    {"软件重启", "M888"},        // "ok", then the board restarts
}};

// The command of the preset named `name`; empty for a name not in the list
// (a compile-time lookup where the name is a constant).
constexpr std::string_view preset_command(std::string_view name) {
  for (const Preset& p : PRESETS)
    if (p.name == name) return p.command;
  return {};
}

// LED current value of M731S{v}.
inline constexpr int LED_MIN = 54;
inline constexpr int LED_MAX = 800;
// TEC dew point of M8S{v}, in 0.1 °C.
inline constexpr int DEW_MIN = 200;
inline constexpr int DEW_MAX = 350;

// "54-800": a range as the messages and labels write it.
inline std::string range_text(int lo, int hi) {
  return std::to_string(lo) + "-" + std::to_string(hi);
}

// The commands the sliders send, from values already checked.
inline std::string led_current_command(long long value) {
  return "M731S" + std::to_string(value);
}
inline std::string dew_point_command(long long value) {
  return "M8S" + std::to_string(value);
}
// Light on for `ms` milliseconds as typed (digits, no sign); 0 or less, or
// nothing: light on without a timer.
inline std::string timed_light_command(const std::string& ms) {
  return ms.empty() ? "M730S0" : "M730S0T" + ms;
}

// What a command is to the link, from its text as the board receives it
// (white space around it removed, as build_frame does) in upper case, however
// it was typed: "m730s1 " is the light-off command.
std::string command_key(std::string_view cmd);

// M730S1, exactly: the light off, and a running exposure stopped.
bool is_light_off(std::string_view cmd);
// M730S0 and M730S0T{ms}: the light on, with or without a timer.
bool is_light_on(std::string_view cmd);
// The timer of a light-on command, M730S0T{ms}; none without one (or with a
// timer the board would refuse).
std::optional<std::chrono::milliseconds> exposure_time(std::string_view cmd);
// M737: during a timed exposure the board answers it only when the light
// goes off, which may be minutes later.
bool is_exposure_end_query(std::string_view cmd);

// Whether `reply` can be the board's answer to `cmd`. The replies carry no
// command; where the board's answer has a form of its own (a temperature for
// M201 and M202, the currents for M732, the version for M999, a plain "ok"
// for the light-off and the end-of-exposure query) only a reply of that form,
// or a failure reply, can answer it. Any other command can be answered by any
// reply.
bool may_answer(std::string_view cmd, const Frame& reply);

}  // namespace dlpc
