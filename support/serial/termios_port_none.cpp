// Windows has no pseudo-terminals: every port goes through libserialport.
#include "support/serial/termios_port.h"

namespace serial {

bool is_pseudo_terminal(const std::string&) {
  return false;
}

void check_port_exists(const std::string&) {}

std::unique_ptr<Port> open_termios_port(const Settings&, std::chrono::milliseconds) {
  throw SerialError("pseudo-terminals are not supported on this platform");
}

}  // namespace serial
