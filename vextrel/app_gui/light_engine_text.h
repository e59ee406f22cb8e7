// The light-engine panel's rules, apart from any widget: the status colours,
// how typed numbers are read and how a power reading is shown. What the
// board's replies say is the link's own (vextrel/dlpc/board_replies.h). Pure
// functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app_gui {

// Status colours: connected, trouble, anything else.
inline constexpr const char* STATUS_OK = "#2FA574";
inline constexpr const char* STATUS_WARN = "#E07A3F";
inline constexpr const char* STATUS_IDLE = "gray60";

// The serial log's first line: the frame layouts, and the README section
// that lists every command with its replies.
inline constexpr const char* FRAME_FORMAT_LINE =
    "帧格式: D5 01 LEN <命令> CRC / B5 TYPE LEN <payload> CRC, 累加和校验; 全部命令见 "
    "README\"光机控制\"";

// A whole decimal number typed by the user, blanks around it allowed.
struct WholeNumber {
  long long value = 0;  // saturated at the type's limits for huge numbers
  std::string text;     // the number as written back: no "+", no leading zeros
};
std::optional<WholeNumber> parse_whole(std::string_view text);

// The power read-out for a measured voltage and current.
std::string power_text(double volts, double amps);

}  // namespace app_gui
