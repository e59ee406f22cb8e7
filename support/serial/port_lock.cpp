#include "support/serial/port_lock.h"

#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

namespace serial {

SerialError busy_error(const std::string& name) {
  return SerialError(name + " 已被其他程序占用");
}

SerialError open_error(const std::string& name) {
  if (errno == EBUSY) return busy_error(name);
  return SerialError(name + ": " + std::strerror(errno));
}

void lock_port(int fd, const std::string& name) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
  if (errno == EWOULDBLOCK) throw busy_error(name);
  // No locks where the device lives: TIOCEXCL alone keeps others out.
}

void keep_others_out(int fd) {
  // Fails only for what is not a terminal; the flock still guards that.
  ::ioctl(fd, TIOCEXCL);
}

void let_others_in(int fd) {
  ::ioctl(fd, TIOCNXCL);
}

}  // namespace serial
