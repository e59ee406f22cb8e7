// Settings as the programs hold them, mapped to what a port is opened with.
#include <limits>

#include "support/serial/serial_port.h"

namespace serial {

Framing framing_of(const Settings& settings) {
  if (settings.baud > std::numeric_limits<int>::max() ||
      settings.baud < std::numeric_limits<int>::min()) {
    throw SerialError("invalid baud rate");
  }
  Framing out;
  // Rates that fit are passed on as they are: the library (or the system)
  // names the ones it cannot set.
  out.baud = static_cast<int>(settings.baud);
  out.data_bits =
      settings.bytesize >= 5 && settings.bytesize <= 8 ? static_cast<int>(settings.bytesize) : 8;
  out.parity = settings.parity == "E"   ? Parity::kEven
               : settings.parity == "O" ? Parity::kOdd
                                        : Parity::kNone;
  out.stop_bits = settings.stopbits == 2 ? 2 : 1;
  return out;
}

}  // namespace serial
