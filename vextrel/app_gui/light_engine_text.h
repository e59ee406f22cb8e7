// The light-engine panel's text rules, apart from any widget: which colour a
// status text takes, what a reply line says about temperatures, currents and
// the power supply, and how typed numbers are read. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app_gui {

// Status colours: connected, trouble, anything else.
inline constexpr const char* STATUS_OK = "#2FA574";
inline constexpr const char* STATUS_WARN = "#E07A3F";
inline constexpr const char* STATUS_IDLE = "gray60";

// The colour a status text is shown in: green for "已连接…", orange when it
// speaks of a failure, a loss, something missing, illegal or dropped.
const char* status_colour(std::string_view text);

// "24.6" for a received line holding "← okTL:246": the board reports
// temperatures in tenths of a degree. Nothing when the line holds none.
std::optional<std::string> temperature_of(std::string_view line);

// "电流 R:1200 G:1100 B:1000" for a received line holding
// "← okR1200G1100B1000", the digit runs as received; nothing otherwise.
std::optional<std::string> current_of(std::string_view line);

// What a power self-test step reads from its reply line: the text after
// "ok" (any case) with the raw-hex tail cut off; empty for a failed step or
// a reply that does not begin with "ok".
std::string pd_payload(bool ok, std::string_view line);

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

// `text` without the blanks around it.
std::string trimmed(std::string_view text);

// The power read-out for a measured voltage and current.
std::string power_text(double volts, double amps);

}  // namespace app_gui
