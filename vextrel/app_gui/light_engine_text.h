// The light-engine panel's rules, apart from any widget: what a reply says
// about temperatures, currents and the power supply, and how typed numbers
// are read. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vextrel/dlpc/frame_protocol.h"

namespace app_gui {

// Status colours: connected, trouble, anything else.
inline constexpr const char* STATUS_OK = "#2FA574";
inline constexpr const char* STATUS_WARN = "#E07A3F";
inline constexpr const char* STATUS_IDLE = "gray60";

// Whether a reply passes a step that expects success: the success type
// with an "ok…" payload (or none).
bool is_ok_reply(const dlpc::Frame& frame);

// "24.6" for a reply "okTL:246": the board reports temperatures in tenths of
// a degree. Nothing for any other reply.
std::optional<std::string> temperature_of(const dlpc::Frame& frame);

// "电流 R:1200 G:1100 B:1000" for a reply "okR1200G1100B1000…", the digit
// runs as received; nothing otherwise.
std::optional<std::string> current_of(const dlpc::Frame& frame);

// What a passed power self-test step reads from its reply: the text after
// "ok" (any case); empty when there is none.
std::string pd_payload(const dlpc::Frame& frame);

// The fixed-PDO read-out for a step's result: "FPDO: 20V / 3.25A (65W)",
// "FPDO: 应答错误", "FPDO: {payload}", or nothing to leave it as it is.
std::optional<std::string> fpdo_text(bool ok, std::string_view payload);

// A number in its shortest form: at most six significant digits and no
// trailing zeros (20.0 -> "20", 3.25 -> "3.25").
std::string shortest_number(double v);

// The nearest whole number, halves to the even neighbour (2.5 -> 2).
long long round_half_even(double v);

// A whole decimal number typed by the user, blanks around it allowed.
struct WholeNumber {
  long long value = 0;  // saturated at the type's limits for huge numbers
  std::string text;     // the number as written back: no "+", no leading zeros
};
std::optional<WholeNumber> parse_whole(std::string_view text);

// The power read-out for a measured voltage and current.
std::string power_text(double volts, double amps);

}  // namespace app_gui
