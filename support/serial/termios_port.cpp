/*
 * Opens a pseudo-terminal with raw termios calls and serves it as a Port with timed reads,
 * immediate reads and complete writes. The constructor checks the settings, opens the descriptor
 * without blocking, locks it, shuts others out and only then sets the line up. Because the
 * descriptor does not block, the transfer methods wait in poll() and treat a full or empty queue
 * as a reason to wait or return. Failures surface as SerialError, and release() undoes the opening
 * steps once.
 */
#include "support/serial/termios_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/serial/port_lock.h"

namespace serial {

namespace {

// Reads errno, so call it straight after the failed call, before anything else can overwrite the
// reason.
SerialError system_error(const std::string& what) {
  return SerialError(what + ": " + std::strerror(errno));
}

// termios takes B constants, which need not equal the rate they stand for, so each rate needs its
// own case.
speed_t speed_of(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 921600:
      return B921600;
    default:
      throw SerialError("unsupported baud rate " + std::to_string(baud));
  }
}

class TermiosPort final : public Port {
 public:
  TermiosPort(const Settings& settings, std::chrono::milliseconds read_timeout)
      : timeout_(read_timeout) {
    const std::string& name = settings.port;
    const Framing framing = framing_of(settings);
    // Worked out before the open: an unsupported rate then throws while there is no descriptor to
    // close.
    const speed_t speed = speed_of(framing.baud);
    // O_NONBLOCK is what makes the EAGAIN branches below work; O_NOCTTY keeps the terminal from
    // becoming the process's controlling one.
    fd_ = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw open_error(name);
    try {
      lock_port(fd_, name);
    } catch (...) {
      ::close(fd_);  // the holder's TIOCEXCL is left alone
      throw;
    }
    // From here on an error must go through fail(): the destructor does not run for a constructor
    // that throws.
    keep_others_out(fd_);
    termios t{};
    if (tcgetattr(fd_, &t) != 0) fail(name);
    cfmakeraw(&t);
    // The size is a field of several bits, not a flag. cfmakeraw leaves CS8 there, and OR-ing CS7
    // onto it would still give CS8.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag |= framing.data_bits == 5   ? CS5
                 : framing.data_bits == 6 ? CS6
                 : framing.data_bits == 7 ? CS7
                                          : CS8;
    if (framing.parity != Parity::kNone) t.c_cflag |= PARENB;
    if (framing.parity == Parity::kOdd) t.c_cflag |= PARODD;
    if (framing.stop_bits == 2) t.c_cflag |= CSTOPB;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) fail(name);
  }
  ~TermiosPort() override { release(); }
  TermiosPort(const TermiosPort&) = delete;
  TermiosPort& operator=(const TermiosPort&) = delete;

  // Fills the buffer or stops at the deadline, which covers the whole call rather than each wait.
  // A short count, even 0, means time ran out. The remainder is cut to whole milliseconds, so 0.6
  // ms left counts as none.
  std::size_t read(std::span<std::uint8_t> buffer) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout_;
    std::size_t got = 0;
    while (got < buffer.size()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0) {
        if (errno == EINTR) continue;
        throw system_error("read");
      }
      if (ready == 0) break;
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // The other end went away (the simulator quit, a virtual port closed).
        throw SerialError("read: device disconnected");
      }
      const ssize_t n = ::read(fd_, buffer.data() + got, buffer.size() - got);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        throw system_error("read");
      }
      if (n == 0) throw SerialError("read: device disconnected");
      got += static_cast<std::size_t>(n);
    }
    return got;
  }

  // One read of what has already arrived: poll gets a timeout of 0, and 0 is returned when nothing
  // is waiting.
  std::size_t read_waiting(std::span<std::uint8_t> buffer) override {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, 0);
      if (ready < 0) {
        if (errno == EINTR) continue;
        throw system_error("read");
      }
      if (ready == 0) return 0;
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        throw SerialError("read: device disconnected");
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return 0;
        throw system_error("read");
      }
      if (n == 0) throw SerialError("read: device disconnected");
      return static_cast<std::size_t>(n);
    }
  }

  void write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          // The 2000 ms apply to each wait for room, not to the whole write, so a long write may
          // take longer while bytes keep moving.
          pollfd p{fd_, POLLOUT, 0};
          if (::poll(&p, 1, 2000) <= 0) throw SerialError("write timed out");
          continue;
        }
        throw system_error("write");
      }
      done += static_cast<std::size_t>(n);
    }
  }

  void discard_input() override {
    if (tcflush(fd_, TCIFLUSH) != 0) throw system_error("flush");
  }

 private:
  // Throws the system's reason for `what` after giving the port up.
  [[noreturn]] void fail(const std::string& what) {
    // The message is built first because the calls in release() may change errno.
    const SerialError error = system_error(what);
    release();
    throw error;
  }

  // let_others_in() needs the descriptor still open, so it comes before the close. The -1 makes a
  // second call do nothing.
  void release() {
    if (fd_ < 0) return;
    let_others_in(fd_);
    ::close(fd_);  // and with it the lock
    fd_ = -1;
  }

  int fd_ = -1;
  std::chrono::milliseconds timeout_;
};

}  // namespace

bool is_pseudo_terminal(const std::string& name) {
  std::error_code ec;
  // Resolves symbolic links, so a link named "board" that leads to /dev/pts/3 counts. A path that
  // cannot be resolved gives false.
  const std::filesystem::path real = std::filesystem::canonical(name, ec);
  if (ec) return false;
  const std::string path = real.string();
  return path.starts_with("/dev/pts/") || path.starts_with("/dev/ttyp");
}

void check_port_exists(const std::string& name) {
  // F_OK asks only for existence, not permission. A link whose target is gone fails too, since
  // access() follows links.
  if (::access(name.c_str(), F_OK) != 0) throw system_error(name);
}

std::unique_ptr<Port> open_termios_port(const Settings& settings,
                                        std::chrono::milliseconds read_timeout) {
  return std::make_unique<TermiosPort>(settings, read_timeout);
}

}  // namespace serial
