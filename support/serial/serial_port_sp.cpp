// Serial ports through libserialport, with pseudo-terminals through termios.
#include <libserialport.h>

#include <string>

#include "support/serial/serial_port.h"
#include "support/serial/termios_port.h"

namespace serial {

const bool HAS_SERIAL = true;

namespace {

std::string last_error() {
  char* message = sp_last_error_message();
  std::string text = message ? message : "unknown error";
  sp_free_error_message(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

void check(sp_return rc, const char* what) {
  if (rc >= 0) return;
  if (rc == SP_ERR_FAIL) throw SerialError(last_error());
  if (rc == SP_ERR_ARG) throw SerialError(std::string(what) + ": invalid argument");
  if (rc == SP_ERR_MEM) throw SerialError(std::string(what) + ": out of memory");
  throw SerialError(std::string(what) + ": not supported");
}

std::string text_or_empty(const char* text) {
  return text ? text : "";
}

class SpPort final : public Port {
 public:
  SpPort(const std::string& name, const Settings& settings) : timeout_(settings.read_timeout) {
    check(sp_get_port_by_name(name.c_str(), &port_), "open");
    try {
      check(sp_open(port_, SP_MODE_READ_WRITE), "open");
      opened_ = true;
      check(sp_set_baudrate(port_, settings.baud), "baud rate");
      check(sp_set_bits(port_, settings.data_bits), "data bits");
      check(sp_set_parity(port_, settings.parity == Parity::kEven  ? SP_PARITY_EVEN
                                 : settings.parity == Parity::kOdd ? SP_PARITY_ODD
                                                                   : SP_PARITY_NONE),
            "parity");
      check(sp_set_stopbits(port_, settings.stop_bits), "stop bits");
      check(sp_set_flowcontrol(port_, SP_FLOWCONTROL_NONE), "flow control");
    } catch (...) {
      release();
      throw;
    }
  }
  ~SpPort() override { release(); }
  SpPort(const SpPort&) = delete;
  SpPort& operator=(const SpPort&) = delete;

  std::size_t read(std::span<std::uint8_t> buffer) override {
    const sp_return rc = sp_blocking_read(port_, buffer.data(), buffer.size(),
                                          static_cast<unsigned>(timeout_.count()));
    check(rc, "read");
    return static_cast<std::size_t>(rc);
  }

  void write(std::span<const std::uint8_t> bytes) override {
    // A generous time-out: a half-duplex converter drains 32 bytes in well
    // under a millisecond at 115200 baud.
    const sp_return rc = sp_blocking_write(port_, bytes.data(), bytes.size(), 2000);
    check(rc, "write");
    if (static_cast<std::size_t>(rc) != bytes.size()) throw SerialError("write timed out");
  }

  void discard_input() override { check(sp_flush(port_, SP_BUF_INPUT), "flush"); }

 private:
  void release() {
    if (port_ == nullptr) return;
    if (opened_) sp_close(port_);
    sp_free_port(port_);
    port_ = nullptr;
  }

  sp_port* port_ = nullptr;
  bool opened_ = false;
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::vector<PortInfo> list_ports() {
  std::vector<PortInfo> ports;
  sp_port** list = nullptr;
  if (sp_list_ports(&list) != SP_OK) return ports;
  for (sp_port** p = list; *p != nullptr; ++p) {
    PortInfo info;
    info.device = text_or_empty(sp_get_port_name(*p));
    info.description = text_or_empty(sp_get_port_description(*p));
    if (sp_get_port_transport(*p) == SP_TRANSPORT_USB) {
      int bus = 0;
      int address = 0;
      if (sp_get_port_usb_bus_address(*p, &bus, &address) == SP_OK) {
        info.location = std::to_string(bus) + "-" + std::to_string(address);
      }
      info.serial_number = text_or_empty(sp_get_port_usb_serial(*p));
    }
    ports.push_back(std::move(info));
  }
  sp_free_port_list(list);
  return ports;
}

std::unique_ptr<Port> open_port(const std::string& name, const Settings& settings) {
  check_port_exists(name);
  if (is_pseudo_terminal(name)) return open_termios_port(name, settings);
  return std::make_unique<SpPort>(name, settings);
}

}  // namespace serial
