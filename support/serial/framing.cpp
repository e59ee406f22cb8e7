// Settings as the programs hold them, mapped to what a port is opened with.
#include <limits>

#include "support/serial/serial_port.h"

namespace serial {

Framing framing_of(const Settings& settings) {
  if (settings.baud > std::numeric_limits<int>::max() ||
      settings.baud < std::numeric_limits<int>::min()) {
    throw SerialError("invalid baud rate");
  }
  const Settings opened = as_opened(settings);
  Framing out;
  // Rates that fit are passed on as they are: the library (or the system)
  // names the ones it cannot set.
  out.baud = static_cast<int>(settings.baud);
  out.data_bits = static_cast<int>(opened.bytesize);
  out.parity = opened.parity == "E"   ? Parity::kEven
               : opened.parity == "O" ? Parity::kOdd
                                      : Parity::kNone;
  out.stop_bits = static_cast<int>(opened.stopbits);
  return out;
}

Settings as_opened(const Settings& settings) {
  Settings out = settings;
  if (out.bytesize < 5 || out.bytesize > 8) out.bytesize = 8;
  // assign(1, 'N'), not = "N": GCC 12 at -O3 warns wrongly (-Wrestrict) on
  // assigning a literal here.
  if (out.parity != "E" && out.parity != "O") out.parity.assign(1, 'N');
  if (out.stopbits != 2) out.stopbits = 1;
  return out;
}

}  // namespace serial
