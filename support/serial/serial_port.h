// Serial ports: listing, and one open port with a read time-out. Real ports
// go through libserialport; on POSIX, pseudo-terminals (virtual ports, our
// board simulator) are opened with termios directly, since libserialport only
// knows devices it finds in sysfs.
//
// A Port belongs to one thread at a time. Failures throw SerialError carrying
// the library's (or the system's) error text.
//
// A port is opened for this program alone, as Windows always does: on POSIX a
// port that another program holds is refused with "{port} 已被其他程序占用",
// so two programs never take each other's replies off the line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/serial/serial_settings.h"

namespace serial {

// Whether this build has serial-port support (libserialport found at build
// time). Without it, list_ports is empty and open_port always fails.
extern const bool HAS_SERIAL;

struct PortInfo {
  std::string device;         // "COM9", "/dev/ttyUSB0"
  std::string description;    // may be empty
  std::string location;       // USB bus and address, may be empty
  std::string serial_number;  // may be empty
};

enum class Parity { kNone, kEven, kOdd };

// What a port is really opened with.
struct Framing {
  int baud = 115200;
  int data_bits = 8;  // 5 to 8
  Parity parity = Parity::kNone;
  int stop_bits = 1;  // 1 or 2
  bool operator==(const Framing&) const = default;
};

class SerialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Port {
 public:
  virtual ~Port() = default;
  // Reads up to `buffer.size()` bytes: returns when that many have arrived or
  // the read time-out has passed, with what came (possibly nothing).
  virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
  // Reads up to `buffer.size()` bytes of what has already arrived, without
  // waiting: what a caller drains and looks at before it asks anything new.
  virtual std::size_t read_waiting(std::span<std::uint8_t> buffer) = 0;
  // Writes all bytes.
  virtual void write(std::span<const std::uint8_t> bytes) = 0;
  // Drops bytes received and not yet read.
  virtual void discard_input() = 0;
};

// The framing for `settings`: data bits 5 to 8, parity "N", "E" or "O", stop
// bits 1 or 2; any other value falls back to 8 data bits, no parity and one
// stop bit. Throws SerialError("invalid baud rate") for a rate beyond what a
// port can be asked for.
Framing framing_of(const Settings& settings);

// `settings` as a port is opened with them: the framing values mapped as
// framing_of maps them (9 data bits become 8, parity "X" becomes "N"); port
// and baud rate unchanged. What the programs show and remember after
// connecting, so that neither claims a framing the line does not use.
Settings as_opened(const Settings& settings);

// The machine's serial ports, in the platform's order.
std::vector<PortInfo> list_ports();

// Opens `settings.port` with framing_of(settings), no flow control, and reads
// that wait at most `read_timeout`.
std::unique_ptr<Port> open_port(const Settings& settings, std::chrono::milliseconds read_timeout);

// How workers open ports; tests hand them a fake.
using PortOpener =
    std::function<std::unique_ptr<Port>(const Settings&, std::chrono::milliseconds read_timeout)>;
using PortLister = std::function<std::vector<PortInfo>()>;

}  // namespace serial
