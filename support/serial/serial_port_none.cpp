// Builds without serial-port support: nothing to list, nothing opens.
#include "support/serial/serial_port.h"

namespace serial {

const bool HAS_SERIAL = false;

std::vector<PortInfo> list_ports() {
  return {};
}

std::unique_ptr<Port> open_port(const Settings&, std::chrono::milliseconds) {
  throw SerialError("serial-port support is not built in");
}

}  // namespace serial
