// Vextrel: the bring-up dashboard for the Vextrel HDMI to DLP adapter board.
#include <iostream>
#include <string>
#include <vector>

#include "support/console/console_output.h"
#include "vextrel/display/display_platform.h"
#include "vextrel/entry/hdmi_gui.h"

int main(int argc, char** argv) {
  support::prepare_console_output(support::Newlines::kPlatform);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const entry::Environment env{display::system_display_platform(), std::cout, std::cerr};
  return entry::vextrel_main(args, env);
}
