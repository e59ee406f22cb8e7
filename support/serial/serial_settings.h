// The settings of one serial connection as the programs name them: the port
// and its framing. The slot file remembers them (config::SERIAL_CFG), the
// light-engine worker compares the wanted ones with the open ones, and
// open_port opens a port by them. Plain data: it exists in builds without
// serial support too.
#pragma once

#include <string>

namespace serial {

struct Settings {
  std::string port;  // "COM9", "/dev/ttyUSB0"
  // Whole numbers as wide as the slot file may hold them, so a value read
  // from the file is written back unchanged; open_port maps them to what a
  // port accepts (framing_of).
  long long baud = 115200;   // the light-engine board's rate
  long long bytesize = 8;    // data bits
  std::string parity = "N";  // "N" none, "E" even, "O" odd; anything else is kept as given
  long long stopbits = 1;
  bool operator==(const Settings&) const = default;
};

}  // namespace serial
