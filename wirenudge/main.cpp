// Wirenudge: writes and reads LT8619C receiver registers through an RP2040
// I2C injector on a USB serial port.
//   wirenudge [-h] [PORT]   (arguments after PORT are ignored)
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "support/tk/tk.h"
#include "wirenudge/wirenudge_gui.h"

namespace {

constexpr const char* kUsage =
    "usage: wirenudge [-h] [PORT]\n"
    "Opens the register injector window; PORT (for example /dev/ttyACM0 or COM5)\n"
    "is put into its port box.\n";

}  // namespace

int main(int argc, char** argv) {
  // Options are looked at before Tk starts, so help works without a display.
  std::optional<std::string> default_port;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.starts_with("-")) {
      std::fprintf(stderr, "wirenudge: unknown option '%s'\n%s", argv[i], kUsage);
      return 2;
    }
    default_port = std::string(arg);
    break;  // whatever follows the port is ignored, options included
  }
  try {
    wirenudge::run_gui(default_port);
  } catch (const tk::TkError& e) {
    std::fprintf(stderr, "wirenudge: %s\n", e.what());
    return 1;
  }
  return 0;
}
