// Vextrel: the bring-up dashboard for the Vextrel HDMI to DLP adapter board.
#include <iostream>
#include <string>
#include <vector>

#include "support/console/console_output.h"
#include "vextrel/display/display_platform.h"
#include "vextrel/entry/hdmi_gui.h"

#ifdef VEXTREL_WINDOWED_BUILD
#include "vextrel/entry/console_refusal.h"
#endif

int main(int argc, char** argv) {
  // Comes first, before anything is written to the standard streams.
  support::prepare_console_output(support::Newlines::kPlatform);
  // Drops the program name, as the parser expects.
  const std::vector<std::string> args(argv + 1, argv + argc);
  entry::Environment env{display::system_display_platform(), std::cout, std::cerr};
#ifdef VEXTREL_WINDOWED_BUILD
  // In other builds this stays empty, and vextrel_main then prints the dump itself.
  env.console_refusal = entry::refuse_console_mode;
#endif
  return entry::vextrel_main(args, env);
}
