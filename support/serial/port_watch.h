// Being told when serial ports come and go, so the port lists follow the
// bench without 刷新: on Linux udev's tty events (a USB-RS485 adapter plugged
// or pulled) and the simulator folder's entries (a board simulator started
// or stopped). Windows tells a window of the program instead (see
// support/window/desktop_events.h); there, and in builds without either
// source, nothing is told here.
#pragma once

#include <memory>

namespace serial {

class PortWatch {
 public:
  // Starts watching what this machine offers; never throws.
  PortWatch();
  ~PortWatch();
  PortWatch(const PortWatch&) = delete;
  PortWatch& operator=(const PortWatch&) = delete;

  // A descriptor that becomes readable when a port may have come or gone;
  // -1 when nothing can be watched.
  int fd() const;
  // Reads what is pending: true when a port may have come or gone. Never
  // blocks.
  bool take_changes();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace serial
