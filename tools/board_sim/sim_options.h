// board-sim's command line: the options, their checks and the usage text.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace board_sim {

struct SimOptions {
  bool injector = false;     // play the RP2040 I2C injector instead of the board
  bool fail_writes = false;  // injector: every write fails after its retries
  bool drop = false;         // injector: every command is dropped (bus never idle)
  std::string link;          // also make this path a symbolic link to the terminal
  std::chrono::milliseconds reply_delay{0};
  std::chrono::milliseconds startup_delay{0};
  bool no_reply = false;
  bool noise = false;
  bool split = false;
  std::string script;  // canned replies (script_file.h)
};

// The longest delay taken: a day is far beyond any test, and keeps
// "now + delay" well inside the steady clock's range.
inline constexpr long long kMaxDelayMs = 24LL * 60 * 60 * 1000;

struct CommandLine {
  SimOptions options;
  bool help = false;  // -h or --help: print the usage to standard output and stop
  std::string error;  // a usage error in words for the user; empty when there is none
};

// Reads the arguments (without the program name). The first problem found
// wins: an unknown option, a missing value, a delay that is not a whole number
// of milliseconds from 0 to kMaxDelayMs.
CommandLine parse_command_line(std::span<const std::string> args);

// The usage text, ending with a newline.
std::string_view usage_text();

}  // namespace board_sim
