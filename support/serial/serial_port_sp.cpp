// Serial ports through libserialport, with pseudo-terminals through termios.
#include <libserialport.h>

#include <string>

#include "support/serial/serial_port.h"
#include "support/serial/sim_links.h"
#include "support/serial/termios_port.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <thread>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/serial/port_lock.h"
#endif

namespace serial {

const bool HAS_SERIAL = true;

namespace {

#ifdef _WIN32
// The library's message is in the ANSI code page (GBK on a Chinese Windows);
// ours are UTF-8, so the text is taken from the system again, as UTF-16.
std::string system_message(DWORD code) {
  wchar_t* wide = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
  std::string text;
  if (n > 0 && wide != nullptr) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      text.resize(static_cast<std::size_t>(bytes));
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), text.data(), bytes, nullptr,
                          nullptr);
    }
  }
  if (wide != nullptr) LocalFree(wide);
  if (text.empty()) text = "Windows error " + std::to_string(code);
  return text;
}
#endif

std::string last_error() {
#ifdef _WIN32
  std::string text = system_message(static_cast<DWORD>(sp_last_error_code()));
#else
  char* message = sp_last_error_message();
  std::string text = message ? message : "unknown error";
  sp_free_error_message(message);
#endif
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

#ifdef _WIN32
// How often an idle port is looked at: a reply frame of up to 35 bytes takes
// 3 ms at 115200 baud, so replies are never held up by much more than that.
constexpr std::chrono::milliseconds kPollInterval{2};

// Whether a failed non-blocking read only means that no byte was ready yet:
// the overlapped operation is still pending or incomplete, or it timed out.
bool nothing_ready(sp_return rc) {
  if (rc != SP_ERR_FAIL) return false;
  switch (sp_last_error_code()) {
    case ERROR_IO_INCOMPLETE:
    case ERROR_IO_PENDING:
    case WAIT_TIMEOUT:
    case ERROR_TIMEOUT:
      return true;
    default:
      return false;
  }
}
#endif

std::string text_or_empty(const char* text) {
  return text ? text : "";
}

class SpPort final : public Port {
 public:
  SpPort(const Settings& settings, std::chrono::milliseconds read_timeout)
      : timeout_(read_timeout) {
    const std::string& name = settings.port;
    const Framing framing = framing_of(settings);
    check(sp_get_port_by_name(name.c_str(), &port_), "open");
    try {
      open_exclusive(name);
      check(sp_set_baudrate(port_, framing.baud), "baud rate");
      check(sp_set_bits(port_, framing.data_bits), "data bits");
      check(sp_set_parity(port_, framing.parity == Parity::kEven  ? SP_PARITY_EVEN
                                 : framing.parity == Parity::kOdd ? SP_PARITY_ODD
                                                                  : SP_PARITY_NONE),
            "parity");
      check(sp_set_stopbits(port_, framing.stop_bits), "stop bits");
      check(sp_set_flowcontrol(port_, SP_FLOWCONTROL_NONE), "flow control");
#ifdef _WIN32
      // Bytes that came before we opened the port belong to someone else's
      // conversation (under Wine a pseudo-terminal keeps them).
      check(sp_flush(port_, SP_BUF_INPUT), "flush");
#endif
    } catch (...) {
      release();
      throw;
    }
  }
  ~SpPort() override {
    release();
  }
  SpPort(const SpPort&) = delete;
  SpPort& operator=(const SpPort&) = delete;

#ifndef _WIN32
  std::size_t read(std::span<std::uint8_t> buffer) override {
    const sp_return rc = sp_blocking_read(port_, buffer.data(), buffer.size(),
                                          static_cast<unsigned>(timeout_.count()));
    check(rc, "read");
    return static_cast<std::size_t>(rc);
  }
#else
  // On Windows the port is polled: take what is waiting, else sleep a little,
  // until the buffer is full or the time-out has passed. The library's
  // blocking reads go through overlapped I/O, which Wine answers differently
  // from Windows (a time-out with no bytes comes back as an error, the "read
  // next" call never returns); counting waiting bytes and reading only those
  // behaves the same on both. A failure to count them is a lost port (an
  // unplugged USB converter).
  std::size_t read(std::span<std::uint8_t> buffer) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    std::size_t got = 0;
    while (got < buffer.size()) {
      const sp_return waiting = sp_input_waiting(port_);
      check(waiting, "read");
      if (waiting > 0) {
        const std::size_t want = std::min(buffer.size() - got, static_cast<std::size_t>(waiting));
        const sp_return rc = sp_nonblocking_read(port_, buffer.data() + got, want);
        if (rc < 0 && !nothing_ready(rc)) check(rc, "read");
        if (rc > 0) got += static_cast<std::size_t>(rc);
        continue;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(kPollInterval);
    }
    return got;
  }
#endif

  std::size_t read_waiting(std::span<std::uint8_t> buffer) override {
    const sp_return waiting = sp_input_waiting(port_);
    check(waiting, "read");
    if (waiting <= 0) return 0;
    const std::size_t want = std::min(buffer.size(), static_cast<std::size_t>(waiting));
    const sp_return rc = sp_nonblocking_read(port_, buffer.data(), want);
#ifdef _WIN32
    if (rc < 0 && nothing_ready(rc)) return 0;
#endif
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

  void discard_input() override {
    check(sp_flush(port_, SP_BUF_INPUT), "flush");
  }

 private:
  // Opens the port for this program alone. Windows refuses a second opener
  // by itself. Elsewhere the lock is taken on a descriptor of our own before
  // the library opens the port, since sp_open already sets the line up (raw
  // mode), which must not happen to a port another program is using.
  void open_exclusive([[maybe_unused]] const std::string& name) {
#ifndef _WIN32
    lock_fd_ = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lock_fd_ < 0) throw open_error(name);
    lock_port(lock_fd_, name);
#endif
    const sp_return rc = sp_open(port_, SP_MODE_READ_WRITE);
#ifndef _WIN32
    if (rc == SP_ERR_FAIL && sp_last_error_code() == EBUSY) throw busy_error(name);
#else
    // "COM30: 找不到文件。", named as the POSIX open failures are.
    if (rc == SP_ERR_FAIL) throw SerialError(name + ": " + last_error());
#endif
    check(rc, "open");
    opened_ = true;
#ifndef _WIN32
    int fd = -1;  // left unknown when the call fails
    check(sp_get_port_handle(port_, &fd), "open");
    io_fd_ = fd;
    // A program started from ours must not inherit the port.
    ::fcntl(io_fd_, F_SETFD, ::fcntl(io_fd_, F_GETFD) | FD_CLOEXEC);
    keep_others_out(io_fd_);
#endif
  }

  void release() {
    if (port_ == nullptr) return;
#ifndef _WIN32
    if (io_fd_ >= 0) let_others_in(io_fd_);
#endif
    if (opened_) sp_close(port_);
    sp_free_port(port_);
    port_ = nullptr;
#ifndef _WIN32
    if (lock_fd_ >= 0) ::close(lock_fd_);  // and with it the lock
    lock_fd_ = -1;
#endif
  }

  sp_port* port_ = nullptr;
  bool opened_ = false;
#ifndef _WIN32
  int lock_fd_ = -1;  // our own descriptor of the port, holding the flock
  int io_fd_ = -1;    // the library's descriptor, once open
#endif
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::vector<PortInfo> list_ports() {
  std::vector<PortInfo> ports;
  sp_port** list = nullptr;
  if (sp_list_ports(&list) != SP_OK) list = nullptr;
  for (sp_port** p = list; p != nullptr && *p != nullptr; ++p) {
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
  if (list != nullptr) sp_free_port_list(list);
  // Then the running board simulators: libserialport finds only devices in
  // sysfs, never a pseudo-terminal.
  const std::vector<PortInfo> simulators = list_simulator_links();
  ports.insert(ports.end(), simulators.begin(), simulators.end());
  return ports;
}

std::unique_ptr<Port> open_port(const Settings& settings, std::chrono::milliseconds read_timeout) {
  check_port_exists(settings.port);
  if (is_pseudo_terminal(settings.port)) return open_termios_port(settings, read_timeout);
  return std::make_unique<SpPort>(settings, read_timeout);
}

}  // namespace serial
