// Link defaults of the light-engine board's RS485 port.
#pragma once

namespace dlpc {

// The board's serial rate; 8 data bits, no parity, one stop bit.
inline constexpr int DEFAULT_BAUD = 115200;

}  // namespace dlpc
