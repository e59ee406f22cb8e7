// The windowed Windows program has no console: --dump and --edid-fields would
// print into nothing. It says so in a message box instead and ends with exit
// code 1; vextrel-cli.exe is the console form that prints them.
#pragma once

#include <string>

namespace entry {

// The box's title and its three lines of text.
inline constexpr const char* kConsoleRefusalTitle = "不支持";
std::string console_refusal_text();

// Shows the box over a hidden Tk root window and returns 1 once it is closed
// (also 1 when Tk cannot start: the answer is the same without the box).
int refuse_console_mode();

}  // namespace entry
