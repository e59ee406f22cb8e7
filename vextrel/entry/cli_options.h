// The main program's command line: long options only, unique prefixes,
// "--opt value" or "--opt=value", choices and integers checked up front.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vextrel/config/config.h"
#include "vextrel/dlpc/frame_protocol.h"

namespace entry {

struct Options {
  bool dump = false;
  bool edid_fields = false;
  std::optional<std::string> test_pattern;
  std::string area{config::DEFAULT_AREA};
  long long monitor = 1;
  long long seconds = 0;
  std::optional<std::string> port;
  long long baud = dlpc::DEFAULT_BAUD;
  std::optional<std::vector<std::string>> dlpc_cmds;  // every --dlpc-cmd, in order
};

// What parsing decided: options to run with, or text to print and an exit
// code (0 after --help, 2 after a usage error).
struct ParseResult {
  std::optional<Options> options;
  int exit_code = 0;
  std::string out;  // help text
  std::string err;  // usage and error text
};

// `args` without the program name; `prog` is the name shown in the usage.
ParseResult parse_command_line(const std::vector<std::string>& args, const std::string& prog);

// The full help text (as --help prints it).
std::string help_text(const std::string& prog);

}  // namespace entry
