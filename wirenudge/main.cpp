// Wirenudge: writes and reads LT8619C receiver registers through an RP2040
// I2C injector on a USB serial port.
//   wirenudge [PORT]   (further arguments are ignored)
#include <cstdio>
#include <optional>
#include <string>

#include "support/tk/tk.h"
#include "wirenudge/wirenudge_gui.h"

int main(int argc, char** argv) {
  std::optional<std::string> default_port;
  if (argc > 1) default_port = argv[1];
  try {
    wirenudge::run_gui(default_port);
  } catch (const tk::TkError& e) {
    std::fprintf(stderr, "wirenudge: %s\n", e.what());
    return 1;
  }
  return 0;
}
